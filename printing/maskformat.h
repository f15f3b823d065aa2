#pragma once
// Field formatting and print conditions shared by the preview (on a RecordSlot) and the print job
// (on its own record image): the author list options, the keyword sort and combination, the test
// of one print condition and the print decision of an element, and two small text helpers.
//
// The record-wide operations are templates over the record image; it needs the members of
// RecordSlot used here (Authors, Title, Zeitschr, ..., Keywords[1..11], MemoPreview, Von, Am,
// Status, Bearb, Auflage, Jahr, LastRecord, RecordNumber).
//
// Text comparisons are ordinal on the Windows character set (cp1252 byte by byte; a text that is
// the start of another is smaller; empty is smallest).
#include "common/settings.h"
#include "common/shortstring.h"
#include "printing/printmask.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <stdexcept>

inline constexpr int kMaxAuthorEntries = 30;
inline constexpr int kMaxAuthorLength = 120;

using KeywordList = NumberedArray<ShortString<32>, 1, 11>; // 11 stays empty: the end marker

// A condition value that cannot be converted (a date for "Aufgenommen am", a whole number for the
// record counter or the edition). Stops the drawing or writing of the record.
class ConvertError : public std::runtime_error {
public:
    explicit ConvertError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// <0, 0, >0 as a is below, equal to or above b in cp1252 byte order.
int OrdinalCompare(const QString& a, const QString& b);

// Author list operations on a list "A; B; C" (semicolon, optional space). Split keeps at most 30
// authors of at most 120 characters each; the rest is dropped or cut.
void SortAuthorList(QString& authors);    // sorted, "; " between, unchanged without ";"
void SurnamesOnly(QString& authors);      // each author cut before its first ","
void FirstAuthorOfList(QString& authors); // before the first ";", one trailing space dropped
void CapitalizeAuthors(QString& authors); // Windows capitals (accented letters included)

// Keywords 1..10 ascending, empty ones first.
void SortKeywordList(KeywordList& keywords);

// The keyword combination of a type-16 element: sorted first when sort, gaps closed (the list
// stays changed), keywords 1-5 in part 1 and 6-10 in part 2, each followed by separator + " "
// when the next one is filled.
struct KeywordCombination {
    QString Part1;
    QString Part2;
};
KeywordCombination CombineKeywords(KeywordList& keywords, const QString& separator, bool sort);

// A carriage return becomes a space, other codes up to 13 are dropped, the rest stays.
QString MemoWithoutBreaks(const QString& text);
// Position (from 1) of the last occurrence of character (a one-character text); -1 when none.
int LastCharPos(const QString& text, const QString& character);

// Dates as the days since 30.12.1899 with the time as fraction; 0 for no date.
double DateTimeToSerial(const QDateTime& value);
// A condition value for "Aufgenommen am": empty = 0, else "dd.MM.yyyy" with an optional
// " hh:mm" or " hh:mm:ss". Throws ConvertError.
double ParseConditionDate(const QString& value);
// A whole-number condition value: empty = 0; throws ConvertError for anything else.
int ParseConditionInteger(const QString& value);
// The year's condition value: leading spaces skipped; 0 when it is no whole number.
int ParseYearValue(const QString& value);

// Compares by mode 0 =, 1 >, 2 <, 3 <>; other modes are false.
bool CompareByMode(int order, uint8_t mode);

// The field a condition on type code `type` compares with, as text; empty for 0, 1, 2 and
// codes above 33 (no record field belongs to them). Numbers and the date are handled by
// TestCondition itself.
template <class Record> QString ConditionText(const Record& r, uint8_t type)
{
    switch (type) {
    case mfAuthors:
        return r.Authors;
    case mfTitle:
        return r.Title;
    case mfJournal:
        return r.Zeitschr;
    case mfVolume:
        return r.Band;
    case mfVolumeYear:
        return r.Jahrgang;
    case mfPages:
        return r.Zeitschr1;
    case mfPublisher:
        return r.Verlag;
    case mfPlace:
        return r.Ort;
    case mfIsbn:
        return r.ISBN;
    case mfIssn:
        return r.ISSN;
    case mfLocation:
        return r.Standort;
    case mfCatalogue:
        return r.Katalog;
    case mfKeywordCombo:
        return r.Keywords[1]; // the combination is judged by keyword 1
    case mfMemo:
        return r.MemoPreview;
    case mfEnteredBy:
        return r.Von;
    case mfStatus:
        return r.Status;
    case mfEditState:
        return r.Bearb;
    default:
        if (type >= mfKeyword1 && type <= mfKeyword10)
            return r.Keywords[type - mfKeyword1 + 1];
        return {};
    }
}

namespace maskformat_detail {
template <class A, class B> int ThreeWay(A a, B b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}
} // namespace maskformat_detail

// One print condition: is the record's field of FieldType in relation Mode to Value?
template <class Record>
bool TestCondition(const Record& r, uint8_t fieldType, uint8_t mode, const QString& value)
{
    using maskformat_detail::ThreeWay;
    switch (fieldType) {
    case mfYear:
        return CompareByMode(ThreeWay(static_cast<int>(r.Jahr), ParseYearValue(value)), mode);
    case mfEnteredOn:
        return CompareByMode(ThreeWay(DateTimeToSerial(r.Am), ParseConditionDate(value)), mode);
    case mfRecordCounter: {
        const int v = ParseConditionInteger(value);
        const long long field = (v < 0 && r.LastRecord == 1) ? -1 : static_cast<long long>(r.RecordNumber);
        return CompareByMode(ThreeWay(field, static_cast<long long>(v)), mode);
    }
    case mfEdition:
        return CompareByMode(ThreeWay(static_cast<int>(r.Auflage), ParseConditionInteger(value)), mode);
    default:
        return CompareByMode(OrdinalCompare(ConditionText(r, fieldType), value), mode);
    }
}

// The print decision of an element (1 print, 0 not), with test(fieldType, mode, value) testing
// one condition on the record. The second condition is tested only when it can change the result.
template <class Test> uint8_t DecidePrint(const MaskField& f, Test&& test)
{
    uint8_t print = 1;
    if (f.DruckImmer == 1)
        return print;
    if (f.DruckPrefix == 1) {
        const uint8_t f1 = f.DruckFeld == 0 ? f.Typ : static_cast<uint8_t>(f.DruckFeld + 2);
        bool r = test(f1, f.DruckBed, f.DruckWert);
        const uint8_t f2 = f.DruckFeld2 == 0 ? f.Typ : static_cast<uint8_t>(f.DruckFeld2 + 2);
        if ((f.DruckPrefix2 == 1 && !r) || (f.DruckPrefix2 == 2 && r))
            r = test(f2, f.DruckBed2, f.DruckWert2);
        print = r ? 1 : 0;
    }
    if (print == 1 && f.DruckWennInhalt == 1)
        print = test(f.Typ, 1, QString()) ? 1 : 0;
    return print;
}
