/*
 * Edits a print mask in a dialog: the controls mirror the selected element, and each user change
 * is written straight back through the MaskEditor. Structural changes go to the editor first, then
 * FillElementList rebuilds the list and refreshdialog loads the controls. DialogReady is the
 * shared gate: while it is 0, refreshmem stores nothing, so half-filled controls cannot overwrite
 * an element. LoadedMaskIndex ties the mask in memory to its entry in ComboBox3 and decides
 * whether a save overwrites a registered mask or asks for a new file. Paths that replace the mask
 * or close the dialog first look at the editor's Changed flag and go on only if the user agrees
 * and any requested save succeeds.
 */
#include "printing/t_pmk.h"

#include "common/filelists.h"
#include "core/mainform.h"
#include "common/settings.h"
#include "engine/error.h"
#include "platform/caret.h"
#include "platform/errorbox.h"
#include "platform/formgeometry.h"
#include "platform/helpviewer.h"
#include "platform/hints.h"
#include "platform/messagebox.h"
#include "platform/waitcursor.h"
#include "printing/fcolor.h"
#include "printing/pmk_save.h"
#include "printing/preview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <initializer_list>

namespace {

using platform::MessageResult;

const QString kChangedQuestion = QStringLiteral("Sie haben die Druckmaske geändert. Abspeichern?");

void Status(const QString& text)
{
    // The status line belongs to the main window, so without one the text is simply dropped.
    if (MainForm)
        MainForm->ShowStatusHint(text);
}

void Bold(QWidget* w)
{
    QFont f = w->font();
    f.setBold(true);
    w->setFont(f);
}

void ShowAll(std::initializer_list<QWidget*> widgets, bool visible)
{
    for (QWidget* w : widgets)
        w->setVisible(visible);
}

void EnableAll(std::initializer_list<QWidget*> widgets, bool enabled)
{
    for (QWidget* w : widgets)
        w->setEnabled(enabled);
}

// Guards the colour lookup against numbers outside 1..16. With fallback 1, a stored 16 stays 16,
// while 0 or 17 becomes 1.
int MaskColourIndexOr(uint8_t farbe, int fallback)
{
    return farbe >= 1 && farbe <= 16 ? farbe : fallback;
}

} // namespace

