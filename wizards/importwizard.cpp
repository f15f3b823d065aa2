/*
 * Carries a chosen source through analysis, the check of the databases, the import itself and the
 * reference update, with the import steps done by ImportLoop and its helpers. Analyse comes first,
 * because it leaves the filter, source name and record count in members that RunImport reads.
 * RunImport holds the target exclusively, may drop its index tags before the loop and puts them
 * back afterwards. The log it opens is continued by RunReferenceUpdate, which uses the same
 * TargetDb. Both runs clear errorText_ at the start and turn exceptions from their table work into
 * that text and a return value.
 */
#include "wizards/importwizard.h"

#include "common/settings.h"
#include "engine/error.h"
#include "engine/session.h"
#include "platform/ttable.h"
#include "wizards/tablepath.h"

#include <QDate>

#include <algorithm>
#include <cmath>

namespace {

// Rounds to the nearest integer and clamps to 0..100: 3 of 8 gives 37.5 and so 38. The clamp
// matters for callers that pass the number of the record read next, which can run one past the
// total.
int Percent(double part, double whole)
{
    if (whole <= 0)
        return 100; // nothing to do is all done
    return static_cast<int>(std::clamp<long>(std::lround(part / whole * 100.0), 0L, 100L));
}

std::unique_ptr<TTable> OpenTable(engine::Session& session, const QString& path, bool exclusive,
                                  const QString& index = {})
{
    // The name, mode and index are set before Open, which uses them. If one of these calls throws,
    // the unique_ptr frees the table and the caller gets nothing.
    auto table = std::make_unique<TTable>(session);
    table->SetTableName(path.toStdString());
    table->SetExclusive(exclusive);
    table->SetIndexName(index);
    table->Open();
    return table;
}

// Puts back the tags removed for the import: the target reopened exclusively, the missing tags
// added. Used after the loop and on every way out of the run that skips it.
bool RebuildTags(engine::Session& session, const QString& path, std::unique_ptr<TTable>& target,
                 const std::function<void(int64_t)>& reindexing)
{
    // The target can arrive closed, when a failure fell between a Close and its Open, and is then
    // opened afresh.
    if (!target || !target->Active())
        target = OpenTable(session, path, true);
    // The same limit as in checkindexesok: with 18 tags or more there is nothing to add, so the
    // estimate and the reopening are skipped.
    if (target->IndexDefsOfTable().size() >= 18)
        return false;
    // Announced before the slow part and while the table is still open, since the estimate needs
    // its record count. 17000 records give 25 minutes.
    if (reindexing)
        reindexing(ReindexMinutes(target->RecordCount()));
    // Adding tags needs an exclusive table, and the mode and index are changed only while it is
    // closed.
    target->Close();
    target->SetExclusive(true);
    target->SetIndexName({});
    target->Open();
    checkindexesok(*target);
    target->Close();
    target->Open();
    return true;
}

} // namespace

// ConvertDosText matters for filter 0 alone; an unknown index gives an empty text.
QString ImportFormatText(int FilterIndex, bool ConvertDosText)
{
    switch (FilterIndex) {
    case 0:
        return ConvertDosText ? QStringLiteral("Karto für Open Access 2.x - 4.0")
                              : QStringLiteral("Karto für Windows");
    case 1:
        return QStringLiteral("Litu 2.0 für MS-DOS");
    case 2:
        return QStringLiteral("Zarvo`s Datenbanken aus Access");
    default:
        return {};
    }
}

// The session is held by reference and must outlive the wizard.
ImportWizard::ImportWizard(engine::Session& session) : session_(session) {}
ImportWizard::~ImportWizard() = default;

AnalysisOutcome ImportWizard::Analyse(const QString& path, int filterIndex)
{
    AnalysisOutcome out;
    std::unique_ptr<TTable> table;
    try {
        // An empty path joins the failures of OpenTable in the catch below, so both end with
        // Opened false and the same text.
        if (path.isEmpty())
            throw engine::Error("kein Dateiname");
        table = OpenTable(session_, path, false);
        out.Opened = true;
    } catch (const std::exception&) {
        out.OpenErrorText =
            filterIndex == 2
                ? QStringLiteral("Datei kann nicht gelesen werden; evtl ist sie bereits in Gebrauch.")
                : QStringLiteral("Datei kann nicht gelesen werden");
        return out;
    }
    // Kept as a member because ImportLoop needs the filter that has already analysed the source.
    // An unknown filterIndex leaves it null, and RunImport then refuses to start.
    filter_ = MakeImportFilter(filterIndex);
    if (!filter_) {
        out.Status = asNotUsable;
        out.ErrorText = kNotUsableText;
        return out;
    }
    filter_->FilterAnalyser(*table, out.Status, out.ErrorText, out.InfoText, out.RecordCount);
    if (out.Status == asUsable || out.Status == asUsableWithRemark) {
        RecordsToImport = out.RecordCount;
        // A remark switches the DOS conversion on, except for filter 2: status asUsableWithRemark
        // gives 1 with filterIndex 0 or 1, and 0 with 2.
        ConvertDosText = out.Status == asUsableWithRemark && filterIndex != 2 ? 1 : 0;
    }
    FilterIndex = static_cast<uint8_t>(filterIndex);
    SourceFileName = QString::fromStdString(table->TableName());
    return out;
}

