/*
 * Runs the record editor dialog: it builds the inputs and buttons from layout tables and passes
 * field texts between the widgets and editor_, which does the loading, saving and moving. Most
 * record commands follow one path: ReadInputs takes a snapshot, editor_ changes it, and FillInputs
 * writes it back with change tracking switched off. EditMode (0 edit, 1 new, 2 view) must be set
 * before the dialog is shown, because showEvent picks the source table, the button states and the
 * first record from it. Leaving a field or pressing F4 can start a look-up, which shows the shared
 * list liste through ShowReferenceList. The functions at the end create, free and register these
 * forms for the rest of the program.
 */
#include "records/editor/me_768.h"

#include "common/settings.h"
#include "core/einstell.h"
#include "core/mainform.h"
#include "engine/error.h"
#include "platform/bevelpanel.h"
#include "platform/caret.h"
#include "platform/entertab.h"
#include "platform/formgeometry.h"
#include "platform/helpviewer.h"
#include "platform/hints.h"
#include "platform/messagebox.h"
#include "platform/waitcursor.h"
#include "records/browse/browsehost.h"
#include "records/browse/childlocks.h"
#include "records/browse/childwin.h"
#include "records/browse/owndbgr.h"
#include "records/editinputs.h"
#include "records/editor/editorlayout.h"
#include "records/editor/globalform.h"
#include "records/editor/info.h"
#include "records/editor/listup.h"
#include "records/formhelpers.h"
#include "records/reference/hilfbear.h"
#include "records/reference/neueref.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

// Null until CreateEditmaske has run. The ShowEditor handler tests it and does nothing while it is
// null.
TEditmaske* Editmaske = nullptr;

namespace {

using platform::MessageButtons;
using platform::MessageIcon;
using platform::MessageResult;

// A function-local static, so the holder is built on the first call and the same one serves
// CreateEditmaske and FreeEditmaske.
GlobalForm<TEditmaske>& Holder()
{
    static GlobalForm<TEditmaske> holder(Editmaske);
    return holder;
}

// sizeDelta is added to the size from the settings: the edition box uses -1 and the special
// character buttons +4, so with a setting of 10 they get 9 and 14.
QFont EditorFont(int sizeDelta = 0)
{
    FontSpec f = SettingsFonts().EditorFont();
    QFont font = platform::ScreenFont(f.Name, f.Size + sizeDelta);
    font.setBold(f.Bold);
    font.setItalic(f.Italic);
    font.setUnderline(f.Underline);
    return font;
}

void SetColours(QWidget* w, const QColor& background, const QColor& text)
{
    // Starts from the widget's own palette, so the roles other than Base and Text keep their
    // colours.
    QPalette p = w->palette();
    p.setColor(QPalette::Base, background);
    p.setColor(QPalette::Text, text);
    w->setPalette(p);
}

// True for the inputs built as QLineEdit. The two memos and the spin box are the exceptions, and
// HandleKey uses this to limit F4 to line edits.
bool IsLineInput(EditorInput input)
{
    return input != EditorInput::Edittitel1 && input != EditorInput::SpinEdit1 &&
           input != EditorInput::Dbmemo1;
}

} // namespace

// --- What the editor needs of the browse window ----------------------------------------------

class TEditmaske::QtRepeatTimer final : public RepeatTimer {
public:
    // The timer is not owned here. It is a child of the form, so this wrapper must not be used
    // after the form's children are gone.
    explicit QtRepeatTimer(QTimer* timer) : timer_(timer) {}
    void Start(int ms) override { timer_->start(ms); }
    void Stop() override { timer_->stop(); }
    bool Active() const override { return timer_->isActive(); }

private:
    QTimer* timer_;
};

// --- Creation ----------------------------------------------------------------------------------

