#pragma once
// TEditmaske: the record editor, the modal form in which one literature record of the active
// browse window is shown (view), entered (new) or changed (edit): coloured inputs grouped by
// theme, the memo, a bottom row of navigation and command buttons and, on request, a panel of
// 32 special characters. One global instance, Editmaske, made at start-up and re-made when the
// settings dialog is confirmed, so layout (normal or 640x480), fonts, colours and special
// characters come from the settings in force when it was made.
//
// Caller protocol (the browse window's "&Neu", "&Ansehen", "&Bearbeiten"):
//  1. EditMode := 1 new, 2 view, 0 edit; Painted := 0. For edit mode the caller has made sure the
//     record can be edited (the database row of an answer row exists; the record is not locked).
//  2. Show Editmaske modally (exec, or ShowFor with the browse window). It works on the active
//     browse window, which is the caller, and owns its position in it: printing from the editor
//     cannot make it save into another record.
//  3. Closing gives the modal result 1; the caller reads nothing else.
//
// The data work (loading, carry-over, checks, saving, deleting, answer rows, locks) is
// RecordEditor's (records/editor/recordeditor.h); the look-up rule is ReferenceLookup's
// (records/editor/reflookup.h); the auto-repeat of the previous/next buttons NavigationRepeat's.
#include "common/shortstring.h"
#include "records/editor/editorfields.h"
#include "records/editor/recordeditor.h"
#include "records/editor/reflookup.h"
#include "records/editor/repeatnav.h"

#include <QDialog>
#include <QList>
#include <QPointer>

#include <array>
#include <cstdint>
#include <memory>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimer;
class QToolButton;
class TextMemo;
class TMDIChild;

namespace platform {
class BevelPanel;
}

class TEditmaske : public QDialog, private EditorHost, private RepeatHost {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 30;

    explicit TEditmaske(QWidget* parent = nullptr);
    ~TEditmaske() override;

    // --- Inputs (in tab order) ---
    QLineEdit* editautor;
    QLineEdit* editautor1;
    QLineEdit* edittitel;
    TextMemo* Edittitel1; // title continuation, no line breaks
    QLineEdit* editzeitschrift;
    QLineEdit* editissn;
    QLineEdit* editband;
    QLineEdit* editjahrgang;
    QLineEdit* editzeitschr1;
    QLineEdit* editisbn;
    QLineEdit* editjahr;
    QLineEdit* editerscheinungsort;
    QSpinBox* SpinEdit1; // edition 0..99
    QLineEdit* Editverlag;
    QLineEdit* editstandort;
    QLineEdit* Editkatalog;
    QLineEdit* Editstatus;
    std::array<QLineEdit*, 10> Editschlagwort; // Editschlagwort, Editschlagwort0..8
    QLineEdit* Editaufgenommenvon;
    QLineEdit* Editaufgenommenam;
    QLineEdit* Editbearb;
    TextMemo* Dbmemo1;

    // --- Buttons, panel, labels, bevels, timers ---
    QPushButton* BitBtn2;      // "S&chließen"
    QToolButton* SpeedButton1; // first
    QToolButton* SpeedButton2; // previous (F5), auto-repeat
    QToolButton* SpeedButton3; // next (F7), auto-repeat
    QToolButton* SpeedButton4; // last
    QToolButton* SpeedButton5; // save (F12)
    QToolButton* SpeedButton6; // discard
    QToolButton* SpeedButton7; // delete (Ctrl+Backspace)
    QToolButton* SpeedButton8; // special-character panel (toggle)
    platform::BevelPanel* Panel1;
    QList<QPushButton*> Buttons; // Button1..Button32
    QList<QLabel*> Labels;       // Label1..Label25 and Umfang, by object name
    QList<QFrame*> Bevels;       // Bevel1..Bevel4
    QTimer* Timer1;              // previous-record auto-repeat (5 ms)
    QTimer* Timer2;              // next-record auto-repeat (5 ms)
    QTimer* Timer3;              // caret (1 ms)
    QTimer* Timer4;              // save/discard buttons follow RecordChanged (500 ms)
    QTimer* Closetimer;          // closes the form after a refused load (50 ms)

