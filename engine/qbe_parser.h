#pragma once
// Reader of the QBE (query by example) texts that the query builder writes: one table, one
// block per field, example rows of CHECK cells. The text is read into a small typed query that
// QbeEvaluator (qbe_exec.h) runs against records; nothing else of QBE is understood, and any
// other text is refused with engine::Error "QBE-Zeile <n>: <reason>" (n counts lines from 1).
//
// The text, line by line (lines end in CR LF or LF; text is cp1252):
//
//   Query
//   <table path> | <FIELD> |          one block per field; the same table path in every block
//   |CHECK <cell>|                    one line per example row, the same count in every block
//   ...
//   (empty line)                      ends a block; empty lines between blocks are allowed
//   EndQuery                          only empty lines may follow
//
//   cell       = { " " } [ condition { { " " } "," { " " } condition } ] { " " }
//   condition  = quoted                     equal
//              | "<" value | ">" value      smaller than / greater than
//              | quoted ".."                begins with
//              | ".." quoted ".."           contains
//              | number | date              equal
//   value      = quoted | number | date
//   quoted     = '"' { byte other than '"' and '\' | '\"' | '\\' } '"'
//   number     = [ "-" ] digit { digit }            (at most 18 digits)
//   date       = d [ d ] "." d [ d ] "." d d d d    (day.month.year, a real calendar date)
//
// Example rows are alternatives (a record is in the answer when one row holds); the cells of
// one row and the comma-separated conditions of one cell must all hold. CHECK puts the field
// into the answer. Control characters (bytes below 0x20) are refused everywhere.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class QbeOp { Equal, Less, Greater, Begins, Contains };
enum class QbeValueKind { Text, Integer, Date };

struct QbeCondition {
    QbeOp op = QbeOp::Equal;
    QbeValueKind kind = QbeValueKind::Text;
    std::string text;   // Text: the literal with its escapes removed (cp1252)
    int64_t number = 0; // Integer: the value; Date: yyyymmdd
    bool operator==(const QbeCondition&) const = default;
};

// One field's cell in one example row; no conditions = the field is only checked.
struct QbeCell {
    std::vector<QbeCondition> conditions;
    int line = 0; // where the cell was written
};

struct QbeField {
    std::string name; // as written; matched against the table's names without regard to case
    int line = 0;     // its block's head line
};

struct QbeRow {
    std::vector<QbeCell> cells; // cells[i] belongs to fields[i]
};

struct QbeQuery {
    std::string table;            // the table path of the head lines
    std::vector<QbeField> fields; // the checked fields, in the order of their blocks
    std::vector<QbeRow> rows;     // at least one
    int endLine = 0;              // the line of "EndQuery"
};

// Reads a whole QBE text. Throws engine::Error "QBE-Zeile <n>: ..." on anything outside the
// subset above, including a text without any example row.
QbeQuery ParseQbe(std::string_view text);

// The literal forms, shared with the writer of QBE texts so that it writes only what reads back.
// QbeQuote gives the quoted literal of any text (quotes and backslashes escaped); the text must
// hold no control characters.
std::string QbeQuote(std::string_view text);
// A number or date exactly as the grammar above has it (no spaces); nullopt otherwise.
std::optional<int64_t> ParseQbeNumber(std::string_view token);
std::optional<int32_t> ParseQbeDate(std::string_view token); // yyyymmdd

} // namespace engine
