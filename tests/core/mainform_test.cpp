/*
 * Takes the main window through its life: menu states, child windows, fonts, hints, closing, the
 * question about the small editor and the first start. MainFormTest writes a KARTO.INI with one
 * database and registers a factory, so that OpenChildWindow yields TestChild objects, which a test
 * can make fail or refuse to close. A message box has to be announced in boxes, with its answer,
 * before the step that raises it. Closing the form frees the global Settings, so nothing may read
 * them after that.
 */
#include "core/mainform.h"

#include "core/fontcomb.h"
#include "engine/error.h"
#include "platform/bevelpanel.h"
#include "platform/helpviewer.h"
#include "platform/hints.h"
#include "support/program_dir_fixture.h"

#include <QAction>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStatusTipEvent>
#include <QTest>

namespace {

using platform::MessageResult;

// A browse window stand-in: counts its refreshes, may fail one, may refuse to close.
class TestChild final : public TMDIChildBase {
public:
    // Counts before it throws, so a failed refresh is counted too.
    void RefreshCount() override
    {
        ++refreshed;
        if (fail)
            throw engine::Error("Tabelle beschädigt");
    }
    int refreshed = 0;
    bool fail = false;
    bool refuseClose = false;

protected:
    // A close event arrives accepted, so leaving it alone lets the window close. The base class's
    // handler is not called.
    void closeEvent(QCloseEvent* event) override
    {
        if (refuseClose)
            event->ignore();
    }
};

// processEvents alone does not carry out deleteLater requests made at this level, so they are sent
// explicitly. It takes several rounds because handling one event may post the next.
void Settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

class MainFormTest : public karto::test::ProgramDirTest {
protected:
    void SetUp() override
    {
        // The base class comes first: progDir, used in the next line, is its member.
        ProgramDirTest::SetUp();
        WriteIniWithDatabases({progDir + "/lit.dbf/Literatur"});
        SetChildWindowFactory([](TMainForm&, const BrowseRequest&) { return std::make_unique<TestChild>(); });
    }
    void TearDown() override
    {
        // The handlers are global and the tests' lambdas hold references to local variables, so
        // they must be gone before the next test.
        SetChildWindowFactory({});
        SetFirstStartHandler({});
        SetQueryWindowCloser({});
        ProgramDirTest::TearDown();
    }

