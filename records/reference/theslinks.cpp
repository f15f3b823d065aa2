/*
 * Changes and checks thesaurus rows through the caller's table, and reads other rows through a
 * cursor of its own so that the caller's position stays put. Add and Remove write and save at
 * once. CheckRow runs inside a post and refuses by throwing, while a row with two empty terms
 * passes so that Add can store it; RemoveUnfilled later clears such rows away.
 */
#include "records/reference/theslinks.h"

#include "common/referencetables.h"
#include "engine/error.h"

#include <algorithm>
#include <memory>

namespace {

QString Text(TDataSet& t, const char* field)
{
    return t.FieldByName(QString::fromLatin1(field))->AsString();
}

// A second cursor over the table's file, in record order, for looking at other rows without
// moving the editor's one.
std::unique_ptr<engine::Cursor> Scan(TTable& t)
{
    return t.Session().Open(t.TableName());
}

// A null field reads as an empty string, so in CheckRow a term that was cleared and one that was
// never filled compare as equal.
QString CursorText(engine::Cursor& c, const char* field)
{
    engine::Value v = c.Field(field);
    return v.IsNull() ? QString() : DecodeCp1252(v.AsText());
}

} // namespace

uint32_t ThesaurusLinks::Add(TTable& thesaurus, const QString& keyword)
{
    // Trimming is for the test alone; the keyword is stored as given.
    if (keyword.trimmed().isEmpty())
        return 0;
    thesaurus.Append();
    thesaurus.FieldByName(QString::fromLatin1(ThesaurusTable::kKeyword))->SetAsString(keyword);
    thesaurus.FieldByName(QString::fromLatin1(ThesaurusTable::kBroader))->Clear();
    thesaurus.FieldByName(QString::fromLatin1(ThesaurusTable::kNarrower))->Clear();
    thesaurus.Post();
    thesaurus.SaveChanges();
    return thesaurus.RecNo();
}

bool ThesaurusLinks::Remove(TTable& thesaurus)
{
    if (thesaurus.IsEmpty())
        return false;
    thesaurus.Delete();
    thesaurus.SaveChanges();
    return true;
}

void ThesaurusLinks::CheckRow(TTable& thesaurus)
{
    const QString keyword = Text(thesaurus, ThesaurusTable::kKeyword);
    const QString broader = Text(thesaurus, ThesaurusTable::kBroader);
    const QString narrower = Text(thesaurus, ThesaurusTable::kNarrower);
    if (keyword.isEmpty())
        throw engine::Error("Schlagwort fehlt.");
    if (broader.isEmpty() && narrower.isEmpty())
        return; // not filled in yet; RemoveUnfilled takes it away if it stays so
    // A row being edited must not be compared with its own stored copy: record 7 skips record 7. A
    // row being inserted has no stored copy, and 0 makes the loop compare it with all records.
    const uint32_t self = thesaurus.State() == TDataSetState::dsInsert ? 0 : thesaurus.RecNo();
    std::unique_ptr<engine::Cursor> c = Scan(thesaurus);
    for (c->First(); !c->Eof(); c->Next()) {
        if (c->RecNo() == self)
            continue;
        if (CursorText(*c, ThesaurusTable::kKeyword) == keyword &&
            CursorText(*c, ThesaurusTable::kBroader) == broader &&
            CursorText(*c, ThesaurusTable::kNarrower) == narrower)
            throw engine::Error("Diese Verknüpfung ist bereits vorhanden.");
    }
}

// Walks the listed record numbers and tests each row afresh, since terms may have been filled in
// meanwhile. Numbers that can no longer be reached, such as rows already deleted, are skipped.
void ThesaurusLinks::RemoveUnfilled(TTable& thesaurus, const std::vector<uint32_t>& added)
{
    const uint32_t here = thesaurus.RecNo();
    bool removed = false;
    for (uint32_t recno : added) {
        if (!thesaurus.GotoRecord(recno))
            continue;
        if (Text(thesaurus, ThesaurusTable::kBroader).isEmpty() &&
            Text(thesaurus, ThesaurusTable::kNarrower).isEmpty()) {
            thesaurus.Delete();
            removed = true;
        }
    }
    // Saves once after the loop, and not at all when nothing was deleted.
    if (removed)
        thesaurus.SaveChanges();
    thesaurus.GotoRecord(here);
}

std::vector<ThesaurusLinks::Link> ThesaurusLinks::LinksOf(TTable& thesaurus, const QString& keyword)
{
    std::vector<Link> out;
    std::unique_ptr<engine::Cursor> c = Scan(thesaurus);
    for (c->First(); !c->Eof(); c->Next())
        if (CursorText(*c, ThesaurusTable::kKeyword) == keyword)
            out.push_back(
                {CursorText(*c, ThesaurusTable::kBroader), CursorText(*c, ThesaurusTable::kNarrower)});
    return out;
}
