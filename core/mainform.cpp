// The unit Main: TMainForm and its registries. (app/main.cpp is the program block.)
#include "core/mainform.h"

#include "common/dbneu.h"
#include "core/balloon.h"
#include "core/dateiman.h"
#include "core/demo1.h"
#include "core/fontcomb.h"
#include "core/startup.h"
#include "engine/error.h"
#include "platform/bevelpanel.h"
#include "platform/formgeometry.h"
#include "platform/helpviewer.h"
#include "platform/hints.h"
#include "platform/messagebox.h"
#include "platform/waitcursor.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTime>
#include <QTimer>

// Points to the form without owning it. main() sets it after construction, so it is still null
// while the first form's constructor runs; the destructor clears it.
TMainForm* MainForm = nullptr;

namespace {

// These three stay empty until another unit registers something, so each is tested before it is
// called.
ChildWindowFactory g_childFactory;
FirstStartHandler g_firstStart;
std::function<void()> g_queryCloser;

constexpr int kBottomBarHeight = 25;
constexpr int kClockWidth = 86;
constexpr int kHintPause = 2500;

using platform::MessageButtons;
using platform::MessageIcon;

// One row of the menu: its depth (0 = menu bar), caption (nullptr: separator), help context,
// hint, the member that keeps its action, whether it opens a submenu, its shortcut.
struct MenuRow {
    // The level also picks the parent: a row belongs to the nearest submenu row above it that is
    // one level higher.
    int level;
    const char* caption;
    int help;
    const char* hint;
    // BuildMenu writes the new action through this pointer, so it may be null only in separator
    // rows.
    QAction* TMainForm::*item;
    bool submenu;
    const char* shortcut;
};

// The order here is the order on screen, and a submenu row must stand before its children.
// Separators need level 1 or more, since they are added to a parent menu without a test. Submenus
// may open at levels 0 to 2, the size of the array in BuildMenu.
const MenuRow kMenu[] = {
    {0, "&Karto", 2, "Karto - globale Funktionen", &TMainForm::Karto1, true, nullptr},
    {1, "&Datenbankmanager ...", 3, "Karto-Datenbankverwaltung starten", &TMainForm::Datenbankmanager1, false,
     nullptr},
    {1, "Druck&maskenmanager ...", 6, "Karto-Druckmaskenverwaltung starten", &TMainForm::Druckmaskenmanager1,
     false, nullptr},
    {1, nullptr, 0, nullptr, nullptr, false, nullptr},
    {1, "&Systemeinstellungen ändern ...", 7, "Eigenschaften von Karto ändern",
     &TMainForm::Systemeinstellungen1, false, nullptr},
    {1, "System&informationen", 14, "Informationen über Karto, Datenbanken und Importfilter",
     &TMainForm::Systeminformationen1, false, nullptr},
    {1, nullptr, 0, nullptr, nullptr, false, nullptr},
    {1, "&Literaturdaten importieren", 15, "Importieren von Literaturdaten -->",
     &TMainForm::Literaturdatenimportieren1, true, nullptr},
    {2, "&Stammdatensätze importieren ...", 16, "Literaturdaten in anderen Formaten importieren",
     &TMainForm::Stammdatensaetzeimportieren1, false, nullptr},
    {2, nullptr, 0, nullptr, nullptr, false, nullptr},
    {2, "Erweiterte &Zeitschrifteninformationen importieren ...", 17,
     "Erweiterte Informationen für Zeitschriften importieren", &TMainForm::Zeitschrifteninformationen1, false,
     nullptr},
    {2, "Erweiterte &Verlagsinformationen importieren ...", 17,
     "Erweiterte Informationen für Verlage importieren", &TMainForm::Verlagsinformationen1, false, nullptr},
    {2, nullptr, 0, nullptr, nullptr, false, nullptr},
    {2, "Schlagwort - Thesaurus importieren ...", 17,
     "Schlagwortthesaurus von einer anderen Karto-Version übernehmen", &TMainForm::Thesaurusimportieren1,
     false, nullptr},
    {1, nullptr, 0, nullptr, nullptr, false, nullptr},
    {1, "&Beenden", 0, "Karto beenden", &TMainForm::Beenden1, false, nullptr},
    {0, "Ab&frage", 18, "Datensätze durchsuchen...", &TMainForm::Abfrage1, false, "Ctrl+F"},
    {0, "&Pflege", 19, "Eine ganze Karto-Datenbank anzeigen", &TMainForm::Pflege1, false, nullptr},
    {0, "&Hilfsprogramme", 50, "Hilfsprogramme rund um die Datenbanken", &TMainForm::Hilfsprogramme1, true,
     nullptr},
    {1, "&Referenztabellen bearbeiten", 51, "Inhalte der Referenztabellen überarbeiten.",
     &TMainForm::Referenztabellenbearbeiten1, true, nullptr},
    {2, "&Autorenindex bearbeiten ...", 0, nullptr, &TMainForm::Autorenindex1, false, nullptr},
    {2, "&Titelindex bearbeiten ...", 0, nullptr, &TMainForm::Titelindex1, false, nullptr},
    {2, nullptr, 0, nullptr, nullptr, false, nullptr},
    {2, "&Zeitschriftenindex bearbeiten ...", 0, nullptr, &TMainForm::Zeitschriftenindex1, false, nullptr},
    {2, "&Verlagindex bearbeiten ...", 0, nullptr, &TMainForm::Verlagindex1, false, nullptr},
    {2, nullptr, 0, nullptr, nullptr, false, nullptr},
    {2, "Stan&dortindex bearbeiten ...", 0, nullptr, &TMainForm::Standortindex1, false, nullptr},
    {2, "&Katalogindex bearbeiten ...", 0, nullptr, &TMainForm::Katalogindex1, false, nullptr},
    {2, nullptr, 0, nullptr, nullptr, false, nullptr},
    {2, "&Schlagwortindex bearbeiten ...", 0, nullptr, &TMainForm::Schlagwortindex1, false, nullptr},
    {2, "Thesaurus bearbeiten ...", 52, nullptr, &TMainForm::Thesaurusbearbeiten1, false, nullptr},
    {1, nullptr, 0, nullptr, nullptr, false, nullptr},
    {1, "Referenztabellen neu &aufbauen...", 53, "Inhalt der Referenztabellen neu erstellen",
     &TMainForm::Referenztabellenneuaufbauen1, false, nullptr},
    {1, "&Neue Datenbank erstellen ...", 54, "Erstellt eine neue Karto-Datenbank samt Alias",
     &TMainForm::NeueDatenbankerstellen1, false, nullptr},
    {1, nullptr, 0, nullptr, nullptr, false, nullptr},
    {1, "Datenbanken &verkleinern...", 55, "Entfernt gelöschte Datensätze aus Karto-Datenbanken",
     &TMainForm::Datenbankenverkleinern1, false, nullptr},
    {1, nullptr, 0, nullptr, nullptr, false, nullptr},
    {1, "&Text-Druckmaskengenerator ...", 56, "Druckmasken für Karto erstellen und bearbeiten",
     &TMainForm::Druckmaskengenerator1, false, "Ctrl+T"},
    {0, "&Fenster", 0, "Befehle zum Anordnen von Fenstern", &TMainForm::Fenster1, true, nullptr},
    {1, "Ü&berlappend", 0, "Fenster überlappend anordnen", &TMainForm::Ueberlappend1, false, nullptr},
    {1, "&Nebeneinander", 0, "Fenster nebeneinander anordnen", &TMainForm::Nebeneinander1, false, nullptr},
    {1, "&Symbole anordnen", 0, "Fenstersymbole am unteren Rand des Hauptfensters anordnen",
     &TMainForm::Symboleanordnen1, false, nullptr},
    {1, "&Alle verkleinern", 0, "Alle Fenster verkleinern", &TMainForm::Alleverkleinern1, false, nullptr},
    {0, "H&ilfe", 0, "Hilfethemen", &TMainForm::Hilfe1, true, nullptr},
    {1, "In&halt", 0, nullptr, &TMainForm::Inhalt1, false, nullptr},
    {1, nullptr, 0, nullptr, nullptr, false, nullptr},
    {1, "Inf&o", 0, "Informationen über diese Karto-Version", &TMainForm::Info1, false, nullptr},
};

QFont HolderFont(const FontSpec& given)
{
    QFont font(given.Name);
    // QFont refuses point sizes of zero or less, so a size of 0 becomes 1 here.
    font.setPointSize(std::max(1, given.Size));
    font.setBold(given.Bold);
    font.setItalic(given.Italic);
    font.setUnderline(given.Underline);
    return font;
}

QString ClockText()
{
    return QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
}

} // namespace

