/*
 * Turns record fields into printable text and condition values into comparable numbers.
 * SortAuthorList and SurnamesOnly split the author text into a numbered array, change the entries
 * there and join them again in place. Keywords pass through the same exchange sort before
 * CombineKeywords packs them into two texts. The parsers treat bad input differently:
 * ParseYearValue falls back to 0, while the date and integer parsers throw ConvertError.
 */
#include "printing/maskformat.h"

#include "platform/codepage.h"
#include "platform/dataset.h"

#include <QTime>

#include <array>
#include <optional>
#include <utility>

namespace {

using AuthorEntries = std::array<QString, kMaxAuthorEntries + 1>; // 1..30

// Entry 0 stays unused. One space after each ";" is dropped, so "B; A;C" gives e[1] = "B", e[2] =
// "A", e[3] = "C".
AuthorEntries SplitAuthors(QString authors)
{
    AuthorEntries e;
    int n = 0;
    while (authors.contains(QLatin1Char(';')) && n < kMaxAuthorEntries) {
        ++n;
        const qsizetype at = authors.indexOf(QLatin1Char(';'));
        e[n] = authors.left(at).left(kMaxAuthorLength);
        authors = authors.mid(at + 1);
        if (authors.startsWith(QLatin1Char(' ')))
            authors.remove(0, 1);
    }
    // Text after the last ";" is the next entry; with 30 entries taken it is dropped, which keeps
    // n + 1 inside the array.
    if (!authors.isEmpty() && n < kMaxAuthorEntries)
        e[n + 1] = authors.left(kMaxAuthorLength);
    return e;
}

QString JoinAuthors(const AuthorEntries& e)
{
    QString out;
    // Stops at 29 because the body looks at e[i + 1]; entry 30 has no successor and is appended
    // after the loop.
    for (int i = 1; i < kMaxAuthorEntries; ++i) {
        if (e[i].isEmpty())
            continue;
        out += e[i];
        if (!e[i + 1].isEmpty())
            out += QStringLiteral("; ");
    }
    return out + e[kMaxAuthorEntries];
}

// Ascending by exchange passes over items[1..last]; empty texts come first.
template <class Items> void ExchangeSort(Items& items, int last)
{
    // After the pass for m the greatest of items[1..m] stands at m. Only a strictly greater text
    // is exchanged, so equal ones keep their order.
    for (int m = last; m >= 2; --m)
        for (int i = 1; i <= m - 1; ++i)
            if (OrdinalCompare(items[i], items[i + 1]) > 0) {
                QString t = items[i];
                items[i] = items[i + 1];
                items[i + 1] = t;
            }
}

// An optional sign and decimal digits, nothing else.
std::optional<long long> WholeNumber(const QString& text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    long long value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // The bound is tested before the digit is added, so value stays near 10^12 at most and
        // cannot overflow; the callers check the 32-bit range.
        if (c < u'0' || c > u'9' || value > 100000000000LL)
            return std::nullopt;
        value = value * 10 + (c - u'0');
    }
    return negative ? -value : value;
}

QString SkipLeadingSpaces(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == QLatin1Char(' '))
        ++i;
    return text.mid(i);
}

} // namespace

