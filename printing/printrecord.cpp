/*
 * Takes one mask element from the record to its text. PrepareJobField comes first: it resets the
 * authors, builds a keyword combination and decides on printing. ApplyAuthorOptions then rewrites
 * record.Authors in place, and FieldContentText reads the text from the record. Author options
 * applied before the preparation would be lost, since it restores Authors from LoadedAuthors.
 */
#include "printing/printrecord.h"

bool PrepareJobField(PrintRecord& record, const MaskField& field, KeywordComboParts& combo)
{
    if (!record.Authors.isSharedWith(record.LoadedAuthors)) // unchanged authors need no new copy
        record.Authors = record.LoadedAuthors;
    if (field.Typ == mfKeywordCombo) {
        const KeywordCombination parts = CombineKeywords(record.Keywords, field.Inhalt, field.Opt3 != 0);
        combo.KeywordPart1 = parts.Part1;
        combo.KeywordPart2 = parts.Part2;
        combo.KeywordComboState = 1;
    }
    // Runs after the authors are restored, so a surname or first-author option applied for an
    // earlier element cannot change the outcome of a condition.
    return DecidePrint(field, [&record](uint8_t type, uint8_t mode, const QString& value) {
               return TestCondition(record, type, mode, value);
           }) == 1;
}

void ApplyAuthorOptions(PrintRecord& record, const MaskField& field, bool applyCapitals)
{
    if (field.Typ != mfAuthors)
        return;
    QString authors = record.Authors;
    if (field.Opt1)
        SortAuthorList(authors);
    if (field.Opt3 && applyCapitals)
        CapitalizeAuthors(authors);
    if (field.Opt2)
        SurnamesOnly(authors);
    if (field.Opt5)
        FirstAuthorOfList(authors);
    record.Authors = authors;
}

QString FieldContentText(const PrintRecord& r, const MaskField& field, const KeywordComboParts& combo)
{
    switch (field.Typ) {
    case mfFixedText:
        return field.Inhalt;
    case mfYear:
        return QString::number(r.Jahr);
    case mfKeywordCombo:
        return combo.KeywordPart1 + combo.KeywordPart2;
    case mfEnteredOn:
        return r.Am.isValid() ? r.Am.date().toString(QStringLiteral("dd.MM.yyyy")) : QString();
    case mfRecordCounter:
        return QString::number(r.RecordNumber);
    case mfEdition:
        return QString::number(r.Auflage);
    case mfPageBreak:
    case mfLineBreak:
    case mfMemo:
        return {};
    default:
        // Codes above 33 land here too, so their empty text has to come from ConditionText.
        return ConditionText(r, field.Typ);
    }
}
