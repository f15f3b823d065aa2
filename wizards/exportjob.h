#pragma once
// The export wizard's work without its window: the export table in the system's own format, the
// copy of each shown record into it, and the two side tables with the extended journal and
// publisher information of the exported records. TExp_wiz_main runs it from its pages; tests
// drive it directly.
//
// Paths use "/". The export never replaces what the system uses: the source table, a registered
// database and a reference table are refused as targets (RefusalFor); the caller asks before an
// existing file is replaced (ExistingTableFile).
#include <QString>

#include <cstdint>
#include <functional>

class TDataSet;
class TLDTable;
class TTable;

namespace engine {
class Session;
}

// The two side tables (extended information read back by the extended-information import).
enum class SideTableKind { Journals, Publishers };

struct SideTableLayout {
    const char* FileName;   // "_Zeitsch", "_Verlag"
    int Slot;               // the reference table read: 2 journals, 7 publishers
    const char* RefIndex;   // its index: ZEITSCHR, VERLAG
    const char* KeyField;   // Zeitschr, Verlag
    const char* InfoPrefix; // Titelei, Verlag: the four info fields <prefix>1..4
    const char* TagName;    // the temporary tag while it is written: ZEITSCHR, Verlag
    const char* PageText;   // the run page's text while it is written
};
const SideTableLayout& SideTable(SideTableKind kind);

// dir + "/" + name, without doubling a "/" that dir already ends with.
QString JoinDirectory(const QString& dir, const QString& name);

// The file a table path names when it exists (case-blind, ".dbf" added when the name has no
// extension and only that file exists); "" when there is none.
QString ExistingTableFile(const QString& path);

// Makes the export table at path: the 32 fields of a literature database, language driver
// "DBWINUS0", no index tags; an existing file is replaced. Throws engine::Error.
void CreateExportTable(TLDTable& table, const QString& path);

// Appends the current record of source to the export table (open) and posts it: every field of
// the layout by name with its value as stored (texts, Jahr and Auflage as integers, Am as a date,
// empty ones staying empty, the memo's bytes). Sondernr stays empty. False on any failure (the new
// record cancelled).
bool CopyRecordToExport(TDataSet& source, TDataSet& exportTable);

// Whether the field named like the table's current index holds exactly value at the nearest entry.
bool KeyExists(TTable& table, const QString& value);

struct ExportHooks {
    // The counter shown on the page and the gauge's percentage.
    std::function<void(uint64_t shown, int percent)> Progress;
    std::function<void()> ProcessMessages;
};

class ExportJob {
public:
    // source: the shown table, open; sourcePath its file. The session outlives the job.
    ExportJob(engine::Session& session, TDataSet& source, QString sourcePath);

    // "" when path may be written; else the German message why not (the source table, a
    // registered database or a reference table).
    QString RefusalFor(const QString& path) const;

    // Set by the stop button; ends the export loop and the side-table loops.
    uint8_t AbortRequested = 0;

    struct Result {
        uint64_t Copied = 0;
        uint64_t FailedRecord = 0; // the number of the record that could not be copied; 0: none
        bool Aborted = false;      // stop button or a failed copy
    };
    // Copies every source record from the first into exportTable (created and open). The copies
    // are written in chunks; a chunk that cannot be written ends the export as a failed copy of
    // its first record (Copied: the records written before it).
    Result Export(TDataSet& exportTable, const ExportHooks& hooks = {});

    struct SideResult {
        bool Created = false; // false: the table could not be made; nothing was written
        uint64_t Written = 0;
        bool Failed = false; // a row could not be written; the rows before it stay
    };
    // The side table's path in dir.
    static QString SideTablePath(SideTableKind kind, const QString& dir);
    // Writes the side table into dir (replacing a file of that name): one row per distinct key of
    // the source records whose reference row holds at least one info line. The temporary tag on
    // its key is deleted at the end.
    SideResult WriteSideTable(SideTableKind kind, const QString& dir, const QString& referencePath,
                              const ExportHooks& hooks = {});

private:
    engine::Session& session_;
    TDataSet& source_;
    QString sourcePath_;
};
