/*
 * Turns a QBE text into a QbeQuery and supplies the literal forms that a writer of such texts
 * shares. ParseQbe splits the text into lines, refuses control characters, then reads the head
 * line and example rows of one field block after another, passing each row's cell to a CellReader.
 * Blocks hold the cells by field, so a last step turns them round into rows. Lines are handled as
 * views into the caller's text, and the strings in the result are copies. Whatever does not fit
 * ends in Fail with a line number counted from 1.
 */
#include "engine/qbe_parser.h"

#include "engine/error.h"

#include <cctype>

namespace engine {

namespace {

// Callers count on this not returning: Condition ends in it without a return value, and bounds
// checks before an index rely on it.
[[noreturn]] void Fail(int line, const std::string& reason)
{
    throw Error("QBE-Zeile " + std::to_string(line) + ": " + reason);
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsNameChar(char c)
{
    // The cast matters because isalnum is undefined for negative values, which a byte above 0x7F
    // has where char is signed. Whether such a letter counts as a name character depends on the C
    // locale.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Splits at LF, dropping one CR before it; a final line break does not open another line.
std::vector<std::string_view> SplitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    // "a\n" gives one line and "a\n\n" two, the second empty; an empty text gives none. The
    // position of a line in the vector plus 1 is thus its number in the text.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Reads the conditions of one cell.
class CellReader {
public:
    // Keeps a view, not a copy, so the text behind the cell must outlive the reader.
    CellReader(std::string_view cell, int line) : s_(cell), line_(line) {}

    QbeCell Read()
    {
        QbeCell cell;
        cell.line = line_;
        SkipSpaces();
        // A blank cell is valid and comes back without conditions. A blank rest after a comma is
        // refused further down instead.
        if (AtEnd())
            return cell;
        for (;;) {
            cell.conditions.push_back(Condition());
            SkipSpaces();
            if (AtEnd())
                return cell;
            if (s_[p_] != ',')
                Fail(line_, "Komma zwischen zwei Bedingungen erwartet");
            ++p_;
            SkipSpaces();
            if (AtEnd())
                Fail(line_, "Bedingung nach dem Komma fehlt");
        }
    }

private:
    bool AtEnd() const { return p_ >= s_.size(); }
    // Works at the end of the cell too: p_ does not pass s_.size(), so substr gives an empty view
    // there and the comparison is false.
    bool At(std::string_view token) const { return s_.substr(p_, token.size()) == token; }
    void SkipSpaces()
    {
        while (!AtEnd() && s_[p_] == ' ')
            ++p_;
    }

    // Reads one condition at p_ and leaves p_ just behind it. Read makes sure that p_ is not at
    // the end, so the first character may be looked at without a check. What is not set keeps the
    // defaults of QbeCondition: Equal, Text.
    QbeCondition Condition()
    {
        QbeCondition c;
        if (At("..")) {
            p_ += 2;
            if (AtEnd() || s_[p_] != '"')
                Fail(line_, "nach \"..\" wird ein Text in Anführungszeichen erwartet");
            c.op = QbeOp::Contains;
            c.text = Quoted();
            if (!At(".."))
                Fail(line_, "\"..\" nach dem Text erwartet");
            p_ += 2;
            return c;
        }
        if (s_[p_] == '<' || s_[p_] == '>') {
            c.op = s_[p_] == '<' ? QbeOp::Less : QbeOp::Greater;
            ++p_;
            // Value indexes s_[p_] at once, so the end must be ruled out here. A blank after the
            // sign is refused as well: "<5" is read, "< 5" is not.
            if (AtEnd() || s_[p_] == ' ' || s_[p_] == ',')
                Fail(line_, "Vergleichswert fehlt");
            Value(c);
            return c;
        }
        if (s_[p_] == '"') {
            c.text = Quoted();
            // The dots must follow the closing quote directly. In "ab" .. the blank ends the
            // condition, and Read then fails because it expects a comma.
            if (At("..")) {
                c.op = QbeOp::Begins;
                p_ += 2;
            }
            return c;
        }
        if (IsDigit(s_[p_]) || s_[p_] == '-') {
            Value(c);
            return c;
        }
        Fail(line_, "unbekannte Bedingung");
    }

    void Value(QbeCondition& c)
    {
        if (s_[p_] == '"') {
            c.kind = QbeValueKind::Text;
            c.text = Quoted();
            return;
        }
        // An unquoted value runs to the next blank or comma, so 5,3 is two conditions, 5 and 3,
        // and not a decimal number.
        size_t end = p_;
        while (end < s_.size() && s_[end] != ' ' && s_[end] != ',')
            ++end;
        std::string_view token = s_.substr(p_, end - p_);
        // The order of the two attempts does not change the result: a date needs two points, and a
        // number allows none. 01.02.2024 fails as a number and is stored as 20240201.
        if (auto n = ParseQbeNumber(token)) {
            c.kind = QbeValueKind::Integer;
            c.number = *n;
        } else if (auto d = ParseQbeDate(token)) {
            c.kind = QbeValueKind::Date;
            c.number = *d;
        } else {
            Fail(line_, "weder Zahl noch Datum (TT.MM.JJJJ)");
        }
        p_ = end;
    }

    // The literal at p_ (which holds the opening quote), its escapes removed.
    std::string Quoted()
    {
        std::string text;
        ++p_;
        for (;;) {
            if (AtEnd())
                Fail(line_, "Anführungszeichen nicht geschlossen");
            // Commas and blanks in here are plain text, since the loop stops only at an unescaped
            // quote. For "a\"b" the backslash is dropped, the quote after it is kept, and the
            // result is a"b.
            char ch = s_[p_++];
            if (ch == '"')
                return text;
            if (ch == '\\') {
                if (AtEnd() || (s_[p_] != '"' && s_[p_] != '\\'))
                    Fail(line_, "nach \\ wird \" oder \\ erwartet");
                ch = s_[p_++];
            }
            text += ch;
        }
    }

    std::string_view s_;
    int line_;
    size_t p_ = 0;
};

// "<path> | <NAME> |": read from the right, so the path may hold anything.
QbeField HeadLine(std::string_view line, int number, std::string& path)
{
    // For "a | b | NAME |" the tail is cut first, then the name is collected backwards up to the
    // blank, which leaves "a | b | ". Removing the separator gives the path "a | b".
    constexpr std::string_view kTail = " |", kSeparator = " | ";
    if (line.size() < kTail.size() || line.substr(line.size() - kTail.size()) != kTail)
        Fail(number, "Tabellenkopf \"<Tabelle> | <Feld> |\" erwartet");
    std::string_view rest = line.substr(0, line.size() - kTail.size());
    size_t nameStart = rest.size();
    while (nameStart > 0 && IsNameChar(rest[nameStart - 1]))
        --nameStart;
    std::string_view name = rest.substr(nameStart);
    rest = rest.substr(0, nameStart);
    // The size test uses <= so that a separator with no path before it is refused.
    if (name.empty() || rest.size() <= kSeparator.size() ||
        rest.substr(rest.size() - kSeparator.size()) != kSeparator)
        Fail(number, "Tabellenkopf \"<Tabelle> | <Feld> |\" erwartet");
    path = std::string(rest.substr(0, rest.size() - kSeparator.size()));
    return QbeField{std::string(name), number};
}

bool IsRowLine(std::string_view line)
{
    constexpr std::string_view kHead = "|CHECK ";
    // The size test guarantees at least 8 characters, which the caller needs to cut 7 in front and
    // 1 at the end without underflow. "|CHECK |" is the shortest row and holds an empty cell.
    return line.size() > kHead.size() && line.substr(0, kHead.size()) == kHead && line.back() == '|';
}

} // namespace

QbeQuery ParseQbe(std::string_view text)
{
    const std::vector<std::string_view> lines = SplitLines(text);
    // Runs over the whole text before any parsing, so a control character is reported ahead of an
    // earlier syntax error. Tabs are refused, and so is a CR that does not stand directly before
    // the LF or the end of the text.
    for (size_t i = 0; i < lines.size(); ++i)
        for (char ch : lines[i])
            if (static_cast<unsigned char>(ch) < 0x20)
                Fail(static_cast<int>(i) + 1, "Steuerzeichen im Text");
    if (lines.empty() || lines[0] != "Query")
        Fail(1, "\"Query\" erwartet");

    QbeQuery query;
    std::vector<std::vector<QbeCell>> blocks; // per field, its cells
    size_t i = 1;
    for (;;) {
        if (i >= lines.size())
            Fail(static_cast<int>(i) + 1, "\"EndQuery\" fehlt");
        const int number = static_cast<int>(i) + 1;
        std::string_view line = lines[i];
        if (line.empty()) {
            ++i;
            continue;
        }
        if (line == "EndQuery") {
            query.endLine = number;
            break;
        }
        std::string path;
        QbeField field = HeadLine(line, number, path);
        // The first block sets the table; later paths must match it byte for byte, including case,
        // unlike field names.
        if (query.fields.empty())
            query.table = path;
        else if (path != query.table)
            Fail(number, "andere Tabelle als in Zeile " + std::to_string(query.fields.front().line));
        for (const QbeField& seen : query.fields)
            if (SameName(seen.name, field.name))
                Fail(number, "Feld " + field.name + " steht schon in Zeile " + std::to_string(seen.line));
        std::vector<QbeCell> cells;
        // Stops on an empty line, on "EndQuery" or at the end of the text and leaves i there for
        // the outer loop to judge. A head line directly after a row is taken for a bad row, so
        // blocks need an empty line between them.
        for (++i; i < lines.size() && !lines[i].empty() && lines[i] != "EndQuery"; ++i) {
            if (!IsRowLine(lines[i]))
                Fail(static_cast<int>(i) + 1, "Beispielzeile \"|CHECK <Bedingungen>|\" erwartet");
            // 7 is the length of "|CHECK ", 8 adds the closing bar: "|CHECK >5|" has 10
            // characters, and substr(7, 2) gives ">5". Other bars stay part of the cell.
            std::string_view cell = lines[i].substr(7, lines[i].size() - 8);
            cells.push_back(CellReader(cell, static_cast<int>(i) + 1).Read());
        }
        // Equal counts are what allows block[r] below to be read for each block without a bounds
        // check.
        if (!blocks.empty() && cells.size() != blocks.front().size())
            Fail(number, "Feld " + field.name + " hat " + std::to_string(cells.size()) +
                             " Beispielzeilen, Feld " + query.fields.front().name + " hat " +
                             std::to_string(blocks.front().size()));
        query.fields.push_back(std::move(field));
        blocks.push_back(std::move(cells));
    }
    for (size_t j = i + 1; j < lines.size(); ++j)
        if (!lines[j].empty())
            Fail(static_cast<int>(j) + 1, "Text nach \"EndQuery\"");
    // Looking at the first block is enough, as the others have the same number of rows.
    if (blocks.empty() || blocks.front().empty())
        Fail(query.endLine, "die Abfrage hat keine Beispielzeile");

    // Two blocks of three cells become three rows of two cells. Walking the blocks in order keeps
    // cells[i] in step with fields[i].
    query.rows.resize(blocks.front().size());
    for (size_t r = 0; r < query.rows.size(); ++r)
        for (auto& block : blocks)
            query.rows[r].cells.push_back(std::move(block[r]));
    return query;
}

// The inverse of CellReader::Quoted: a"b becomes "a\"b", which reads back as a"b.
std::string QbeQuote(std::string_view text)
{
    std::string quoted = "\"";
    for (char ch : text) {
        if (ch == '"' || ch == '\\')
            quoted += '\\';
        quoted += ch;
    }
    quoted += '"';
    return quoted;
}

std::optional<int64_t> ParseQbeNumber(std::string_view token)
{
    bool negative = !token.empty() && token.front() == '-';
    if (negative)
        token.remove_prefix(1);
    // The limit of 18 digits, sign not counted, keeps value below 10^18 and so within int64_t
    // without an overflow check in the loop. A lone "-" is refused here, being empty by now.
    if (token.empty() || token.size() > 18)
        return std::nullopt;
    int64_t value = 0;
    for (char ch : token) {
        if (!IsDigit(ch))
            return std::nullopt;
        value = value * 10 + (ch - '0');
    }
    return negative ? -value : value;
}

std::optional<int32_t> ParseQbeDate(std::string_view token)
{
    int parts[3] = {0, 0, 0};
    size_t digits[3] = {0, 0, 0};
    int k = 0;
    for (char ch : token) {
        if (ch == '.') {
            if (++k > 2)
                return std::nullopt;
        } else if (IsDigit(ch)) {
            // At most four digits per part keeps the sums small, and the test on k above keeps the
            // index within the arrays.
            if (++digits[k] > 4)
                return std::nullopt;
            parts[k] = parts[k] * 10 + (ch - '0');
        } else {
            return std::nullopt;
        }
    }
    if (k != 2 || digits[0] < 1 || digits[0] > 2 || digits[1] < 1 || digits[1] > 2 || digits[2] != 4)
        return std::nullopt;
    const int day = parts[0], month = parts[1], year = parts[2];
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || month < 1 || month > 12 || day < 1)
        return std::nullopt;
    // 29.2.2000 and 29.2.2024 pass; 29.2.1900 and 29.2.2023 do not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0))
        return std::nullopt;
    // 1.2.2024 gives 20240201. Written this way, dates compare as integers in calendar order, and
    // the largest, 99991231, fits int32_t.
    return year * 10000 + month * 100 + day;
}

} // namespace engine
