/*
 * Creates and frees the three query windows (operator palette, field palette, tree) and runs the
 * query that the tree describes. Operators are dragged from the palette onto the tree's boxes,
 * where the tree window applies them; Start turns the boxes into a query on the chosen database
 * and hands the answer to a browse window. OpenQueryWindows builds the windows in a fixed order
 * because the tree needs the other two. Start and cancel do not free the windows themselves but
 * start the main window's Timer2, since they run inside handlers of the very windows that are to
 * go.
 */
#include "query/q_abfrage.h"

#include "common/settings.h"
#include "core/mainform.h"
#include "platform/bevelpanel.h"
#include "platform/codepage.h"
#include "platform/formgeometry.h"
#include "platform/helpviewer.h"
#include "platform/hints.h"
#include "platform/messagebox.h"
#include "platform/waitcursor.h"
#include "query/q_baum.h"
#include "query/q_feld.h"
#include "query/q_util.h"
#include "query/qedit.h"
#include "query/utqbe.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include <optional>

TQ_Abfrage* Q_Abfrage = nullptr;

namespace {

// A query window owned here; the main window is its Qt parent (it stays above it), so when the
// main window goes first the window is already deleted and only released.
template <class W> class OwnedWindow {
public:
    W* get() const { return window_.get(); }
    W* operator->() const { return window_.get(); }
    // guard_ turns null when the Qt parent deletes the window. window_ then still holds the old
    // address, so it is released rather than deleted a second time. A window that is still alive
    // is deleted by the move assignment.
    void reset(std::unique_ptr<W> window = nullptr)
    {
        if (!guard_)
            (void)window_.release();
        window_ = std::move(window);
        guard_ = window_.get();
    }
    ~OwnedWindow() { reset(); }

private:
    std::unique_ptr<W> window_;
    QPointer<W> guard_;
};

// The three windows while they exist.
struct QueryWindows {
    QPointer<TMainForm> main;
    OwnedWindow<TQ_Abfrage> palette;
    OwnedWindow<TQ_felder> fields;
    OwnedWindow<TQ_Astwerk> tree;
};
QueryWindows& Windows()
{
    // Built at first use and destroyed at program exit, where each OwnedWindow again checks
    // whether its window is already gone.
    static QueryWindows windows;
    return windows;
}

// 4 + 94 + 4 gives the palette's kWidth of 102, the same margin on both sides.
constexpr int kButtonLeft = 4, kButtonWidth = 94, kButtonHeight = 25;

} // namespace

TDragButton::TDragButton(const QString& caption, const QString& dragCursor, QWidget* parent)
    : QPushButton(caption, parent), dragCursor_(dragCursor)
{
    // Pressing a palette button leaves the keyboard focus in the box being edited.
    setFocusPolicy(Qt::NoFocus);
}

void TDragButton::mousePressEvent(QMouseEvent* event)
{
    // None of the three mouse handlers calls the base class, so the mouse does not make the button
    // emit clicked(); setDown just draws the pressed look.
    armed_ = event->button() == Qt::LeftButton;
    pressPos_ = event->position().toPoint();
    setDown(armed_);
}

void TDragButton::mouseMoveEvent(QMouseEvent* event)
{
    // Horizontal and vertical travel are added: with a start distance of 10, a move by 6 and 4
    // pixels starts the drag.
    if (armed_ &&
        (event->position().toPoint() - pressPos_).manhattanLength() >= QApplication::startDragDistance()) {
        // Disarmed before the drag starts, so that further moves of the same press cannot start a
        // second one.
        armed_ = false;
        setDown(false);
        StartQueryDrag(this, dragCursor_, QStringLiteral("MOD_NODRAG"));
    }
}

void TDragButton::mouseReleaseEvent(QMouseEvent*)
{
    armed_ = false;
    setDown(false);
}