TTextpmkdialog::TTextpmkdialog(QWidget* owner, const QFont& dialogFont, const QFont& editorFont)
    : QDialog(owner), dialogFont_(dialogFont), editorFont_(editorFont)
{
    // The editor works directly on the shared PrintMask, so the mask has to exist before the
    // MaskEditor is built and must not be replaced while the dialog lives.
    if (!PrintMask)
        tprintmask::CreatePrintMask();
    editor_ = std::make_unique<MaskEditor>(*PrintMask);

    setWindowTitle(QStringLiteral("Druckmaskengenerator"));
    platform::SetHelpContext(this, kHelpContext);
    platform::SetClientSize(this, 720, 508);
    platform::ApplyDialogFont(this, dialogFont);

    // Mask settings.
    GroupMask = platform::Place<QGroupBox>(this, {8, 4, 704, 62}, QStringLiteral("Maskeneinstellungen..."));
    Label3 = platform::Place<QLabel>(GroupMask, {10, 28, 60, 16}, QStringLiteral("&Maske: "));
    ComboBox3 = platform::Place<QComboBox>(GroupMask, {72, 24, 270, 24});
    Label12 = platform::Place<QLabel>(GroupMask, {354, 22, 300, 28});
    BitBtn8 = platform::Place<QPushButton>(GroupMask, {664, 23, 30, 27}, QStringLiteral("..."));
    // Element list.
    Label1 = platform::Place<QLabel>(this, {8, 74, 170, 16}, QStringLiteral("Verfügbare Felder"));
    ListBox1 = platform::Place<QListWidget>(this, {8, 92, 170, 240});
    BitBtn1 = platform::Place<QPushButton>(this, {186, 92, 110, 27}, QStringLiteral("&Einfügen"));
    BitBtn2 = platform::Place<QPushButton>(this, {186, 126, 110, 27}, QStringLiteral("&Löschen"));
    BitBtn3 = platform::Place<QPushButton>(this, {186, 160, 110, 27}, QStringLiteral("Nach &oben"));
    BitBtn4 = platform::Place<QPushButton>(this, {186, 194, 110, 27}, QStringLiteral("Nach &unten"));
    Label2 = platform::Place<QLabel>(this, {304, 74, 170, 16}, QStringLiteral("Felder in Druckmaske"));
    ListBox2 = platform::Place<QListWidget>(this, {304, 92, 170, 240});
    // Element properties.
    GroupProps =
        platform::Place<QGroupBox>(this, {482, 70, 230, 158}, QStringLiteral("Feld - Eigenschaften"));
    CheckBox7 = platform::Place<QCheckBox>(GroupProps, {10, 22, 214, 20});
    CheckBox8 =
        platform::Place<QCheckBox>(GroupProps, {10, 42, 214, 20}, QStringLiteral("Nur Autorennachnamen"));
    CheckBox9 = platform::Place<QCheckBox>(GroupProps, {10, 62, 214, 20});
    CheckBox10 =
        platform::Place<QCheckBox>(GroupProps, {10, 82, 214, 20}, QStringLiteral("Leerzeichen anfügen"));
    Checkbox11 = platform::Place<QCheckBox>(GroupProps, {10, 102, 214, 20},
                                            QStringLiteral("Nur ersten Autoren drucken"));
    Label10 = platform::Place<QLabel>(GroupProps, {10, 130, 60, 16});
    Edit2 = platform::Place<QLineEdit>(GroupProps, {72, 126, 150, 24});
    // Style.
    GroupStyle =
        platform::Place<QGroupBox>(this, {482, 232, 230, 100}, QStringLiteral("Feld - Schriftattribute"));
    CheckBox2 = platform::Place<QCheckBox>(GroupStyle, {10, 22, 120, 20}, QStringLiteral("&Fett"));
    CheckBox3 = platform::Place<QCheckBox>(GroupStyle, {10, 46, 120, 20}, QStringLiteral("&Kursiv"));
    CheckBox4 = platform::Place<QCheckBox>(GroupStyle, {10, 70, 120, 20}, QStringLiteral("Un&terstrichen"));
    Label4 = platform::Place<QLabel>(GroupStyle, {140, 22, 80, 16}, QStringLiteral("Farbe:"));
    Shape1 = platform::Place<TColourSwatch>(GroupStyle, {140, 44, 44, 40});
    // Print condition.
    GroupCond = platform::Place<QGroupBox>(this, {8, 338, 704, 124}, QStringLiteral("Drucke Feld ..."));
    CheckBox1 = platform::Place<QCheckBox>(GroupCond, {10, 20, 110, 20}, QStringLiteral("... immer !"));
    CheckBox6 = platform::Place<QCheckBox>(GroupCond, {130, 20, 300, 20},
                                           QStringLiteral("... wenn es nicht leer ist, und ..."));
    CheckBox5 = platform::Place<QCheckBox>(GroupCond, {10, 46, 105, 20}, QStringLiteral("...wenn "));
    ComboBox1 = platform::Place<QComboBox>(GroupCond, {120, 44, 190, 24});
    ComboBox2 = platform::Place<QComboBox>(GroupCond, {316, 44, 100, 24});
    Edit1 = platform::Place<QLineEdit>(GroupCond, {422, 44, 230, 24});
    Label7 = platform::Place<QLabel>(GroupCond, {658, 48, 40, 16}, QStringLiteral("ist."));
    CheckBox12 = platform::Place<QCheckBox>(GroupCond, {10, 74, 105, 20}, QStringLiteral("oder wenn"));
    CheckBox13 = platform::Place<QCheckBox>(GroupCond, {10, 96, 105, 20}, QStringLiteral("und wenn"));
    ComboBox5 = platform::Place<QComboBox>(GroupCond, {120, 82, 190, 24});
    ComboBox4 = platform::Place<QComboBox>(GroupCond, {316, 82, 100, 24});
    Edit3 = platform::Place<QLineEdit>(GroupCond, {422, 82, 230, 24});
    Label11 = platform::Place<QLabel>(GroupCond, {658, 86, 40, 16}, QStringLiteral("ist."));
    // Buttons.
    BitBtn9 = platform::Place<QPushButton>(this, {8, 472, 110, 27}, QStringLiteral("&Vorschau"));
    BitBtn6 = platform::Place<QPushButton>(this, {126, 472, 110, 27}, QStringLiteral("S&peichern"));
    BitBtn7 = platform::Place<QPushButton>(this, {244, 472, 120, 27}, QStringLiteral("Speic&h. unter"));
    BitBtn10 = platform::Place<QPushButton>(this, {372, 472, 110, 27}, QStringLiteral("Neu"));
    BitBtn5 = platform::MakeStdButton(this, platform::StdButton::Close, {602, 472, 110, 27}, QString());

    // Set-up.
    for (QWidget* w :
         std::initializer_list<QWidget*>{GroupMask, GroupProps, GroupStyle, GroupCond, Label1, Label2})
        Bold(w);
    // The group captions are bold; their contents keep the dialog font.
    QFont plain = font();
    // Child widgets inherit the bold set on their group box. Setting the weight explicitly to not
    // bold, and giving that font to each direct child, stops the inheritance.
    plain.setBold(false);
    for (QGroupBox* g : {GroupMask, GroupProps, GroupStyle, GroupCond})
        for (QWidget* child : g->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            child->setFont(plain);
    // The three style boxes show their own effect in their captions. This has to come after the
    // loop above, which would otherwise overwrite these fonts with the plain one.
    QFont f = CheckBox2->font();
    f.setBold(true);
    CheckBox2->setFont(f);
    f = CheckBox3->font();
    f.setItalic(true);
    CheckBox3->setFont(f);
    f = CheckBox4->font();
    f.setUnderline(true);
    CheckBox4->setFont(f);
    Label3->setBuddy(ComboBox3);
    platform::SetHint(CheckBox6, QStringLiteral("für Nummernfelder wenn es <>0 ist"));
    platform::SetHint(BitBtn8, QStringLiteral("Maskenschriftart ändern"));
    platform::SetShowHint(this, Settings && Settings->ShowHints != 0);
    for (QLineEdit* e : {Edit1, Edit2, Edit3}) {
        RestrictToCp1252(e);
        platform::BlockCaret::Attach(e);
    }
    Edit1->setMaxLength(72);
    Edit3->setMaxLength(72);

    // The row number in ListBox1 is the element type itself, which BitBtn1Click passes on to the
    // editor unchanged. Sorting the list or leaving out a type would therefore insert wrong
    // elements.
    for (int type = 0; type <= kMaxMaskFieldType; ++type)
        ListBox1->addItem(MaskFieldCaption(type));
    ListBox1->setCurrentRow(0);
    // PrintMask is shared and may still hold elements from earlier use; the dialog starts from an
    // empty list and loads its first mask further down.
    PrintMask->MaskFieldCount = 0;
    // The condition lists must be filled before the first refreshdialog, because SetControls
    // selects their entries by index and an index without an entry selects nothing.
    for (QComboBox* c : {ComboBox1, ComboBox5})
        c->addItems(ConditionFieldEntries());
    for (QComboBox* c : {ComboBox2, ComboBox4})
        c->addItems(ConditionModeEntries());
    for (QComboBox* c : {ComboBox1, ComboBox2, ComboBox4, ComboBox5})
        c->setCurrentIndex(0);

    // The activated signal comes only from a choice by the user. The handlers can therefore call
    // setCurrentIndex on ComboBox3 without starting another mask change.
    connect(ComboBox3, &QComboBox::activated, this, [this] { ComboBox3Click(); });
    connect(ListBox2, &QListWidget::itemClicked, this, [this] { ListBox2Click(); });
    // Unlike itemClicked, this also catches selection by keyboard, but it fires for changes made
    // by code too. The test on DialogReady ignores the rebuild in FillElementList, row -1 is what
    // an emptied list reports, and a row that is already selected needs no second refresh.
    connect(ListBox2, &QListWidget::currentRowChanged, this, [this](int row) {
        if (DialogReady == 1 && row >= 0 && row != editor_->Selected())
            ListBox2Click();
    });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });
    connect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });
    connect(CheckBox5, &QCheckBox::clicked, this, [this] { CheckBox5Click(); });
    connect(CheckBox6, &QCheckBox::clicked, this, [this] { CheckBox6Click(); });
    connect(CheckBox12, &QCheckBox::clicked, this, [this] { CheckBox12Click(); });
    connect(CheckBox13, &QCheckBox::clicked, this, [this] { CheckBox13Click(); });
    // The clicked signal is not emitted by setChecked, so loading an element into these boxes does
    // not store it back.
    for (QCheckBox* c :
         {CheckBox2, CheckBox3, CheckBox4, CheckBox7, CheckBox8, CheckBox9, CheckBox10, Checkbox11})
        connect(c, &QCheckBox::clicked, this, [this] { refreshmem(); });
    for (QComboBox* c : {ComboBox1, ComboBox2, ComboBox4, ComboBox5})
        connect(c, &QComboBox::activated, this, [this] { refreshmem(); });
    // The two condition values are stored when editing ends, by Enter or loss of focus, whereas
    // Edit2 below is stored on each keystroke.
    for (QLineEdit* e : {Edit1, Edit3})
        connect(e, &QLineEdit::editingFinished, this, [this] { refreshmem(); });
    connect(Edit2, &QLineEdit::textEdited, this, [this] { refreshmem(); });
    connect(Edit2, &QLineEdit::editingFinished, this, [this] { Edit2Exit(); });
    connect(Shape1, &TColourSwatch::clicked, this, [this] { Shape1MouseDown(); });
    connect(BitBtn8, &QPushButton::clicked, this, [this] { BitBtn8Click(); });
    connect(BitBtn9, &QPushButton::clicked, this, [this] { BitBtn9Click(); });
    connect(BitBtn6, &QPushButton::clicked, this, [this] { BitBtn6Click(); });
    connect(BitBtn7, &QPushButton::clicked, this, [this] { BitBtn7Click(); });
    connect(BitBtn10, &QPushButton::clicked, this, [this] { BitBtn10Click(); });

    FillMaskChoice();
    // Opens on registered mask 1 if there is one, otherwise on entry 0, the empty mask.
    const int first = Settings && Settings->MaskCount > 0 ? 1 : 0;
    ComboBox3->setCurrentIndex(first);
    LoadedMaskIndex = static_cast<uint8_t>(first);
    // ComboBox3Click replaces the mask only when DialogReady is 1, so it is set before the first
    // call. The flag creating_ tells that call that no earlier mask exists to go back to, so a
    // failed load ends in the empty mask.
    DialogReady = 1;
    creating_ = true;
    ComboBox3Click();
    creating_ = false;
    platform::CentreOnScreen(this);
}