TEditmaske::TEditmaske(QWidget* parent) : QDialog(parent), editor_(static_cast<EditorHost&>(*this))
{
    platform::WaitCursor wait;
    setObjectName(QStringLiteral("Editmaske"));
    setWindowTitle(QStringLiteral("Datensatz editieren"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // Fixed for the life of the form: every place and size below is taken from the small or the
    // large layout by this flag, so a changed setting shows only in a newly created form.
    small_ = Settings && Settings->SmallMask;
    FontSpec schrift = SettingsFonts().DialogFont();
    platform::ApplyDialogFont(this, QFont(schrift.Name, schrift.Size));
    platform::SetShowHint(this, Settings && Settings->ShowHints);
    platform::SetHelpContext(this, kHelpContext);
    const QSize client = EditorClientSize(small_);
    platform::SetClientSize(this, client.width(), client.height());

    BuildInputs(small_);
    BuildButtons(small_);
    BuildPanel(small_);

    // The timers are children of the form and are only created here. They start later, from
    // showEvent, FocusInput, the event filter or a refused load.
    auto timer = [this](int ms) {
        auto* t = new QTimer(this);
        t->setInterval(ms);
        return t;
    };
    Timer1 = timer(NavigationRepeat::kFirstTickMs);
    Timer2 = timer(NavigationRepeat::kFirstTickMs);
    Timer3 = timer(1);
    // Single shot: each start gives one delayed setFocus on the current input, which wins over a
    // focus change still in progress when the timer was started.
    Timer3->setSingleShot(true);
    // RecordChanged is a plain field of editor_ that can change without a signal, so FollowChanges
    // is also polled twice a second to keep the save and discard buttons right.
    Timer4 = timer(500);
    Closetimer = timer(50);
    priorTimer_ = std::make_unique<QtRepeatTimer>(Timer1);
    nextTimer_ = std::make_unique<QtRepeatTimer>(Timer2);
    RepeatHost& host = *this;
    repeat_ = std::make_unique<NavigationRepeat>(host, *priorTimer_, *nextTimer_);
    connect(Timer1, &QTimer::timeout, this, [this] { repeat_->Tick(false); });
    connect(Timer2, &QTimer::timeout, this, [this] { repeat_->Tick(true); });
    connect(Timer3, &QTimer::timeout, this, [this] {
        if (currentInput_)
            currentInput_->setFocus();
    });
    connect(Timer4, &QTimer::timeout, this, &TEditmaske::FollowChanges);
    connect(Closetimer, &QTimer::timeout, this, [this] {
        // This timer repeats every 50 ms. It is stopped before close(), because closing may open a
        // question whose own event loop would let it fire again.
        Closetimer->stop();
        close();
    });

    // These calls come after the Build methods, when the inputs they are meant for exist as
    // children of the form.
    platform::BlockCaret::AttachAll(this);
    platform::InstallEnterToNextField(this);
    platform::InstallCaretAtStartOnEntry(this);
    platform::CentreOnScreen(this);
}

TEditmaske::~TEditmaske()
{
    // When the form is recreated the global may already point to a newer form, so it is cleared
    // only if it still points to this one.
    if (Editmaske == this)
        Editmaske = nullptr;
}

// Creates labels, bevels and inputs from the layout tables. Object names matter here: Input and
// InputOf find the widgets by them, so the member pointers at the end can be set only after the
// loop has named each input.
void TEditmaske::BuildInputs(bool smallMask)
{
    const bool blackWhite = Settings && Settings->BlackWhite;
    for (const LabelPlace& l : EditorLabels()) {
        auto* label = platform::Place<QLabel>(this, l.place.In(smallMask), QString::fromUtf8(l.caption));
        label->setObjectName(QString::fromLatin1(l.name));
        // Only captions with a space may wrap, so a single word stays on one line.
        label->setWordWrap(QString::fromUtf8(l.caption).contains(QLatin1Char(' ')));
        label->setAttribute(Qt::WA_TranslucentBackground);
        if (smallMask) {
            QFont f = label->font();
            f.setPixelSize(platform::ScreenFont(f.family(), 7).pixelSize());
            label->setFont(f);
        }
        Labels << label;
    }
    for (const NamedPlace& b : EditorBevels()) {
        auto* bevel = platform::Place<QFrame>(this, b.place.In(smallMask));
        bevel->setObjectName(QString::fromLatin1(b.name));
        bevel->setFrameShape(QFrame::HLine);
        bevel->setFrameShadow(QFrame::Sunken);
        Bevels << bevel;
    }
    for (EditorInput input : AllInputs()) {
        const EditorInputInfo& info = InputInfo(input);
        const InputLook& look = LookOf(input);
        QWidget* w = nullptr;
        if (input == EditorInput::Edittitel1 || input == EditorInput::Dbmemo1) {
            auto* memo = platform::Place<TextMemo>(this, look.place.In(smallMask));
            memo->SetMaxLength(info.maxLength);
            // Both memos share one class; only Dbmemo1 accepts line breaks, while Edittitel1 is a
            // single running text without them.
            memo->SetLineBreaks(input == EditorInput::Dbmemo1);
            memo->setCursorWidth(platform::BlockCaret::kWidth);
            memo->setFont(EditorFont());
            if (input == EditorInput::Dbmemo1) {
                memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
                Dbmemo1 = memo;
            } else {
                memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                Edittitel1 = memo;
            }
            connect(memo, &QPlainTextEdit::textChanged, this, &TEditmaske::Changed);
            w = memo;
        } else if (input == EditorInput::SpinEdit1) {
            SpinEdit1 = platform::Place<QSpinBox>(this, look.place.In(smallMask));
            // Two digits at most. FillInputs relies on this range: a larger stored number is
            // clamped to 99.
            SpinEdit1->setRange(0, 99);
            SpinEdit1->setFont(EditorFont(-1));
            connect(SpinEdit1, &QSpinBox::valueChanged, this, &TEditmaske::Changed);
            w = SpinEdit1;
        } else {
            auto* edit = platform::Place<QLineEdit>(this, look.place.In(smallMask));
            edit->setMaxLength(info.maxLength);
            edit->setValidator(new Cp1252Validator(edit));
            edit->setFont(EditorFont());
            connect(edit, &QLineEdit::textChanged, this, &TEditmaske::Changed);
            w = edit;
        }
        w->setObjectName(QString::fromLatin1(info.name));
        // The black and white setting recolours the inputs except Dbmemo1, which keeps the colours
        // of its look.
        const bool plain = blackWhite && input != EditorInput::Dbmemo1;
        SetColours(w, plain ? kBlackWhiteBackground : look.background, plain ? kBlackWhiteText : look.text);
        if (look.helpContext)
            platform::SetHelpContext(w, look.helpContext);
        if (!InputHint(input).isEmpty())
            platform::SetHint(w, InputHint(input));
        w->installEventFilter(this);
        // Keys and clicks in a spin box go to its inner line edit, so that needs the filter too.
        // InputOf maps it back to SpinEdit1 by walking up the parents.
        if (input == EditorInput::SpinEdit1)
            SpinEdit1->findChild<QLineEdit*>()->installEventFilter(this);
    }
    // An unchecked cast: it may be used only for inputs that the loop above built as QLineEdit,
    // not for Edittitel1, SpinEdit1 or Dbmemo1.
    auto edit = [this](EditorInput i) { return static_cast<QLineEdit*>(Input(i)); };
    editautor = edit(EditorInput::editautor);
    editautor1 = edit(EditorInput::editautor1);
    edittitel = edit(EditorInput::edittitel);
    editzeitschrift = edit(EditorInput::editzeitschrift);
    editissn = edit(EditorInput::editissn);
    editband = edit(EditorInput::editband);
    editjahrgang = edit(EditorInput::editjahrgang);
    editzeitschr1 = edit(EditorInput::editzeitschr1);
    editisbn = edit(EditorInput::editisbn);
    editjahr = edit(EditorInput::editjahr);
    editerscheinungsort = edit(EditorInput::editerscheinungsort);
    Editverlag = edit(EditorInput::Editverlag);
    editstandort = edit(EditorInput::editstandort);
    Editkatalog = edit(EditorInput::Editkatalog);
    Editstatus = edit(EditorInput::Editstatus);
    // Needs ten consecutive enumerators starting at EditorInput::Editschlagwort; k = 3, for
    // instance, takes the enumerator three places after the first.
    for (int k = 0; k < 10; ++k)
        Editschlagwort[static_cast<size_t>(k)] =
            edit(static_cast<EditorInput>(static_cast<int>(EditorInput::Editschlagwort) + k));
    Editaufgenommenvon = edit(EditorInput::Editaufgenommenvon);
    Editaufgenommenam = edit(EditorInput::Editaufgenommenam);
    Editbearb = edit(EditorInput::Editbearb);
}

void TEditmaske::BuildButtons(bool smallMask)
{
    // The order of this table is fixed: entry 0 is the close button and entries 1 to 8 belong to
    // SpeedButton1 to SpeedButton8, in the order of the array below.
    const std::vector<NamedPlace>& places = EditorButtons();
    BitBtn2 = platform::Place<QPushButton>(this, places[0].place.In(smallMask), QStringLiteral("S&chließen"));
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    BitBtn2->setAutoDefault(false);
    platform::SetHelpContext(BitBtn2, kHelpContext);
    connect(BitBtn2, &QPushButton::clicked, this, &QWidget::close);

    struct Speed {
        QToolButton** button;
        QStyle::StandardPixmap icon;
        const char* hint;
    } speeds[8] = {
        {&SpeedButton1, QStyle::SP_MediaSkipBackward, "Zum ersten Datensatz"},
        {&SpeedButton2, QStyle::SP_MediaSeekBackward, "Vorheriger Datensatz (F5)"},
        {&SpeedButton3, QStyle::SP_MediaSeekForward, "Nächster Datensatz (F7)"},
        {&SpeedButton4, QStyle::SP_MediaSkipForward, "Zum letzten Datensatz"},
        {&SpeedButton5, QStyle::SP_DialogSaveButton, "Änderungen Speichern (F12)"},
        {&SpeedButton6, QStyle::SP_DialogDiscardButton, "Änderungen verwerfen"},
        {&SpeedButton7, QStyle::SP_TrashIcon, "Datensatz löschen (CTRL-BACKSPACE)"},
        {&SpeedButton8, QStyle::SP_CustomBase, "Sonderzeichentabelle anzeigen oder verstecken"},
    };
    for (int i = 0; i < 8; ++i) {
        auto* b = platform::Place<QToolButton>(this, places[static_cast<size_t>(i + 1)].place.In(smallMask));
        b->setObjectName(QString::fromLatin1(places[static_cast<size_t>(i + 1)].name));
        // Without focus of their own, these buttons leave the caret in the field when clicked, so
        // a click neither triggers the field's exit check nor changes currentInput_.
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRaise(true);
        // SP_CustomBase serves as the mark for "no icon"; SpeedButton8 gets a text instead.
        if (speeds[i].icon != QStyle::SP_CustomBase)
            b->setIcon(style()->standardIcon(speeds[i].icon));
        platform::SetHint(b, QString::fromUtf8(speeds[i].hint));
        *speeds[i].button = b;
    }
    SpeedButton8->setCheckable(true);
    SpeedButton8->setText(QStringLiteral("Äß"));
    QFont f8 = EditorFont(smallMask ? 0 : 0);
    f8.setBold(true);
    if (smallMask)
        f8.setPixelSize(platform::ScreenFont(f8.family(), 13).pixelSize());
    SpeedButton8->setFont(f8);
    SpeedButton1->setEnabled(false);
    // These two have no clicked connection. The event filter passes their press and release to
    // repeat_, so that holding the button keeps stepping.
    SpeedButton2->installEventFilter(this);
    SpeedButton3->installEventFilter(this);
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { FirstOrLast(false); });
    connect(SpeedButton4, &QToolButton::clicked, this, [this] { FirstOrLast(true); });
    connect(SpeedButton5, &QToolButton::clicked, this, &TEditmaske::SaveButton);
    connect(SpeedButton6, &QToolButton::clicked, this, &TEditmaske::DiscardButton);
    connect(SpeedButton7, &QToolButton::clicked, this, [this] { DeleteRecord(false); });
    // Reacts to toggled and not clicked, so the setChecked calls in showEvent and ApplyMode also
    // show or hide the panel.
    connect(SpeedButton8, &QToolButton::toggled, this, [this](bool down) {
        SetPanelShown(down);
        CentreOnMainWindow();
    });
}

void TEditmaske::BuildPanel(bool smallMask)
{
    Panel1 = platform::Place<platform::BevelPanel>(this, SpecialPanelGeometry(smallMask));
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->SetSingleBorder(true);
    Panel1->hide();
    QFont font = EditorFont(4);
    font.setBold(true);
    font.setItalic(false);
    font.setUnderline(false);
    for (int i = 0; i < 32; ++i) {
        auto* b = platform::Place<QPushButton>(Panel1, SpecialButtonGeometry(i, smallMask));
        b->setObjectName(QStringLiteral("Button%1").arg(i + 1));
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoDefault(false);
        b->setFont(font);
        // SpecialChars counts from 1, so button index 0 takes entry 1 and is named Button1. The
        // texts are read once, here; changed characters need a new form.
        b->setText(Settings ? QString(Settings->SpecialChars[i + 1]) : QString());
        connect(b, &QPushButton::clicked, this, [this, b] { InsertSpecialChar(b->text()); });
        Buttons << b;
    }
}

// --- Inputs --------------------------------------------------------------------------------------

QWidget* TEditmaske::Input(EditorInput input) const
{
    // A search by name among the direct children. It returns null for an input that has not been
    // built yet, and the inner widgets of a spin box or memo are not found.
    return findChild<QWidget*>(QString::fromLatin1(InputInfo(input).name), Qt::FindDirectChildrenOnly);
}

// Climbs from the widget to the direct child of the form that contains it, so inner parts such as
// the spin box's line edit or a memo's viewport count as their input. Null, the form itself and
// widgets that are no input give nullopt.
std::optional<EditorInput> TEditmaske::InputOf(const QObject* widget) const
{
    for (const QObject* w = widget; w && w != this; w = w->parent())
        if (w->parent() == this)
            if (auto input = InputByName(w->objectName()); input && Input(*input) == w)
                return input;
    return std::nullopt;
}

EditorValues TEditmaske::ReadInputs() const
{
    // The edition is read as decimal text, so values holds strings for all three kinds of widget.
    EditorValues values;
    for (EditorInput input : AllInputs()) {
        QWidget* w = Input(input);
        if (auto* edit = qobject_cast<QLineEdit*>(w))
            values[input] = edit->text();
        else if (auto* memo = qobject_cast<TextMemo*>(w))
            values[input] = memo->toPlainText();
        else if (auto* spin = qobject_cast<QSpinBox*>(w))
            values[input] = QString::number(spin->value());
    }
    return values;
}

void TEditmaske::FillInputs(const EditorValues& values)
{
    // Setting the texts fires the same signals as typing. While filling_ is true Changed ignores
    // them, so loading a record does not mark it as changed.
    filling_ = true;
    for (EditorInput input : AllInputs()) {
        QWidget* w = Input(input);
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            edit->setText(values[input]);
            // Shows the beginning of a long text; setText alone would leave the caret at the end.
            edit->setCursorPosition(0);
        } else if (auto* memo = qobject_cast<TextMemo*>(w)) {
            memo->setPlainText(values[input]);
        } else if (auto* spin = qobject_cast<QSpinBox*>(w)) {
            // Text that is not a number, the empty text included, becomes 0, and the spin box
            // clamps the rest: "120" shows as 99.
            spin->setValue(values[input].toInt());
        }
    }
    filling_ = false;
    // Queued and not called directly, because callers such as ShowRecord reset RecordChanged only
    // after FillInputs returns; the buttons should follow that final value.
    QTimer::singleShot(0, this, &TEditmaske::FollowChanges);
}

