#include "wizards/importrun.h"

#include "engine/bulk_append.h"
#include "engine/collation.h"
#include "engine/error.h"
#include "platform/dataset.h"
#include "platform/ttable.h"

#include <QFile>

#include <array>
#include <cmath>
#include <optional>
#include <set>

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

// The target's fields the save step fills with texts of the prepared record, in the order it
// fills them (SavedTexts gives the texts); Auflage, a number, follows them.
constexpr const char* kSavedTextFields[] = {
    "Autor",    "Autor1",   "Titel",     "Titel1",   "Schlagw",  "Schlagw0", "Schlagw1", "Schlagw2",
    "Schlagw3", "Schlagw4", "Schlagw5",  "Schlagw6", "Schlagw7", "Schlagw8", "Bearb",    "STATUS",
    "Zeitschr", "Verlag",   "Zeitschr1", "Band",     "Jahrgang", "Jahr",     "Ort",      "Standort",
    "Katalog",  "Sondernr", "Am",        "von",      "ISSN",     "ISBN"};
constexpr size_t kSavedTextCount = std::size(kSavedTextFields);

std::array<const QString*, kSavedTextCount> SavedTexts(const ImportRecord& rec, const StoredParts& parts)
{
    const auto& k = rec.Keywords;
    return {&parts.Autor,   &parts.Autor1, &parts.Titel,  &parts.Titel1, &k[1],         &k[2],
            &k[3],          &k[4],         &k[5],         &k[6],         &k[7],         &k[8],
            &k[9],          &k[10],        &rec.Bearb,    &rec.Status,   &rec.Zeitschr, &rec.Verlag,
            &rec.Zeitschr1, &rec.Band,     &rec.Jahrgang, &rec.Jahr,     &rec.Ort,      &rec.Standort,
            &rec.Katalog,   &rec.Sondernr, &rec.Am,       &rec.Von,      &rec.ISSN,     &rec.ISBN};
}

std::optional<int64_t> SavedAuflage(const ImportRecord& rec)
{
    return rec.AuflageNull ? std::nullopt : std::optional<int64_t>(rec.Auflage);
}

// Fills the new record of `table` from the prepared record.
void FillRecord(TDataSet& table, const ImportRecord& rec, const StoredParts& parts)
{
    const auto texts = SavedTexts(rec, parts);
    for (size_t k = 0; k < kSavedTextCount; ++k)
        FieldOf(table, kSavedTextFields[k])->SetAsString(*texts[k]);
    if (const std::optional<int64_t> auflage = SavedAuflage(rec))
        FieldOf(table, "Auflage")->SetAsInteger(*auflage);
    else
        FieldOf(table, "Auflage")->Clear();
}

// The save step of a record the target holds already: into `Duplicates` when given, with the
// memo of file `memo` if it can be loaded.
SaveResult SaveDuplicate(const ImportRecord& Rec, const StoredParts& parts, TDataSet* Duplicates,
                         const QString& memo)
{
    SaveResult result;
    result.Outcome = SaveOutcome::Duplicate;
    result.LogLine = parts.Titel + ' ' + parts.Titel1;
    if (!Duplicates)
        return result;
    Duplicates->Append();
    try {
        FillRecord(*Duplicates, Rec, parts);
        try {
            if (!memo.isEmpty())
                Duplicates->FieldByName(QStringLiteral("Memo1"))->LoadFromFile(memo);
        } catch (const std::exception&) {
            // A duplicate is kept without its memo rather than not at all.
        }
        Duplicates->Post();
    } catch (...) {
        Duplicates->Cancel();
        throw;
    }
    return result;
}

// The text a field of a record reads back as ("" for an empty field).
QString StoredText(const engine::Record& record, size_t field)
{
    const engine::Value v = record.Get(field);
    return v.IsNull() ? QString() : DecodeCp1252(v.AsText());
}

// The first pass of the index's collation (base letters, case and accents folded) of cp1252 text.
std::string PrimaryWeights(std::string_view text)
{
    std::string key = engine::CollationKey(text);
    key.resize(key.find('\0'));
    return key;
}

