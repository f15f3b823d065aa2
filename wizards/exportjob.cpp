/*
 * Does the copying behind the export: it creates the target tables, transfers the records and
 * reports the outcome in result structs instead of throwing. Export maps the fields by name once
 * and then hands the records to a bulk writer chunk by chunk. WriteSideTable goes through the same
 * source again and collects, for each distinct key that the reference table knows, one row of
 * extended information. Both loops move the source's cursor, reset AbortRequested at their start
 * and end as soon as it is set, either by the user through the ProcessMessages hook or by a
 * failure.
 */
#include "wizards/exportjob.h"

#include "common/literaturetable.h"
#include "common/settings.h"
#include "engine/bulk_append.h"
#include "engine/error.h"
#include "platform/ldtable.h"
#include "platform/paths.h"
#include "wizards/tablepath.h"

#include <QFileInfo>

#include "engine/cursor.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {

// The two layouts hold what differs between the side tables, so WriteSideTable needs no branches
// by kind. The values are matched by position and must keep the order of the members in
// SideTableLayout.
const SideTableLayout kJournals{
    "_Zeitsch",
    2,
    "ZEITSCHR",
    "Zeitschr",
    "Titelei",
    "ZEITSCHR",
    "Karto erstellt jetzt die Datenbank mit den erweiterten Zeitschrifteninformationen. Bitte warten..."};
const SideTableLayout kPublishers{
    "_Verlag",
    7,
    "VERLAG",
    "Verlag",
    "Verlag",
    "Verlag",
    "Karto erstellt jetzt die Datenbank mit den erweiterten Verlagsinformationen. Bitte warten..."};

// Used for the key field and the four information fields alike.
constexpr int kSideTextWidth = 72;

// Rounds to whole percent and keeps within 0 to 100. The limit is needed because Export's counter
// runs one ahead: after 6 of 6 records it is 7, which would give 117. An empty whole counts as
// done and avoids the division by zero.
int Percent(uint64_t part, uint64_t whole)
{
    if (whole == 0)
        return 100;
    return static_cast<int>(std::clamp<long>(std::lround(double(part) / double(whole) * 100.0), 0L, 100L));
}

// Each name must exist in the source and in the export table; MapFields throws at the first one
// that does not.
const char* const kTextFields[] = {"Autor",    "Autor1",   "Titel",     "Titel1",   "Schlagw",  "Schlagw0",
                                   "Schlagw1", "Schlagw2", "Schlagw3",  "Schlagw4", "Schlagw5", "Schlagw6",
                                   "Schlagw7", "Schlagw8", "ISBN",      "ISSN",     "Bearb",    "STATUS",
                                   "Zeitschr", "Verlag",   "Zeitschr1", "Band",     "Jahrgang", "Standort",
                                   "Ort",      "Katalog",  "von"};

} // namespace

// Returns a reference to a constant that lives as long as the program, so callers may hold on to
// it.
const SideTableLayout& SideTable(SideTableKind kind)
{
    return kind == SideTableKind::Journals ? kJournals : kPublishers;
}

QString JoinDirectory(const QString& dir, const QString& name)
{
    if (dir.endsWith(QLatin1Char('/')))
        return dir + name;
    return dir + QLatin1Char('/') + name;
}

// Returns the name of the file as it really is on disk, or an empty string if there is none. The
// extension is tried only for names without one: neu is looked up as neu and then as neu.dbf, but
// neu.dat only as neu.dat.
QString ExistingTableFile(const QString& path)
{
    if (path.isEmpty())
        return {};
    const QString resolved = QString::fromStdString(platform::ResolveCaseBlind(path.toStdString()));
    if (QFileInfo::exists(resolved))
        return resolved;
    if (QFileInfo(path).suffix().isEmpty()) {
        const QString withExt =
            QString::fromStdString(platform::ResolveCaseBlind(path.toStdString() + ".dbf"));
        if (QFileInfo::exists(withExt))
            return withExt;
    }
    return {};
}

