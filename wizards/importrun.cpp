#include "wizards/importrun.h"

#include "engine/error.h"
#include "platform/dataset.h"
#include "platform/ttable.h"

#include <QFile>

#include <cmath>

namespace {

constexpr int kSplitWidth = 72;
constexpr uint64_t kProgressEvery = 17;

QString DropTrailingSpace(const QString& s)
{
    return s.endsWith(QLatin1Char(' ')) ? s.left(s.size() - 1) : s;
}

QString DropLeadingSpace(const QString& s)
{
    return s.startsWith(QLatin1Char(' ')) ? s.mid(1) : s;
}

QString Text(TDataSet& table, const char* field)
{
    return FieldOf(table, field)->AsString();
}

QString Joined(TDataSet& table, const char* field, const char* continuation)
{
    QString rest = Text(table, continuation);
    return rest.isEmpty() ? Text(table, field) : Text(table, field) + ' ' + rest;
}

// The start of a title that the duplicate test compares: up to the first space and three more.
QString TitlePrefix(const QString& title)
{
    const qsizetype space = title.indexOf(QLatin1Char(' '));
    return space < 0 ? title.left(3) : title.left(space + 4);
}

void RemoveFile(const QString& path)
{
    if (!path.isEmpty())
        QFile::remove(path);
}

// Fills the new record of `table` from the prepared record.
void FillRecord(TDataSet& table, const ImportRecord& rec, const StoredParts& parts)
{
    static const char* const kKeywordFields[] = {"Schlagw",  "Schlagw0", "Schlagw1", "Schlagw2", "Schlagw3",
                                                 "Schlagw4", "Schlagw5", "Schlagw6", "Schlagw7", "Schlagw8"};
    auto set = [&](const char* field, const QString& value) { FieldOf(table, field)->SetAsString(value); };
    set("Autor", parts.Autor);
    set("Autor1", parts.Autor1);
    set("Titel", parts.Titel);
    set("Titel1", parts.Titel1);
    for (int i = 0; i < 10; ++i)
        set(kKeywordFields[i], rec.Keywords[i + 1]);
    set("Bearb", rec.Bearb);
    set("STATUS", rec.Status);
    set("Zeitschr", rec.Zeitschr);
    set("Verlag", rec.Verlag);
    set("Zeitschr1", rec.Zeitschr1);
    set("Band", rec.Band);
    set("Jahrgang", rec.Jahrgang);
    set("Jahr", rec.Jahr);
    set("Ort", rec.Ort);
    set("Standort", rec.Standort);
    set("Katalog", rec.Katalog);
    set("Sondernr", rec.Sondernr);
    set("Am", rec.Am);
    set("von", rec.Von);
    set("ISSN", rec.ISSN);
    set("ISBN", rec.ISBN);
    if (rec.AuflageNull)
        FieldOf(table, "Auflage")->Clear();
    else
        FieldOf(table, "Auflage")->SetAsInteger(rec.Auflage);
}

} // namespace

int lastpos(const QString& text, QChar c)
{
    return static_cast<int>(text.lastIndexOf(c));
}

SplitText SplitForField(const QString& text)
{
    if (text.size() <= kSplitWidth)
        return {text, QString()};
    // The last space at or before position 72 (index 71).
    const int p = lastpos(text.left(kSplitWidth), QLatin1Char(' '));
    if (p <= 0) // no space to cut at (or only in front): cut at the field's width
        return {text.left(kSplitWidth), text.mid(kSplitWidth)};
    return {text.left(p), text.mid(p)};
}

StoredParts PrepareForSave(ImportRecord& Rec, bool ConvertDosText)
{
    if (ConvertDosText)
        alloem(Rec);
    Rec.Titel = DropTrailingSpace(Rec.Titel);
    SplitText titel = SplitForField(Rec.Titel);
    SplitText autor = SplitForField(Rec.Autor);
    autor.Rest = DropLeadingSpace(autor.Rest);
    StoredParts parts;
    parts.Titel1 = DropLeadingSpace(DropTrailingSpace(titel.Rest));
    parts.Titel = DropTrailingSpace(titel.First);
    parts.Autor1 = DropTrailingSpace(autor.Rest);
    parts.Autor = DropTrailingSpace(autor.First);
    Rec.Titel = DropTrailingSpace(Rec.Titel);
    Rec.Autor = DropTrailingSpace(DropTrailingSpace(Rec.Autor));
    return parts;
}

