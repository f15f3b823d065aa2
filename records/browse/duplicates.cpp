/*
 * Makes one forward pass, remembering the TITEL1 values met within the current run of equal TITEL
 * and stopping at the first repeat.
 */
#include "records/browse/duplicates.h"

#include <QSet>

TitleDuplicateSearch::Result TitleDuplicateSearch::Run(TTable& table, const Progress& progress)
{
    table.SetIndexName(QStringLiteral("TITEL"));
    TField* titel = table.FieldByName(QStringLiteral("TITEL"));
    TField* titel1 = table.FieldByName(QStringLiteral("TITEL1"));
    if (table.IsEmpty())
        return Result::NotFound;
    QString run = titel->AsString();
    QSet<QString> seen{titel1->AsString()};
    for (int records = 1;; ++records) {
        table.Next();
        if (table.Eof())
            return Result::NotFound;
        // Asked before this record is compared: with 25 records per call, step 25 reports 1, step
        // 50 reports 2. An empty progress never aborts.
        if (records % kProgressEvery == 0 && progress && !progress(records / kProgressEvery))
            return Result::Aborted;
        QString t = titel->AsString();
        QString t1 = titel1->AsString();
        if (t != run) {
            run = t;
            seen = {t1};
            continue;
        }
        if (seen.contains(t1))
            return Result::Found;
        seen.insert(t1);
    }
}
