/*
 * Copies a literature record field by field, either into a dataset that is already inserting or
 * editing, or into a free-standing engine record. Both ways share one list of text fields and
 * treat AUFLAGE and the memo separately. CopyRecordInto wraps the dataset copy in a duplicate
 * check, an append with rollback and a save, and restores the target's index order on the way out.
 */
#include "common/recordcopy.h"

#include "common/identical.h"
#include "common/settings.h"
#include "engine/error.h"

namespace {

// SONDERNR and AM travel as text too, although they are an integer and a date in the literature
// layout. AUFLAGE and MEMO1 are missing because both copy functions handle them on their own.
constexpr const char* kCopiedAsText[] = {
    "AUTOR",    "AUTOR1",   "TITEL",    "TITEL1",   "ZEITSCHR", "ZEITSCHR1", "BAND",     "JAHRGANG",
    "ISBN",     "ISSN",     "JAHR",     "ORT",      "VERLAG",   "STANDORT",  "KATALOG",  "STATUS",
    "SONDERNR", "SCHLAGW",  "SCHLAGW0", "SCHLAGW1", "SCHLAGW2", "SCHLAGW3",  "SCHLAGW4", "SCHLAGW5",
    "SCHLAGW6", "SCHLAGW7", "SCHLAGW8", "VON",      "AM",       "BEARB",
};

} // namespace

void CopyRecordFields(TDataSet& source, TDataSet& target)
{
    for (const char* name : kCopiedAsText) {
        QString field = QString::fromLatin1(name);
        target.FieldByName(field)->SetAsString(source.FieldByName(field)->AsString());
    }
    TField* auflage = source.FieldByName(QStringLiteral("AUFLAGE"));
    // Null is tested first because a plain integer could not carry it across.
    if (auflage->IsNull())
        target.FieldByName(QStringLiteral("AUFLAGE"))->Clear();
    else
        target.FieldByName(QStringLiteral("AUFLAGE"))->SetAsInteger(auflage->AsInteger());
    MemoTransferFile memo;
    source.FieldByName(QStringLiteral("MEMO1"))->SaveToFile(memo.Path());
    target.FieldByName(QStringLiteral("MEMO1"))->LoadFromFile(memo.Path());
}

engine::Record CopiedRecord(TDataSet& source, const std::shared_ptr<const engine::Layout>& layout)
{
    engine::Record record(layout);
    for (const char* name : kCopiedAsText) {
        const size_t i = layout->IndexOf(name);
        // The target field's definition steers the conversion from text, so the value suits the
        // layout of the new record and not that of the source.
        record.Set(i, FieldValueFromText(layout->field(i),
                                         source.FieldByName(QString::fromLatin1(name))->AsString()));
    }
    TField* auflage = source.FieldByName(QStringLiteral("AUFLAGE"));
    record.Set(layout->IndexOf("AUFLAGE"),
               auflage->IsNull() ? engine::Value::Null() : engine::Value::Integer(auflage->AsInteger()));
    // As the memo transfer file carries it: the raw bytes, none for an empty memo.
    TField* memo = source.FieldByName(QStringLiteral("MEMO1"));
    const size_t to = layout->IndexOf("MEMO1");
    if (!memo->IsMemo() || layout->field(to).type != engine::FieldType::Memo)
        throw engine::Error("Kein Memofeld: MEMO1");
    const engine::Value bytes = source.Cursor().Field(memo->FieldNo());
    // A null memo becomes an empty text here, not a null value.
    record.Set(to, engine::Value::Text(bytes.IsNull() ? std::string() : bytes.AsText()));
    return record;
}

CopyResult CopyRecordInto(TDataSet& source, TTable& target)
{
    const QString tag = target.IndexName();
    // The destructor runs on every exit: the early return for a duplicate, the normal end and an
    // exception. It must not let an engine error out, since an exception leaving a destructor ends
    // the program.
    struct TagBack {
        TTable& table;
        const QString& tag;
        ~TagBack()
        {
            try {
                table.SetIndexName(tag);
            } catch (const std::exception&) {
                // A tag that was there a moment ago; the table stays in TITEL order.
            }
        }
    } back{target, tag};
    target.SetIndexName(QStringLiteral("TITEL"));
    // Several counts as present as well, so a target that already holds two equal records does not
    // get a third.
    if (FindIdenticalRecords(source, target) != IdenticalMatch::None)
        return CopyResult::AlreadyInTarget;
    target.Append();
    try {
        CopyRecordFields(source, target);
        target.Post();
    } catch (...) {
        // Covers a failed field copy as well as a failed Post, so the half-filled insert is
        // dropped before the error travels on.
        target.Cancel();
        throw;
    }
    // Runs outside the try block: by now the record is posted, so a failing save leaves no open
    // insert to cancel.
    target.SaveChanges();
    return CopyResult::Copied;
}