void TEditmaske::Changed()
{
    if (filling_)
        return;
    editor_.RecordChanged = true;
    FollowChanges();
}

void TEditmaske::FollowChanges()
{
    const bool changed = editor_.RecordChanged;
    SpeedButton6->setEnabled(changed);
    // In view mode saving stays off whatever RecordChanged says.
    SpeedButton5->setEnabled(changed && EditMode != 2);
}

// Sets the focus twice: at once and again through Timer3, which returns it to currentInput_ after
// the event now being handled has run its course.
void TEditmaske::FocusInput(QWidget* input, bool caretToStart)
{
    currentInput_ = input;
    if (auto* edit = qobject_cast<QLineEdit*>(input); edit && caretToStart)
        edit->setCursorPosition(0);
    input->setFocus();
    Timer3->start();
}

// --- Showing -------------------------------------------------------------------------------------

int TEditmaske::ShowFor(TMDIChild* child)
{
    // showEvent runs inside exec() and reads callerChild_ there, so it must be set before and is
    // cleared again once the dialog has closed.
    callerChild_ = child;
    int result = exec();
    callerChild_ = nullptr;
    return result;
}

void TEditmaske::ApplyMode()
{
    const EditorMode mode = static_cast<EditorMode>(EditMode);
    const QString caption = source_ ? source_->Caption() : QString();
    static const char* prefixes[3] = {
        "Datensatz editieren: ", "Neuen Datensatz erstellen: ", "Datensatz anzeigen: "};
    // Values above 2 are treated as view mode, which keeps the index inside the three prefixes.
    setWindowTitle(QString::fromUtf8(prefixes[std::min<int>(EditMode, 2)]) + caption);
    const bool view = mode == EditorMode::View;
    // Unchecking fires toggled, which hides the panel and narrows the form; this is how a panel
    // left open by an earlier edit disappears in view mode.
    if (view && SpeedButton8->isChecked())
        SpeedButton8->setChecked(false);
    SpeedButton8->setEnabled(!view);
    const bool navigation = mode != EditorMode::New;
    for (QToolButton* b : {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4})
        b->setEnabled(navigation);
    // This state of the save and discard buttons is provisional: FollowChanges sets both from
    // RecordChanged at the end of showEvent and on each tick of Timer4.
    SpeedButton5->setEnabled(!view);
    platform::SetHint(SpeedButton5, mode == EditorMode::Edit  ? QStringLiteral("Änderungen abspeichern")
                                    : mode == EditorMode::New ? QStringLiteral("Neuen Datensatz abspeichern")
                                                              : QString());
    SpeedButton6->setEnabled(!view);
    SpeedButton7->setEnabled(mode == EditorMode::Edit);
    // SetEditsReadOnly: the edit boxes, the title continuation and the memo (not the edition).
    for (EditorInput input : AllInputs()) {
        QWidget* w = Input(input);
        if (auto* edit = qobject_cast<QLineEdit*>(w))
            edit->setReadOnly(view);
        else if (auto* memo = qobject_cast<TextMemo*>(w))
            memo->setReadOnly(view);
    }
}