TTextpmkdialog::~TTextpmkdialog() = default;

void TTextpmkdialog::FillMaskChoice()
{
    // Entry 0 is the empty mask and entry i is registered mask i, so a combo index can be used
    // directly as a mask number. With three masks the entries are 0 to 3; without Settings only
    // entry 0 remains. Clearing loses the current choice, and the caller has to set it again.
    ComboBox3->clear();
    ComboBox3->addItem(QStringLiteral("Leere Druckmaske"));
    for (int i = 1; Settings && i <= Settings->MaskCount; ++i)
        ComboBox3->addItem(Settings->MaskNames[i]);
}

void TTextpmkdialog::FillElementList()
{
    // Clearing and refilling the list emits row changes that must not be taken for selections by
    // the user. The previous value is put back rather than a fixed 1, so a caller that has already
    // closed the gate keeps it closed.
    const uint8_t ready = DialogReady;
    DialogReady = 0;
    ListBox2->clear();
    for (int line = 0; line < editor_->Count(); ++line)
        ListBox2->addItem(editor_->LineText(line));
    if (editor_->Count() > 0)
        ListBox2->setCurrentRow(editor_->Selected());
    DialogReady = ready;
}

void TTextpmkdialog::ShowFontSample()
{
    const QFont& mf = PrintMask->MaskFont;
    Label12->setText(mf.family() + QStringLiteral(", ") + QString::number(mf.pointSize()) +
                     QStringLiteral(" Punkt."));
    // The label takes on the mask font itself, so the text that names the font is also its sample.
    QFont sample = platform::ScreenFont(mf.family(), mf.pointSize());
    sample.setBold(false); // in plain style, whatever the group caption has
    sample.setItalic(false);
    sample.setUnderline(false);
    Label12->setFont(sample);
}