bool recordsequal(TDataSet& Table, const ImportRecord& Rec)
{
    if (Joined(Table, "Titel", "Titel1") != Rec.Titel || Joined(Table, "Autor", "Autor1") != Rec.Autor)
        return false;
    const std::pair<const char*, const QString*> fields[] = {
        {"Zeitschr", &Rec.Zeitschr},
        {"Zeitschr1", &Rec.Zeitschr1},
        {"ISSN", &Rec.ISSN},
        {"ISBN", &Rec.ISBN},
        {"Band", &Rec.Band},
        {"Jahrgang", &Rec.Jahrgang},
        {"Jahr", &Rec.Jahr},
        {"Ort", &Rec.Ort},
        {"Verlag", &Rec.Verlag},
        {"Standort", &Rec.Standort},
        {"Katalog", &Rec.Katalog},
        {"Status", &Rec.Status},
        {"Am", &Rec.Am},
        {"Von", &Rec.Von},
        {"Bearb", &Rec.Bearb},
        {"Schlagw", &Rec.Keywords[1]},
    };
    for (const auto& [field, value] : fields)
        if (Text(Table, field) != *value)
            return false;
    static const char* const kKeywordFields[] = {"Schlagw0", "Schlagw1", "Schlagw2", "Schlagw3", "Schlagw4",
                                                 "Schlagw5", "Schlagw6", "Schlagw7", "Schlagw8"};
    for (int i = 0; i <= 8; ++i)
        if (Text(Table, kKeywordFields[i]) != Rec.Keywords[i + 2])
            return false;
    return FieldOf(Table, "Auflage")->AsInteger() == Rec.Auflage;
}

bool dbrecordexists(TTable& Table, const ImportRecord& Rec, const QString& FirstPart)
{
    Table.FindNearest(FirstPart);
    const QString prefix = TitlePrefix(FirstPart);
    while (!Table.Eof() && TitlePrefix(Text(Table, "Titel")) == prefix) {
        if (recordsequal(Table, Rec))
            return true;
        Table.Next();
    }
    return false;
}

SaveResult saveactiverecord(ImportRecord& Rec, TTable& Target, TDataSet* Duplicates, bool ConvertDosText,
                            const QString& MemoTransferName)
{
    const StoredParts parts = PrepareForSave(Rec, ConvertDosText);
    SaveResult result;
    try {
        if (dbrecordexists(Target, Rec, parts.Titel)) {
            result.Outcome = SaveOutcome::Duplicate;
            result.LogLine = parts.Titel + ' ' + parts.Titel1;
            if (Duplicates) {
                Duplicates->Append();
                try {
                    FillRecord(*Duplicates, Rec, parts);
                    try {
                        if (!MemoTransferName.isEmpty())
                            Duplicates->FieldByName(QStringLiteral("Memo1"))->LoadFromFile(MemoTransferName);
                    } catch (const std::exception&) {
                        // A duplicate is kept without its memo rather than not at all.
                    }
                    Duplicates->Post();
                } catch (...) {
                    Duplicates->Cancel();
                    throw;
                }
            }
        } else {
            Target.Append();
            try {
                FillRecord(Target, Rec, parts);
                if (!MemoTransferName.isEmpty())
                    Target.FieldByName(QStringLiteral("Memo1"))->LoadFromFile(MemoTransferName);
                Target.Post();
            } catch (...) {
                Target.Cancel();
                throw;
            }
        }
    } catch (...) {
        RemoveFile(MemoTransferName);
        throw;
    }
    RemoveFile(MemoTransferName);
    return result;
}

ImportCounters ImportLoop(ImportFilter& Filter, TDataSet& Source, TTable& Target, TDataSet* Duplicates,
                          int64_t RecordsToImport, bool ConvertDosText, ImportRecord& Rec,
                          QString& MemoTransferName, uint8_t& StopRequested, const ImportLoopHooks& hooks)
{
    auto log = [&](const QString& line) {
        if (hooks.Log)
            hooks.Log(line);
    };
    StopRequested = 0;
    ImportCounters c;
    int tick = 1;
    while (StopRequested == 0 && c.RecordNo <= RecordsToImport) {
        uint8_t ReadResult = rrRead;
        Filter.FilterReader(Source, ReadResult, Rec, MemoTransferName);
        ++tick;
        switch (ReadResult) {
        case rrRead:
            try {
                SaveResult saved =
                    saveactiverecord(Rec, Target, Duplicates, ConvertDosText, MemoTransferName);
                if (saved.Outcome == SaveOutcome::Imported) {
                    ++c.ImportedCount;
                } else {
                    ++c.DuplicateCount;
                    log(saved.LogLine);
                }
            } catch (const std::exception& e) {
                if (c.SaveError.isEmpty())
                    c.SaveError = QString::fromUtf8(e.what());
                ++c.FaultyCount;
                log(QStringLiteral("DS unbrauchbar:") + Rec.Titel);
            }
            ++c.RecordNo;
            break;
        case rrUnreadable:
        case rrUnreadableAtEnd:
            ++c.RecordNo;
            ++c.FaultyCount;
            log(QStringLiteral("DS unbrauchbar:") + Rec.Titel);
            if (ReadResult == rrUnreadableAtEnd)
                StopRequested = 1;
            break;
        default:
            StopRequested = 1;
            break;
        }
        if (tick > 7) {
            if (hooks.Progress)
                hooks.Progress(c);
            tick = 1;
        }
        if (tick == 4 && hooks.ProcessMessages)
            hooks.ProcessMessages();
    }
    return c;
}