// The table is closed first because the wizard may call this again with the same object after
// going back. The index definitions are cleared after the layout is set, so that none from the
// layout reach the file. Errors go to the caller, who also opens the table.
void CreateExportTable(TLDTable& table, const QString& path)
{
    table.Close();
    table.SetTableName(path.toStdString());
    SetLiteratureLayout(table);
    table.IndexDefs().clear();
    table.CreateTable();
}

namespace {

// Where each copied field sits in the source and in the export table, found once for a run.
struct FieldMap {
    std::vector<std::pair<size_t, size_t>> fields; // source index, export index
};

FieldMap MapFields(TDataSet& source, TDataSet& exportTable)
{
    FieldMap map;
    auto add = [&](const char* name) {
        const int from = source.Cursor().FieldIndex(name);
        const int to = exportTable.Cursor().FieldIndex(name);
        // A missing field stops the whole mapping, so an export never leaves out a column
        // silently.
        if (from < 0 || to < 0)
            throw engine::Error(std::string("Feld nicht gefunden: ") + name);
        map.fields.emplace_back(size_t(from), size_t(to));
    };
    for (const char* name : kTextFields)
        add(name);
    for (const char* name : {"Jahr", "Auflage", "Am", "Memo1"})
        add(name);
    return map;
}

// The copy itself, for the record posted through the export's cursor and for the records of the
// chunks alike: put(export field, value) gets the engine's values as they are, so texts keep their
// bytes, numbers and dates their values, empty fields stay empty and the memo its raw bytes (texts
// longer than the export's field are cut to it by the engine). Sondernr is not among the fields:
// it stays empty.
template <class Put> void CopyFields(engine::Cursor& from, const FieldMap& map, Put put)
{
    for (const auto& [i, j] : map.fields)
        put(j, from.Field(i));
}

// The inner handler drops the half-filled record, so the table does not stay in insert mode; the
// outer one turns the error into false.
bool CopyMapped(TDataSet& source, TDataSet& exportTable, const FieldMap& map)
{
    try {
        exportTable.Append();
        try {
            engine::Cursor& to = exportTable.Cursor();
            CopyFields(source.Cursor(), map, [&](size_t j, const engine::Value& v) { to.SetField(j, v); });
            exportTable.Post();
        } catch (...) {
            exportTable.Cancel();
            throw;
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

// Looks up the fields anew on each call, which suits single records; Export keeps one map for the
// whole run. A missing field gives false as well.
bool CopyRecordToExport(TDataSet& source, TDataSet& exportTable)
{
    try {
        return CopyMapped(source, exportTable, MapFields(source, exportTable));
    } catch (const std::exception&) {
        return false;
    }
}

// FindNearest may stop at a neighbouring key, so the value found is compared exactly. This works
// only if the active index has the same name as its key field. On success the table stands on the
// matching record, and WriteSideTable relies on that to read the reference fields.
bool KeyExists(TTable& table, const QString& value)
{
    if (!table.FindNearest(value))
        return false;
    TField* key = table.FindField(table.IndexName());
    return key && key->AsString() == value;
}

ExportJob::ExportJob(engine::Session& session, TDataSet& source, QString sourcePath)
    : session_(session), source_(source), sourcePath_(std::move(sourcePath))
{
}

// An empty result means that the path may be written. The loops stop at the first match; the
// registered databases are numbered from 1 to DbCount, the reference tables from 0.
QString ExportJob::RefusalFor(const QString& path) const
{
    bool used = SameTable(path, sourcePath_);
    for (int i = 1; i <= Settings->DbCount && !used; ++i)
        used = SameTable(path, Settings->DbPaths[i]);
    for (int k = 0; k < kReferenceSlots && !used; ++k)
        used = SameTable(path, Settings->RefTablePaths[k]);
    if (!used)
        return {};
    return QStringLiteral("Diese Datei wird von Karto benutzt (die angezeigte Datenbank, eine registrierte "
                          "Datenbank oder eine Referenztabelle) und kann nicht überschrieben werden. Bitte "
                          "wählen Sie einen anderen Dateinamen.");
}

ExportJob::Result ExportJob::Export(TDataSet& exportTable, const ExportHooks& hooks)
{
    Result r;
    AbortRequested = 0;
    uint64_t counter = 1;
    const uint64_t count = source_.RecordCount();
    source_.First();
    std::optional<FieldMap> map;
    try {
        map = MapFields(source_, exportTable);
    } catch (const std::exception&) {
        // Every copy fails alike: the first record is reported.
    }
    // The copies go into the export table in chunks, each written as one change. A record counts
    // as copied when it is handed over. The export stops at the first failure, so the copies
    // are the records from the first: a chunk that cannot be written (a full disk) ends it as a
    // failed copy of the chunk's first record, with the chunks before it in the table.
    std::optional<engine::BulkAppend> bulk;
    // Without a map there is no writer, and the loop below then reports the first record as
    // failed.
    if (map)
        bulk.emplace(exportTable.Cursor().table());
    // Takes the count back to what is really in the table: with 140 records handed over and 100
    // written, Copied becomes 100 and FailedRecord 101.
    auto chunkFailed = [&] {
        r.Copied = bulk->written();
        r.FailedRecord = r.Copied + 1;
        AbortRequested = 1;
    };
    while (!source_.Eof() && AbortRequested == 0) {
        std::optional<engine::Record> record;
        if (map) {
            try {
                record = bulk->NewRecord();
                CopyFields(source_.Cursor(), *map,
                           [&](size_t j, const engine::Value& v) { record->Set(j, v); });
            } catch (const std::exception&) {
                // An error while reading or setting a value leaves no record, which the check
                // below treats as a failure of the current one.
                record.reset();
            }
        }
        if (!record) {
            // If the fifth record fails, FailedRecord is 5 and Copied stays 4; those four are
            // still written by the Flush after the loop.
            r.FailedRecord = counter;
            AbortRequested = 1;
        } else {
            try {
                bulk->Add(std::move(*record));
                ++r.Copied;
            } catch (const std::exception&) {
                chunkFailed();
            }
        }
        source_.Next();
        ++counter;
        // The counter starts at 1, so the first report comes after 6 records and then after every
        // 7. A click on the stop button takes effect at these points.
        if (counter % 7 == 0) {
            if (hooks.Progress)
                hooks.Progress(counter, Percent(counter, count));
            if (hooks.ProcessMessages)
                hooks.ProcessMessages();
        }
    }
    if (bulk) {
        try {
            // Also done after a stop, because the last chunk may still be waiting and its records
            // are already included in Copied.
            bulk->Flush();
        } catch (const std::exception&) {
            chunkFailed();
        }
        try {
            exportTable.Refresh(); // its cursor sees the records written past it
        } catch (const std::exception&) {
            // Nothing more is done with it here; the caller closes it.
        }
    }
    // Worked out only here, since the final Flush can fail too and sets the flag through
    // chunkFailed.
    r.Aborted = AbortRequested != 0;
    return r;
}

// The wizard's question about overwriting and WriteSideTable both take the path from here, so they
// mean the same file.
QString ExportJob::SideTablePath(SideTableKind kind, const QString& dir)
{
    return JoinDirectory(dir, QString::fromLatin1(SideTable(kind).FileName));
}

// Created stays false if the table cannot be set up, and nothing more is tried. Later trouble sets
// Failed and keeps the rows written so far. The tables are local, so they are gone when the method
// returns.
ExportJob::SideResult ExportJob::WriteSideTable(SideTableKind kind, const QString& dir,
                                                const QString& referencePath, const ExportHooks& hooks)
{
    const SideTableLayout& layout = SideTable(kind);
    SideResult r;
    AbortRequested = 0;
    TLDTable side(session_);
    TTable reference(session_);
    const QString key = QString::fromLatin1(layout.KeyField);
    const QString prefix = QString::fromLatin1(layout.InfoPrefix);
    try {
        // An existing file of that name in another letter case is the one replaced.
        const QString existing = ExistingTableFile(SideTablePath(kind, dir));
        side.SetTableName((existing.isEmpty() ? SideTablePath(kind, dir) : existing).toStdString());
        side.SetTableType(TTableType::ttDBase);
        side.SetExclusive(true);
        side.SetLangDriver(kLiteratureLangDriver);
        side.FieldDefs().push_back(
            engine::FieldDef::Text(engine::UpperAscii(layout.KeyField), kSideTextWidth));
        // Adds four fields named after the prefix with the digits 1 to 4; the reading loop below
        // builds the same names.
        for (int i = 1; i <= 4; ++i)
            side.FieldDefs().push_back(engine::FieldDef::Text(
                engine::UpperAscii(layout.InfoPrefix) + std::to_string(i), kSideTextWidth));
        // The index on the key lets KeyExists find out quickly whether a value is already in the
        // side table. It is removed again at the end.
        side.IndexDefs().push_back({layout.TagName, engine::UpperAscii(layout.KeyField), 0});
        side.CreateTable();
        side.Open();
        side.SetIndexName(QString::fromLatin1(layout.TagName));
    } catch (const std::exception&) {
        return r;
    }
    r.Created = true;
    try {
        reference.SetTableName(referencePath.toStdString());
        reference.SetIndexName(QString::fromLatin1(layout.RefIndex));
        reference.Open();
    } catch (const std::exception&) {
        r.Failed = true; // no reference table: nothing to take over
    }
    const uint64_t count = source_.RecordCount();
    uint64_t counter = 0;
    if (reference.Active()) {
        source_.First();
        while (!source_.Eof() && AbortRequested == 0) {
            try {
                const QString v = source_.FieldByName(key)->AsString();
                // The first test lets each key in once: if 50 records name the same journal, only
                // the first adds a row. The second test must succeed last, as it leaves the
                // reference table on the record that is read next.
                if (!KeyExists(side, v) && KeyExists(reference, v)) {
                    QString lines[4];
                    bool any = false;
                    for (int i = 0; i < 4; ++i) {
                        lines[i] = reference.FieldByName(prefix + QString::number(i + 1))->AsString();
                        any = any || !lines[i].isEmpty();
                    }
                    // An entry whose four fields are all empty has nothing to add, so no row is
                    // made for it.
                    if (any) {
                        side.Append();
                        try {
                            side.FieldByName(key)->SetAsString(v);
                            for (int i = 0; i < 4; ++i)
                                side.FieldByName(prefix + QString::number(i + 1))->SetAsString(lines[i]);
                            side.Post();
                        } catch (...) {
                            // Discards the unfinished row before the error goes on to the handler
                            // that ends the loop.
                            side.Cancel();
                            throw;
                        }
                        ++r.Written;
                    }
                }
            } catch (const std::exception&) {
                AbortRequested = 1;
                r.Failed = true;
            }
            source_.Next();
            ++counter;
            if (counter % 2 == 0) {
                // The two figures measure different things: with 10 rows written after 200 of 400
                // source records, the hook gets 10 and 50.
                if (hooks.Progress)
                    hooks.Progress(r.Written, Percent(counter, count));
                if (hooks.ProcessMessages)
                    hooks.ProcessMessages();
            }
        }
    }
    // Brings the display to its end state even if the loop did not run or stopped early.
    if (hooks.Progress)
        hooks.Progress(r.Written, 100);
    try {
        side.Close();
        // The table is reopened without an active index before the tag is deleted, so the finished
        // file carries the rows but not the helper index.
        side.SetIndexName({});
        side.Open();
        side.Cursor().DeleteIndex(layout.TagName);
        side.Close();
    } catch (const std::exception&) {
        r.Failed = true;
    }
    return r;
}
