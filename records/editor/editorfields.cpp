/*
 * Moves a record's contents between a data set and the editor's inputs, and checks them on the
 * way. A single table ties each input to its field, its kind and its keep group, and the loops
 * over AllInputs take their behaviour from it. LoadValues fills an EditorValues, ClearForNewRecord
 * empties what is not to be kept, ValuesProblem looks for the first obstacle, and WriteValues sets
 * the fields. Inputs whose field the data set lacks are skipped when loading, checking and
 * writing. Posting the record is left to the caller.
 */
#include "records/editor/editorfields.h"

#include "common/settings.h"
#include "engine/error.h"
#include "platform/codepage.h"

namespace {

using K = InputKind;

// InputInfo indexes this table with the enum value, so the rows must stand in the order of
// EditorInput. The last number is the keep group: inputs sharing one, like the ten keyword inputs
// with 13, are kept or cleared together, and 0 means never kept.
constexpr EditorInputInfo kInputs[kEditorInputs] = {
    {"editautor", "AUTOR", K::Text, 72, 1},
    {"editautor1", "AUTOR1", K::Text, 72, 1},
    {"edittitel", "TITEL", K::Text, 72, 2},
    {"Edittitel1", "TITEL1", K::Text, 182, 2},
    {"editzeitschrift", "ZEITSCHR", K::Text, 72, 3},
    {"editissn", "ISSN", K::Text, 10, 17},
    {"editband", "BAND", K::Text, 10, 4},
    {"editjahrgang", "JAHRGANG", K::Text, 8, 5},
    {"editzeitschr1", "ZEITSCHR1", K::Text, 68, 6},
    {"editisbn", "ISBN", K::Text, 14, 0},
    {"editjahr", "JAHR", K::Year, 4, 7},
    {"editerscheinungsort", "ORT", K::Text, 32, 8},
    {"SpinEdit1", "AUFLAGE", K::Edition, 2, 0},
    {"Editverlag", "VERLAG", K::Text, 30, 9},
    {"editstandort", "STANDORT", K::Text, 22, 10},
    {"Editkatalog", "KATALOG", K::Text, 22, 11},
    {"Editstatus", "STATUS", K::Text, 4, 12},
    {"Editschlagwort", "SCHLAGW", K::Text, 30, 13},
    {"Editschlagwort0", "SCHLAGW0", K::Text, 30, 13},
    {"Editschlagwort1", "SCHLAGW1", K::Text, 30, 13},
    {"Editschlagwort2", "SCHLAGW2", K::Text, 30, 13},
    {"Editschlagwort3", "SCHLAGW3", K::Text, 30, 13},
    {"Editschlagwort4", "SCHLAGW4", K::Text, 30, 13},
    {"Editschlagwort5", "SCHLAGW5", K::Text, 30, 13},
    {"Editschlagwort6", "SCHLAGW6", K::Text, 30, 13},
    {"Editschlagwort7", "SCHLAGW7", K::Text, 30, 13},
    {"Editschlagwort8", "SCHLAGW8", K::Text, 30, 13},
    {"Editaufgenommenvon", "VON", K::Text, 12, 14},
    {"Editaufgenommenam", "AM", K::Date, 10, 15},
    {"Editbearb", "BEARB", K::Text, 4, 16},
    {"Dbmemo1", "MEMO1", K::Memo, 0, 0},
};

QString FieldName(EditorInput input)
{
    return QString::fromLatin1(InputInfo(input).field);
}

// Empty text passes too, so CheckYear handles that case first. Signs and blanks inside the text do
// not pass.
bool AllDigits(const QString& text)
{
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

QString WithoutTrailingBlanks(const QString& text)
{
    qsizetype n = text.size();
    while (n > 0 && text[n - 1] == QLatin1Char(' '))
        --n;
    return text.left(n);
}

QString MemoForTable(QString text)
{
    // Existing "\r\n" pairs are reduced first; otherwise the second step would turn them into
    // "\r\r\n". "a\r\nb\nc" becomes "a\r\nb\r\nc".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

} // namespace

const EditorInputInfo& InputInfo(EditorInput input)
{
    return kInputs[static_cast<int>(input)];
}

std::array<EditorInput, kEditorInputs> AllInputs()
{
    std::array<EditorInput, kEditorInputs> all{};
    for (int i = 0; i < kEditorInputs; ++i)
        all[static_cast<size_t>(i)] = static_cast<EditorInput>(i);
    return all;
}

std::optional<EditorInput> InputByName(const QString& name)
{
    for (EditorInput input : AllInputs())
        if (name.compare(QLatin1String(InputInfo(input).name), Qt::CaseInsensitive) == 0)
            return input;
    return std::nullopt;
}

bool IsKeywordInput(EditorInput input)
{
    // A range test on enum values: it holds only while the keyword inputs stay next to each other
    // in EditorInput.
    return input >= EditorInput::Editschlagwort && input <= EditorInput::Editschlagwort8;
}

EditorValues LoadValues(TDataSet& dataSet)
{
    EditorValues values;
    for (EditorInput input : AllInputs()) {
        TField* field = dataSet.FindField(FieldName(input));
        if (!field)
            continue;
        QString text;
        switch (InputInfo(input).kind) {
        case K::Edition:
            text = QString::number(field->AsInteger());
            break;
        case K::Memo:
            // The input works with bare line feeds; MemoForTable restores the pairs when the text
            // is written.
            text = field->AsString().replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            break;
        default:
            text = field->AsString();
            break;
        }
        values[input] = text;
    }
    return values;
}

void ClearForNewRecord(EditorValues& values, const std::array<bool, 17>& keepGroup)
{
    for (EditorInput input : AllInputs()) {
        int group = InputInfo(input).keepGroup;
        // Groups count from 1 and the flags from 0: group 13 reads keepGroup[12]. Testing for 0
        // first also prevents an index of -1.
        if (group == 0 || !keepGroup[static_cast<size_t>(group - 1)])
            values[input].clear();
    }
    // Must follow the loop, which has just cleared this input because its group is 0; an edition
    // starts as a number, not as empty text.
    values[EditorInput::SpinEdit1] = QStringLiteral("0");
}

std::array<bool, 17> KeepContentsFlags()
{
    // KeepContents is used from index 1, so entry 17 lands in flags[16]. Without Settings every
    // flag stays false and a new record starts with nothing kept.
    std::array<bool, 17> flags{};
    if (Settings)
        for (int i = 1; i <= 17; ++i)
            flags[static_cast<size_t>(i - 1)] = Settings->KeepContents[i] != 0;
    return flags;
}

// "" gives "0" and is accepted, "19a5" gives "0" and is refused, so callers have to look at the
// refused flag and not at the text.
CheckedText CheckYear(const QString& text)
{
    if (text.isEmpty())
        return {QStringLiteral("0"), false};
    if (!AllDigits(text))
        return {QStringLiteral("0"), true};
    return {text, false};
}

QString YearMessage()
{
    return QStringLiteral("Das Jahrfeld darf nur numerische Daten enthalten");
}

// A blank date means today, which the caller passes in. A valid date comes back in the uniform
// short form; a refused one comes back unchanged so that the message can quote it.
CheckedText CheckDate(const QString& text, const QDate& today)
{
    if (text.trimmed().isEmpty())
        return {FormatShortDate(today), false};
    QDate date = ParseShortDate(text);
    if (!date.isValid())
        return {text, true};
    return {FormatShortDate(date), false};
}

QString DateMessage(const QString& text)
{
    return QStringLiteral("\"%1\" ist kein gültiges Datum. Bitte geben Sie das Datum in der Form "
                          "TT.MM.JJJJ ein.")
        .arg(text);
}

// Returns the message for the first problem in input order, or an empty string when there is none.
// Nothing is changed here, so running it before WriteValues catches bad input while the data set
// is still untouched.
QString ValuesProblem(const EditorValues& values, TDataSet& dataSet)
{
    for (EditorInput input : AllInputs()) {
        const QString& text = values[input];
        TField* field = dataSet.FindField(FieldName(input));
        if (!field)
            continue;
        switch (InputInfo(input).kind) {
        case K::Year:
            if (CheckYear(text).refused)
                return YearMessage();
            break;
        case K::Date:
            // Only the refused flag is read, so any fixed date will do in place of today.
            if (CheckDate(text, QDate(2000, 1, 1)).refused)
                return DateMessage(text);
            break;
        case K::Edition: {
            bool ok = false;
            int n = text.toInt(&ok);
            // An empty edition is allowed and is later written as 0; "100" and "-1" are reported.
            if (!text.isEmpty() && (!ok || n < 0 || n > 99))
                return QStringLiteral("Die Auflage muss eine Zahl von 0 bis 99 sein.");
            break;
        }
        case K::Text:
        case K::Memo:
            if (!platform::FitsCp1252(text.toStdString()))
                return QStringLiteral("Das Feld %1 enthält ein Zeichen, das Karto nicht speichern kann.")
                    .arg(FieldName(input));
            // Trailing blanks do not count towards the length: "abc" followed by three blanks
            // still fits a field of size 4. Memos and fields of other types have no length check.
            if (InputInfo(input).kind == K::Text && field->DataType() == engine::FieldType::Character &&
                WithoutTrailingBlanks(text).size() > field->Size())
                return QStringLiteral("Der Text im Feld %1 ist länger als die %2 Zeichen, die das Feld "
                                      "aufnimmt.")
                    .arg(FieldName(input))
                    .arg(field->Size());
            break;
        }
    }
    return {};
}

// Throws engine::Error at the first refused year, edition or date. Fields earlier in input order
// have been set by then, so the caller has to deal with a partly changed record.
void WriteValues(const EditorValues& values, TDataSet& dataSet, const QDate& today)
{
    for (EditorInput input : AllInputs()) {
        TField* field = dataSet.FindField(FieldName(input));
        if (!field)
            continue;
        const QString& text = values[input];
        switch (InputInfo(input).kind) {
        case K::Text:
            field->SetAsString(text);
            break;
        case K::Memo:
            field->SetAsString(MemoForTable(text));
            break;
        case K::Year:
        case K::Edition: {
            // Editions share the year's check: empty text is written as 0, and anything but digits
            // is refused.
            CheckedText year = CheckYear(text);
            if (year.refused)
                throw engine::Error(YearMessage().toStdString());
            field->SetAsInteger(year.text.toLongLong());
            break;
        }
        case K::Date: {
            CheckedText date = CheckDate(text, today);
            if (date.refused)
                throw engine::Error(DateMessage(text).toStdString());
            // Parses the checked text and not the input, because a blank input has been replaced
            // by today's date there.
            field->SetAsDate(ParseShortDate(date.text));
            break;
        }
        }
    }
}
