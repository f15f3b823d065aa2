/*
 * Runs the editor for one reference table: searching, deleting, renaming and removing duplicates.
 * Buttons, double clicks and the keys caught by eventFilter all end in the same three command
 * methods, which work on the current row of Table1, the table the grid shows. The caller opens
 * Table1 after construction and before exec, so the commands and the search first test whether it
 * is active. Deleting asks ReferenceIndex whether a value is still in use; renaming changes the
 * row first and then, after a question, the databases through TSyswideakt. Each command catches
 * engine errors itself and reports progress through Status.
 */
#include "records/reference/hilfbear.h"

#include "common/settings.h"
#include "core/mainform.h"
#include "engine/error.h"
#include "platform/bevelpanel.h"
#include "platform/caret.h"
#include "platform/formgeometry.h"
#include "platform/helpviewer.h"
#include "platform/hints.h"
#include "platform/messagebox.h"
#include "platform/waitcursor.h"
#include "records/browse/owndbgr.h"
#include "records/formhelpers.h"
#include "records/reference/neueref.h"
#include "records/reference/refindex.h"
#include "records/reference/sysakt.h"

#include <QApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// A static inside the function is built on first use, so a unit may register its dialog even
// during static initialisation, whatever order the units are initialised in.
ReferenceValueDialog& RegisteredValueDialog()
{
    static ReferenceValueDialog dialog;
    return dialog;
}

// The key field's names in the reference value dialog.
const char* FieldTitle(const QString& keyField)
{
    static const struct {
        const char* field;
        const char* title;
    } kTitles[] = {{"AUTOR", "Autor"},       {"TITEL", "Titel"},       {"ZEITSCHR", "Zeitschrift"},
                   {"VERLAG", "Verlag"},     {"STANDORT", "Standort"}, {"KATALOG", "Katalog"},
                   {"SCHLAGW", "Schlagwort"}};
    for (const auto& t : kTitles)
        if (keyField.compare(QLatin1String(t.field), Qt::CaseInsensitive) == 0)
            return t.title;
    // For an unlisted field the title is empty; the edit caption then ends after "Referenz
    // bearbeiten: " and the label is a lone colon.
    return "";
}

// Stands in for the reference value dialog until its unit registers: a text input on the key.
void PlainValueDialog(QWidget* owner, TTable& table, const ReferenceValueEdit& edit)
{
    TField* key = table.FieldOfNo(0);
    bool ok = false;
    QString text =
        QInputDialog::getText(owner, edit.caption, edit.label, QLineEdit::Normal, key->AsString(), &ok);
    // Blank input counts as a cancel, so this input cannot turn a value into an empty key. Both
    // ways out end the edit state the table was in on entry, with Cancel here and Post below.
    if (!ok || text.trimmed().isEmpty()) {
        table.Cancel();
        return;
    }
    key->SetAsString(text);
    table.Post();
}

} // namespace

// Replaces the dialog registered before. Passing an empty function brings back the plain text
// input, because BearbeitenClick tests the function before calling it.
void SetReferenceValueDialog(ReferenceValueDialog dialog)
{
    RegisteredValueDialog() = std::move(dialog);
}

