/*
 * Rebuilds the chosen reference tables from the literature databases. Run first tests that the
 * tables open exclusively, then copies journals and publishers aside and re-creates the tables,
 * and last fills each one and merges the extended information back from its copy; append-only mode
 * goes straight to filling. The copied_ flags tie the phases together: CopyAside sets them,
 * Restore clears them, and those still set when an engine error ends the run name the copies the
 * user must be told about. Recreate updates the paths in settings_.RefTablePaths, which Fill and
 * Restore read.
 */
#include "records/reference/refrebuild.h"

#include "common/literaturetable.h"
#include "common/referencetables.h"
#include "engine/batch_copy.h"
#include "engine/bulk_append.h"
#include "engine/error.h"
#include "engine/table_files.h"
#include "engine/value.h"
#include "platform/ldtable.h"
#include "platform/paths.h"
#include "records/jobgauge.h"
#include "records/reference/referencekeys.h"

#include <unordered_set>
#include <vector>

namespace {

struct TableInfo {
    ReferenceSlot slot;
    const char* name;                // the table's name in the messages
    const char* caption;             // while it is filled
    std::vector<const char*> fields; // record fields read
};

// Rows are picked by the enumerator's value, so they must stand in the order of RebuildTable.
const TableInfo& Info(RebuildTable table)
{
    static const TableInfo kTables[kRebuildTables] = {
        {kAuthorSlot, "Autoren-Hilfsindex", "Autoren", {"Autor"}},
        {kTitleSlot, "Titel-Hilfsindex", "Titel", {"Titel"}},
        {kJournalSlot, "Zeitschrift-Hilfsindex", "Zeitschrift/Reihe", {"Zeitschr"}},
        {kPublisherSlot, "Verlag-Hilfsindex", "Verlag", {"Verlag"}},
        {kLocationSlot, "Standort-Hilfsindex", "Standort", {"Standort"}},
        {kCatalogSlot, "Katalog-Hilfsindex", "Katalog", {"Katalog"}},
        {kKeywordSlot,
         "Schlagwort-Hilfsindex",
         "Schlagworte",
         {"Schlagw", "Schlagw0", "Schlagw1", "Schlagw2", "Schlagw3", "Schlagw4", "Schlagw5", "Schlagw6",
          "Schlagw7", "Schlagw8"}},
    };
    return kTables[static_cast<size_t>(table)];
}

constexpr RebuildTable kFillOrder[] = {
    RebuildTable::Authors,   RebuildTable::Titles,    RebuildTable::Journals, RebuildTable::Publishers,
    RebuildTable::Locations, RebuildTable::Catalogue, RebuildTable::Keywords};
// All creations are done before the first fill, so this order decides only which table is checked,
// copied and replaced first; the gauges follow kFillOrder.
constexpr RebuildTable kCreateOrder[] = {
    RebuildTable::Authors,   RebuildTable::Titles,   RebuildTable::Journals,  RebuildTable::Catalogue,
    RebuildTable::Locations, RebuildTable::Keywords, RebuildTable::Publishers};
constexpr uint64_t kRecordsPerUpdate = 17;

QString Utf8(const char* text)
{
    return QString::fromUtf8(text);
}

// Journals and publishers hold extended information besides the key. The databases supply only
// keys, so without a copy that information would be lost when the table is re-created.
bool HasCopy(RebuildTable table)
{
    return table == RebuildTable::Journals || table == RebuildTable::Publishers;
}

} // namespace

// The import without a window, for progress receivers that do not override it. An engine error
// becomes false, so Restore reports a kept copy and the rebuild goes on with the next table.
bool ReferenceRebuildProgress::RestoreExtras(engine::Session& session, const ExtrasImportOptions& options)
{
    try {
        ExtrasImport import(session, options);
        return !import.Run().cancelled;
    } catch (const engine::Error&) {
        return false;
    }
}

ReferenceRebuild::ReferenceRebuild(engine::Session& session, Tdatenbank1& settings,
                                   ReferenceRebuildChoice choice)
    : session_(session), settings_(settings), choice_(choice)
{
    for (bool chosen : choice_.tables)
        tableCount_ += chosen ? 1 : 0;
    databaseCount_ = settings_.DbCount;
}

const char* ReferenceRebuild::CopyFileName(RebuildTable table)
{
    switch (table) {
    case RebuildTable::Journals:
        return "Zsold.dbf";
    case RebuildTable::Publishers:
        return "vlold.dbf";
    default:
        return nullptr;
    }
}

std::string ReferenceRebuild::DirPath(const char* fileName) const
{
    return platform::JoinPath(settings_.ReferenceDir.toStdString(), fileName);
}

// The check and the copy go by the slot's file in ReferenceDir, not by RefTablePaths, which is the
// path Fill opens.
std::string ReferenceRebuild::TablePath(RebuildTable table) const
{
    return engine::ResolveTablePath(
        session_.env(), ReferenceTablePath(settings_.ReferenceDir, Info(table).slot).toStdString());
}

