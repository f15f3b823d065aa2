#pragma once
// The state and steps of the import wizard without its window: the analysis of the chosen source,
// the checks of the target and duplicates databases, the import run with its log and the index
// handling around it, and the reference-table update. TImp_wiz_main shows its pages over one
// object of this class and hands it the controls' values; tests drive it directly.
//
// It uses the library's Settings (DbPaths, DbNames, DbCount, RefTablePaths, TempDir), filled by
// the caller, and one engine session.
#include "wizards/importlog.h"
#include "wizards/importrecord.h"
#include "wizards/importrun.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace engine {
class Session;
}

// The format texts of the wizard's pages and the log.
QString ImportFormatText(int FilterIndex, bool ConvertDosText);

// The analysis of a source as page 0 needs it.
struct AnalysisOutcome {
    bool Opened = false;   // false: the table could not be opened (OpenErrorText says so)
    QString OpenErrorText; // "Datei kann nicht gelesen werden" (and the keyword list's text)
    uint8_t Status = asNotUsable;
    QString ErrorText, InfoText;
    int32_t RecordCount = 0;
    bool Usable() const { return Opened && (Status == asUsable || Status == asUsableWithRemark); }
};

// What the run page shows while the import runs.
struct ImportRunHooks {
    // Every 7 records and at the end: the counters and the gauge's percentage.
    std::function<void(const ImportCounters& counters, int percent)> Progress;
    // Where pending events are served (the stop button acts here).
    std::function<void()> ProcessMessages;
    // The tags are being rebuilt; the estimate in minutes for the page text.
    std::function<void(int64_t minutes)> Reindexing;
};

// What the reference page shows: the current table's label, its gauge and the overall gauge.
struct ReferenceRunHooks {
    std::function<void(const QString& label)> TableStarted;
    std::function<void(int current, int overall)> Progress;
    std::function<void()> ProcessMessages;
};

enum class ImportRunOutcome {
    Completed,   // the loop ran (to its end or to the stop button)
    TargetInUse, // the target could not be opened exclusively; nothing imported, the wizard closes
    Failed,      // an engine failure around the loop; ErrorText tells it
};

class ImportWizard {
public:
    explicit ImportWizard(engine::Session& session);
    ~ImportWizard();
    ImportWizard(const ImportWizard&) = delete;
    ImportWizard& operator=(const ImportWizard&) = delete;

    // The wizard's state, as the pages set it.
    QString SourceFileName;
    uint8_t FilterIndex = 0;
    uint8_t TargetDb = 0;
    uint8_t DuplicatesDb = 0;
    uint8_t ConvertDosText = 0;
    int32_t RecordsToImport = 0;
    QString LogFileName;
    uint8_t IndexesDropped = 0;
    QString MemoTransferName;
    uint8_t StopRequested = 0;
    ImportRecord Rec;

    // Page 0: opens the table and runs the chosen filter's analyser. When usable, the state takes
    // the source, the filter, the record count and the DOS option the status suggests.
    AnalysisOutcome Analyse(const QString& path, int filterIndex);

    // Page 2: the message that refuses the choice of target and duplicates databases ("" when it
    // is fine). The target (a registered one) must not be the source; the duplicates database must
    // be neither the source nor the target. Database 0 ("Neue Karto - Datenbank") is not compared.
    QString CheckDatabases(int targetDb, int duplicatesDb) const;

    // Page 3: the import. Writes the log when LogFileName is set; the log stays open for page 4.
    // The index tags removed for a large import are rebuilt on every way out of the run.
    ImportRunOutcome RunImport(const ImportRunHooks& hooks = {});
    const ImportCounters& Counters() const { return counters_; }
    const QString& ErrorText() const { return errorText_; }

    // Page 4: adds the target's new values to the seven reference tables; closes the log.
    // Engine failures end the update with ErrorText set (false).
    bool RunReferenceUpdate(const ReferenceRunHooks& hooks = {});

    // The target's description, or "Neue Karto-Datenbank" when none is registered.
    QString TargetDescription() const;

private:
    engine::Session& session_;
    std::unique_ptr<ImportFilter> filter_;
    ImportLog log_;
    ImportCounters counters_;
    QString errorText_;
};