// A title's first collation pass for the chunked duplicate test, built once a record: the
// weights of its start (TitlePrefix), which the test walks over, and on from there those of the
// title as the target's record holds it, by which a waiting record is found. A byte weighs the
// same whatever stands beside it, so the weights of a text are those of its start followed by
// those of the rest.
class TitleWeights {
public:
    // Throws engine::Error when the start has a character cp1252 has not.
    explicit TitleWeights(const QString& title)
        : startBytes_(engine::TrimTrailingBlanks(EncodeCp1252(TitlePrefix(title)))),
          start_(PrimaryWeights(startBytes_))
    {
    }
    const std::string& Start() const { return start_; }
    // The weights of `stored`, the title's bytes in the record (cut to the field, blank padding
    // dropped), as PrimaryWeights gives them.
    std::string Of(std::string_view stored) const
    {
        if (stored.substr(0, startBytes_.size()) != startBytes_)
            return PrimaryWeights(stored);
        return start_ + PrimaryWeights(stored.substr(startBytes_.size()));
    }

private:
    std::string startBytes_; // the start's bytes without trailing blanks (they do not weigh)
    std::string start_;
};

// The records of the import loop on their way into the target: collected and written in chunks
// (engine::BulkAppend), each chunk one change of the target. They count as imported when they
// are handed over; a chunk the target cannot take (a full disk) counts its records as faulty
// instead, logs each one and keeps the first message, and the target holds the chunks before it.
// The duplicate test of a record sees the target with the waiting records written whenever one
// of them could take part in its walk over the titles (MayHoldDuplicate), so it finds what it
// found record by record.
class ImportAppender {
public:
    ImportAppender(TTable& target, ImportCounters& counters, const std::function<void(const QString&)>& log)
        : target_(target), bulk_(target.Cursor().table()), counters_(counters), log_(log),
          titel_(bulk_.layout()->IndexOf("Titel"))
    {
        // The fields are found once for the run; one the target lacks fails each record that
        // needs it, with the engine's message.
        const engine::Layout& layout = *bulk_.layout();
        for (size_t k = 0; k < kSavedTextCount; ++k)
            texts_[k] = layout.Find(kSavedTextFields[k]);
        auflage_ = layout.Find("Auflage");
        memo_ = layout.Find("Memo1");
    }

    // Whether a record waiting here could be met by the duplicate test of `title`: its walk runs
    // in index order over the titles that begin like it, so only a title whose first collation
    // pass begins with that of the title's start can sort among them.
    bool MayHoldDuplicate(const TitleWeights& title) const
    {
        const std::string& start = title.Start();
        auto it = waiting_.lower_bound(start);
        return it != waiting_.end() && it->compare(0, start.size(), start) == 0;
    }

    // A record of the target filled from the prepared one, with the memo of file `memo` ("" for
    // none). Throws engine::Error as the fields or the memo refuse it (nothing is kept then).
    engine::Record Make(const ImportRecord& rec, const StoredParts& parts, const QString& memo)
    {
        engine::Record record = bulk_.NewRecord();
        const engine::Layout& layout = *bulk_.layout();
        const auto texts = SavedTexts(rec, parts);
        for (size_t k = 0; k < kSavedTextCount; ++k) {
            const size_t i = Position(texts_[k], kSavedTextFields[k]);
            record.Set(i, FieldValueFromText(layout.field(i), *texts[k]));
        }
        const std::optional<int64_t> auflage = SavedAuflage(rec);
        record.Set(Position(auflage_, "Auflage"),
                   auflage ? engine::Value::Integer(*auflage) : engine::Value::Null());
        if (!memo.isEmpty()) {
            const size_t i = Position(memo_, "Memo1");
            if (layout.field(i).type != engine::FieldType::Memo)
                throw engine::Error("Kein Memofeld: Memo1");
            record.Set(i, engine::Value::Text(engine::ReadAll(*target_.Cursor().table().env().Open(
                              memo.toStdString(), engine::OpenMode::ReadOnly))));
        }
        return record;
    }

    // Counts the record as imported and hands it over (a full chunk is written); `title` is the
    // weights of the title it was made with.
    void Add(engine::Record record, const TitleWeights& title, const QString& logTitle)
    {
        ++counters_.ImportedCount;
        const engine::Value stored = record.Get(titel_);
        waiting_.insert(title.Of(stored.IsNull() ? std::string_view() : std::string_view(stored.AsText())));
        titles_.push_back(logTitle);
        const uint64_t before = bulk_.written();
        try {
            bulk_.Add(std::move(record));
        } catch (const engine::Error& e) {
            Failed(e);
            return;
        }
        if (bulk_.written() != before)
            Written();
    }

    // Writes the records waiting.
    void Flush()
    {
        if (titles_.empty())
            return;
        try {
            bulk_.Flush();
        } catch (const engine::Error& e) {
            Failed(e);
            return;
        }
        Written();
    }

private:
    // The position found for a field, or the engine's error for the one the target lacks.
    size_t Position(int found, const char* name) const
    {
        return found >= 0 ? static_cast<size_t>(found) : bulk_.layout()->IndexOf(name);
    }