// The frame's client: the MDI area with the background panel over it, the bottom bar below.
class TMainForm::ClientWidget : public QWidget {
public:
    ClientWidget(TMainForm& form) : QWidget(&form), form_(form) {}

protected:
    // LayoutClient uses the panels and the central widget, so it may run only once the form's
    // constructor has made them. Qt holds back the resize events of a hidden widget until it is
    // shown, which keeps that order.
    void resizeEvent(QResizeEvent*) override { form_.LayoutClient(); }

private:
    TMainForm& form_;
};

void SetChildWindowFactory(ChildWindowFactory factory)
{
    // Replaces the earlier factory; with an empty one OpenChildWindow returns null and opens
    // nothing.
    g_childFactory = std::move(factory);
}

void SetFirstStartHandler(FirstStartHandler handler)
{
    g_firstStart = std::move(handler);
}

bool RunFirstStartIfDue(TMainForm& mainForm)
{
    // Needs loaded settings, the value 1 in FirstStart and a registered handler. The flag is not
    // changed here, so clearing it is left to others.
    if (!Settings || Settings->FirstStart != 1 || !g_firstStart)
        return false;
    g_firstStart(mainForm);
    return true;
}

void SetQueryWindowCloser(std::function<void()> closer)
{
    // The closer is called from two places: the tick of Timer2, and closeEvent when
    // QueryWindowsOpen is 1.
    g_queryCloser = std::move(closer);
}