// Returns true when the current mask may be given up: it is unchanged, the user declined to save,
// or the save succeeded. Cancelling the question and a save that fails or is cancelled both return
// false.
bool TTextpmkdialog::AskToSaveBeforeLeaving()
{
    if (!editor_->Changed)
        return true;
    switch (platform::MessageBox(this, kChangedQuestion, windowTitle(), platform::MessageButtons::YesNoCancel,
                                 platform::MessageIcon::Question)) {
    case MessageResult::Yes:
        // The choice may already point at the next mask. It goes back to the loaded one, so the
        // dialog shows the mask that is being saved.
        ComboBox3->setCurrentIndex(LoadedMaskIndex);
        return BitBtn6Click();
    case MessageResult::No:
        return true;
    default:
        return false;
    }
}

void TTextpmkdialog::ComboBox3Click()
{
    // The new choice is read before the question, since answering Yes moves ComboBox3 back to the
    // loaded mask and may even refill it.
    int chosen = ComboBox3->currentIndex();
    if (!AskToSaveBeforeLeaving()) {
        // The edited mask stays, with its entry in the choice.
        ComboBox3->setCurrentIndex(LoadedMaskIndex);
        return;
    }
    ComboBox3->setCurrentIndex(chosen);
    if (DialogReady == 1) {
        // Entry 0 has no file and skips the load. For a registered mask a failed load leaves two
        // ways out, depending on whether the dialog is still being created.
        if (chosen >= 1 && !PrintMask->LoadPrintMask(static_cast<uint8_t>(chosen))) {
            // The mask in memory is the one still shown; the choice goes back to it, so that saving
            // never puts it into the file that did not load. At the start there is none yet.
            if (!creating_) {
                ComboBox3->setCurrentIndex(LoadedMaskIndex);
                // Leaving here skips the reset of Changed below, so edits the user declined to
                // save still count as unsaved while their mask stays on screen.
                return;
            }
            chosen = 0;
            ComboBox3->setCurrentIndex(0);
        }
        if (chosen == 0) {
            PrintMask->MaskFieldCount = 0;
            Status(QStringLiteral("Leere Druckmaske wurde erstellt."));
            PrintMask->MaskFont.setFamily(editorFont_.family());
            // A font defined in pixels reports a point size of -1; the empty mask then gets 9
            // points.
            PrintMask->MaskFont.setPointSize(editorFont_.pointSize() > 0 ? editorFont_.pointSize() : 9);
        }
        ShowFontSample();
    }
    // The mask now has other elements, so the editor is reset first, then the list is rebuilt from
    // it, then the controls are loaded. Changed is cleared only after all of this, so that
    // switching masks does not itself count as an edit.
    editor_->Reset();
    FillElementList();
    refreshdialog();
    editor_->Changed = false;
    LoadedMaskIndex = static_cast<uint8_t>(chosen);
}