TQ_Abfrage::TQ_Abfrage(TMainForm& mainForm) : TRollupForm(&mainForm), main_(mainForm)
{
    setObjectName(QStringLiteral("Q_Abfrage"));
    setWindowTitle(QStringLiteral("Abfragemodi"));
    platform::ApplyDialogFont(this, mainForm.schrift->font());
    platform::SetShowHint(this, false);
    platform::SetHelpContext(this, 18);

    // The Hint property is data, not help text: on a drop the tree reads it as the operator
    // number, 1 to 5. A null hint sets no property.
    auto dragButton = [this](const char* name, const QString& caption, const char* cursor, const char* hint,
                             int tag, int top) {
        auto* b = platform::Place<TDragButton>(this, {kButtonLeft, top, kButtonWidth, kButtonHeight}, caption,
                                               QString::fromLatin1(cursor));
        b->setObjectName(QString::fromLatin1(name));
        if (hint)
            b->setProperty("Hint", QString::fromLatin1(hint));
        b->setProperty("Tag", tag);
        return b;
    };
    auto heading = [this](const QString& caption, int top) {
        auto* p = platform::Place<platform::BevelPanel>(this, {kButtonLeft, top, kButtonWidth, 18});
        p->SetCaption(caption);
        QPalette pal = p->palette();
        pal.setColor(QPalette::Window, TRollupForm::CaptionColour(true));
        pal.setColor(QPalette::WindowText, Qt::white);
        p->setPalette(pal);
        p->setAutoFillBackground(true);
        QFont f = p->font();
        f.setBold(true);
        p->setFont(f);
        return p;
    };
    // Tops are 26 apart: a height of 25 and one pixel between. The caption is data too, since it
    // becomes the second part of the box's header after a drop.
    BitBtn1 = dragButton("BitBtn1", QStringLiteral("gleich"), "MOD_GLEICH", "1", 1, 24);
    BitBtn3 = dragButton("BitBtn3", QStringLiteral("kleiner als"), "MOD_KLEIN", "2", 2, 50);
    BitBtn2 = dragButton("BitBtn2", QStringLiteral(" größer als"), "MOD_GROESS", "3", 3, 76);
    BitBtn5 = dragButton("BitBtn5", QStringLiteral(" beg. mit"), "MOD_BEG", "4", 4, 102);
    BitBtn4 = dragButton("BitBtn4", QStringLiteral("enthält"), "MOD_ENTH", "5", 5, 128);
    Panel1 = heading(QStringLiteral("Löschen..."), 158);
    // Carries no operator number; the tree's DropOn recognises this button by its object name
    // "BitBtn6", so the name must stay the same in both places.
    BitBtn6 = dragButton("BitBtn6", QStringLiteral("Einz. lösch"), "MOD_KILL", nullptr, 0, 178);
    BitBtn6->setIcon(QIcon(QStringLiteral(":/query/KILL.png")));
    BitBtn = platform::Place<QPushButton>(this, {kButtonLeft, 204, kButtonWidth, kButtonHeight},
                                          QStringLiteral("Baum löschen"));
    BitBtn->setObjectName(QStringLiteral("BitBtn"));
    BitBtn->setIcon(QIcon(QStringLiteral(":/query/CLEAR.png")));
    Panel2 = heading(QStringLiteral("Abfrage-Start"), 234);
    BitBtn9 = platform::Place<QPushButton>(this, {kButtonLeft, 254, kButtonWidth, kButtonHeight},
                                           QStringLiteral("Start!"));
    BitBtn9->setObjectName(QStringLiteral("BitBtn9"));
    BitBtn9->setIcon(QIcon(QStringLiteral(":/query/START.png")));
    BitBtn10 = platform::Place<QPushButton>(this, {kButtonLeft, 280, kButtonWidth, kButtonHeight},
                                            QStringLiteral("Abbr."));
    BitBtn10->setObjectName(QStringLiteral("BitBtn10"));
    BitBtn10->setIcon(QIcon(QStringLiteral(":/platform/btn_cancel.png")));
    for (QPushButton* b : {BitBtn, BitBtn9, BitBtn10})
        b->setFocusPolicy(Qt::NoFocus);
    connect(BitBtn, &QPushButton::clicked, this, [this] { BitBtnClick(); });
    connect(BitBtn9, &QPushButton::clicked, this, [this] { BitBtn9Click(); });
    connect(BitBtn10, &QPushButton::clicked, this, [this] { BitBtn10Click(); });

    const QRect main = mainForm.frameGeometry();
    move(main.left() + 4, main.top() + 4);
    // bottom() is the last pixel inside the button, hence the + 1. Top 280 and height 25 give 304,
    // so the window is 309 high with a margin of 4.
    setFixedSize(kWidth, BitBtn10->geometry().bottom() + 1 + 4);

    QBE1 = std::make_unique<TQBE>(mainForm.DbSession());
    QBE1->SetAnswerType(TTableType::ttDBase);
    if (Settings)
        Settings->NextIsQueryWindow = 0;
    InitRollup();
}

TQ_Abfrage::~TQ_Abfrage()
{
    // Cleared just when it still points here, so that destroying an older palette cannot wipe the
    // pointer to a newer one.
    if (Q_Abfrage == this)
        Q_Abfrage = nullptr;
}

void TQ_Abfrage::BitBtnClick()
{
    // tree_ is null until OpenQueryWindows calls SetTree. The tree's constructor processes events
    // before that, so a click can arrive here early.
    if (!tree_)
        return;
    tree_->Boxes().Clear();
    tree_->ShowBoxes();
}

void TQ_Abfrage::SaveQueryTree()
{
    if (!Settings || !tree_)
        return;
    // The choice is stored counting from 0; an empty list, index -1, is stored as 0.
    Settings->QueryDbChoice = static_cast<uint8_t>(std::max(0, tree_->ComboBox1->currentIndex()));
    // The stored entries are loaded first because the free function receives the old tree together
    // with the new one. Settings counts from 1, entries from 0. The :: is required, as the member
    // of the same name would hide the function.
    QueryTree saved;
    for (int i = 0; i < 12; ++i)
        saved.entries[static_cast<size_t>(i)] = Settings->QueryTree[i + 1];
    ::SaveQueryTree(saved, tree_->Boxes().ToTree());
    for (int i = 0; i < 12; ++i)
        Settings->QueryTree[i + 1] = saved.entries[static_cast<size_t>(i)];
}