bool ReferenceRebuild::Run(ReferenceRebuildProgress& progress)
{
    tableNumber_ = 1;
    copied_.fill(false);
    if (tableCount_ == 0)
        return true;
    if (!choice_.appendOnly && !CheckExclusive(progress))
        return false;
    try {
        if (!choice_.appendOnly)
            for (RebuildTable table : kCreateOrder)
                if (choice_[table])
                    Recreate(table, progress);
        for (RebuildTable table : kFillOrder) {
            if (!choice_[table])
                continue;
            Fill(table, progress);
            if (copied_[static_cast<size_t>(table)])
                Restore(table, progress);
        }
    } catch (const engine::Error&) {
        // A flag still set here means that the table was copied but its Restore did not finish, so
        // its extended information may exist only in the copy. The user hears of each such file
        // before the error goes on to the caller.
        for (RebuildTable table : kFillOrder)
            if (copied_[static_cast<size_t>(table)])
                TellCopyKept(table, progress);
        throw;
    }
    return true;
}

bool ReferenceRebuild::CheckExclusive(ReferenceRebuildProgress& progress)
{
    QString refused;
    for (RebuildTable table : kCreateOrder) {
        if (!choice_[table])
            continue;
        std::string path = TablePath(table);
        if (!session_.env().Exists(path))
            continue;
        try {
            // The cursor is dropped at the end of the statement: this only tests, and CopyAside
            // opens the table again later. The loop goes on after a refusal so that one notice can
            // list all the tables concerned.
            session_.Open(path, engine::ShareMode::Exclusive);
        } catch (const engine::Error& e) {
            refused += QStringLiteral("\n") + Utf8(Info(table).name) + QStringLiteral(": ") + Utf8(e.what());
        }
    }
    if (refused.isEmpty())
        return true;
    progress.Notice(
        QStringLiteral("Die Referenztabellen können nicht neu erstellt werden, weil sie sich nicht "
                       "exklusiv öffnen lassen:") +
        refused +
        QStringLiteral("\nSchließen Sie diese Tabellen in allen Fenstern und bei allen Benutzern und "
                       "starten Sie den Neuaufbau erneut. Es wurde nichts verändert."));
    return false;
}

void ReferenceRebuild::Recreate(RebuildTable table, ReferenceRebuildProgress& progress)
{
    const TableInfo& info = Info(table);
    // Without a copy the table must not be replaced. Run still fills it, which adds the missing
    // keys and leaves its rows in place.
    if (HasCopy(table) && !CopyAside(table, progress))
        return;
    TLDTable created(session_);
    try {
        // If the creation throws, the assignment does not take place and Fill works with the path
        // already in the slot.
        settings_.RefTablePaths[info.slot] =
            CreateReferenceTable(created, info.slot, settings_.ReferenceDir, ReferenceCreation::Rebuild);
    } catch (const engine::Error&) {
        // The engine leaves a table it cannot replace as it was; it is filled as it stands.
        progress.Notice(Utf8(info.name) + QStringLiteral(" konnte nicht neu erstellt werden."));
    }
}

bool ReferenceRebuild::CopyAside(RebuildTable table, ReferenceRebuildProgress& progress)
{
    const TableInfo& info = Info(table);
    std::string path = TablePath(table);
    // copied_ stays false in this case, so Run does not try to restore from a copy that this run
    // never made.
    if (!session_.env().Exists(path))
        return true; // nothing to keep
    if (table == RebuildTable::Journals)
        progress.StepText(QStringLiteral("Erstelle Kopie der Zeitschriften-Reftabelle"));
    bool done = false;
    try {
        // The cursor is local to the try block, so the table is closed again before Recreate
        // replaces it.
        std::unique_ptr<engine::Cursor> source = session_.Open(path, engine::ShareMode::Exclusive);
        engine::BatchCopy(session_, *source, DirPath(CopyFileName(table)), nullptr, /*replace=*/true);
        done = true;
    } catch (const engine::Error& e) {
        progress.Notice(Utf8(info.name) + QStringLiteral(" konnte nicht gesichert werden (") +
                        Utf8(e.what()) +
                        QStringLiteral("). Die Tabelle wird nicht neu erstellt; es werden nur fehlende Werte "
                                       "angefügt, ihre erweiterten Informationen bleiben erhalten."));
    }
    progress.StepText(QString());
    copied_[static_cast<size_t>(table)] = done;
    return done;
}

