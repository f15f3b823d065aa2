/*
 * Collects a field, a search value and a replacement, then hands them to the progress dialog job_
 * and runs it from OKBtnClick. Leaving Edit1, pressing F4 and pressing OK all go through LookUp,
 * which compares the text with the field's reference table and, if needed, lets the hooked list
 * supply another value. ForceList carries the wish for the list into LookUp, and ValueAccepted
 * carries the verdict back to OKBtnClick. Table1 is shared by these checks and by the adding of a
 * new value, and is closed after each use.
 */
#include "records/batch/ds_akt.h"

#include "common/settings.h"
#include "platform/caret.h"
#include "platform/entertab.h"
#include "platform/formgeometry.h"
#include "platform/helpviewer.h"
#include "platform/hints.h"
#include "platform/ttable.h"
#include "platform/waitcursor.h"
#include "records/batch/ds_go1.h"
#include "records/formhelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// The rows stand in the order of the combo box entries, since ChosenField uses the box's index as
// the row number. A row with nullopt has no reference table, so its values are accepted unchecked
// and the tick box is hidden.
const ReplaceFieldChoice kReplaceFields[15] = {
    {"Autor", "AUTOR", kAuthorSlot},           {"Titel", "TITEL", kTitleSlot},
    {"Zeitschrift", "ZEITSCHR", kJournalSlot}, {"Verlag", "VERLAG", kPublisherSlot},
    {"Schlagwort", "SCHLAGW", kKeywordSlot},   {"Jahr", "JAHR", std::nullopt},
    {"Jahrgang", "JAHRGANG", std::nullopt},    {"Band", "BAND", std::nullopt},
    {"Standort", "STANDORT", kLocationSlot},   {"Katalog", "KATALOG", kCatalogSlot},
    {"Memo", "MEMO1", std::nullopt},           {"Bearbeitungsstand", "BEARB", std::nullopt},
    {"Status", "STATUS", std::nullopt},        {"Aufgenommen von", "VON", std::nullopt},
    {"Aufgenommen am", "AM", std::nullopt},
};

ReferenceListPopup& ReferenceList()
{
    // Built on the first call, so another unit can install its list during its own static
    // initialisation, whatever the order of the units.
    static ReferenceListPopup popup;
    return popup;
}

namespace {

constexpr int kValueLength = 72;

QString KeyOf(ReferenceSlot slot)
{
    return QString::fromStdString(ReferenceKeyField(slot));
}

// Whether the nearest key to `value` holds exactly `value` (letter case counts).
bool HoldsExactly(TTable& table, ReferenceSlot slot, const QString& value)
{
    if (table.IsEmpty())
        return false;
    // The search only lands near the value, so the key found is compared again: if "Springer" is
    // nearest to "springer", the result is false.
    table.FindNearest(value);
    return !table.Eof() && table.FieldByName(KeyOf(slot))->AsString() == value;
}

} // namespace

Tds_aktdlg::Tds_aktdlg(QWidget* owner, engine::Session& session, Tdsgodlg1& job, const QFont& dialogFont)
    : QDialog(owner), Table1(std::make_unique<TTable>(session)), job_(job)
{
    setWindowTitle(QStringLiteral("Datensätze aktualisieren"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    platform::ApplyDialogFont(this, dialogFont);
    platform::SetClientSize(this, 377, 238);
    Label1 = platform::Place<QLabel>(this, {16, 16, 120, 16}, QStringLiteral("In &Feld: "));
    ComboBox1 = platform::Place<QComboBox>(this, {16, 34, 345, 24});
    Label2 = platform::Place<QLabel>(this, {16, 66, 120, 16}, QStringLiteral("&Suchen nach:"));
    Edit1 = platform::Place<QLineEdit>(this, {16, 84, 345, 24});
    Label3 = platform::Place<QLabel>(this, {16, 116, 120, 16}, QStringLiteral("&Ersetzen durch:"));
    Edit2 = platform::Place<QLineEdit>(this, {16, 134, 345, 24});
    CheckBox1 = platform::Place<QCheckBox>(this, {16, 166, 345, 20},
                                           QStringLiteral("Noch &nicht in der Referenztabelle vorhanden"));
    OKBtn = platform::Place<QPushButton>(this, {16, 200, 105, 27}, QStringLiteral("&Ok"));
    CancelBtn = platform::Place<QPushButton>(this, {136, 200, 105, 27}, QStringLiteral("&Abbruch"));
    HelpBtn = platform::Place<QPushButton>(this, {256, 200, 105, 27}, QStringLiteral("Hilfe"));

    for (const ReplaceFieldChoice& c : kReplaceFields)
        ComboBox1->addItem(QString::fromUtf8(c.caption));
    Label1->setBuddy(ComboBox1);
    Label2->setBuddy(Edit1);
    Label3->setBuddy(Edit2);
    for (QLabel* l : {Label1, Label2, Label3})
        MakeBold(l);
    for (QLineEdit* e : {Edit1, Edit2}) {
        e->setMaxLength(kValueLength);
        e->installEventFilter(this);
        platform::BlockCaret::Attach(e);
    }
    platform::SetHint(ComboBox1, QStringLiteral("Das Feld, in dem Sie Inhalte verändern wollen"));
    OKBtn->setDefault(true);
    // Connected after the list is filled: the first addItem already moves the index from -1 to 0
    // and would call FieldChosen in the middle of the constructor.
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &Tds_aktdlg::FieldChosen);
    connect(OKBtn, &QPushButton::clicked, this, &Tds_aktdlg::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpBtn, &QPushButton::clicked, this, [] { platform::ShowHelp(kHelpContext); });
    platform::SetHelpContext(this, kHelpContext);
    platform::InstallEnterToNextField(this);
    platform::InstallCaretAtStartOnEntry(this);
    platform::SetShowHint(this, Settings && Settings->ShowHints);
    platform::CentreOnScreen(this);
}

Tds_aktdlg::~Tds_aktdlg() = default;

void Tds_aktdlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!activated_) {
        activated_ = true;
        Activate();
    }
}