void TTextpmkdialog::ListBox2Click()
{
    editor_->Select(ListBox2->currentRow());
    refreshdialog();
}

// Inserts by row number as type. The list is rebuilt before refreshdialog runs, because
// refreshdialog checks the row count of ListBox2 and would treat the first inserted element as an
// empty mask. Delete and the two moves use the same order.
void TTextpmkdialog::BitBtn1Click()
{
    const int type = ListBox1->currentRow();
    if (type < 0)
        return;
    if (!editor_->Insert(type)) {
        platform::ErrorBox(this, QStringLiteral("Mehr als 120 Felder nicht möglich."));
        return;
    }
    FillElementList();
    refreshdialog();
}

void TTextpmkdialog::BitBtn2Click()
{
    editor_->Delete();
    FillElementList();
    refreshdialog();
}

void TTextpmkdialog::BitBtn3Click()
{
    editor_->MoveUp();
    FillElementList();
    refreshdialog();
}

void TTextpmkdialog::BitBtn4Click()
{
    editor_->MoveDown();
    FillElementList();
    refreshdialog();
}

// Takes a full snapshot, including controls that are hidden or disabled for the current type. The
// element's colour is not part of it; that goes through ChooseColour.
ElementControls TTextpmkdialog::Controls() const
{
    ElementControls c;
    c.Opt1 = CheckBox7->isChecked();
    c.Opt2 = CheckBox8->isChecked();
    c.Opt3 = CheckBox9->isChecked();
    c.Opt4 = CheckBox10->isChecked();
    c.Opt5 = Checkbox11->isChecked();
    c.Fett = CheckBox2->isChecked();
    c.Kursiv = CheckBox3->isChecked();
    c.Unter = CheckBox4->isChecked();
    c.Immer = CheckBox1->isChecked();
    c.WennInhalt = CheckBox6->isChecked();
    c.Prefix = CheckBox5->isChecked();
    // A combo box without a selection reports -1, which is stored as entry 0.
    c.Feld = std::max(0, ComboBox1->currentIndex());
    c.Bed = std::max(0, ComboBox2->currentIndex());
    c.Wert = Edit1->text();
    c.Oder = CheckBox12->isChecked();
    c.Und = CheckBox13->isChecked();
    c.Feld2 = std::max(0, ComboBox5->currentIndex());
    c.Bed2 = std::max(0, ComboBox4->currentIndex());
    c.Wert2 = Edit3->text();
    c.Text = Edit2->text();
    return c;
}

void TTextpmkdialog::SetControls(const ElementControls& c)
{
    CheckBox7->setChecked(c.Opt1);
    CheckBox8->setChecked(c.Opt2);
    CheckBox9->setChecked(c.Opt3);
    CheckBox10->setChecked(c.Opt4);
    Checkbox11->setChecked(c.Opt5);
    CheckBox2->setChecked(c.Fett);
    CheckBox3->setChecked(c.Kursiv);
    CheckBox4->setChecked(c.Unter);
    CheckBox1->setChecked(c.Immer);
    CheckBox6->setChecked(c.WennInhalt);
    CheckBox5->setChecked(c.Prefix);
    ComboBox1->setCurrentIndex(c.Feld);
    ComboBox2->setCurrentIndex(c.Bed);
    Edit1->setText(c.Wert);
    CheckBox12->setChecked(c.Oder);
    CheckBox13->setChecked(c.Und);
    ComboBox5->setCurrentIndex(c.Feld2);
    ComboBox4->setCurrentIndex(c.Bed2);
    Edit3->setText(c.Wert2);
    Edit2->setText(c.Text);
}