// --- Index tags ---------------------------------------------------------------------------------

namespace {
const char* const kRebuiltTags[] = {"AUTOR",    "ZEITSCHR", "BAND",     "JAHR",     "JAHRGANG",
                                    "KATALOG",  "STANDORT", "VERLAG",   "SCHLAGW",  "SCHLAGW0",
                                    "SCHLAGW1", "SCHLAGW2", "SCHLAGW3", "SCHLAGW4", "SCHLAGW5",
                                    "SCHLAGW6", "SCHLAGW7", "SCHLAGW8", "STATUS"};
constexpr size_t kFullTagCount = 18; // fewer tags left than this: they were removed for the import
} // namespace

bool ShouldRemoveIndexes(int64_t RecordsToImport, uint64_t TargetRecords)
{
    return RecordsToImport > 200 && (TargetRecords > 1000 || TargetRecords == 0);
}

bool checkforindexes(TTable& Target, int64_t RecordsToImport)
{
    if (!ShouldRemoveIndexes(RecordsToImport, Target.RecordCount()))
        return false;
    for (const engine::IndexDef& tag : Target.IndexDefsOfTable())
        if (engine::UpperAscii(tag.name) != "TITEL")
            Target.Cursor().DeleteIndex(tag.name);
    return true;
}

int64_t ReindexMinutes(uint64_t TargetRecords)
{
    return std::llround(static_cast<double>(TargetRecords) / 17000.0 * 25.0);
}

bool checkindexesok(TTable& Target)
{
    const std::vector<engine::IndexDef> tags = Target.IndexDefsOfTable();
    if (tags.size() >= kFullTagCount)
        return false;
    for (const char* name : kRebuiltTags) {
        const bool present = std::any_of(tags.begin(), tags.end(), [&](const engine::IndexDef& t) {
            return engine::UpperAscii(t.name) == name;
        });
        if (!present) {
            const QString field = QString::fromLatin1(name);
            Target.AddIndex(field == QLatin1String("AUTOR") ? QStringLiteral("Autor") : field, field);
        }
    }
    return true;
}

// --- Reference tables ---------------------------------------------------------------------------

bool dbexists(TTable& Table, const QString& value)
{
    if (!Table.FindNearest(value))
        return false;
    return Table.FieldOfNo(0)->AsString() == value;
}

const std::vector<ReferenceUpdate>& ReferenceUpdates()
{
    static const std::vector<ReferenceUpdate> tables = {
        {0, "Autoren", "Autor", "Autoren", "AUTOR"},
        {1, "Titel", "Titel", "Titel", "TITEL"},
        {2, "Zeitschrift / Reihe", "Zeitschrift/Reihe", "Zeitschriften", "ZEITSCHR"},
        {3, "Katalog", "Katalog", "Kataloge", "KATALOG"},
        {4, "Standort", "Standort", "Standorte", "STANDORT"},
        {5, "Schlagworte", "Schlagwort", "Schlagworte", "SCHLAGW"},
        {7, "Verlag", "Verlag", "Verlage", "VERLAG"},
    };
    return tables;
}

std::vector<QString> UpdateReferenceTable(TTable& Target, TTable& Reference, const ReferenceUpdate& table,
                                          const std::function<void(uint64_t, int, uint64_t)>& progress)
{
    const QString tag = QString::fromLatin1(table.Tag);
    QStringList fields;
    if (tag == QLatin1String("SCHLAGW")) {
        fields << tag;
        for (int i = 0; i <= 8; ++i)
            fields << QStringLiteral("SCHLAGW%1").arg(i);
    } else {
        fields << tag;
    }
    const QString keyField = tag == QLatin1String("AUTOR") ? QStringLiteral("Autor") : tag;
    std::vector<QString> added;
    const uint64_t count = Target.RecordCount();
    for (int k = 0; k < fields.size(); ++k) {
        const QString& field = fields[k];
        const bool recordOrder = tag == QLatin1String("AUTOR") || tag == QLatin1String("TITEL") ||
                                 field == QLatin1String("SCHLAGW") || field == QLatin1String("SCHLAGW0") ||
                                 field == QLatin1String("SCHLAGW1") || field == QLatin1String("SCHLAGW2");
        if (recordOrder) {
            Target.SetIndexName(QString());
            Target.First();
        } else {
            // From the first key: values beginning with a blank or with ! " # ... , sort before
            // "-" and are values like any other.
            Target.SetIndexName(field);
            Target.First();
        }
        uint64_t recordNo = 0;
        while (!Target.Eof()) {
            const QString value = Target.FieldByName(field)->AsString();
            // The empty value is every reference table's first row already.
            if (!value.isEmpty() && !dbexists(Reference, value)) {
                Reference.Append();
                Reference.FieldByName(keyField)->SetAsString(value);
                Reference.Post();
                added.push_back(value);
            }
            ++recordNo;
            if (progress && recordNo % kProgressEvery == 0)
                progress(recordNo, k, count);
            Target.Next();
        }
    }
    return added;
}
