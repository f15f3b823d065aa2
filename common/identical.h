#pragma once
// Finding the record of one literature table that equals the current record of another: the
// database row behind a query-answer row, or a record already in a drop target.
//
// Equal means: TITEL and TITEL1 equal, and RecordsEqual. The memo counts, so two records that
// differ only in their memo text are told apart.
#include "platform/dataset.h"
#include "platform/ttable.h"

// True when these fields of the current records are equal as text, exactly (letter case counts),
// compared in this order: AUTOR, AUTOR1, ZEITSCHR, ZEITSCHR1, ISSN, ISBN, BAND, JAHRGANG, JAHR,
// ORT, VERLAG, STANDORT, KATALOG, STATUS, AM, VON, BEARB, SCHLAGW, SCHLAGW0..SCHLAGW8; then
// AUFLAGE as an integer and MEMO1 as text. TITEL and TITEL1 are the caller's part; SONDERNR is
// not compared. Engine errors pass through.
bool RecordsEqual(TDataSet& a, TDataSet& b);

enum class IdenticalMatch {
    None,    // no record of `target` equals the source record
    One,     // exactly one does
    Several, // two or more do: nothing tells which one stands behind the source record
};

// Looks in `target` for the records equal to the current record of `source`. `target` is
// ordered by the tag TITEL afterwards, whatever happens; with a match it stands on the first
// equal record in index order, without one somewhere among the records of that title.
// Engine errors pass through.
IdenticalMatch FindIdenticalRecords(TDataSet& source, TTable& target);

// The database row behind a query-answer row: true only when exactly one record of `target`
// equals the current record of `source` (it is then current). An answer row that two database
// records equal has no row of its own: false, so nothing writes into the wrong one. A test
// whether a record is present at all asks FindIdenticalRecords(...) != IdenticalMatch::None.
bool FindIdenticalRecord(TDataSet& source, TTable& target);