    void Written()
    {
        titles_.clear();
        waiting_.clear();
        target_.Refresh(); // the duplicate test searches the target's index through its cursor
    }

    void Failed(const engine::Error& e)
    {
        if (counters_.SaveError.isEmpty())
            counters_.SaveError = QString::fromUtf8(e.what());
        for (const QString& title : titles_) {
            --counters_.ImportedCount;
            ++counters_.FaultyCount;
            if (log_)
                log_(QStringLiteral("DS unbrauchbar:") + title);
        }
        titles_.clear();
        waiting_.clear();
        target_.Refresh();
    }

    TTable& target_;
    engine::BulkAppend bulk_;
    ImportCounters& counters_;
    const std::function<void(const QString&)>& log_;
    size_t titel_;
    std::array<int, kSavedTextCount> texts_{}; // positions of kSavedTextFields (-1: none)
    int auflage_ = -1;
    int memo_ = -1;
    std::set<std::string> waiting_; // PrimaryWeights of the waiting records' titles
    std::vector<QString> titles_;
};

// saveactiverecord with the target's records going through `into`.
SaveResult SaveRecord(ImportRecord& Rec, ImportAppender& into, TTable& Target, TDataSet* Duplicates,
                      bool ConvertDosText, const QString& MemoTransferName)
{
    const StoredParts parts = PrepareForSave(Rec, ConvertDosText);
    SaveResult result;
    try {
        const TitleWeights title(parts.Titel);
        if (into.MayHoldDuplicate(title))
            into.Flush();
        if (dbrecordexists(Target, Rec, parts.Titel))
            result = SaveDuplicate(Rec, parts, Duplicates, MemoTransferName);
        else
            into.Add(into.Make(Rec, parts, MemoTransferName), title, Rec.Titel);
    } catch (...) {
        RemoveFile(MemoTransferName);
        throw;
    }
    RemoveFile(MemoTransferName);
    return result;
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
            result = SaveDuplicate(Rec, parts, Duplicates, MemoTransferName);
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
    // Records go into the target in chunks; whatever ends the loop, the records handed over are
    // written.
    ImportAppender into(Target, c, hooks.Log);
    struct FlushAtEnd {
        ImportAppender& into;
        ~FlushAtEnd()
        {
            try {
                into.Flush();
            } catch (...) {
                // Leaving with another failure: that one is reported.
            }
        }
    } flushAtEnd{into};
    int tick = 1;
    while (StopRequested == 0 && c.RecordNo <= RecordsToImport) {
        uint8_t ReadResult = rrRead;
        Filter.FilterReader(Source, ReadResult, Rec, MemoTransferName);
        ++tick;
        switch (ReadResult) {
        case rrRead:
            try {
                // An imported record is counted as it is handed to the target's chunk.
                SaveResult saved =
                    SaveRecord(Rec, into, Target, Duplicates, ConvertDosText, MemoTransferName);
                if (saved.Outcome == SaveOutcome::Duplicate) {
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
    into.Flush();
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
    // The new values go into the reference table in chunks (other users get in between). A value
    // waiting to be written counts as there, as its text reads back; the table's own look-up
    // sees the chunks written, after a refresh.
    engine::BulkAppend bulk(Reference.Cursor().table());
    const size_t key = bulk.layout()->IndexOf(keyField.toStdString());
    const engine::FieldDef& keyDef = bulk.layout()->field(key);
    std::set<QString> waiting;
    auto flush = [&] {
        const uint64_t before = bulk.written();
        bulk.Flush();
        waiting.clear();
        if (bulk.written() != before)
            Reference.Refresh();
    };
    struct FlushOnError {
        std::function<void()> flush;
        bool done = false;
        ~FlushOnError()
        {
            if (done)
                return;
            try {
                flush(); // the values found before the failure stay added
            } catch (...) {
                // The first failure is the one reported.
            }
        }
    } onError{flush};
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
            if (!value.isEmpty() && !waiting.count(value) && !dbexists(Reference, value)) {
                engine::Record record = bulk.NewRecord();
                record.Set(key, FieldValueFromText(keyDef, value));
                waiting.insert(StoredText(record, key));
                const uint64_t before = bulk.written();
                bulk.Add(std::move(record));
                if (bulk.written() != before) {
                    waiting.clear();
                    Reference.Refresh();
                }
                added.push_back(value);
            }
            ++recordNo;
            if (progress && recordNo % kProgressEvery == 0)
                progress(recordNo, k, count);
            Target.Next();
        }
    }
    onError.done = true;
    flush();
    return added;
}