void OfferSmallMask(int screenWidth)
{
    // Only the width counts: 640 brings up the question, 800 does not. During a first start, or
    // when the small mask is already on, nothing is asked.
    if (!Settings || Settings->SmallMask == 1 || Settings->FirstStart == 1 || screenWidth >= 800)
        return;
    platform::MessageResult answer = platform::MessageBox(
        nullptr,
        QStringLiteral("Es ist die Bildschirmmaske für 800x600 Bildpunkte ausgewählt, Sie benutzen aber eine "
                       "Auflösung kleiner 800x600. Möchten Sie die Bildschirmmaske für 640x480 Bildpunkte "
                       "benutzen?"),
        QStringLiteral("Bestätigen"), MessageButtons::YesNo, MessageIcon::Question);
    // Changes the setting in memory only; this function writes nothing to the INI file. Any answer
    // but Yes leaves it as it is.
    if (answer == platform::MessageResult::Yes)
        Settings->SmallMask = 1;
}

TMainForm::TMainForm(engine::Session& session, QWidget* parent) : QMainWindow(parent), session_(session)
{
    InitKartoResources();
    setWindowTitle(QStringLiteral("Karto"));
    setWindowIcon(QIcon(QStringLiteral(":/images/karto32.png")));
    setFont(platform::PixelFont(QStringLiteral("Arial"), 13));
    resize(636, 484);

    auto* client = new ClientWidget(*this);
    setCentralWidget(client);
    ClientArea = new QMdiArea(client);
    ClientArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ClientArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Created after ClientArea under the same parent, so it lies on top of it. It hides the empty
    // area until OpenChildWindow takes it away.
    Panel3 = new platform::BevelPanel(client);
    Panel3->SetBevelInner(platform::BevelPanel::Bevel::Lowered);
    Panel3->SetBorderWidth(1);
    Panel4 = platform::Place<platform::BevelPanel>(Panel3, {8, 8, 185, 41});
    Panel4->SetBevelInner(platform::BevelPanel::Bevel::Raised);
    Panel4->hide();
    // This hidden label and the next one, schrift, serve as font carriers: SetEditorFont and
    // SetDialogFont put the chosen fonts on them, and the dialogs opened below take theirs from
    // schrift.
    bsschrift = platform::Place<QLabel>(Panel4, {8, 4, 80, 16}, QStringLiteral("bsschrift"));
    bsschrift->hide();
    schrift = platform::Place<QLabel>(Panel4, {8, 20, 80, 16}, QStringLiteral("schrift"));
    schrift->hide();
    // Never shown; CheckFonts searches its list to see whether a font is installed. It must exist
    // before that call at the end of the constructor.
    FontComboBox1 = platform::Place<TFontComboBox>(Panel4, {96, 8, 80, 24});
    FontComboBox1->hide();

    Panel1 = new platform::BevelPanel(client);
    Statusline = new platform::BevelPanel(Panel1);
    Statusline->SetBevelInner(platform::BevelPanel::Bevel::Lowered);
    Statusline->SetAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Statusline->setFont(platform::PixelFont(QStringLiteral("Arial"), 12, true));
    platform::SetHint(Statusline, QString::fromUtf8(kVersionLine));
    Panel2 = new platform::BevelPanel(Panel1);
    Panel2->SetBevelInner(platform::BevelPanel::Bevel::Lowered);
    Panel2->SetAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Panel2->setFont(platform::PixelFont(QStringLiteral("Arial"), 12, true));

    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    // Timer2 and Closetimer are only prepared here. Unlike Timer1, the constructor does not start
    // them.
    Timer2 = new QTimer(this);
    Timer2->setInterval(200);
    connect(Timer2, &QTimer::timeout, this, [this] { Timer2Timer(); });
    Closetimer = new QTimer(this);
    Closetimer->setInterval(1000);
    // Stopping first makes this a single shot. If a child window refuses to close and the form
    // stays, the timer does not ask again every second.
    connect(Closetimer, &QTimer::timeout, this, [this] {
        Closetimer->stop();
        close();
    });
    BalloonHint1 = new TBalloonHint(this);
    BalloonHint1->SetActive(true);
    BalloonHint1->SetMaxWidth(-4);
    BalloonHint1->SetPosition(bpAboveRight);
    BalloonHint1->SetShadowDepth(8);
    BalloonHint1->SetShape(bsRoundRect);

    // Creates the actions that UpdateMenuItems switches, so it has to come before the first call
    // of that method.
    BuildMenu();
    connect(ClientArea, &QMdiArea::subWindowActivated, this, [this] { UpdateMenuItems(); });

    // FormCreate.
    QueryWindowsOpen = 0;
    AllocSettingsBuffers();
    setWindowState(Qt::WindowMaximized);
    platform::HintSystem& hints = platform::HintSystem::Instance();
    hints.SetOnHint([this](const QString& text) { ShowStatusHint(text); });
    hints.SetHintPause(kHintPause);
    Panel2->SetCaption(ClockText());
    Timer1->start();
    // Takes over the fonts of the present holder. This must happen before SetFontHolder(this),
    // because afterwards SettingsFonts() would be this form and the copies would be of its own
    // unset fonts.
    SetDialogFont(SettingsFonts().DialogFont());
    SetEditorFont(SettingsFonts().EditorFont());
    SetFontHolder(this);
    for (const char* group : {"Ersterstart", "Sonderzeichen", "Datenbanken", "Druckmasken",
                              "Feldbeschreibung", "Vorsortierung", "Rahmen"})
        ReadIniSection(QString::fromLatin1(group));
    // Runs after the INI groups have been read, so that it judges the fonts finally in force and
    // not the ones copied above.
    CheckFonts();
    UpdateMenuItems();
    Statusline->SetCaption(Statusline->statusTip());
    platform::CentreOnScreen(this);
}