void TEditmaske::SetPanelShown(bool shown)
{
    const QSize client = EditorClientSize(small_);
    // Only the width changes. The panel needs the extra room, and the caller recentres the form if
    // wanted.
    platform::SetClientSize(this, shown ? EditorWidthWithPanel(small_) : client.width(), client.height());
    Panel1->setVisible(shown);
}

void TEditmaske::CentreOnMainWindow()
{
    // Moves the form only when the main window is maximised, and only sideways. The + 1 rounds the
    // half pixel up: a form 801 wide on a main window 1920 wide at left 0 gets (1920 - 801 + 1) /
    // 2 = 560.
    if (MainForm && MainForm->isMaximized()) {
        const QRect main = MainForm->frameGeometry();
        move(main.left() + (main.width() - frameGeometry().width() + 1) / 2, y());
    }
}

void TEditmaske::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The form is reused between showings, so a pending move, the current input and a running
    // repeat from the last time are cleared first.
    editor_.MovePending = false;
    currentInput_ = nullptr;
    repeat_->Stop();
    // The window passed to ShowFor wins; otherwise the active browse window is used. source_ stays
    // null when there is none or it shows no table, and it must be set before ApplyMode, which
    // reads its caption, and Begin.
    sourceChild_ = callerChild_ ? callerChild_.data() : Host().ActiveBrowseChild();
    source_ = sourceChild_ && sourceChild_->ShownTable() ? &sourceChild_->Data() : nullptr;
    if (liste) {
        liste->Button1->setVisible(true);
        liste->Button2->setVisible(true);
    }
    const EditorMode mode = static_cast<EditorMode>(std::min<int>(EditMode, 2));
    {
        platform::WaitCursor wait;
        if (mode != EditorMode::View && Settings && Settings->ShowSpecialChars && !SpeedButton8->isChecked())
            SpeedButton8->setChecked(true);
        ApplyMode();
        // setChecked emits nothing when the button is already in that state, so the panel and the
        // form width are set explicitly as well.
        if (mode != EditorMode::View)
            SetPanelShown(SpeedButton8->isChecked());
        // Begin hands editor_ the table and the mode; it has to come before the record is shown or
        // the fields are cleared below.
        editor_.Begin(source_, mode);
    }
    if (mode == EditorMode::New)
        ClearForNewRecord();
    else
        ShowRecord();
    editor_.RecordChanged = false;
    CentreOnMainWindow();
    FollowChanges();
    Timer4->start();
    FocusInput(editautor, true);
}

