#pragma once
// The query model behind the operator palette: the saved query tree, and the translation of the
// tree's boxes into the QBE text that the QBE data set runs. No widgets: the palette's "Start!"
// reads its boxes into a QueryTree, runs StartQbeQuery and shows its error, if any, as
// "Abfrage-Fehler: " + error.
//
// Texts (captions, field numbers, condition texts, the QBE lines) are cp1252 bytes, as the tables
// hold them; the database path stands in the lines as the file system names it (UTF-8), so the
// engine opens exactly that file; error messages are UTF-8.
#include "common/querytreeentry.h"
#include "engine/env.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TQBE;

// 3 columns of 4 boxes; the boxes of a column are joined by AND, the columns by OR. Stored column
// after column: column c, row r (both from 1) at position (c - 1) * 4 + r - 1 of entries.
struct QueryTree {
    static constexpr int kColumns = 3, kRows = 4;
    std::array<QueryTreeEntry, kColumns * kRows> entries;

    QueryTreeEntry& at(int column, int row) { return entries[(column - 1) * kRows + row - 1]; }
    const QueryTreeEntry& at(int column, int row) const { return entries[(column - 1) * kRows + row - 1]; }
};

// Keeps the boxes for the next opening of the tree window: every caption and text of saved is
// cleared, then each box with a caption is copied into its entry (caption cut to 80 characters,
// field number to 20, text to 255). Entries of boxes without a caption keep their other fields.
void SaveQueryTree(QueryTree& saved, const QueryTree& boxes);

// The outcome of QbeTextBuilder::Build: the lines, or a message and the box it concerns.
struct QbeTextResult {
    std::vector<std::string> lines; // empty when error is set
    std::string error;              // German, shown after "Abfrage-Fehler: "
    int column = 0, row = 0;        // the offending box (from 1); 0 when no box is at fault
    bool ok() const { return error.empty(); }
};

// Turns the boxes into QBE lines:
//   "Query"; for each field f = 0..31 the head line "<path> | <NAME> |", one "|CHECK <cell>|" line
//   per example row and an empty line; "EndQuery".
// Each column gives its example rows (alternatives); a row holds in each field's cell the
// comma-joined conditions of the column's boxes on that field. A keyword box may be met by any of
// the ten keyword fields, an author or title box with "contains" by the field or its continuation
// (AUTOR/AUTOR1, TITEL/TITEL1): the column gives one row for every choice of fields, so several
// such boxes are met independently (a repeated keyword or contains box is written once; four
// keyword boxes give 10 000 rows). A column ends at its first box without a caption, and after its
// fourth.
//
// Condition forms (t is the box text; quotes and backslashes in t are escaped):
//   text fields:       equal ' "t" '  smaller ' <"t" '  greater ' >"t" '
//                      begins ' "t".. '  contains ' .."t".. '
//   JAHR, SONDERNR, AUFLAGE (numbers) and AM (date): equal, begins, contains 't'; smaller ' <t';
//   greater ' >t'; t without its outer spaces, and an empty t gives no condition.
// Refused with an error: a text longer than 80 characters, control characters in a text or the
// path, a number field whose text is not a whole number, a date field whose text is not a date
// "TT.MM.JJJJ", a box whose field number is not 0..31 or whose mode is unknown, an empty path.
class QbeTextBuilder {
public:
    static constexpr size_t kMaxText = 80;

    QbeTextResult Build(const QueryTree& boxes, const std::string& dbPath);

private:
    using QueryRow = std::array<std::string, 32>; // a cell per field number
    using QueryRowBuffer = std::vector<QueryRow>; // a column's example rows

    void BuildColumnRows(const QueryTree& boxes, int column);
    void EmitFieldRows(int field, std::vector<std::string>& lines) const;

    std::array<QueryRowBuffer, QueryTree::kColumns> rows_;
};

// When debugQuery is 1, writes the lines to watch.qbe in the user's own folder of tempDir
// (platform::PrivateTempDir), each line ending in CR LF, replacing an older file; otherwise does
// nothing. Throws engine::Error when the file cannot be
// written.
void SaveWatchQbe(const std::vector<std::string>& lines, const std::string& tempDir, int debugQuery,
                  engine::Env& env = engine::Env::Default());

// The steps of "Start!" from the boxes to the open answer, for the chosen database's path: closes
// qbe and gives it the tree's lines (QbeTextBuilder); names the answer table N =
// MakeTempName(TempDir, ".dbf") and sets qbe's AnswerTable and Settings' AnswerTablePath to N and
// QueryFailed to 0; writes watch.qbe (SaveWatchQbe with DebugQuery); opens qbe, which runs the
// query into N.dbf. Returns "" when qbe is open; otherwise the message E that the palette shows as
// "Abfrage-Fehler: " + E, with QueryFailed set to 1, and the empty file that reserved N removed
// when no answer table was written into it. Settings must exist. beforeRun, when given, is called
// with N once it is named, before watch.qbe is written and the query runs (the palette shows N on
// the status line then).
std::string StartQbeQuery(TQBE& qbe, const QueryTree& boxes, const std::string& dbPath,
                          const std::function<void(const std::string& answer)>& beforeRun = {});
