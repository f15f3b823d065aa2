/*
 * Decides whether two literature records are the same and finds the equal of a source record in an
 * indexed table. FindIdenticalRecords narrows the search to one title through the TITEL index,
 * then calls RecordsEqual for records whose second title also fits. FindIdenticalRecord reduces
 * that three-way answer to a yes for a unique match.
 */
#include "common/identical.h"

namespace {

constexpr const char* kComparedAsText[] = {
    "AUTOR",    "AUTOR1",   "ZEITSCHR", "ZEITSCHR1", "ISSN",     "ISBN",     "BAND",
    "JAHRGANG", "JAHR",     "ORT",      "VERLAG",    "STANDORT", "KATALOG",  "STATUS",
    "AM",       "VON",      "BEARB",    "SCHLAGW",   "SCHLAGW0", "SCHLAGW1", "SCHLAGW2",
    "SCHLAGW3", "SCHLAGW4", "SCHLAGW5", "SCHLAGW6",  "SCHLAGW7", "SCHLAGW8",
};

QString Text(TDataSet& ds, const char* field)
{
    return ds.FieldByName(QString::fromLatin1(field))->AsString();
}

} // namespace

bool RecordsEqual(TDataSet& a, TDataSet& b)
{
    for (const char* field : kComparedAsText)
        if (Text(a, field) != Text(b, field))
            return false;
    return a.FieldByName(QStringLiteral("AUFLAGE"))->AsInteger() ==
               b.FieldByName(QStringLiteral("AUFLAGE"))->AsInteger() &&
           Text(a, "MEMO1") == Text(b, "MEMO1");
}

IdenticalMatch FindIdenticalRecords(TDataSet& source, TTable& target)
{
    const QString title = Text(source, "TITEL");
    const QString title1 = Text(source, "TITEL1");
    target.SetIndexName(QStringLiteral("TITEL"));
    if (!target.FindNearest(title))
        return IdenticalMatch::None;
    // 0 stands for "no match yet", which relies on record numbers starting at 1.
    uint32_t first = 0;
    while (!target.Eof() && Text(target, "TITEL") == title) {
        if (Text(target, "TITEL1") == title1 && RecordsEqual(source, target)) {
            // A second match settles the answer, so the walk stops: with equal records 7 and 12,
            // it returns to 7 and reports Several.
            if (first != 0) {
                target.GotoRecord(first);
                return IdenticalMatch::Several;
            }
            first = target.RecNo();
        }
        target.Next();
    }
    if (first == 0)
        return IdenticalMatch::None;
    target.GotoRecord(first);
    return IdenticalMatch::One;
}

bool FindIdenticalRecord(TDataSet& source, TTable& target)
{
    return FindIdenticalRecords(source, target) == IdenticalMatch::One;
}