void ReferenceRebuild::Fill(RebuildTable table, ReferenceRebuildProgress& progress)
{
    const TableInfo& info = Info(table);
    progress.TableCaption(QStringLiteral("Aktuelle Referenztabelle: ") + Utf8(info.caption));
    std::unique_ptr<engine::Cursor> reference = ReferenceKeys::Open(
        session_, settings_.RefTablePaths[info.slot].toStdString(), ReferenceIndexTag(info.slot));
    const size_t keyField = reference->layout().IndexOf(ReferenceKeyField(info.slot));
    const double d = databaseCount_;
    const double k = tableNumber_;
    const double tables = tableCount_;
    // The new keys go into the reference table in chunks (other users get in between): a key
    // waiting to be written counts as there, and the key search sees the chunks written once
    // the cursor has looked again. On a failure the keys found before it are still written.
    engine::BulkAppend bulk(reference->table());
    std::unordered_set<std::string> waiting;
    auto add = [&](std::string key) {
        engine::Record record = bulk.NewRecord();
        record.Set(keyField, engine::Value::Text(key));
        waiting.insert(std::move(key));
        const uint64_t before = bulk.written();
        bulk.Add(std::move(record));
        // A changed count means that a chunk has just been written. Clearing the whole set relies
        // on that write covering everything queued, the key just added included; Refresh then lets
        // FindKey see these keys, which the set no longer holds.
        if (bulk.written() != before) {
            waiting.clear();
            reference->Refresh();
        }
    };
    try {
        for (int i = 1; i <= databaseCount_; ++i) {
            std::unique_ptr<engine::Cursor> db = session_.Open(
                settings_.DbPaths[i].toStdString(), engine::ShareMode::Shared, {}, LiteratureTags());
            std::vector<size_t> fields;
            for (const char* name : info.fields)
                fields.push_back(db->layout().IndexOf(name));
            uint64_t read = 0;
            for (db->First(); !db->Eof(); db->Next()) {
                for (size_t field : fields) {
                    std::string value = ReferenceKeys::Text(*db, field);
                    if (value.empty())
                        continue;
                    // The key is cut before it is looked up, so it is compared in the form in
                    // which it is stored. In a key field 10 wide, "Mittelalterlich" becomes
                    // "Mittelalte", and another long value with the same beginning adds no second
                    // row.
                    std::string key = ReferenceKeys::Fit(*reference, keyField, value);
                    // Both tests are needed: the set knows the keys not yet written, the index
                    // those already in the table.
                    if (waiting.count(key) || reference->FindKey(key))
                        continue;
                    add(std::move(key));
                }
                if (++read % kRecordsPerUpdate == 0) {
                    double n = static_cast<double>(read + 1);
                    double r = static_cast<double>(db->RecordCount());
                    // Each database counts for an equal share of the table, whatever its size, and
                    // each table for an equal share of the total. Example: 17 records read give n
                    // = 18; with r = 180 in the second of 2 databases, t = 10 / 2 + 50 = 55. As
                    // the third of 4 tables that makes a total of 55 / 4 + 50 = 63.75.
                    double t = (n / r * 100.0) / d + (i - 1) * 100.0 / d;
                    progress.Gauges(GaugeValue(t), GaugeValue(t / tables + (k - 1) * 100.0 / tables));
                }
            }
        }
    } catch (const engine::Error&) {
        try {
            bulk.Flush();
        } catch (const engine::Error&) {
            // The first failure is the one reported.
        }
        throw;
    }
    bulk.Flush();
    // Fills the table's gauge even if the last records did not reach an update or there were no
    // databases; after the third of 4 tables the total is 75.
    progress.Gauges(100, GaugeValue(k * 100.0 / tables));
    ++tableNumber_;
}

void ReferenceRebuild::Restore(RebuildTable table, ReferenceRebuildProgress& progress)
{
    const TableInfo& info = Info(table);
    progress.StepText(QStringLiteral("Stelle erweiterte Informationen wieder her..."));
    ExtrasImportOptions options;
    options.kind = table == RebuildTable::Journals ? ExtrasKind::Journals : ExtrasKind::Publishers;
    options.source = DirPath(CopyFileName(table));
    options.target = settings_.RefTablePaths[info.slot].toStdString();
    options.keywords = settings_.RefTablePaths[kKeywordSlot].toStdString();
    bool complete = progress.RestoreExtras(session_, options);
    progress.StepText(QString());
    // Cleared before the notice, so that an engine error in a later table does not make Run report
    // the same copy twice.
    copied_[static_cast<size_t>(table)] = false;
    if (!complete)
        TellCopyKept(table, progress);
}

// Names the file because the next re-creation overwrites it: CopyAside copies with replace set,
// and by then the table may lack what the copy still holds.
void ReferenceRebuild::TellCopyKept(RebuildTable table, ReferenceRebuildProgress& progress)
{
    progress.Notice(QStringLiteral("Die erweiterten Informationen konnten nicht vollständig in den ") +
                    Utf8(Info(table).name) + QStringLiteral(" zurückgeschrieben werden. Sie bleiben in ") +
                    QString::fromStdString(DirPath(CopyFileName(table))) +
                    QStringLiteral(" erhalten; importieren Sie sie von dort, bevor Sie die Referenztabellen "
                                   "erneut neu erstellen lassen."));
}
