/*
 * Finds a record's twin through the title index instead of scanning the whole table.
 * FindIdenticalRecord jumps to the title, walks the records that share it and leaves the remaining
 * fields to RecordsEqual. The source is only read, while the target's index and position change.
 */
#include "records/identical.h"

namespace {

constexpr const char* kComparedAsText[] = {
    "AUTOR", "AUTOR1",  "ZEITSCHR", "ZEITSCHR1", "ISSN",  "ISBN", "BAND", "JAHRGANG",
    "JAHR",  "ORT",     "VERLAG",   "STANDORT",  "KATALOG", "STATUS", "AM", "VON",
    "BEARB", "SCHLAGW", "SCHLAGW0", "SCHLAGW1",  "SCHLAGW2", "SCHLAGW3", "SCHLAGW4", "SCHLAGW5",
    "SCHLAGW6", "SCHLAGW7", "SCHLAGW8",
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
           b.FieldByName(QStringLiteral("AUFLAGE"))->AsInteger();
}

bool FindIdenticalRecord(TDataSet& source, TTable& target)
{
    const QString title = Text(source, "TITEL");
    const QString title1 = Text(source, "TITEL1");
    target.SetIndexName(QStringLiteral("TITEL"));
    target.FindNearest(title);
    if (target.IsEmpty())
        return false;
    // Relies on the index keeping equal titles together: with A, B, B, C and a search for B, both
    // B records are compared and C ends the loop.
    while (!target.Eof() && Text(target, "TITEL") == title) {
        if (Text(target, "TITEL1") == title1 && RecordsEqual(source, target))
            return true;
        target.Next();
    }
    return false;
}