    // The cast is right only while the factory from SetUp is registered; a test that replaces it
    // calls OpenChildWindow directly. The pointer must not be used once the child has closed.
    static TestChild* Open(TMainForm& form, const QString& caption)
    {
        return static_cast<TestChild*>(form.OpenChildWindow(caption, BrowseRequest{}));
    }
};

TEST_F(MainFormTest, OnlyBuiltCommandsAreEnabledAndTheWindowCommandsFollowTheChildren)
{
    TMainForm form(session);
    // isVisible is false for every widget inside a hidden window, so without this the Panel3 check
    // below would fail at the first step.
    form.show();
    const std::vector<QAction*> built = {form.Datenbankmanager1, form.NeueDatenbankerstellen1, form.Info1,
                                         form.Inhalt1, form.Beenden1};
    const std::vector<QAction*> later = {form.Druckmaskenmanager1,
                                         form.Systemeinstellungen1,
                                         form.Systeminformationen1,
                                         form.Stammdatensaetzeimportieren1,
                                         form.Zeitschrifteninformationen1,
                                         form.Verlagsinformationen1,
                                         form.Thesaurusimportieren1,
                                         form.Abfrage1,
                                         form.Pflege1,
                                         form.Autorenindex1,
                                         form.Titelindex1,
                                         form.Zeitschriftenindex1,
                                         form.Verlagindex1,
                                         form.Standortindex1,
                                         form.Katalogindex1,
                                         form.Schlagwortindex1,
                                         form.Thesaurusbearbeiten1,
                                         form.Referenztabellenneuaufbauen1,
                                         form.Datenbankenverkleinern1,
                                         form.Druckmaskengenerator1};
    const std::vector<QAction*> windowCommands = {form.Ueberlappend1, form.Nebeneinander1,
                                                  form.Symboleanordnen1, form.Alleverkleinern1};
    for (QAction* a : built)
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    for (QAction* a : later)
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();

    // The steps build on each other, and children is the count expected after the step, not the
    // change it makes.
    struct Step {
        const char* what;
        std::function<void()> act;
        int children;
    };
    TestChild* first = nullptr;
    TestChild* second = nullptr;
    // The lambdas capture by reference, since first and second get their values only when the
    // opening steps run.
    const Step steps[] = {
        {"start", [] {}, 0},
        {"open one", [&] { first = Open(form, "Pflege: Literatur"); }, 1},
        {"open another", [&] { second = Open(form, "Abfrage: Literatur"); }, 2},
        {"close the first", [&] { first->CloseChild(); }, 1},
        {"close the last", [&] { second->CloseChild(); }, 0},
    };
    for (const Step& s : steps) {
        s.act();
        // A closed child may be deleted only through a posted event, so the count is taken after
        // this.
        Settle();
        EXPECT_EQ(s.children, form.MDIChildCount()) << s.what;
        for (QAction* a : windowCommands)
            EXPECT_EQ(s.children > 0, a->isEnabled()) << s.what << ": " << a->text().toStdString();
        EXPECT_EQ(s.children == 0, form.Panel3->isVisible()) << s.what;
    }
}

TEST_F(MainFormTest, TheWindowMenuListsTheChildrenAndMinimisesThemAll)
{
    TMainForm form(session);
    form.show();
    Open(form, "Pflege: A");
    Open(form, "Pflege: B");
    // Stands for opening the menu, without a pop-up that would wait for input.
    emit form.WindowMenu->aboutToShow();
    QStringList entries;
    for (QAction* a : form.WindowMenu->actions())
        if (!a->isSeparator())
            entries << a->text();
    // The children follow the four fixed commands, numbered from 1 in the order they were opened,
    // with the digit as the shortcut key.
    EXPECT_EQ((QStringList{"Ü&berlappend", "&Nebeneinander", "&Symbole anordnen", "&Alle verkleinern",
                           "&1 Pflege: A", "&2 Pflege: B"}),
              entries);
    form.Alleverkleinern1->trigger();
    for (QMdiSubWindow* w : form.ClientArea->subWindowList())
        EXPECT_TRUE(w->isMinimized());
    form.Symboleanordnen1->trigger();
    // The minimised windows line up along the bottom edge without a gap. QRect::right() is the
    // last column inside, hence the + 1: a window at 0 with width 160 has right() 159, and its
    // neighbour starts at 160.
    const QList<QMdiSubWindow*> windows = form.ClientArea->subWindowList();
    EXPECT_EQ(windows[0]->geometry().bottom(), form.ClientArea->viewport()->rect().bottom());
    EXPECT_EQ(windows[0]->geometry().right() + 1, windows[1]->geometry().left());
}

TEST_F(MainFormTest, RefreshChildCountsRefreshesEveryChildAndAnErrorStopsWithItsMessage)
{
    TMainForm form(session);
    TestChild* a = Open(form, "A");
    TestChild* b = Open(form, "B");
    TestChild* c = Open(form, "C");
    form.RefreshChildCounts();
    EXPECT_EQ(1, a->refreshed);
    EXPECT_EQ(1, c->refreshed);

    // The children are refreshed in the order they were opened, so a failure in B leaves A at 2
    // and C at 1. B itself also reaches 2, as its counter rises before the throw.
    b->fail = true;
    boxes.ExpectExact(QStringLiteral("Tabelle beschädigt"), MessageResult::Ok);
    form.RefreshChildCounts();
    EXPECT_EQ(2, a->refreshed);
    EXPECT_EQ(2, b->refreshed);
    EXPECT_EQ(1, c->refreshed) << "the loop stops at the error";
    EXPECT_EQ(nullptr, QGuiApplication::overrideCursor()) << "the hourglass is gone";

    // An error while a child is being made must not leave OpenChildWindow: it becomes a message
    // box and a null result, and the count stays at three.
    SetChildWindowFactory([](TMainForm&, const BrowseRequest&) -> std::unique_ptr<TMDIChildBase> {
        throw engine::Error("kein Zugriff");
    });
    boxes.ExpectExact(QStringLiteral("kein Zugriff"), MessageResult::Ok);
    EXPECT_EQ(nullptr, form.OpenChildWindow("D", BrowseRequest{}));
    EXPECT_EQ(3, form.MDIChildCount());
}

TEST_F(MainFormTest, AFontThatIsNotInstalledBecomesSystemForThisRun)
{
    const QString message =
        QStringLiteral("Die von Ihnen gewählte Schriftart für alle Dialogelemente in Karto ist "
                       "nicht mehr installiert. Karto verwendet deshalb die Schriftart System.");
    struct Case {
        std::string karto;
        int boxes;
        FontSpec dialog, editor;
    };
    // Each missing font costs one box and is replaced on its own. The replacement sets name and
    // size, 8 for the dialogs and 9 for the editor, but keeps the style: "Gibtsnicht,12,fett"
    // becomes SYSTEM, 9, bold. "arial" counts as installed and keeps its spelling.
    const Case cases[] = {
        {"Standardschrift=Arial,10\r\nBsschrift=Times New Roman,11,fett\r\n",
         0,
         {"Arial", 10},
         {"Times New Roman", 11, true}},
        {"Standardschrift=Gibtsnicht,10\r\nBsschrift=arial,12,kursiv\r\n",
         1,
         {"SYSTEM", 8},
         {"arial", 12, false, true}},
        {"Standardschrift=Arial,10\r\nBsschrift=Gibtsnicht,12,fett\r\n",
         1,
         {"Arial", 10},
         {"SYSTEM", 9, true}},
        {"Standardschrift=Fehlt,10\r\nBsschrift=Fehlt auch,12\r\n", 2, {"SYSTEM", 8}, {"SYSTEM", 9}},
    };
    for (const Case& c : cases) {
        WriteIniWithDatabases({progDir + "/lit.dbf/Literatur"}, "Ersterstart=0\r\n" + c.karto);
        // Read before the form exists, so the comparison below covers all the form does while it
        // is being built.
        const std::string before = Ini();
        for (int i = 0; i < c.boxes; ++i)
            boxes.ExpectExact(message, MessageResult::Ok);
        TMainForm form(session);
        EXPECT_EQ(c.dialog, form.DialogFont()) << c.karto;
        EXPECT_EQ(c.editor, form.EditorFont()) << c.karto;
        // family() returns the name that was asked for, not the font Qt finds for it, so "SYSTEM"
        // can be compared even though no such font is installed.
        EXPECT_EQ(c.dialog.Name, form.schrift->font().family()) << c.karto;
        EXPECT_EQ(c.dialog.Size, form.schrift->font().pointSize()) << c.karto;
        EXPECT_EQ(c.editor.Name, form.bsschrift->font().family()) << c.karto;
        EXPECT_EQ(before, Ini()) << "nothing is written back";
        EXPECT_EQ(0u, boxes.Pending());
    }
}

TEST_F(MainFormTest, TheWindowCarriesFontsStatusLineAndHintsUntilItClosesAndItsChildrenAgree)
{
    // Held by pointer because the test destroys the form itself, after it has closed.
    auto form = std::make_unique<TMainForm>(session);
    EXPECT_EQ(QStringLiteral("Karto"), form->windowTitle());
    EXPECT_EQ(form.get(), &SettingsFonts());
    for (const char* className : {"QMessageBox", "QMenu"})
        EXPECT_EQ(QApplication::font(className).family(), form->schrift->font().family())
            << className << " boxes and pop-up menus share the dialog font";
    EXPECT_EQ(QString::fromUtf8(TMainForm::kVersionLine), form->Statusline->Caption());
    EXPECT_EQ(QString::fromUtf8(TMainForm::kVersionLine), form->Statusline->toolTip());
    EXPECT_TRUE(QTime::fromString(form->Panel2->Caption(), QStringLiteral("hh:mm:ss")).isValid());
    EXPECT_EQ(2500, platform::HintSystem::Instance().HintPause());
    EXPECT_EQ(200, form->Timer2->interval());
    EXPECT_FALSE(form->Timer2->isActive());
    EXPECT_FALSE(form->Closetimer->isActive());
    EXPECT_EQ(1, Settings->DbCount) << "the settings were read";

    // The tip is sent to a panel inside the form, so it has to find its way up to the window to
    // appear in the status line.
    QStatusTipEvent tip(QStringLiteral("Karto beenden"));
    QCoreApplication::sendEvent(form->Panel3, &tip);
    EXPECT_EQ(QStringLiteral("Karto beenden"), form->Statusline->Caption()) << "hints go to the status line";

    platform::SetHelpDirectory(QStringLiteral(KARTO_SOURCE_DIR "/resources/help"));
    QTest::keyClick(form.get(), Qt::Key_F1);
    ASSERT_NE(nullptr, platform::ActiveHelpViewer());
    EXPECT_TRUE(platform::ActiveHelpViewer()->CurrentPage().path().endsWith("index.html"));

    int queryClosed = 0;
    SetQueryWindowCloser([&] { ++queryClosed; });
    // The wait of 300 ms covers one interval of 200 ms but not two. A single call is therefore
    // expected either way, and only the isActive check shows that the timer stopped itself.
    form->Timer2->start();
    QTest::qWait(300);
    EXPECT_EQ(1, queryClosed);
    EXPECT_FALSE(form->Timer2->isActive());

    TestChild* stubborn = Open(*form, "Pflege: Literatur");
    stubborn->refuseClose = true;
    // Makes the form believe a query window is open. The refused close must still leave
    // queryClosed at 1 and Settings in place: the children are asked before anything is taken
    // down.
    form->QueryWindowsOpen = 1;
    EXPECT_FALSE(form->close()) << "a browse window that refuses stops the close";
    EXPECT_NE(nullptr, Settings);
    EXPECT_EQ(1, queryClosed);
    stubborn->refuseClose = false;
    EXPECT_TRUE(form->close());
    Settle();
    EXPECT_EQ(2, queryClosed) << "the open query windows are freed";
    EXPECT_EQ(nullptr, Settings) << "the settings are freed";
    EXPECT_NE(form.get(), &SettingsFonts());
    EXPECT_EQ(nullptr, platform::ActiveHelpViewer()) << "the help quits";
    // By now Settings is null, so the form's destructor has to manage without it.
    form.reset();
    platform::SetHelpDirectory(QString());
}

TEST_F(MainFormTest, TheSmallEditorIsOfferedOnNarrowScreensUnlessChosenOrAtTheFirstStart)
{
    const QString question =
        QStringLiteral("Es ist die Bildschirmmaske für 800x600 Bildpunkte ausgewählt, Sie benutzen aber eine "
                       "Auflösung kleiner "
                       "800x600. Möchten Sie die Bildschirmmaske für 640x480 Bildpunkte benutzen?");
    struct Case {
        int width;
        uint8_t smallMask, firstStart;
        bool asked;
        MessageResult answer;
        uint8_t after;
    };
    // The limit is exclusive: 799 leads to the question, 800 does not. Nor is it asked when the
    // small editor is already chosen or at the first start. Answering No leaves the setting at 0;
    // where nothing is asked, the answer column is unused.
    const Case cases[] = {
        {640, 0, 0, true, MessageResult::Yes, 1}, {640, 0, 0, true, MessageResult::No, 0},
        {799, 0, 0, true, MessageResult::Yes, 1}, {800, 0, 0, false, MessageResult::No, 0},
        {640, 1, 0, false, MessageResult::No, 1}, {640, 0, 1, false, MessageResult::No, 0},
    };
    for (const Case& c : cases) {
        Settings->SmallMask = c.smallMask;
        Settings->FirstStart = c.firstStart;
        if (c.asked)
            boxes.ExpectExact(question, c.answer);
        OfferSmallMask(c.width);
        EXPECT_EQ(c.after, Settings->SmallMask) << c.width;
        // Zero means that the announced question really came up.
        EXPECT_EQ(0u, boxes.Pending()) << c.width;
    }
}

TEST_F(MainFormTest, TheFirstStartCompletionRunsOnlyWhenRegisteredAndDue)
{
    TMainForm form(session);
    int runs = 0;
    struct Case {
        bool registered;
        uint8_t firstStart;
        bool runs;
    };
    // Neither condition is enough alone: a due first start without a handler and a handler without
    // a due first start both return false.
    for (const Case& c : {Case{false, 1, false}, Case{true, 0, false}, Case{true, 1, true}}) {
        SetFirstStartHandler(c.registered ? FirstStartHandler([&](TMainForm& f) {
            EXPECT_EQ(&form, &f);
            ++runs;
        })
                                          : FirstStartHandler());
        // Set only after the form was built, because building it reads the settings from the file.
        Settings->FirstStart = c.firstStart;
        runs = 0;
        EXPECT_EQ(c.runs, RunFirstStartIfDue(form));
        // The return value has to agree with what happened: true goes with exactly one call, false
        // with none.
        EXPECT_EQ(c.runs ? 1 : 0, runs);
    }
}

} // namespace