TMainForm::~TMainForm()
{
    // The children go with the window; their going must not reach this half-destroyed form.
    ClientArea->disconnect(this);
    for (QMdiSubWindow* window : ClientArea->subWindowList())
        window->disconnect(this);
    // The handler installed in the constructor captures this form, and the hint system is a shared
    // instance that lives on, so the handler must be taken out.
    platform::HintSystem::Instance().SetOnHint({});
    // Gives the role back only if this form still has it; closeEvent may have done so already, and
    // another holder must not be displaced.
    if (&SettingsFonts() == this)
        SetFontHolder(nullptr);
    if (MainForm == this)
        MainForm = nullptr;
}

void TMainForm::BuildMenu()
{
    // Holds the submenu opened last at each level. "Literaturdaten importieren" (level 1) goes
    // into menus[1] and receives the level 2 rows after it; "Beenden", again level 1, goes back to
    // menus[0], the Karto menu.
    QMenu* menus[3] = {nullptr, nullptr, nullptr};
    for (const MenuRow& row : kMenu) {
        QMenu* parentMenu = row.level > 0 ? menus[row.level - 1] : nullptr;
        if (!row.caption) {
            parentMenu->addSeparator();
            continue;
        }
        QString caption = QString::fromUtf8(row.caption);
        QAction* action;
        if (row.submenu) {
            QMenu* menu = parentMenu ? parentMenu->addMenu(caption) : menuBar()->addMenu(caption);
            menu->setFont(font()); // a pop-up is a window of its own and would not inherit it
            menus[row.level] = menu;
            action = menu->menuAction();
        } else {
            action = parentMenu ? parentMenu->addAction(caption) : menuBar()->addAction(caption);
            // An item starts grey and becomes usable only when SetCommand gives it something to
            // do. Submenu titles are not touched.
            action->setEnabled(false);
        }
        if (row.hint)
            platform::SetHint(action, QString::fromUtf8(row.hint));
        if (row.help)
            platform::SetHelpContext(action, row.help);
        if (row.shortcut)
            action->setShortcut(QKeySequence(QString::fromLatin1(row.shortcut)));
        this->*row.item = action;
    }
    // Possible only after the loop, which creates Fenster1 as the title action of its submenu.
    WindowMenu = Fenster1->menu();
    // The list of windows is built anew each time the menu opens, so titles, check marks and
    // window pointers are current.
    connect(WindowMenu, &QMenu::aboutToShow, this, [this] { BuildWindowList(); });

    // Items that get no command here stay grey until SetCommand is called for them. The four
    // window commands are enabled by it too, but the constructor's UpdateMenuItems greys them
    // again while no child is open.
    SetCommand(Datenbankmanager1, [this] { DatenbankmanagerClick(); });
    SetCommand(NeueDatenbankerstellen1, [this] { NeueDatenbankClick(); });
    SetCommand(Info1, [this] { InfoClick(); });
    SetCommand(Inhalt1, [] { platform::ShowHelpContents(); });
    SetCommand(Beenden1, [this] { close(); });
    SetCommand(Ueberlappend1, [this] { ClientArea->cascadeSubWindows(); });
    SetCommand(Nebeneinander1, [this] { ClientArea->tileSubWindows(); });
    SetCommand(Symboleanordnen1, [this] { SymboleanordnenClick(); });
    SetCommand(Alleverkleinern1, [this] { AlleverkleinernClick(); });
}

