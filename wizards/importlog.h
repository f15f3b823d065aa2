#pragma once
// The import log (Import.log): a cp1252 text file with CR LF line ends, created anew at the start
// of an import and closed at the end of the reference-table update (or at once when the target
// cannot be opened). One method per block of lines, in the order the run writes them.
#include "wizards/importrun.h"

#include <QFile>
#include <QString>

#include <cstdint>

class ImportLog {
public:
    // Creates the file anew (an existing one is replaced); engine::Error when it cannot be created.
    void Open(const QString& path);
    // LogOpen: true from Open to Close.
    bool IsOpen() const { return file_.isOpen(); }
    void Close();
    // One line (CR LF added); nothing when the log is not open.
    void Line(const QString& text = {});

    // Title, the source, its format, the target's description and path.
    void WriteHeader(const QString& sourcePath, const QString& formatText, const QString& targetDescription,
                     const QString& targetPath);
    void WriteImportHeading();
    // The target could not be opened exclusively: the lines saying so; the log is closed.
    void WriteTargetInUse();
    void WriteIndexesRemoved();
    void WriteStatistics(int64_t recordsToImport, const ImportCounters& counters);
    void WriteReferenceHeading();
    void WriteReferenceTableStart(const ReferenceUpdate& table);
    void WriteReferenceTableEnd(const ReferenceUpdate& table, size_t added);
    // "Import abgeschlossen." and the log is closed.
    void WriteEnd();

private:
    QFile file_;
};
