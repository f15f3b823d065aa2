#pragma once
// The record editor's inputs and what each one holds: the 31 inputs of the form (28 edit boxes,
// the title continuation, the edition spin box and the memo), the record field behind each, its
// carry-over group, and the conversions between the record and the texts the inputs show.
//
// The inputs are limited to their fields' widths, so a save never cuts a text silently; what
// still does not fit (or a character the tables cannot store) is refused before anything is
// written. Dates are written "dd.MM.yyyy"; a two-digit year is read as 20xx for 00..29 and 19xx
// for 30..99 (platform::ParseShortDate), and a date that cannot be read is refused, never
// replaced.
#include "platform/dataset.h"

#include <QDate>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

// The inputs in tab order; the names are the controls' names.
enum class EditorInput : int {
    editautor,
    editautor1,
    edittitel,
    Edittitel1,
    editzeitschrift,
    editissn,
    editband,
    editjahrgang,
    editzeitschr1,
    editisbn,
    editjahr,
    editerscheinungsort,
    SpinEdit1,
    Editverlag,
    editstandort,
    Editkatalog,
    Editstatus,
    Editschlagwort,
    Editschlagwort0,
    Editschlagwort1,
    Editschlagwort2,
    Editschlagwort3,
    Editschlagwort4,
    Editschlagwort5,
    Editschlagwort6,
    Editschlagwort7,
    Editschlagwort8,
    Editaufgenommenvon,
    Editaufgenommenam,
    Editbearb,
    Dbmemo1,
    kEditorInputCount
};

// How an input's text maps to its field.
enum class InputKind {
    Text,    // text field, as it stands
    Year,    // JAHR (integer): digits only, empty is "0"
    Edition, // AUFLAGE (integer) through the spin box, 0..99
    Date,    // AM (date): "dd.MM.yyyy", empty is today
    Memo,    // MEMO1: line breaks CR LF in the table, LF in the input
};

struct EditorInputInfo {
    const char* name;  // the control's name
    const char* field; // the record field (upper case)
    InputKind kind;
    int maxLength; // characters the input takes (the field's width); 0: no limit
    int keepGroup; // carry-over flag 1..17 of KeepContents; 0: always emptied
};

const EditorInputInfo& InputInfo(EditorInput input);
// The input named (case-blind), or nothing.
std::optional<EditorInput> InputByName(const QString& name);
bool IsKeywordInput(EditorInput input);

inline constexpr int kEditorInputs = static_cast<int>(EditorInput::kEditorInputCount);
// Every input, in tab order.
std::array<EditorInput, kEditorInputs> AllInputs();

// The texts of all inputs. The edition holds its number as text ("0".."99").
class EditorValues {
public:
    QString& operator[](EditorInput input) { return texts_[static_cast<size_t>(input)]; }
    const QString& operator[](EditorInput input) const { return texts_[static_cast<size_t>(input)]; }
    bool operator==(const EditorValues&) const = default;

private:
    std::array<QString, kEditorInputs> texts_;
};

// The current record of `dataSet` as the inputs show it (the memo's whole text). Fields the
// data set lacks give empty texts. Engine errors pass through.
EditorValues LoadValues(TDataSet& dataSet);

// Empties the inputs for a new record: a group whose flag (1..17) is set keeps its text, every
// other input is emptied; the ISBN and the memo are always emptied, the edition becomes "0".
void ClearForNewRecord(EditorValues& values, const std::array<bool, 17>& keepGroup);
// The flags of Settings->KeepContents (all clear without a settings object).
std::array<bool, 17> KeepContentsFlags();

// The check when the year input is left: an empty text becomes "0"; a text with any character
// but "0".."9" becomes "0" and `refused` is set (the caller shows YearMessage()).
struct CheckedText {
    QString text;
    bool refused = false;
};
CheckedText CheckYear(const QString& text);
QString YearMessage();

// The check when the date input is left: an empty text becomes today's date; a date that can be
// read is written "dd.MM.yyyy"; any other text stays as typed and `refused` is set (the caller
// shows DateMessage(text); saving refuses it too).
CheckedText CheckDate(const QString& text, const QDate& today);
QString DateMessage(const QString& text);

// What keeps `values` from being written into `dataSet`'s fields: a year that is no number, a
// date that cannot be read, a character that cp1252 cannot hold, a text longer than its field.
// Empty when they can be written.
QString ValuesProblem(const EditorValues& values, TDataSet& dataSet);

// Writes every input into its field of the record being edited or inserted (an empty year as 0,
// an empty date as today). Call ValuesProblem first: what it refuses throws engine::Error here.
void WriteValues(const EditorValues& values, TDataSet& dataSet, const QDate& today);