QString ImportWizard::CheckDatabases(int targetDb, int duplicatesDb) const
{
    // Database numbers count from 1 to DbCount; a number outside that range yields an empty path.
    const auto path = [](int db) {
        return db >= 1 && db <= Settings->DbCount ? QString(Settings->DbPaths[db]) : QString();
    };
    if (targetDb >= 1 && SameTable(path(targetDb), SourceFileName))
        return QStringLiteral(
            "Sie können eine Datei nicht in sich selbst importieren. Quelldatei und Zieldatei "
            "sind identisch. ");
    if (duplicatesDb >= 1 &&
        (SameTable(path(duplicatesDb), SourceFileName) || SameTable(path(duplicatesDb), path(targetDb))))
        return QStringLiteral("Die Duplikatdatenbank darf weder die Quelldatei noch die Zieldatenbank sein.");
    return {};
}

QString ImportWizard::TargetDescription() const
{
    // The same range test as for targetPath in RunImport, so this text goes with an empty path
    // there.
    if (Settings->DbCount == 0 || TargetDb < 1 || TargetDb > Settings->DbCount)
        return QStringLiteral("Neue Karto-Datenbank");
    return Settings->DbNames[TargetDb];
}

ImportRunOutcome ImportWizard::RunImport(const ImportRunHooks& hooks)
{
    counters_ = {};
    errorText_.clear();
    const QString targetPath =
        TargetDb >= 1 && TargetDb <= Settings->DbCount ? QString(Settings->DbPaths[TargetDb]) : QString();
    const QString duplicatesPath = DuplicatesDb >= 1 && DuplicatesDb <= Settings->DbCount
                                       ? QString(Settings->DbPaths[DuplicatesDb])
                                       : QString();
    if (!LogFileName.isEmpty()) {
        try {
            log_.Open(LogFileName);
            log_.WriteHeader(SourceFileName, ImportFormatText(FilterIndex, ConvertDosText),
                             TargetDescription(), targetPath);
        } catch (const std::exception&) {
            // No log rather than no import; the page tells nothing more than the counters.
        }
    }
    Rec.ClearForRun(QDate::currentDate());

    // Declared outside the try blocks so that the recovery at the end can still reach the target.
    std::unique_ptr<TTable> source, target, duplicates;
    try {
        if (!filter_)
            throw engine::Error("Importdatei wurde nicht analysiert");
        source = OpenTable(session_, SourceFileName, false);
        source->First();
    } catch (const std::exception& e) {
        errorText_ = QStringLiteral("Importdatei kann nicht gelesen werden: ") + QString::fromUtf8(e.what());
        log_.Close();
        return ImportRunOutcome::Failed;
    }
    log_.WriteImportHeading();
    try {
        // Opened before anything is changed, so a failure here can return at once with no tags to
        // restore.
        target = OpenTable(session_, targetPath, true);
    } catch (const std::exception&) {
        errorText_ = "Zieldatenbank ist bereits geöffnet (" + TargetDescription() +
                     "). Schließen Sie die Datenbank und starten Sie das Importmodul erneut.";
        log_.WriteTargetInUse();
        return ImportRunOutcome::TargetInUse;
    }

    // Becomes true once the normal rebuild is reached; while false, the block after the catch does
    // that work.
    bool rebuilt = false;
    try {
        // 500 records into an empty target or one of 5000 drop the tags; into one of 300 they
        // stay, as do 200 records into either.
        IndexesDropped = checkforindexes(*target, RecordsToImport) ? 1 : 0;
        if (IndexesDropped) {
            target->Close();
            target->Open();
            log_.WriteIndexesRemoved();
        }
        // The duplicate test searches by title and needs this index current; TITEL is the tag that
        // checkforindexes spares.
        target->SetIndexName(QStringLiteral("TITEL"));
        target->First();
        // Without a path the pointer stays null, and ImportLoop then stores duplicates nowhere. If
        // the opening fails, the import ends before the loop and the tags are still restored.
        if (!duplicatesPath.isEmpty())
            duplicates = OpenTable(session_, duplicatesPath, false);

        ImportLoopHooks loopHooks;
        loopHooks.Log = [this](const QString& line) { log_.Line(line); };
        loopHooks.Progress = [&](const ImportCounters& c) {
            if (hooks.Progress)
                hooks.Progress(c, Percent(c.RecordNo, RecordsToImport));
        };
        loopHooks.ProcessMessages = hooks.ProcessMessages;
        // StopRequested is passed by reference, so a stop button served within ProcessMessages
        // sets the very member the loop tests.
        counters_ = ImportLoop(*filter_, *source, *target, duplicates.get(), RecordsToImport,
                               ConvertDosText != 0, Rec, MemoTransferName, StopRequested, loopHooks);
        // Uses the records dealt with, not RecordNo, so a run stopped after 50 of 200 ends at 25
        // percent.
        if (hooks.Progress)
            hooks.Progress(counters_,
                           Percent(counters_.ImportedCount + counters_.FaultyCount + counters_.DuplicateCount,
                                   RecordsToImport));
        log_.WriteStatistics(RecordsToImport, counters_);
        target->SetIndexName({});
        rebuilt = true;
        RebuildTags(session_, targetPath, target, hooks.Reindexing);
    } catch (const std::exception& e) {
        errorText_ = QStringLiteral("Fehler beim Import: ") + QString::fromUtf8(e.what());
        log_.WriteStatistics(RecordsToImport, counters_);
    }
    if (!rebuilt) {
        // The tags removed before the failure come back before anyone uses the target again.
        duplicates.reset();
        // Has its own try so that a failed recovery is appended to the first error instead of
        // replacing it.
        try {
            if (target && target->Active())
                target->SetIndexName({});
            RebuildTags(session_, targetPath, target, hooks.Reindexing);
        } catch (const std::exception& e) {
            errorText_ +=
                QStringLiteral("\nDie Indexe der Zieldatenbank konnten nicht wiederhergestellt werden: ") +
                QString::fromUtf8(e.what());
        }
    }
    // A stop by the user sets no error text and therefore counts as Completed.
    return errorText_.isEmpty() ? ImportRunOutcome::Completed : ImportRunOutcome::Failed;
}