void TMainForm::SetCommand(QAction* item, std::function<void()> command)
{
    // Drops whatever was connected to the item before, so a second call replaces the command
    // instead of adding another one.
    disconnect(item, &QAction::triggered, nullptr, nullptr);
    // The command must not be empty, because calling an empty std::function throws. With the form
    // as context, the connection ends when the form goes.
    connect(item, &QAction::triggered, this, [command = std::move(command)] { command(); });
    item->setEnabled(true);
}

void TMainForm::BuildWindowList()
{
    for (QAction* a : windowList_) {
        WindowMenu->removeAction(a);
        // removeAction only takes the action out of the menu; without this the old entries would
        // pile up as children of the menu at each opening.
        a->deleteLater();
    }
    windowList_.clear();
    const QList<QMdiSubWindow*> windows = ClientArea->subWindowList();
    if (windows.isEmpty())
        return;
    // The separator is kept in the list as well, so the next rebuild removes it together with the
    // window entries.
    windowList_.push_back(WindowMenu->addSeparator());
    int n = 0;
    for (QMdiSubWindow* window : windows) {
        // The number is filled in before the title, so a title that itself contains "%1" is not
        // altered. The ampersand makes the first digit the access key: from the tenth window on,
        // "&10" shares the key 1.
        QAction* a = WindowMenu->addAction(QStringLiteral("&%1 %2").arg(++n).arg(window->windowTitle()));
        a->setCheckable(true);
        a->setChecked(window == ClientArea->activeSubWindow());
        connect(a, &QAction::triggered, this, [this, window] { ClientArea->setActiveSubWindow(window); });
        windowList_.push_back(a);
    }
}

void TMainForm::LayoutClient()
{
    QWidget* client = centralWidget();
    const int w = client->width(), h = client->height();
    // With a client 600 high the area gets 575 and the bar starts at y = 575. Below 25 pixels the
    // area shrinks to 0 instead of going negative.
    const QRect top(0, 0, w, std::max(0, h - kBottomBarHeight));
    ClientArea->setGeometry(top);
    Panel3->setGeometry(top);
    Panel1->setGeometry(0, top.height(), w, kBottomBarHeight);
    const QRect bar = Panel1->InnerRect();
    // The clock keeps its 86 pixels and the status line gets the rest: an inner width of 600 gives
    // 514 and 86. Narrower than 86, the status line has no width and the clock takes all there is.
    Statusline->setGeometry(bar.x(), bar.y(), std::max(0, bar.width() - kClockWidth), bar.height());
    Panel2->setGeometry(bar.x() + std::max(0, bar.width() - kClockWidth), bar.y(),
                        std::min(kClockWidth, bar.width()), bar.height());
}