void TEditmaske::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    // LookUp refuses to run while this is 0, so no look-up starts before the form has been drawn.
    // The ShowEditor handler resets it for each showing.
    Painted = 1;
}

void TEditmaske::reject()
{
    // Sends Esc and other rejections through closeEvent, so unsaved changes are handled the same
    // way on each path.
    close();
}

void TEditmaske::closeEvent(QCloseEvent* event)
{
    // Stepping stops before CanClose, so the record cannot move on while the user is answering a
    // question.
    repeat_->Stop();
    if (source_) {
        EditorValues values = ReadInputs();
        // A refusal leaves everything as it was: the form stays open, Timer4 keeps running and
        // source_ stays set. Without a source there is nothing to save and the check is skipped.
        if (!editor_.CanClose(values)) {
            event->ignore();
            return;
        }
    }
    Timer4->stop();
    Closetimer->stop();
    editor_.End();
    lookup_.Close();
    source_ = nullptr;
    sourceChild_ = nullptr;
    currentInput_ = nullptr;
    event->accept();
    // Ends the exec() in ShowFor with result 1; accepting the event alone would not set that
    // result.
    QDialog::done(1);
}

// --- Record operations ------------------------------------------------------------------------

void TEditmaske::ShowRecord()
{
    // The record replaces the inputs only when editor_ reports success; otherwise the present
    // texts stay.
    EditorValues values = ReadInputs();
    if (editor_.ShowRecord(values)) {
        FillInputs(values);
        editor_.RecordChanged = false;
    } else if (editor_.LoadRefused) {
        // Closing is put off to Closetimer because this method also runs inside showEvent, before
        // the dialog's own event loop has started.
        Closetimer->start();
    }
}

void TEditmaske::ClearForNewRecord()
{
    EditorValues values = ReadInputs();
    editor_.ClearForNewRecord(values);
    FillInputs(values);
    FocusInput(editautor, true);
}