    // --- Fields ---
    uint8_t EditMode = 0; // 0 edit, 1 new, 2 view; written by the caller
    uint8_t Painted = 0;  // 0 until the form has painted itself after being shown
    uint8_t RecordChanged() const { return editor_.RecordChanged; }
    uint8_t EditsQueryRow() const { return editor_.EditsQueryRow; }
    uint8_t LoadRefused() const { return editor_.LoadRefused; }
    uint8_t LockHeld() const { return editor_.LockHeld; }
    int16_t RepeatState() const { return repeat_->RepeatState(); }
    uint8_t ForceList = 0;
    uint8_t SuppressList = 0;
    ShortString<100> ExitText;
    ShortString<100> NearestKey;

    // The browse window shown (while the form is shown) and the input that last had the focus.
    TMDIChild* SourceChild() const { return sourceChild_; }
    QWidget* CurrentInput() const { return currentInput_; }

    QWidget* Input(EditorInput input) const;
    std::optional<EditorInput> InputOf(const QObject* widget) const;
    // What the inputs hold now, and filling them (RecordChanged is left as it is).
    EditorValues ReadInputs() const;
    void FillInputs(const EditorValues& values);

    // Shows the form modally for `child` (the caller's browse window) after the caller's
    // protocol step 1; returns the modal result.
    int ShowFor(TMDIChild* child);

    // The editor's operations (the buttons and keys call them).
    void ShowRecord();
    void ClearForNewRecord();
    void SaveRecord();
    void NextRecord();  // F7
    void PriorRecord(); // F5
    void DeleteRecord(bool byKey);
    void SaveButton();
    void DiscardButton();
    void FirstOrLast(bool last);
    void Print();
    // The look-ups of leaving a reference or keyword field (or F4 in it).
    void referenztabelleexit(QWidget* field);
    void schlagwortsuchen(QWidget* field);
    // A special character into the input that last had the focus, at its caret.
    void InsertSpecialChar(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class QtRepeatTimer;

    void BuildInputs(bool smallMask);
    void BuildButtons(bool smallMask);
    void BuildPanel(bool smallMask);
    void ApplyMode();
    void SetPanelShown(bool shown);
    void CentreOnMainWindow();
    void FollowChanges();
    void Changed();
    void InputLeft(EditorInput input);
    void LookUp(EditorInput input);
    std::optional<QString> ChooseFromList(QWidget* field, const ListRequest& request);
    bool HandleKey(QWidget* input, QKeyEvent* key);
    void FocusInput(QWidget* input, bool caretToStart);
    void StepByKey(bool forward);

    // EditorHost
    platform::MessageResult Ask(const QString& text, platform::MessageButtons buttons) override;
    void Error(const QString& text) override;
    void StatusLine(const QString& text) override;
    void RefreshChildCounts() override;
    QDate Today() override;
    // RepeatHost
    bool HasUnsavedInput() override { return editor_.HasUnsavedInput(); }
    platform::MessageResult AskToSave() override;
    void Save() override { SaveRecord(); }
    void DropInput() override { editor_.RecordChanged = 0; }
    void Step(bool forward) override { editor_.Step(forward); }
    void ShowCurrent() override { ShowRecord(); }

    bool small_ = false;
    bool filling_ = false;
    RecordEditor editor_;
    ReferenceLookup lookup_;
    EditorSource* source_ = nullptr; // the shown browse window's data
    std::unique_ptr<QtRepeatTimer> priorTimer_, nextTimer_;
    std::unique_ptr<NavigationRepeat> repeat_;
    QPointer<TMDIChild> callerChild_;
    TMDIChild* sourceChild_ = nullptr;
    QPointer<QWidget> currentInput_;
};

// The record editor while it exists (owned by this unit). CreateEditmaske makes it (freeing a
// previous one); FreeEditmaske must run before the application object goes (it also runs when
// the application's loop ends).
extern TEditmaske* Editmaske;
void CreateEditmaske();
void FreeEditmaske();

// The record editor's unit joins the program: the browse windows' "&Neu", "&Ansehen" and
// "&Bearbeiten" show Editmaske, the settings dialog's OK makes Editmaske and liste anew, and the
// reference index editor edits its values in Tref_form. Call before the first browse window is
// made.
void RegisterRecordEditorUnit();

// Shows the reference list `liste` below `field` over the request's reference table at its
// nearest key, placed and sized as the editor places it; the value chosen, or nothing when the
// list was cancelled (modal result 2) or does not exist. Used by every input that looks values up.
std::optional<QString> ShowReferenceList(QWidget* field, const ListRequest& request);
// The three forms that live for the whole run: Editmaske, liste and Infofenster.
void CreateRecordEditorForms();
void FreeRecordEditorForms();