Thilfbearb::Thilfbearb(QWidget* owner, engine::Session& session, const QFont& dialogFont,
                       const QFont& editorFont)
    : QDialog(owner), session_(session), dialogFont_(dialogFont)
{
    platform::ApplyDialogFont(this, dialogFont);
    platform::SetClientSize(this, 612, 393);
    DBGrid1 = platform::Place<TOwnDBGrid>(this, {8, 8, 476, 377});
    // As narrow as its longer word, so that the caption wraps into two lines as designed.
    Label1 = platform::Place<QLabel>(this, {496, 8, 64, 34}, QStringLiteral("&Schnell- suche"));
    Edit1 = platform::Place<QLineEdit>(this, {496, 44, 108, 24});
    BitBtn3 = platform::Place<QPushButton>(this, {496, 84, 108, 27}, QStringLiteral("&Bearbeiten"));
    BitBtn1 = platform::Place<QPushButton>(this, {496, 118, 108, 27}, QStringLiteral("&Löschen"));
    BitBtn4 = platform::Place<QPushButton>(this, {496, 152, 108, 44}, QStringLiteral("Dubletten\nlöschen"));
    BitBtn2 = platform::Place<QPushButton>(this, {496, 358, 108, 27}, QStringLiteral("S&chließen"));
    Table1 = new TTable(session, this);
    Table1->SetName(QStringLiteral("Table1"));
    DataSource1 = new TDataSource(this);
    DataSource1->SetDataSet(Table1);
    DataSource1->SetAutoEdit(false);
    DBGrid1->SetDataSource(DataSource1);

    MakeBold(Label1);
    Label1->setWordWrap(true);
    Label1->setBuddy(Edit1);
    DBGrid1->SetDataFont(platform::ScreenFont(editorFont), Qt::black);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setTabKeyNavigation(true);
    platform::SetHint(BitBtn1, QStringLiteral("Löschen von unbenutzten Referenzwerten"));
    platform::SetHint(BitBtn3, QStringLiteral("Systemweites Ändern von Referenzwerten"));
    platform::SetHint(BitBtn4, QStringLiteral("Löscht doppelte Referenzwerte."));
    platform::SetShowHint(this, Settings && Settings->ShowHints);
    platform::SetHelpContext(this, kHelpContext);
    platform::BlockCaret::Attach(Edit1);
    // Push buttons in a QDialog are auto-default unless told otherwise, so Enter in the search
    // field would click one of them.
    for (QPushButton* b : {BitBtn1, BitBtn2, BitBtn3, BitBtn4})
        b->setAutoDefault(false);

    // Moves the grid to the nearest key at each change of the search text. The error is handled
    // inside the lambda because an exception must not travel through Qt's signal delivery.
    connect(Edit1, &QLineEdit::textChanged, this, [this](const QString& text) {
        try {
            if (Table1->Active())
                Table1->FindNearest(text);
        } catch (const engine::Error& e) {
            ShowEngineError(this, e);
        }
    });
    connect(BitBtn1, &QPushButton::clicked, this, &Thilfbearb::LoeschenClick);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn3, &QPushButton::clicked, this, &Thilfbearb::BearbeitenClick);
    connect(BitBtn4, &QPushButton::clicked, this, &Thilfbearb::DublettenClick);
    connect(DBGrid1, &TOwnDBGrid::recordDoubleClicked, this, &Thilfbearb::BearbeitenClick);
    Edit1->installEventFilter(this);
    DBGrid1->installEventFilter(this);
    setTabOrder(Edit1, DBGrid1);
    Edit1->setFocus();
    platform::CentreOnScreen(this);
}

Thilfbearb::~Thilfbearb()
{
    // The children go after this part of the object: nothing of theirs may call back into it.
    Edit1->removeEventFilter(this);
    DBGrid1->removeEventFilter(this);
    disconnect(Edit1, nullptr, this, nullptr);
    disconnect(DBGrid1, nullptr, this, nullptr);
}

void Thilfbearb::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    Edit1->setFocus();
    if (shown_)
        return;
    // Set before the attempt, so the empty row is tried for only at the first showing, even when
    // that fails; later show events merely return the focus to the search field.
    shown_ = true;
    try {
        if (Table1->Active())
            ReferenceIndex::EnsureEmptyRow(*Table1);
    } catch (const engine::Error& e) {
        ShowEngineError(this, e);
    }
}