void TEditmaske::SaveRecord()
{
    EditorValues values = ReadInputs();
    // editor_ may alter the values while saving, so they are written back on success. After a
    // refusal the typed text and the focus stay where they are for correction.
    if (editor_.SaveRecord(values)) {
        FillInputs(values);
        FocusInput(editautor, true);
    }
    ForceList = 0;
}

void TEditmaske::SaveButton()
{
    // F12 arrives here even when the button is disabled, so the conditions for saving are tested
    // again.
    if (!editor_.RecordChanged || EditMode == 2)
        return;
    platform::WaitCursor wait;
    SaveRecord();
}

void TEditmaske::DiscardButton()
{
    // A new record has no stored state to go back to, so its fields are cleared; otherwise the
    // stored record is loaded again over the changes.
    if (EditMode == 1)
        ClearForNewRecord();
    else
        ShowRecord();
}

void TEditmaske::FirstOrLast(bool last)
{
    EditorValues values = ReadInputs();
    // The inputs are refilled only when the move took place. A refused load closes the form, as in
    // ShowRecord.
    if (editor_.MoveToEnd(last, values))
        FillInputs(values);
    if (editor_.LoadRefused)
        Closetimer->start();
}

void TEditmaske::NextRecord()
{
    StepByKey(true);
}

void TEditmaske::PriorRecord()
{
    StepByKey(false);
}

void TEditmaske::StepByKey(bool forward)
{
    EditorValues values = ReadInputs();
    const EditorValues before = values;
    editor_.StepByKey(forward, values);
    // With equal values the refill is left out, which also keeps the caret in place. The record
    // moved to is not loaded here but when the key is released; see KeyRelease in eventFilter.
    if (values != before)
        FillInputs(values); // a save in new mode emptied them
}

void TEditmaske::DeleteRecord(bool byKey)
{
    if (EditMode != 0)
        return;
    EditorValues values = ReadInputs();
    // The question differs between key and button; the deletion is the same. The values come back
    // through the reference and are shown as an unchanged record.
    editor_.DeleteRecord(values,
                         QString::fromUtf8(byKey ? EditorTexts::kDeleteKey : EditorTexts::kDeleteButton));
    FillInputs(values);
    editor_.RecordChanged = false;
}

void TEditmaske::Print()
{
    if (!Settings || Settings->MaskCount == 0) {
        Error(QStringLiteral("Keine Druckmasken verfügbar. Druckfunktion kann nicht gestartet werden."));
        return;
    }
    if (const auto& print = BrowseCommandHandlers().Print; print && sourceChild_)
        print(*sourceChild_);
    // Printing works on the same browse window and may move its table, so the editor returns to
    // its own record afterwards.
    editor_.RestorePosition();
    repaint();
}

void TEditmaske::InsertSpecialChar(const QString& text)
{
    // Before any input has had the focus, the character goes to editautor.
    QWidget* target = currentInput_ ? currentInput_.data() : editautor;
    InsertAtCaret(target, text);
    target->setFocus();
    // Holds back the list for the look-up that follows. The next key pressed in an input clears
    // it.
    SuppressList = 1;
}

// --- Look-ups --------------------------------------------------------------------------------

void TEditmaske::referenztabelleexit(QWidget* field)
{
    // Takes the reference fields that are not keywords; schlagwortsuchen takes the keywords. A
    // widget that fits neither is ignored.
    if (auto input = InputOf(field); input && ReferenceBindingOf(*input) && !IsKeywordInput(*input))
        LookUp(*input);
}

void TEditmaske::schlagwortsuchen(QWidget* field)
{
    if (auto input = InputOf(field); input && IsKeywordInput(*input))
        LookUp(*input);
}

void TEditmaske::LookUp(EditorInput input)
{
    std::optional<ReferenceBinding> binding = ReferenceBindingOf(input);
    auto* field = qobject_cast<QLineEdit*>(Input(input));
    // Also ends the look-up when the form is not yet painted, the input has no reference table, or
    // no source is open.
    if (!Painted || !binding || !field || !Settings || !source_)
        return;
    // The look-up runs after the focus has moved on; the field becomes the current input again
    // only when the list was shown and gives the focus back to it.
    ExitText = field->text();
    try {
        // Run decides whether a list is needed and calls back into ChooseFromList when it is. The
        // field's maximum length goes along, so an entry too long for it comes back as tooLong.
        LookupOutcome out = lookup_.Run(*binding, Settings->RefTablePaths[binding->slot], field->text(),
                                        ForceList, SuppressList, field->maxLength(),
                                        [&](const ListRequest& r) { return ChooseFromList(field, r); });
        if (out.tooLong)
            Error(QStringLiteral(
                      "Der gewählte Eintrag ist länger als die %1 Zeichen, die das Feld aufnimmt, und "
                      "wurde nicht übernommen.")
                      .arg(field->maxLength()));
        if (out.listShown) {
            // filling_ is false here, so a value that differs from the old text marks the record
            // as changed through Changed.
            field->setText(out.text);
            FocusInput(field, false);
        }
    } catch (const std::exception& e) {
        ShowEngineError(this, e);
    }
    // F4 forces the list for one look-up only; the reset also runs after an engine error.
    // SuppressList is left alone for keywords.
    ForceList = 0;
    if (!binding->keyword)
        SuppressList = 0;
}

std::optional<QString> TEditmaske::ChooseFromList(QWidget* field, const ListRequest& request)
{
    NearestKey = request.nearestKey;
    std::optional<QString> chosen = ShowReferenceList(field, request);
    activateWindow(); // the list is a window of its own; the field gets the focus back
    return chosen;
}