void TTextpmkdialog::EnableConditionControls()
{
    // The conditions form a chain: the first needs CheckBox5 both ticked and enabled, the second
    // needs the first plus "oder" or "und". For example, a ticked CheckBox12 leaves the second row
    // grey while CheckBox5 is off. Only the enabled state changes here; the values stay as they
    // are.
    const bool first = CheckBox5->isChecked() && CheckBox5->isEnabled();
    EnableAll({ComboBox1, ComboBox2, Edit1, Label7}, first);
    EnableAll({CheckBox12, CheckBox13}, first);
    const bool second = first && (CheckBox12->isChecked() || CheckBox13->isChecked());
    EnableAll({ComboBox5, ComboBox4, Edit3, Label11}, second);
}

void TTextpmkdialog::refreshdialog()
{
    // With no elements there is nothing to describe: the controls go to their defaults, "immer" is
    // shown ticked but locked, and editing is switched off. EnableConditionControls runs after
    // CheckBox5 is disabled because it reads that state.
    if (ListBox2->count() == 0 || editor_->Count() == 0) {
        ShowAll({CheckBox7, CheckBox8, CheckBox9, CheckBox10, Checkbox11, Label10, Edit2}, false);
        const uint8_t ready = DialogReady;
        DialogReady = 0;
        SetControls(ElementControls{});
        DialogReady = ready;
        CheckBox1->setChecked(true);
        CheckBox1->setEnabled(false);
        EnableAll({CheckBox2, CheckBox3, CheckBox4, CheckBox5, CheckBox6, Shape1, Label4, BitBtn3, BitBtn4},
                  false);
        EnableConditionControls();
        BitBtn2->setEnabled(false);
        return;
    }
    // Closed until the end of the method, because the controls pass through states that mix the
    // old and the new element. The last line always opens the gate, whatever its value was on
    // entry.
    DialogReady = 0;
    ShowFontSample();
    const int line = editor_->Selected();
    const MaskField& e = editor_->Element(line);
    // The first element has nothing above it to change places with.
    BitBtn3->setEnabled(line > 0);
    BitBtn4->setEnabled(line >= 0);
    SetControls(ControlsOf(e));
    // Page and line breaks print no text, so style and colour are locked for them and the property
    // controls are hidden, while the condition controls stay usable.
    const bool breakElement = e.Typ == mfPageBreak || e.Typ == mfLineBreak;
    EnableAll({CheckBox2, CheckBox3, CheckBox4, Shape1, Label4}, !breakElement);
    EnableAll({CheckBox1, CheckBox5}, true);
    CheckBox6->setEnabled(!breakElement); // a break has no content of its own
    Shape1->SetFill(MaskColourOf(MaskColourIndexOr(e.Farbe, 1)));
    Shape1->SetFrame(Qt::white);
    if (breakElement) {
        ShowAll({CheckBox7, CheckBox8, CheckBox9, CheckBox10, Checkbox11, Label10, Edit2}, false);
    } else {
        // Everything type-specific is hidden first, then the switch shows what the type uses.
        // CheckBox7 and CheckBox9 serve several types with different meanings, so a case that
        // shows one also sets its caption.
        ShowAll({CheckBox7, CheckBox8, CheckBox9, CheckBox10, Checkbox11}, false);
        ShowAll({Label10, Edit2}, false);
        CheckBox10->setVisible(true);
        // A longer text read from a file stays whole; typing stops at the edit's limit.
        const QString text = ControlsOf(e).Text;
        Edit2->setMaxLength(std::max<int>(kMaxFixedText, text.size()));
        switch (e.Typ) {
        case mfFixedText:
            Label10->setText(QStringLiteral("Text:"));
            Edit2->setMaxLength(std::max<int>(kMaxFixedText, text.size()));
            ShowAll({Label10, Edit2}, true);
            break;
        case mfAuthors:
            CheckBox7->setText(QStringLiteral("Autoren sortieren"));
            CheckBox9->setText(QStringLiteral("Kapitälchen"));
            ShowAll({CheckBox7, CheckBox8, CheckBox9, Checkbox11}, true);
            break;
        case mfKeywordCombo:
            CheckBox9->setText(QStringLiteral("Schlagworte sortieren"));
            CheckBox9->setVisible(true);
            Label10->setText(QStringLiteral("Trenner:"));
            // A separator is limited to 5 characters, but one of 8 read from a file raises the
            // limit to 8 and is shown whole.
            Edit2->setMaxLength(std::max<int>(kMaxSeparator, text.size()));
            ShowAll({Label10, Edit2}, true);
            break;
        case mfMemo:
            CheckBox7->setText(QStringLiteral("Mit Zeilenumbruch drucken"));
            CheckBox7->setVisible(true);
            break;
        default:
            break;
        }
        // SetControls has already set this text, but under the limit of the element shown before.
        // After a separator with limit 5, a fixed text of 12 characters would have been cut to 5,
        // so it is set again under the new limit.
        Edit2->setText(text);
    }
    EnableConditionControls();
    BitBtn2->setEnabled(editor_->Count() > 0);
    DialogReady = 1;
}