int OrdinalCompare(const QString& a, const QString& b)
{
    // Bytes decide, not the alphabet: "Z" (0x5A) comes before "a" (0x61), and "é" (0xE9) after
    // "z".
    const std::string x = platform::Utf8ToCp1252(a.toStdString());
    const std::string y = platform::Utf8ToCp1252(b.toStdString());
    const int c = x.compare(y); // char_traits<char> compares as unsigned char
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

void SortAuthorList(QString& authors)
{
    if (!authors.contains(QLatin1Char(';')))
        return;
    AuthorEntries e = SplitAuthors(authors);
    ExchangeSort(e, kMaxAuthorEntries);
    authors = JoinAuthors(e);
}

void SurnamesOnly(QString& authors)
{
    AuthorEntries e;
    if (authors.contains(QLatin1Char(';')))
        e = SplitAuthors(authors);
    else
        e[1] = authors.left(kMaxAuthorLength);
    for (int i = 1; i <= kMaxAuthorEntries; ++i) {
        const qsizetype comma = e[i].indexOf(QLatin1Char(','));
        if (comma >= 0)
            e[i] = e[i].left(comma);
    }
    authors = JoinAuthors(e);
}

void FirstAuthorOfList(QString& authors)
{
    const qsizetype at = authors.indexOf(QLatin1Char(';'));
    if (at >= 0)
        authors = authors.left(at);
    if (authors.endsWith(QLatin1Char(' ')))
        authors.chop(1);
}

void CapitalizeAuthors(QString& authors)
{
    authors = QString::fromStdString(platform::AnsiUpper(authors.toStdString()));
}

void SortKeywordList(KeywordList& keywords)
{
    // Slot 11 is left out, since an empty end marker would be sorted to the front.
    ExchangeSort(keywords, 10);
}

KeywordCombination CombineKeywords(KeywordList& kw, const QString& separator, bool sort)
{
    if (sort)
        SortKeywordList(kw);
    bool any = false;
    for (int i = 1; i <= 10; ++i)
        any = any || !kw[i].isEmpty();
    const auto moveUpFrom = [&kw](int from) {
        for (int i = from; i <= 10; ++i)
            kw[i] = kw[i + 1];
        kw[11] = QString();
    };
    // A sort leaves empty keywords in front; they are shifted out until keyword 1 is filled.
    // Without the test of any, ten empty keywords would loop forever.
    while (any && kw[1].isEmpty())
        moveUpFrom(1);
    for (int i = 1; i <= 10; ++i)
        if (kw[i].isEmpty())
            moveUpFrom(i);
    const QString sep = separator + QLatin1Char(' ');
    const auto part = [&kw, &sep](int from, int to) {
        QString text;
        // The next keyword decides on the separator, so part 1 ends in one when keyword 6 is
        // filled: A to F with ";" give "A; B; C; D; E; " and "F". At i = 10 the empty kw[11]
        // prevents a trailing one.
        for (int i = from; i <= to; ++i) {
            text += kw[i];
            if (!kw[i + 1].isEmpty())
                text += sep;
        }
        return text.left(255);
    };
    return {part(1, 5), part(6, 10)};
}

QString MemoWithoutBreaks(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        // A CR LF pair thus leaves one space, and a tab (code 9) vanishes.
        if (c.unicode() > 13)
            out += c;
        else if (c.unicode() == 13)
            out += QLatin1Char(' ');
    }
    return out;
}

int LastCharPos(const QString& text, const QString& character)
{
    if (text.isEmpty() || character.isEmpty())
        return -1;
    const qsizetype at = text.lastIndexOf(character[0]);
    return at < 0 ? -1 : static_cast<int>(at + 1);
}

double DateTimeToSerial(const QDateTime& value)
{
    if (!value.isValid())
        return 0;
    // 1.1.1900 06:00 gives 2.25: two days and a quarter.
    const qint64 days = QDate(1899, 12, 30).daysTo(value.date());
    return static_cast<double>(days) + value.time().msecsSinceStartOfDay() / 86400000.0;
}

double ParseConditionDate(const QString& value)
{
    if (value.isEmpty())
        return 0;
    const QString text = value.trimmed();
    const qsizetype space = text.indexOf(QLatin1Char(' '));
    const QDate date = ParseShortDate(space < 0 ? text : text.left(space));
    // A value without a time means midnight, so "=" does not match a record that carries a later
    // time of that day.
    QTime time(0, 0);
    if (space >= 0) {
        const QString t = text.mid(space + 1).trimmed();
        time = QTime::fromString(t, QStringLiteral("H:mm:ss"));
        if (!time.isValid())
            time = QTime::fromString(t, QStringLiteral("H:mm"));
    }
    if (!date.isValid() || !time.isValid())
        throw ConvertError(QStringLiteral("'") + value + QStringLiteral("' ist kein gültiges Datum."));
    return DateTimeToSerial(QDateTime(date, time));
}

int ParseConditionInteger(const QString& value)
{
    if (value.isEmpty())
        return 0;
    const auto n = WholeNumber(SkipLeadingSpaces(value));
    if (!n || *n < INT32_MIN || *n > INT32_MAX)
        throw ConvertError(QStringLiteral("'") + value + QStringLiteral("' ist kein gültiger Integerwert."));
    return static_cast<int>(*n);
}

int ParseYearValue(const QString& value)
{
    const auto n = WholeNumber(SkipLeadingSpaces(value));
    if (!n || *n < INT32_MIN || *n > INT32_MAX)
        return 0;
    return static_cast<int>(*n);
}

bool CompareByMode(int order, uint8_t mode)
{
    switch (mode) {
    case 0:
        return order == 0;
    case 1:
        return order > 0;
    case 2:
        return order < 0;
    case 3:
        return order != 0;
    default:
        return false;
    }
}