void TEditmaske::InputLeft(EditorInput input)
{
    QWidget* w = Input(input);
    // Both checks may rewrite the text, which marks the record as changed when it differs. Year
    // and date come first; other inputs go to a look-up if LooksUpOnExit names them.
    if (input == EditorInput::editjahr && EditMode != 2) {
        CheckedText year = CheckYear(editjahr->text());
        editjahr->setText(year.text);
        if (year.refused)
            Error(YearMessage());
    } else if (input == EditorInput::Editaufgenommenam) {
        if (EditMode == 2)
            return; // read-only: nothing to check
        CheckedText date = CheckDate(Editaufgenommenam->text(), Today());
        Editaufgenommenam->setText(date.text);
        if (date.refused)
            Error(DateMessage(date.text));
    } else if (LooksUpOnExit(input, editor_.Additions)) {
        if (IsKeywordInput(input))
            schlagwortsuchen(w);
        else
            referenztabelleexit(w);
    }
}

// --- Keys and mouse -------------------------------------------------------------------------

bool TEditmaske::HandleKey(QWidget* input, QKeyEvent* key)
{
    // Keys on the number pad carry KeypadModifier. With it removed, Enter on the pad counts as
    // unmodified, just like Return. A result of true swallows the key, false leaves it to the
    // widget.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    std::optional<EditorInput> which = InputOf(input);
    SuppressList = 0;
    switch (key->key()) {
    case Qt::Key_Escape:
        // Ctrl+Esc is swallowed without closing the form.
        if (mods != Qt::ControlModifier)
            close();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (which == EditorInput::Edittitel1 && mods == Qt::NoModifier) {
            focusNextChild();
            return true;
        }
        return false;
    case Qt::Key_F3:
        Print();
        return true;
    case Qt::Key_F4:
        if (mods != Qt::NoModifier || !which || !IsLineInput(*which))
            return false;
        if (*which == EditorInput::Editaufgenommenam) {
            // F4 in the date field enters today's date in place of a look-up; in view mode the key
            // is swallowed without effect.
            if (!Editaufgenommenam->isReadOnly())
                Editaufgenommenam->setText(FormatShortDate(Today()));
        } else if (ReferenceBindingOf(*which)) {
            ForceList = 1;
            LookUp(*which);
        }
        return true;
    case Qt::Key_F5:
        PriorRecord();
        return true;
    case Qt::Key_F7:
        NextRecord();
        return true;
    case Qt::Key_F9:
        // F9 switches between the memo and the form: from Dbmemo1 to editautor, from anywhere else
        // to Dbmemo1.
        if (which == EditorInput::Dbmemo1)
            FocusInput(editautor, false);
        else
            FocusInput(Dbmemo1, false);
        return true;
    case Qt::Key_F12:
        SaveButton();
        return true;
    case Qt::Key_Backspace:
        // Swallowed in each mode, since the line edit would otherwise delete the word before the
        // caret. Only edit mode deletes the record.
        if (mods == Qt::ControlModifier) {
            if (EditMode == 0)
                DeleteRecord(true);
            return true;
        }
        return false;
    default:
        return false;
    }
}