// Writes all controls into the selected element at once. The signal handlers can call it freely,
// since it does nothing while the controls are being filled.
void TTextpmkdialog::refreshmem()
{
    if (DialogReady != 1)
        return;
    editor_->Store(Controls());
}

namespace {
// Lets a rule work out which condition boxes go together after a click: it changes a copy of the
// control state, and only the five condition boxes are written back. As setChecked emits no
// clicked signal, the handlers do not trigger each other. Each of them then updates the enabled
// state and stores last, so that the settled combination reaches the element.
template <class Rule> void ApplyConditionRule(TTextpmkdialog& d, Rule rule)
{
    ElementControls c = d.Controls();
    rule(c);
    d.CheckBox1->setChecked(c.Immer);
    d.CheckBox5->setChecked(c.Prefix);
    d.CheckBox6->setChecked(c.WennInhalt);
    d.CheckBox12->setChecked(c.Oder);
    d.CheckBox13->setChecked(c.Und);
}
} // namespace

void TTextpmkdialog::CheckBox1Click()
{
    ApplyConditionRule(*this, ImmerClicked);
    EnableConditionControls();
    refreshmem();
}
void TTextpmkdialog::CheckBox5Click()
{
    ApplyConditionRule(*this, PrefixClicked);
    EnableConditionControls();
    refreshmem();
}
void TTextpmkdialog::CheckBox6Click()
{
    ApplyConditionRule(*this, WennInhaltClicked);
    EnableConditionControls();
    refreshmem();
}
void TTextpmkdialog::CheckBox12Click()
{
    ApplyConditionRule(*this, OderClicked);
    EnableConditionControls();
    refreshmem();
}
void TTextpmkdialog::CheckBox13Click()
{
    ApplyConditionRule(*this, UndClicked);
    EnableConditionControls();
    refreshmem();
}

// Brings the list line in step with the edited text. Only a fixed text shows its content there, so
// other types need no update. The element already holds the text from the keystrokes, which
// matters because refreshdialog reads it back from there.
void TTextpmkdialog::Edit2Exit()
{
    const int line = editor_->Selected();
    if (line < 0 || editor_->Element(line).Typ != mfFixedText)
        return;
    DialogReady = 0;
    if (QListWidgetItem* item = ListBox2->item(line))
        item->setText(Edit2->text());
    DialogReady = 1;
    refreshdialog();
}

void TTextpmkdialog::ChooseColour(uint8_t number)
{
    // The colour is set on the editor directly, since Controls does not carry it and refreshmem
    // alone would not store it.
    editor_->SetColour(number);
    Shape1->SetFill(MaskColourOf(number));
    refreshmem();
}

void TTextpmkdialog::Shape1MouseDown()
{
    const int line = editor_->Selected();
    if (line < 0)
        return;
    Tfontcolor picker(this, dialogFont_);
    // The picker starts from the element's present colour. Its number is taken after it closes
    // whatever the result of exec, so a number left untouched writes the same colour back.
    picker.ColourNumber = editor_->Element(line).Farbe;
    picker.exec();
    ChooseColour(picker.ColourNumber);
}

void TTextpmkdialog::ChooseFont(const QString& family, int pointSize)
{
    editor_->SetFont(family, pointSize);
    ShowFontSample();
    refreshmem();
}

void TTextpmkdialog::BitBtn8Click()
{
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, PrintMask->MaskFont, this, QStringLiteral("Schriftart"));
    if (!ok)
        return;
    // Sizes below 6 points are raised to 6. This also covers a font without a point size, which
    // reports -1.
    ChooseFont(chosen.family(), std::max(6, chosen.pointSize()));
}

