#pragma once
// Finding the record of one literature table that equals the current record of another: the
// database row behind a query-answer row, or a record already in a drop target.
#include "platform/dataset.h"
#include "platform/ttable.h"

// True when these fields of the current records are equal as text, exactly (letter case counts),
// compared in this order: AUTOR, AUTOR1, ZEITSCHR, ZEITSCHR1, ISSN, ISBN, BAND, JAHRGANG, JAHR,
// ORT, VERLAG, STANDORT, KATALOG, STATUS, AM, VON, BEARB, SCHLAGW, SCHLAGW0..SCHLAGW8, and AUFLAGE
// as an integer. TITEL and TITEL1 are the caller's part; MEMO1 and SONDERNR are not compared.
bool RecordsEqual(TDataSet& a, TDataSet& b);

// Looks in `target` (ordered by the tag TITEL afterwards, whatever happens) for a record whose
// TITEL and TITEL1 equal those of the current record of `source` exactly and that RecordsEqual
// it. Found: true, and `target` stands on the first such record in index order. Not found:
// false, `target` somewhere among the records of that title. Engine errors pass through.
bool FindIdenticalRecord(TDataSet& source, TTable& target);