void Tds_aktdlg::Activate()
{
    ComboBox1->setCurrentIndex(0);
    Edit1->clear();
    Edit2->clear();
    CheckBox1->setVisible(true);
    CheckBox1->setEnabled(true);
    ForceList = 0;
    ValueAccepted = 0;
    // Called directly because setCurrentIndex(0) sends no signal when the index is 0 already.
    FieldChosen();
}

const ReplaceFieldChoice& Tds_aktdlg::ChosenField() const
{
    int i = ComboBox1->currentIndex();
    return kReplaceFields[i < 0 || i >= 15 ? 0 : i];
}

void Tds_aktdlg::FieldChosen()
{
    CheckBox1->setVisible(ChosenField().slot.has_value());
}

bool Tds_aktdlg::eventFilter(QObject* watched, QEvent* event)
{
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (edit && (edit == Edit1 || edit == Edit2)) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F4 &&
            static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
            ForceList = 1;
            LookUp(edit);
            return true;
        }
        // Moving from the search value to another control of the dialog checks it (another
        // window taking the focus, such as the list or the progress dialog, does not).
        if (event->type() == QEvent::FocusOut && edit == Edit1 && isVisible() && !lookingUp_) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                LookUp(Edit1);
        }
    }
    return QDialog::eventFilter(watched, event);
}

void Tds_aktdlg::OpenReferenceTable(ReferenceSlot slot)
{
    // One TTable serves every slot, so it is closed before its name and index are switched to
    // another table.
    Table1->Close();
    Table1->SetTableName(Settings->RefTablePaths[slot].toStdString());
    Table1->IndexDefs() = ReferenceTags(slot);
    Table1->SetIndexName(QString::fromStdString(ReferenceIndexTag(slot)));
    Table1->Open();
}

void Tds_aktdlg::LookUp(QLineEdit* edit)
{
    ValueAccepted = 1;
    const ReplaceFieldChoice& choice = ChosenField();
    // A field without a table needs no check, nor does a replacement ticked as new; the search
    // value is checked despite the tick. ForceList is cleared here too, so that an F4 press does
    // not carry over to the next look-up.
    if (!choice.slot || (edit != Edit1 && CheckBox1->isChecked())) {
        ForceList = 0;
        return;
    }
    // Opening the list takes the focus from Edit1; with the flag set, eventFilter starts no second
    // look-up inside this one. The guard's destructor clears it on every way out, exceptions
    // included.
    lookingUp_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{lookingUp_};
    const ReferenceSlot slot = *choice.slot;
    const QString typed = edit->text().left(kValueLength);
    try {
        OpenReferenceTable(slot);
        // This only raises ForceList, so an F4 request still opens the list when the value was
        // found.
        if (!HoldsExactly(*Table1, slot, typed))
            ForceList = 1;
        Table1->Close();
    } catch (const std::exception& e) {
        Table1->Close();
        ShowEngineError(this, e);
        ValueAccepted = 0;
        ForceList = 0;
        return;
    }
    if (ForceList != 1)
        return;
    // Stays 0 even when a value is picked from the list: OK then leaves the dialog open with the
    // chosen text, and the next OK looks that text up and goes on if the table holds it.
    ValueAccepted = 0;
    std::optional<QString> chosen;
    if (ReferenceList())
        chosen = ReferenceList()(*this, *edit, slot, KeyOf(slot), typed);
    edit->setText(chosen ? *chosen : typed);
    edit->setFocus();
    ForceList = 0;
}

void Tds_aktdlg::OKBtnClick()
{
    LookUp(Edit2);
    if (ValueAccepted == 0)
        return;
    const ReplaceFieldChoice& choice = ChosenField();
    job_.JobKind = 2;
    job_.OldValue = Edit1->text();
    job_.NewValue = Edit2->text();
    job_.FieldName = QString::fromLatin1(choice.field);
    // The slot is tested as well because the hidden box keeps its tick when the user changes to a
    // field without a table.
    if (choice.slot && CheckBox1->isChecked()) {
        // The new value is saved before the job starts: if that fails, the job is not run and the
        // dialog stays open. A job cancelled later leaves the entry in the table.
        try {
            const ReferenceSlot slot = *choice.slot;
            OpenReferenceTable(slot);
            const QString value = Edit2->text().left(kValueLength);
            // Added once: a value the table already holds exactly is not added again.
            if (!HoldsExactly(*Table1, slot, value)) {
                Table1->Append();
                Table1->FieldByName(KeyOf(slot))->SetAsString(value);
                Table1->Post();
                Table1->SaveChanges();
            }
            Table1->Close();
        } catch (const std::exception& e) {
            // Drops a half-finished append before closing; Active is tested because opening the
            // table may be what failed.
            if (Table1->Active())
                Table1->Cancel();
            Table1->Close();
            ShowEngineError(this, e);
            return;
        }
    }
    job_.exec();
    accept();
}