void TTextpmkdialog::BitBtn9Click()
{
    TPreviewdialog preview(this, dialogFont_, ActiveBrowseDataSet());
    preview.exec();
}

bool TTextpmkdialog::BitBtn6Click()
{
    // A condition value may still be in its edit without having been stored, so the controls are
    // written to the element before the mask goes to disk.
    refreshmem();
    // The empty mask has no file to overwrite, so saving it becomes saving under a new name, and
    // the result of that decides whether the caller may go on.
    if (LoadedMaskIndex == 0)
        return BitBtn7Click();
    try {
        platform::WaitCursor wait;
        Status(QStringLiteral("Lösche alte Druckmaske..."));
        Status(QStringLiteral("Speichere Druckmaske..."));
        // Saves by LoadedMaskIndex and not by the current choice, which may already show another
        // mask. An engine error is displayed and returns false with Changed still set, so the
        // edits remain marked as unsaved.
        SaveRegisteredMask(*PrintMask, LoadedMaskIndex);
    } catch (const engine::Error& e) {
        platform::ErrorBox(this, QString::fromStdString(e.what()));
        return false;
    }
    // Settings can be used without a test here, because LoadedMaskIndex becomes non-zero only
    // where Settings exists.
    Status(QStringLiteral("Gespeichert: ") + Settings->MaskNames[LoadedMaskIndex]);
    editor_->Changed = false;
    return true;
}

bool TTextpmkdialog::BitBtn7Click()
{
    // Checked before the dialog opens, so nobody fills in a name and description for a mask that
    // could not be registered.
    if (!Settings || Settings->MaskCount >= kMaxPrintMasks) {
        platform::ErrorBox(this, MaskListFullMessage());
        DialogReady = 1;
        return false;
    }
    auto dialog = std::make_unique<TPmksavedialog>(this, dialogFont_);
    dialog->DirectoryListBox1->SetDirectory(StartDirectory());
    dialog->pmk_name->setText(QStringLiteral("Keinname.pmk"));
    dialog->Aliasedit->setText(QStringLiteral("Bitte eine Beschreibung angeben!"));
    if (dialog->exec() != QDialog::Accepted) {
        platform::ErrorBox(this, QStringLiteral("Druckmaske nicht gespeichert!"));
        DialogReady = 1;
        return false;
    }
    // Path and description are copied out first, because the reset destroys the dialog and its
    // edits. It is gone before the wait cursor appears and the saving begins.
    const QString path = dialog->ChosenPath();
    const QString description = dialog->Aliasedit->text().left(TPmksavedialog::kMaxDescription);
    dialog.reset();
    int index = 0;
    try {
        platform::WaitCursor wait;
        Status(QStringLiteral("Neue Druckmaske im System angemeldet..."));
        Status(QStringLiteral("Speichere Druckmaske..."));
        index = SaveMaskAsNew(*PrintMask, path, description);
    } catch (const engine::Error& e) {
        platform::ErrorBox(this, QString::fromStdString(e.what()));
        DialogReady = 1;
        return false;
    }
    // The new mask needs its entry in the choice, and refilling loses the selection, so the index
    // is set afterwards. With LoadedMaskIndex on the new mask, the next "S&peichern" overwrites
    // this file instead of asking for a name again.
    FillMaskChoice();
    ComboBox3->setCurrentIndex(index);
    Status(QStringLiteral("Gespeichert und angemeldet: \"") + description + QStringLiteral("\""));
    editor_->Changed = false;
    LoadedMaskIndex = static_cast<uint8_t>(index);
    DialogReady = 1;
    return true;
}

void TTextpmkdialog::BitBtn10Click()
{
    if (!AskToSaveBeforeLeaving())
        return;
    // After the answer No the flag is still set, and ComboBox3Click would ask the same question a
    // second time. Entry 0 then makes it build the empty mask.
    editor_->Changed = false;
    ComboBox3->setCurrentIndex(0);
    ComboBox3Click();
}

bool TTextpmkdialog::FormCloseQuery()
{
    if (!editor_->Changed)
        return true;
    switch (platform::MessageBox(this, kChangedQuestion, windowTitle(), platform::MessageButtons::YesNoCancel,
                                 platform::MessageIcon::Question)) {
    case MessageResult::Yes:
        // The window closes only if the save succeeds. A cancelled file dialog or a write error
        // returns false and keeps it open.
        return BitBtn6Click();
    case MessageResult::No:
        return true;
    default:
        return false;
    }
}

// Escape and the window's close button both end up in reject for a QDialog, so the question about
// unsaved changes is asked here for either way out.
void TTextpmkdialog::reject()
{
    if (FormCloseQuery())
        QDialog::reject();
}