// Watches the search field and the grid and gets their keys before they do. Returning true
// consumes the key; anything not handled here goes on to the widget as usual.
bool Thilfbearb::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Drops the keypad flag so that the exact comparison with Ctrl below is not upset by it, while
    // Ctrl together with Shift or Alt still does not match.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (key->key() == Qt::Key_F6) {
        BearbeitenClick();
        return true;
    }
    // Works in both widgets. In the search field it therefore takes the place of the line edit's
    // own Ctrl+Backspace, which would delete a word.
    if (key->key() == Qt::Key_Backspace && mods == Qt::ControlModifier) {
        LoeschenClick();
        return true;
    }
    // The key only moves the focus and is then consumed, so the grid stays on the row the search
    // found; the next arrow key moves the row.
    if (watched == Edit1 && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
        DBGrid1->setFocus();
        return true;
    }
    // Limited to the grid, because in the search field Delete has to remove a character.
    if (watched == DBGrid1 && key->key() == Qt::Key_Delete) {
        LoeschenClick();
        return true;
    }
    if (watched == DBGrid1 && key->key() == Qt::Key_F4) {
        Edit1->setFocus();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void Thilfbearb::Status(const QString& text)
{
    status_ = text;
    if (MainForm) {
        MainForm->Statusline->SetCaption(text);
        // Paints at once: the commands go on to long work without returning to the event loop, and
        // the text would otherwise appear only after it.
        MainForm->Statusline->repaint();
    }
}

void Thilfbearb::RefreshCounts()
{
    if (MainForm)
        MainForm->RefreshChildCounts();
}

void Thilfbearb::LoeschenClick()
{
    if (!Table1->Active() || Table1->IsEmpty())
        return;
    try {
        // Declared outside the block so that the result outlives the hourglass, which must be gone
        // before the message box opens.
        bool used = false;
        {
            Status(QStringLiteral("Überprüfe Datenbanken, bitte warten..."));
            platform::WaitCursor hourglass;
            // The search uses the field name in upper case together with the key of the current
            // row. Delete below removes that same row, so nothing may move the table in between.
            used = Settings &&
                   ReferenceIndex::InUse(session_, *Settings, Table1->FieldOfNo(0)->FieldName().toUpper(),
                                         ReferenceIndex::Key(*Table1));
            if (!used) {
                Table1->Delete();
                Table1->SaveChanges();
            }
        }
        if (used) {
            Status(QStringLiteral("Referenzwert noch in Stammdatensätzen vorhanden!"));
            platform::MessageBox(
                this,
                QStringLiteral("Dieser Referenzwert ist noch in Ihren Datenbanken vorhanden; deshalb "
                               "können Sie ihn nicht über diese Funktion in der Referenztabelle "
                               "löschen (siehe Hilfe)."),
                QStringLiteral("Fehler"), platform::MessageButtons::Ok, platform::MessageIcon::Error);
        } else {
            Status(QStringLiteral("Referenzwert gelöscht."));
        }
        RefreshCounts();
    } catch (const engine::Error& e) {
        ShowEngineError(this, e);
    }
}

// Order matters here: the old value is read before the edit, the dialog posts or cancels, and the
// new value is then read from the same row. This relies on the dialog leaving the table on the row
// it edited. After a cancel both values are equal and nothing further happens.
void Thilfbearb::BearbeitenClick()
{
    if (!Table1->Active())
        return;
    try {
        const QString oldValue = ReferenceIndex::Key(*Table1).left(80);
        const QString keyField = Table1->FieldOfNo(0)->FieldName().toUpper();
        if (oldValue.trimmed().isEmpty()) {
            platform::MessageBox(this, EmptyReferenceRowMessage(), QStringLiteral("Information"),
                                 platform::MessageButtons::Ok, platform::MessageIcon::Information);
            return;
        }
        // Started here and not in the dialog: a ReferenceValueDialog expects the row to be in edit
        // state already.
        Table1->Edit();
        const QString title = QString::fromLatin1(FieldTitle(keyField));
        ReferenceValueEdit edit{QStringLiteral("Referenz bearbeiten: ") + title, title + QStringLiteral(":"),
                                keyField,
                                keyField == QLatin1String("ZEITSCHR") || keyField == QLatin1String("VERLAG")};
        const ReferenceValueDialog& dialog = RegisteredValueDialog();
        if (dialog)
            dialog(this, *Table1, edit);
        else
            PlainValueDialog(this, *Table1, edit);
        if (Table1->State() != TDataSetState::dsBrowse)
            Table1->Cancel(); // the dialog left the edit open: it was not confirmed
        const QString newValue = ReferenceIndex::Key(*Table1);
        // The empty value is not renamed in the databases: that would fill every empty field.
        if (newValue == oldValue || oldValue.isEmpty())
            return;
        // The reference table already holds the new value at this point. Answering no leaves the
        // databases as they are but does not take the change in the table back.
        if (platform::MessageBox(this, QStringLiteral("Referenzwert wirklich in allen Datenbanken ändern?"),
                                 QStringLiteral("Frage"), platform::MessageButtons::YesNo,
                                 platform::MessageIcon::Question) != platform::MessageResult::Yes)
            return;
        Rename(oldValue, newValue, keyField);
    } catch (const engine::Error& e) {
        // An error may strike while the row is still being edited, for example in Post. The edit
        // is given up before the error box so that the next command finds the table in browse
        // state.
        if (Table1->Active() && Table1->State() != TDataSetState::dsBrowse)
            Table1->Cancel();
        ShowEngineError(this, e);
    }
}

// Runs the rename over the databases and then tidies the reference table. Engine errors are not
// caught here but pass to BearbeitenClick, which calls this method.
void Thilfbearb::Rename(const QString& oldValue, const QString& newValue, const QString& keyField)
{
    auto rename = std::make_unique<TSyswideakt>(this, session_, dialogFont_);
    rename->OldValue = oldValue;
    rename->NewValue = newValue;
    rename->UpdateField = keyField;
    rename->exec();
    // Read now because the dialog is destroyed further down, before the counts are refreshed.
    const bool complete = rename->Result().finished;
    // The new value may have been in the table before: renaming B to A while an A exists leaves
    // two rows with A. The copies are removed even when the rename was not completed. The callback
    // lets pending events through so that the windows keep repainting.
    ReferenceIndex::RemoveCopiesOf(*Table1, newValue, [] { QApplication::processEvents(); });
    Table1->SaveChanges();
    rename.reset();
    RefreshCounts();
    if (!complete)
        return; // the rename dialog told what was left; this is no success
    platform::MessageBox(this, QStringLiteral("In allen verfügbaren Datenbanken geändert."),
                         QStringLiteral("Information"), platform::MessageButtons::Ok,
                         platform::MessageIcon::Information);
}

void Thilfbearb::DublettenClick()
{
    if (!Table1->Active())
        return;
    try {
        // The pass over the table moves the current row and may even delete it, so the position is
        // kept as a key value and looked up again afterwards.
        const QString remembered = ReferenceIndex::Key(*Table1);
        Status(QStringLiteral("Entferne Dubletten..."));
        // Hold the last figures the callback reported, for the closing status text. Both stay 0 if
        // it is never called.
        int lastPercent = 0, lastDeleted = 0;
        {
            platform::WaitCursor hourglass;
            ReferenceIndex::DeleteDuplicates(*Table1, [&](int percent, int deleted) {
                lastPercent = percent;
                lastDeleted = deleted;
                Status(ReferenceIndex::DuplicateStatus(percent, deleted));
            });
            // Still under the hourglass, which ends with this block, before the table returns to
            // the remembered key.
            Table1->SaveChanges();
        }
        Table1->FindNearest(remembered);
        Status(ReferenceIndex::DuplicateStatus(lastPercent, lastDeleted));
    } catch (const engine::Error& e) {
        ShowEngineError(this, e);
    }
}