void TMainForm::SetDialogFont(const FontSpec& font)
{
    // The font is kept twice, as the FontSpec handed out to the settings and as a QFont on the
    // label for the dialogs. Change it through this method only, or the two drift apart.
    dialogFont_ = font;
    schrift->setFont(HolderFont(font));
    // Message boxes and pop-up menus have no form of their own to carry the dialog font.
    for (const char* className : {"QMessageBox", "QMenu"})
        QApplication::setFont(HolderFont(font), className);
}

void TMainForm::SetEditorFont(const FontSpec& font)
{
    editorFont_ = font;
    // Keeps the label in step with the stored FontSpec, as SetDialogFont does for its own label.
    bsschrift->setFont(HolderFont(font));
}

void TMainForm::CheckFonts()
{
    const QString message =
        QStringLiteral("Die von Ihnen gewählte Schriftart für alle Dialogelemente in Karto ist "
                       "nicht mehr installiert. Karto verwendet deshalb die Schriftart System.");
    // Pairs getter, setter and substitute size, so one loop handles both fonts: the dialog font
    // falls back to size 8, the editor font to 9.
    struct Check {
        FontSpec (TMainForm::*get)() const;
        void (TMainForm::*set)(const FontSpec&);
        int size;
    };
    for (const Check& c : {Check{&TMainForm::DialogFont, &TMainForm::SetDialogFont, 8},
                           Check{&TMainForm::EditorFont, &TMainForm::SetEditorFont, 9}}) {
        FontSpec font = (this->*c.get)();
        if (FontComboBox1->IndexOfFont(font.Name) >= 0)
            continue;
        platform::MessageBox(nullptr, message, QStringLiteral("Fehler"), MessageButtons::Ok,
                             MessageIcon::Error);
        // Only name and size are replaced; bold, italic and underline stay as chosen. The setter
        // then passes the change on to the label.
        font.Name = QStringLiteral("SYSTEM");
        font.Size = c.size;
        (this->*c.set)(font);
    }
}

int TMainForm::MDIChildCount() const
{
    return int(ClientArea->subWindowList().size());
}

TMDIChildBase* TMainForm::OpenChildWindow(const QString& Caption, const BrowseRequest& request)
{
    // Null is returned when no factory is registered, when it raises an engine error, which is
    // reported first, or when it yields no window. Callers must test the result.
    if (!g_childFactory)
        return nullptr;
    std::unique_ptr<TMDIChildBase> child;
    try {
        child = g_childFactory(*this, request);
    } catch (const engine::Error& e) {
        platform::MessageBox(this, QString::fromStdString(e.what()), QStringLiteral("Fehler"),
                             MessageButtons::Ok, MessageIcon::Error);
        return nullptr;
    }
    if (!child)
        return nullptr;
    child->setWindowTitle(Caption);
    // Done only once a child really exists, so a failed opening leaves the background panel in
    // place.
    Panel3->hide();
    // Taken before release() empties the smart pointer. From then on the MDI window owns the
    // child, and the returned pointer is good only until that window is closed.
    TMDIChildBase* result = child.get();
    QMdiSubWindow* window = ClientArea->addSubWindow(child.release());
    // The area forgets a closed window only when it is gone; look again once that has happened.
    connect(window, &QObject::destroyed, this,
            [this] { QTimer::singleShot(0, this, [this] { UpdateMenuItems(); }); });
    window->show();
    UpdateMenuItems();
    return result;
}

void TMainForm::RefreshChildCounts()
{
    platform::WaitCursor wait;
    try {
        // The try block surrounds the whole loop: the first error ends the refresh, and a single
        // message appears instead of one for each window.
        for (QMdiSubWindow* window : ClientArea->subWindowList()) {
            // Yields null for a widget of another class, which is then skipped.
            if (auto* child = qobject_cast<TMDIChildBase*>(window->widget()))
                child->RefreshCount();
        }
    } catch (const engine::Error& e) {
        platform::MessageBox(this, QString::fromStdString(e.what()), QStringLiteral("Fehler"),
                             MessageButtons::Ok, MessageIcon::Error);
    }
}

