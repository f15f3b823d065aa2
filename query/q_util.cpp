/*
 * Turns the boxes of the query tree into QBE text and runs it. StartQbeQuery drives the work:
 * QbeTextBuilder checks each used box, expands each column into example rows kept in rows_, then
 * writes those rows out field by field. Bad boxes are reported by throwing BoxFault, which Build
 * turns into a message, so it does not leave the builder; engine errors during the run are caught
 * in StartQbeQuery. SaveQueryTree stands apart and only copies boxes into the saved tree.
 */
#include "query/q_util.h"

#include "common/settings.h"
#include "engine/error.h"
#include "engine/qbe_parser.h"
#include "platform/tempfile.h"
#include "query/utqbe.h"

#include <algorithm>
#include <memory>

namespace {

// The name of a record field as the QBE head lines write it.
std::string FieldName(int field)
{
    return FieldNameByNumber(field).toStdString();
}

// kAutor and kTitel are each followed by their continuation field, and kSchlagw is the first of
// ten consecutive keyword fields, 15 to 24. BuildColumnRows counts up from these numbers.
constexpr int kAutor = 2, kTitel = 4, kJahr = 11, kSchlagw = 15, kSondernr = 27, kAm = 28, kAuflage = 31;

// A box the column cannot use; carries the message for the result.
struct BoxFault {
    // The checks throw with the reason alone; BuildColumnRows adds row and field. A field of -1
    // means the number itself was unusable, so the message names no field.
    std::string reason;
    int row = 0, field = -1;
};

// The cast matters where char is signed: cp1252 umlauts would be negative and count as control
// characters.
bool HasControl(std::string_view s)
{
    return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// Strips blanks only, not tabs. The result points into the caller's text and must not outlive it.
std::string_view TrimSpaces(std::string_view s)
{
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

// Limiting the text to one or two digits first means std::stoi can neither throw nor overflow; 32
// to 99 are then refused by the range test.
int FieldOf(const std::string& dbfieldname)
{
    if (dbfieldname.empty() || dbfieldname.size() > 2 ||
        !std::all_of(dbfieldname.begin(), dbfieldname.end(), [](char c) { return c >= '0' && c <= '9'; }))
        throw BoxFault{"unbekanntes Feld"};
    int f = std::stoi(dbfieldname);
    if (f > 31)
        throw BoxFault{"unbekanntes Feld"};
    return f;
}

// The box's condition in QBE form; empty when the box sets no condition.
std::string ConditionForm(int field, TQuerymode mode, std::string_view t)
{
    if (static_cast<int>(mode) > static_cast<int>(TQuerymode::qmcontains))
        throw BoxFault{"unbekannter Vergleich"};
    // Measured before trimming, so outer spaces count towards the limit for numbers and dates too.
    if (t.size() > QbeTextBuilder::kMaxText)
        throw BoxFault{"Text länger als " + std::to_string(QbeTextBuilder::kMaxText) + " Zeichen"};
    if (HasControl(t))
        throw BoxFault{"Steuerzeichen im Text"};
    const bool number = field == kJahr || field == kSondernr || field == kAuflage;
    // Numbers and dates go in unquoted: " 1990 " with qmbigger gives " >1990", while equal, begins
    // and contains all give "1990".
    if (number || field == kAm) {
        std::string_view v = TrimSpaces(t);
        if (v.empty())
            return {};
        if (number && !engine::ParseQbeNumber(v))
            throw BoxFault{"keine ganze Zahl"};
        if (!number && !engine::ParseQbeDate(v))
            throw BoxFault{"kein Datum (TT.MM.JJJJ)"};
        switch (mode) {
        case TQuerymode::Qmsmaller:
            return " <" + std::string(v);
        case TQuerymode::qmbigger:
            return " >" + std::string(v);
        default:
            return std::string(v);
        }
    }
    // Unlike a number or date, an empty text still yields a condition here, since the form is
    // never an empty string.
    const std::string q = engine::QbeQuote(t);
    switch (mode) {
    case TQuerymode::Qmequal:
        return " " + q + " ";
    case TQuerymode::Qmsmaller:
        return " <" + q + " ";
    case TQuerymode::qmbigger:
        return " >" + q + " ";
    case TQuerymode::qmbegins:
        return " " + q + ".. ";
    case TQuerymode::qmcontains:
        break;
    }
    return " .." + q + ".. ";
}

} // namespace

// The two trees must be different objects: the first loop would otherwise wipe the boxes before
// the second reads them. Clearing first keeps deleted boxes from coming back.
void SaveQueryTree(QueryTree& saved, const QueryTree& boxes)
{
    for (QueryTreeEntry& e : saved.entries) {
        e.caption.clear();
        e.text.clear();
    }
    for (size_t i = 0; i < boxes.entries.size(); ++i) {
        const QueryTreeEntry& box = boxes.entries[i];
        if (box.caption.empty())
            continue;
        QueryTreeEntry& e = saved.entries[i];
        e.caption = box.caption.substr(0, QueryTreeEntry::kCaptionSize);
        e.Dbfieldname = box.Dbfieldname.substr(0, QueryTreeEntry::kDbfieldnameSize);
        e.Querymode = box.Querymode;
        e.text = box.text.substr(0, QueryTreeEntry::kTextSize);
        e.colour = box.colour;
        e.fontColour = box.fontColour;
    }
}

QbeTextResult QbeTextBuilder::Build(const QueryTree& boxes, const std::string& dbPath)
{
    QbeTextResult result;
    if (dbPath.empty()) {
        result.error = "Keine Datenbank ausgewählt.";
        return result;
    }
    // The path is written into every head line, where a line break would split the line.
    if (HasControl(dbPath)) {
        result.error = "Steuerzeichen im Datenbankpfad.";
        return result;
    }
    // All columns are checked before any line is written, so a fault returns with lines still
    // empty. A bad year in the first box of column 2 reads "Spalte 2, Bedingung 1 (JAHR): keine
    // ganze Zahl."
    for (int c = 1; c <= QueryTree::kColumns; ++c) {
        try {
            BuildColumnRows(boxes, c);
        } catch (const BoxFault& fault) {
            result.column = c;
            result.row = fault.row;
            result.error = "Spalte " + std::to_string(c) + ", Bedingung " + std::to_string(fault.row) +
                           (fault.field >= 0 ? " (" + FieldName(fault.field) + ")" : "") + ": " +
                           fault.reason + ".";
            return result;
        }
    }
    result.lines.push_back("Query");
    // Fields without a condition are listed too, with blank cells. Each block has the same number
    // of CHECK lines in the same order, so the n-th line of every block belongs to the same
    // example row.
    for (int f = 0; f < 32; ++f) {
        result.lines.push_back(dbPath + " | " + FieldName(f) + " |");
        EmitFieldRows(f, result.lines);
    }
    result.lines.push_back("EndQuery");
    return result;
}

// The column's boxes, in the order plain conditions, author/title "contains", keywords; each with
// the fields that may meet it. Every choice of one field per box is one example row; the last box
// changes fastest, so a single keyword box gives its rows in the keyword fields' order and a
// single "contains" box its field's row before its continuation's.
void QbeTextBuilder::BuildColumnRows(const QueryTree& boxes, int column)
{
    struct Box {
        std::string form;
        int first, count; // the fields first .. first + count - 1 may meet it
    };
    std::vector<Box> plain, contains, keywords;
    // Equal forms mean equal mode and text. Two different keyword boxes give 100 rows, the same
    // one twice only 10. Repeated plain boxes are kept, as they add no rows.
    auto add = [](std::vector<Box>& group, Box box) {
        // A repeated keyword or contains box would only repeat rows.
        if (box.count > 1 && std::any_of(group.begin(), group.end(), [&](const Box& b) {
                return b.form == box.form && b.first == box.first;
            }))
            return;
        group.push_back(std::move(box));
    };
    int present = 0;
    // The row test must come first: at(column, 5) would read the next column's first box, or past
    // the array for column 3.
    for (int r = 1; r <= QueryTree::kRows && !boxes.at(column, r).caption.empty(); ++r) {
        const QueryTreeEntry& e = boxes.at(column, r);
        int f = -1;
        std::string form;
        // The fault is caught by reference and rethrown with a bare throw, so Build receives the
        // same object with row and field filled in.
        try {
            f = FieldOf(e.Dbfieldname);
            form = ConditionForm(f, e.Querymode, e.text);
        } catch (BoxFault& fault) {
            fault.row = r;
            fault.field = f;
            throw;
        }
        // Counted before the empty form is skipped. A column holding just an empty year box
        // therefore gives one row of blank cells, while a column without boxes gives none.
        ++present;
        if (form.empty())
            continue;
        if (f == kSchlagw)
            add(keywords, {std::move(form), kSchlagw, 10});
        else if ((f == kAutor || f == kTitel) && e.Querymode == TQuerymode::qmcontains)
            add(contains, {std::move(form), f, 2});
        else
            add(plain, {std::move(form), f, 1});
    }
    std::vector<Box> order = std::move(plain);
    order.insert(order.end(), contains.begin(), contains.end());
    order.insert(order.end(), keywords.begin(), keywords.end());

    QueryRowBuffer& rows = rows_[column - 1];
    rows.clear();
    if (present == 0)
        return;
    std::vector<int> choice(order.size(), 0);
    // Counts through the choices like an odometer. An author "contains" box (2 fields) and a
    // keyword box (10) run from 0,0 to 0,9, then 1,0 to 1,9: 20 rows. With no conditions the loop
    // adds one blank row and ends.
    for (;;) {
        QueryRow row;
        std::array<bool, 32> used{};
        for (size_t b = 0; b < order.size(); ++b) {
            const int f = order[b].first + choice[b];
            // Conditions meeting in one field share its cell: years above 1990 and below 2000 give
            // " >1990, <2000".
            row[f] = used[f] ? row[f] + "," + order[b].form : order[b].form;
            used[f] = true;
        }
        rows.push_back(std::move(row));
        // A position that reaches its count returns to 0 and carries to the left; b reaches 0 once
        // the first position has overflowed too.
        size_t b = order.size();
        while (b > 0 && ++choice[b - 1] == order[b - 1].count)
            choice[--b] = 0;
        if (b == 0)
            return;
    }
}

// Column and row order must not depend on the field, or cells of different example rows would line
// up.
void QbeTextBuilder::EmitFieldRows(int field, std::vector<std::string>& lines) const
{
    for (const QueryRowBuffer& rows : rows_)
        for (const QueryRow& row : rows)
            lines.push_back("|CHECK " + row[field] + "|");
    lines.emplace_back();
}

void SaveWatchQbe(const std::vector<std::string>& lines, const std::string& tempDir, int debugQuery,
                  engine::Env& env)
{
    if (debugQuery != 1)
        return;
    std::string data;
    for (const std::string& line : lines)
        data += line + "\r\n";
    // In the user's own folder: a shared temp directory would let others plant a link here.
    std::string path = platform::PrivateTempDir(tempDir) + "/watch.qbe";
    std::unique_ptr<engine::File> file = env.Open(path, engine::OpenMode::Create);
    // Without this, a shorter query would leave the tail of an older, longer file behind the new
    // text.
    file->Truncate(0);
    file->WriteAt(0, data.data(), data.size());
}

std::string StartQbeQuery(TQBE& qbe, const QueryTree& boxes, const std::string& dbPath,
                          const std::function<void(const std::string& answer)>& beforeRun)
{
    qbe.Close();
    QbeTextBuilder builder;
    QbeTextResult built = builder.Build(boxes, dbPath);
    // Assigned even after a failed build, where the lines are empty, so qbe does not keep the
    // previous query.
    qbe.QBE() = built.lines;
    if (!built.ok()) {
        Settings->QueryFailed = 1;
        return built.error;
    }
    // Declared outside the try so the handler can see whether a name was made; it is still empty
    // if MakeTempName threw.
    std::string answer;
    try {
        answer = MakeTempName(Settings->TempDir, QStringLiteral(".dbf")).toStdString();
        qbe.SetAnswerTable(answer);
        Settings->AnswerTablePath = QString::fromStdString(answer);
        Settings->QueryFailed = 0;
        if (beforeRun)
            beforeRun(answer);
        // An engine error while writing this file ends up in the handler below as well, so the
        // query is then not run.
        SaveWatchQbe(qbe.QBE(), Settings->TempDir.toStdString(), Settings->DebugQuery);
        qbe.Open();
        return {};
    } catch (const engine::Error& e) {
        // The answer names in qbe and Settings stay set to the failed query's name; QueryFailed
        // tells that there is no usable answer.
        Settings->QueryFailed = 1;
        // The name's empty file stays only when the answer table took its place.
        engine::Env& env = engine::Env::Default();
        const std::string reserved = answer + ".dbf";
        // A second error during cleanup is swallowed so the caller still gets the message of the
        // first. Only a file of size 0 is removed, and the file object opened for the size test is
        // destroyed before Remove runs.
        try {
            if (!answer.empty() && env.Exists(reserved) &&
                env.Open(reserved, engine::OpenMode::ReadOnly)->Size() == 0)
                env.Remove(reserved);
        } catch (const engine::Error&) {
            // Left behind in the temp directory, like any answer table that was never shown.
        }
        return e.what();
    }
}