bool TEditmaske::eventFilter(QObject* watched, QEvent* event)
{
    auto* button = qobject_cast<QToolButton*>(watched);
    if (button && (button == SpeedButton2 || button == SpeedButton3) && button->isEnabled()) {
        const bool forward = button == SpeedButton3;
        if (event->type() == QEvent::MouseButtonPress)
            repeat_->Press(forward);
        else if (event->type() == QEvent::MouseButtonRelease)
            repeat_->Release(forward);
        // The event still reaches the button, which needs it to draw itself pressed and released.
        return false;
    }
    std::optional<EditorInput> input = InputOf(watched);
    if (!input)
        return QDialog::eventFilter(watched, event);
    QWidget* w = Input(*input);
    switch (event->type()) {
    case QEvent::KeyPress:
        if (HandleKey(w, static_cast<QKeyEvent*>(event)))
            return true;
        break;
    case QEvent::KeyRelease:
        // Holding F5 or F7 produces auto-repeat releases as well. These are skipped, so a pending
        // record is loaded once, when the key is really let go.
        if (editor_.MovePending && !static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
            editor_.MovePending = false;
            ShowRecord();
        }
        break;
    case QEvent::FocusIn:
    case QEvent::MouseButtonPress:
        // For the spin box's inner line edit, w is the spin box itself, so currentInput_ always
        // names a whole input.
        currentInput_ = w;
        Timer3->start();
        break;
    case QEvent::FocusOut: {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Switching windows or opening a popup is not leaving the field, so no check runs then.
        // watched == w keeps inner widgets from reporting the same exit a second time.
        if (watched == w && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
            isVisible())
            QTimer::singleShot(0, this, [this, which = *input] {
                // The check is queued so that the new focus is in place first. The form can close
                // in between, hence the second test.
                if (isVisible())
                    InputLeft(which);
            });
        break;
    }
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

// --- EditorHost / RepeatHost -----------------------------------------------------------------

MessageResult TEditmaske::Ask(const QString& text, MessageButtons buttons)
{
    return platform::MessageBox(this, text, QStringLiteral("Bestätigen"), buttons, MessageIcon::Question);
}

void TEditmaske::Error(const QString& text)
{
    platform::MessageBox(this, text, QStringLiteral("Fehler"), MessageButtons::Ok, MessageIcon::Error);
}

void TEditmaske::StatusLine(const QString& text)
{
    Host().SetStatusLine(text);
}

void TEditmaske::RefreshChildCounts()
{
    try {
        // Errors are shown here and do not travel back into editor_, so a failed count does not
        // break off the operation that asked for it.
        Host().RefreshChildCounts();
    } catch (const std::exception& e) {
        ShowEngineError(this, e);
    }
}

QDate TEditmaske::Today()
{
    return QDate::currentDate();
}

MessageResult TEditmaske::AskToSave()
{
    return Ask(QString::fromUtf8(EditorTexts::kChangedSave), MessageButtons::YesNoCancel);
}

// --- The unit's forms --------------------------------------------------------------------------

void CreateEditmaske()
{
    Holder().Create();
}

void FreeEditmaske()
{
    Holder().Free();
}

void RegisterRecordEditorUnit()
{
    BrowseCommandHandlers().ShowEditor = [](TMDIChild& child, EditorMode mode) {
        if (!Editmaske)
            return;
        // The mode and the reset of Painted must precede ShowFor, whose showEvent and first paint
        // depend on them.
        Editmaske->EditMode = static_cast<uint8_t>(mode);
        Editmaske->Painted = 0;
        Editmaske->ShowFor(&child);
    };
    // Both forms read settings while they are built, so they are made anew when the settings
    // change. The info window is not part of this.
    SetRecreateGlobalFormsHandler([] {
        CreateEditmaske();
        CreateListe();
    });
    // The reference index editor edits its values in the reference value dialog.
    SetReferenceValueDialog([](QWidget* owner, TTable& table, const ReferenceValueEdit& edit) {
        Tref_form form(owner);
        ref_form = &form;
        // The mode and the table are set before Prepare, and the form lives on the stack, so the
        // dialog is finished when the handler returns.
        form.IndexEditorMode = 1;
        form.DataSource1->SetDataSet(&table);
        form.Prepare(edit.keyField, false);
        form.exec();
    });
}

void CreateRecordEditorForms()
{
    CreateEditmaske();
    CreateListe();
    CreateInfofenster();
}

void FreeRecordEditorForms()
{
    FreeEditmaske();
    FreeListe();
    FreeInfofenster();
}

std::optional<QString> ShowReferenceList(QWidget* field, const ListRequest& request)
{
    // Without the list the caller gets the same answer as after a cancel and keeps its text.
    if (!liste)
        return std::nullopt;
    {
        platform::WaitCursor wait;
        // The table is closed before its name and index change, and the index must be in force
        // before FindNearest, which searches by it. An engine error here is not caught, so the
        // list is then not shown.
        liste->Table2->Close();
        liste->Table2->SetTableName(request.tablePath.toStdString());
        liste->Table2->IndexDefs() = ReferenceTags(request.binding.slot);
        liste->Table2->SetIndexName(request.binding.key);
        liste->KeyFieldName = request.binding.key;
        liste->Table2->Open();
        liste->TypedText = request.typedText;
        liste->Table2->FindNearest(request.nearestKey);
        liste->DataSource2->SetDataSet(liste->Table2);
        // For these two slots the fields with the suffixes 1 to 4, such as VERLAG1 to VERLAG4, are
        // taken out of the grid; a field that the table lacks is skipped.
        const char* hidden = request.binding.slot == kJournalSlot     ? "TITELEI"
                             : request.binding.slot == kPublisherSlot ? "VERLAG"
                                                                      : nullptr;
        if (hidden)
            for (int i = 1; i <= 4; ++i)
                if (TField* f = liste->Table2->FindField(QString::fromLatin1(hidden) + QString::number(i)))
                    f->SetVisible(false);
        const QRect fieldRect(field->mapToGlobal(QPoint(0, 0)), field->size());
        const QScreen* screen = field->screen();
        const QRect screenRect = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
        // Placement uses the width of the first grid column, so the table must already be
        // connected and its extra fields hidden.
        const QRect r =
            ListPlacement(fieldRect, liste->Dbgrid1->columnWidth(0), screenRect, request.binding.keyword);
        liste->setGeometry(r);
        if (request.editButtons) {
            // Integer division: a list 302 wide gives buttons of 75 at 75, 150 and 225, and the
            // last 2 pixels on the right stay free.
            const int quarter = r.width() / 4;
            liste->Bitbtn2->setGeometry(liste->Bitbtn2->x(), 0, quarter, Tliste::kButtonBarHeight);
            liste->Button1->setGeometry(quarter, 0, quarter, Tliste::kButtonBarHeight);
            liste->Button2->setGeometry(2 * quarter, 0, quarter, Tliste::kButtonBarHeight);
            liste->Bitbtn1->setGeometry(3 * quarter, 0, quarter, Tliste::kButtonBarHeight);
        } else {
            const int half = r.width() / 2;
            liste->Bitbtn2->setGeometry(0, 0, half, Tliste::kButtonBarHeight);
            liste->Bitbtn1->setGeometry(half, 0, half, Tliste::kButtonBarHeight);
        }
        liste->Button1->setVisible(request.editButtons);
        liste->Button2->setVisible(request.editButtons);
        liste->Bitbtn2->setVisible(true);
        liste->Bitbtn1->setVisible(true);
    }
    // The wait cursor ended with the block above, so the user chooses with the normal one. exec()
    // returns once the list is closed.
    const int result = liste->exec();
    liste->Button1->setVisible(true);
    liste->Button2->setVisible(true);
    // Result 2 is the cancel of Tliste::reject. Any other result means that ChosenValue holds the
    // value taken, at most 72 characters.
    if (result == 2)
        return std::nullopt;
    return QString(liste->ChosenValue);
}