void TMainForm::ShowStatusHint(const QString& text)
{
    Statusline->SetCaption(text);
}

void TMainForm::UpdateMenuItems()
{
    const bool any = MDIChildCount() > 0;
    // Arranging makes sense only with open windows; minimized ones count too.
    for (QAction* a : {Ueberlappend1, Nebeneinander1, Symboleanordnen1, Alleverkleinern1})
        a->setEnabled(any);
    if (!any) {
        // Brings the background panel back over the empty area. The opposite step, hiding it, is
        // done in OpenChildWindow.
        Panel3->show();
        Panel3->raise();
    }
}

void TMainForm::AlleverkleinernClick()
{
    const QList<QMdiSubWindow*> windows = ClientArea->subWindowList();
    // Works on a copy of the list, in creation order by default, from the newest window back to
    // the oldest.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        (*it)->showMinimized();
}

void TMainForm::SymboleanordnenClick()
{
    const QRect area = ClientArea->viewport()->rect();
    // Rows are filled from the bottom edge upwards. In an area of 600 x 400, three icons of 250 x
    // 30 go to (0, 370), (250, 370) and, as 500 + 250 exceeds 600, to (0, 340).
    int x = 0, bottom = area.bottom() + 1;
    for (QMdiSubWindow* window : ClientArea->subWindowList()) {
        if (!window->isMinimized())
            continue;
        const QSize size = window->size();
        // The test for x > 0 lets an icon wider than the area stay in a row it has just begun;
        // without it, the row would be moved up for nothing.
        if (x > 0 && x + size.width() > area.width()) {
            x = 0;
            bottom -= size.height();
        }
        window->move(x, bottom - size.height());
        x += size.width();
    }
}

void TMainForm::DatenbankmanagerClick()
{
    std::unique_ptr<TDateimanager1> dialog;
    {
        // The block ends the hourglass before exec(), so it shows only while the dialog is being
        // created.
        platform::WaitCursor wait;
        dialog = std::make_unique<TDateimanager1>(this, session_, schrift->font());
    }
    dialog->exec();
    // Frees the dialog before the form is redrawn.
    dialog.reset();
    repaint();
}

void TMainForm::NeueDatenbankClick()
{
    std::unique_ptr<Tneue_db> dialog;
    {
        platform::WaitCursor wait;
        // This copy ends with the block, so the address passed on is valid only while the dialog
        // is being constructed.
        const QFont font = schrift->font();
        dialog = std::make_unique<Tneue_db>(this, session_, &font);
    }
    dialog->exec();
}

void TMainForm::InfoClick()
{
    std::unique_ptr<TKartoinfo> dialog;
    {
        platform::WaitCursor wait;
        // The font goes in through the constructor, taken from the label, so a change in the
        // settings shows the next time this dialog is opened.
        dialog = std::make_unique<TKartoinfo>(this, schrift->font());
    }
    dialog->exec();
}

void TMainForm::Timer1Timer()
{
    Panel2->SetCaption(ClockText());
}

void TMainForm::Timer2Timer()
{
    if (g_queryCloser)
        g_queryCloser();
    // The timer would otherwise go on firing every 200 milliseconds; it has to be started anew for
    // another call.
    Timer2->stop();
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    ClientArea->closeAllSubWindows();
    // A child that refuses to close is still counted here. The form then stays open, and nothing
    // below has been stopped or freed.
    if (MDIChildCount() > 0) {
        event->ignore();
        return;
    }
    if (QueryWindowsOpen == 1 && g_queryCloser)
        g_queryCloser();
    Timer1->stop();
    // Done before the settings unit is shut down. The destructor makes the same test for a form
    // that is destroyed without having been closed.
    if (&SettingsFonts() == this)
        SetFontHolder(nullptr);
    if (Settings) {
        // The buffers are released while the settings unit is still up; the unit itself is ended
        // after them.
        FreeSettingsBuffers();
        DoneSettingsUnit();
    }
    platform::QuitHelp();
    event->accept();
}

void TMainForm::keyPressEvent(QKeyEvent* event)
{
    // F1 that no control's help context took opens the contents.
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        platform::ShowHelpContents();
        return;
    }
    QMainWindow::keyPressEvent(event);
}