bool ImportWizard::RunReferenceUpdate(const ReferenceRunHooks& hooks)
{
    errorText_.clear();
    log_.WriteReferenceHeading();
    try {
        const QString targetPath = Settings->DbPaths[TargetDb];
        // Opened once, not exclusively, and shared by the walks of all the reference tables.
        std::unique_ptr<TTable> target = OpenTable(session_, targetPath, false);
        const auto& tables = ReferenceUpdates();
        for (size_t t = 0; t < tables.size(); ++t) {
            const ReferenceUpdate& table = tables[t];
            if (hooks.TableStarted)
                hooks.TableStarted(QString::fromUtf8(table.Label));
            log_.WriteReferenceTableStart(table);
            // Opened on its key tag, which the search for existing values depends on, and closed
            // again at the end of each pass.
            std::unique_ptr<TTable> reference = OpenTable(session_, Settings->RefTablePaths[table.Slot],
                                                          false, QString::fromLatin1(table.Tag));
            const auto progress = [&](uint64_t recordNo, int k, uint64_t count) {
                // The ten keyword fields are walked one after another, so each fills a tenth of
                // the gauge: field 3 at record 100 of 200 gives 5 + 30 = 35.
                const bool keywords = table.Slot == 5;
                const double current = keywords ? double(recordNo) / double(count) * 10.0 + 10.0 * k
                                                : double(recordNo) / double(count) * 100.0;
                // Each of the seven tables takes a seventh of the overall gauge: the third table
                // (t = 2) at 35 percent gives 5 + 28.6, shown as 34.
                if (hooks.Progress)
                    hooks.Progress(Percent(current, 100.0),
                                   Percent(current / 7.0 + 100.0 * double(t) / 7.0, 100.0));
                if (hooks.ProcessMessages)
                    hooks.ProcessMessages();
            };
            const std::vector<QString> added = UpdateReferenceTable(*target, *reference, table, progress);
            for (const QString& v : added)
                log_.Line(v);
            log_.WriteReferenceTableEnd(table, added.size());
            // Sets both gauges to the finished table's end, since the callback comes only every 17
            // records and may never come for a small target.
            if (hooks.Progress)
                hooks.Progress(100, Percent(double(t + 1), double(tables.size())));
        }
    } catch (const std::exception& e) {
        errorText_ =
            QStringLiteral("Fehler beim Aktualisieren der Referenztabellen: ") + QString::fromUtf8(e.what());
    }
    // Also reached after a failure, which skips the remaining tables, so the log gets its ending
    // either way.
    log_.WriteEnd();
    return errorText_.isEmpty();
}