void TQ_Abfrage::BitBtn9Click()
{
    // Without a registered database there is nothing to ask.
    if (!Settings || !tree_ || tree_->ComboBox1->currentIndex() < 0 || Settings->DbCount == 0)
        return;
    // The list counts from 0 and the Settings arrays from 1: the first entry is database 1.
    // CurrentDb keeps this value even when the query fails.
    const int db = tree_->ComboBox1->currentIndex() + 1;
    Settings->CurrentDb = static_cast<uint8_t>(db);
    const std::string path = Settings->DbPaths[db].toStdString();

    const int shift = main_.Statusline->height() + 4;
    bool moved = false;
    // Empty until the callback runs, so the hourglass appears after the status text is drawn and
    // can be ended before a message box opens.
    std::optional<platform::WaitCursor> wait;
    const std::string error =
        StartQbeQuery(*QBE1, tree_->Boxes().ToTree(), path, [&](const std::string& answer) {
            main_.Statusline->SetCaption(QStringLiteral("Erstelle Abfrage in ") +
                                         QString::fromStdString(answer) +
                                         QStringLiteral(".dbf, bitte warten"));
            main_.Statusline->repaint();
            tree_->move(tree_->x(), tree_->y() - shift);
            moved = true;
            main_.Statusline->repaint();
            QApplication::processEvents();
            wait.emplace();
        });
    // The browse window opens the answer it is handed and may fail on its own (no window).
    bool shown = false;
    // Success is judged by the open data set and then by the browse window, not by the error text.
    if (QBE1->Active()) {
        BrowseRequest request = BrowseRequest::ForDatabase(db);
        request.answer = BrowseAnswer{QString::fromStdString(QBE1->AnswerTable()), QBE1->AnswerRecNos()};
        shown =
            main_.OpenChildWindow(QStringLiteral("Abfrage: ") + Settings->DbNames[db], request) != nullptr;
    }
    Settings->QueryFailed = shown ? 0 : 1;
    wait.reset();
    if (shown) {
        // Must happen while the tree still exists, because Timer2 leads to its being freed.
        SaveQueryTree();
        main_.QueryWindowsOpen = 0;
        QBE1->Close();
        main_.Timer2->start();
        return;
    }
    // Undone on failure, when the tree stays open, and just if the callback ran and had moved it
    // up.
    if (moved)
        tree_->move(tree_->x(), tree_->y() + shift);
    // The error text can be empty, for instance when the answer opened but no browse window came
    // up; then the status line alone reports the failure.
    if (!error.empty())
        platform::MessageBox(this, QStringLiteral("Abfrage-Fehler: ") + QString::fromUtf8(error), QString(),
                             platform::MessageButtons::Ok, platform::MessageIcon::Error);
    main_.Statusline->SetCaption(QStringLiteral("Fehler beim Erstellen der Datenbank"));
    main_.Statusline->repaint();
}

void TQ_Abfrage::BitBtn10Click()
{
    // Saved first, as the tree is freed once Timer2 fires. Freeing it here would delete the button
    // whose click is still being handled.
    SaveQueryTree();
    main_.Timer2->start();
    main_.QueryWindowsOpen = 0;
}

void OpenQueryWindows(TMainForm& mainForm)
{
    if (mainForm.QueryWindowsOpen != 0)
        return;
    platform::WaitCursor wait;
    QueryWindows& w = Windows();
    w.main = &mainForm;
    w.palette.reset(std::make_unique<TQ_Abfrage>(mainForm));
    Q_Abfrage = w.palette.get();
    w.palette->show();
    w.fields.reset(std::make_unique<TQ_felder>(mainForm));
    Q_felder = w.fields.get();
    w.fields->show();
    // Last of the three: its constructor sizes and shows the field palette's tiles and needs the
    // operator palette's width to work out its own.
    w.tree.reset(std::make_unique<TQ_Astwerk>(mainForm, *w.fields.get(), w.palette.get()->width()));
    Q_Astwerk = w.tree.get();
    w.palette->SetTree(w.tree.get());
    TQ_Abfrage* palette = w.palette.get();
    // F12 in the tree takes the same path as the Start button. The captured pointer stays valid
    // because both windows are freed together in CloseQueryWindows.
    w.tree->OnStart = [palette] { palette->BitBtn9Click(); };
    w.tree->show();
    mainForm.QueryWindowsOpen = 1;
}

void CloseQueryWindows()
{
    QueryWindows& w = Windows();
    w.fields.reset();
    w.palette.reset();
    w.tree.reset();
    // The main window may already be gone; the QPointer is null then.
    if (w.main)
        w.main->QueryWindowsOpen = 0;
}
