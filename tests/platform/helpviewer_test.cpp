/*
 * Drives the help window through the free functions of platform: a test sets a help directory,
 * asks for a page by context number, by name or by F1, and compares the file the viewer ends up
 * on. The help directory and the active viewer are global to the process, so a test that opens
 * help has to close the viewer and reset the directory before the next one runs. HelpDir does this
 * in its destructor, while the test of the shipped pages does it by hand.
 */
#include "platform/helpviewer.h"
#include "support/temp_dir.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextBrowser>
#include <gtest/gtest.h>

namespace {

// A help directory with the pages the test names.
class HelpDir {
public:
    // Writes one page per name before the directory is set. Title and body differ on purpose:
    // info.html gets the title "T info.html", which a test can find again in the window title. An
    // empty list leaves an existing directory without pages.
    explicit HelpDir(std::initializer_list<const char*> pages)
    {
        for (const char* name : pages) {
            // The file is closed at the end of each round, so its text is on disk before a viewer
            // loads it.
            QFile f(QString::fromStdString(dir_.file(name)));
            f.open(QIODevice::WriteOnly);
            f.write(QByteArray("<html><head><title>T ") + name + "</title></head><body>Seite " + name +
                    "</body></html>");
        }
        platform::SetHelpDirectory(path());
    }
    // Runs before dir_ is destroyed, so the viewer is closed and the global setting cleared while
    // the directory is still there.
    ~HelpDir()
    {
        platform::QuitHelp();
        platform::SetHelpDirectory(QString());
    }
    QString path() const { return QString::fromStdString(dir_.path().string()); }

private:
    karto::test::TempDir dir_;
};

QString ShownFile()
{
    platform::HelpViewer* viewer = platform::ActiveHelpViewer();
    return viewer ? QFileInfo(viewer->CurrentPage().toLocalFile()).fileName() : QStringLiteral("<none>");
}

TEST(HelpViewer, OpensThePageOfAContextAndFallsBackToTheContents)
{
    HelpDir dir({"index.html", "3.html", "info.html"});
    struct Case {
        int context;
        const char* shown;
    } cases[] = {{3, "3.html"}, {99, "index.html"}, {0, "index.html"}, {-5, "index.html"}};
    // Only 3 has a page of its own; 99, 0 and -5 lead to index.html. The viewer stays open between
    // the rounds, so going from 3 to 99 also shows that an open window changes its page.
    for (const Case& c : cases) {
        platform::ShowHelp(c.context);
        EXPECT_EQ(QString::fromLatin1(c.shown), ShownFile()) << c.context;
        EXPECT_TRUE(platform::ActiveHelpViewer()->isVisible());
    }
    platform::ShowHelpPage(QStringLiteral("info.html"));
    EXPECT_EQ(QStringLiteral("info.html"), ShownFile());
    EXPECT_EQ(QStringLiteral("Karto-Hilfe - T info.html"), platform::ActiveHelpViewer()->windowTitle());
    platform::ShowHelpContents();
    EXPECT_EQ(QStringLiteral("index.html"), ShownFile());
    platform::HelpViewer* first = platform::ActiveHelpViewer();
    platform::ShowHelp(3);
    EXPECT_EQ(first, platform::ActiveHelpViewer()) << "one help window for the program";
    platform::QuitHelp();
    EXPECT_EQ(nullptr, platform::ActiveHelpViewer());
}

TEST(HelpViewer, SaysSoInGermanWhenThereAreNoPages)
{
    HelpDir dir({});
    platform::ShowHelp(3);
    platform::HelpViewer* viewer = platform::ActiveHelpViewer();
    ASSERT_NE(nullptr, viewer);
    // The window opens even though index.html is missing too. It then holds a text of its own and
    // no page address, and HelpPageFile reports the missing page as an empty string.
    EXPECT_TRUE(viewer->CurrentPage().isEmpty());
    EXPECT_TRUE(viewer->Browser()->toPlainText().contains(QStringLiteral("keine Hilfeseiten")));
    EXPECT_TRUE(platform::HelpPageFile(3).isEmpty());
}

TEST(HelpViewer, F1OpensTheNearestContextOfTheFocusedWidgetOrMenuItem)
{
    HelpDir dir({"index.html", "3.html", "19.html", "52.html"});
    QWidget form;
    auto* withOwn = new QLineEdit(&form);
    auto* inherits = new QLineEdit(&form);
    // withOwn overrides the form's 3 with 19; inherits has no context and takes the 3 of its
    // parent.
    platform::SetHelpContext(&form, 3);
    platform::SetHelpContext(withOwn, 19);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    struct Case {
        QWidget* focus;
        const char* shown;
    } cases[] = {{withOwn, "19.html"}, {inherits, "3.html"}};
    for (const Case& c : cases) {
        // Closes the viewer first, so ShownFile cannot report the page of the round before.
        platform::QuitHelp();
        QTest::keyClick(c.focus, Qt::Key_F1);
        EXPECT_EQ(QString::fromLatin1(c.shown), ShownFile());
    }

    platform::QuitHelp();
    // Neither the field nor its window has a context, so F1 opens nothing, although index.html
    // exists. This differs from ShowHelp with an unknown number, which falls back to the contents.
    QWidget bare;
    auto* edit = new QLineEdit(&bare);
    QTest::keyClick(edit, Qt::Key_F1);
    EXPECT_EQ(nullptr, platform::ActiveHelpViewer()) << "no context, no help";

    QMenu menu;
    QAction* item = menu.addAction(QStringLiteral("Thesaurus bearbeiten ..."));
    platform::SetHelpContext(item, 52);
    // popup() returns at once, where exec() would block. The key goes to the menu because an
    // action is no widget; the active action then decides the context.
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(menu.isVisible());
    menu.setActiveAction(item);
    QTest::keyClick(&menu, Qt::Key_F1);
    EXPECT_EQ(QStringLiteral("52.html"), ShownFile());
    menu.close();
}

TEST(HelpViewer, StaysUsableBesideAModalDialog)
{
    HelpDir dir({"index.html", "7.html"});
    QDialog dialog;
    dialog.setWindowModality(Qt::ApplicationModal);
    // show() instead of exec() makes the dialog modal without a nested event loop, so the test can
    // go on.
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    platform::ShowHelp(7);
    platform::HelpViewer* viewer = platform::ActiveHelpViewer();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer));
    // findChild returns the first button it meets, so the caption is checked before the click. The
    // viewer stands on 7.html, and only a click that arrives can bring it to index.html.
    auto* contents = viewer->findChild<QPushButton*>();
    ASSERT_NE(nullptr, contents);
    ASSERT_EQ(QStringLiteral("&Inhalt"), contents->text());
    QTest::mouseClick(contents, Qt::LeftButton);
    EXPECT_EQ(QStringLiteral("index.html"), ShownFile()) << "the click reached the help window";
}

TEST(HelpViewer, DefaultDirectoryIsBesideTheProgramFile)
{
    platform::SetHelpDirectory(QString());
    EXPECT_EQ(QDir(QCoreApplication::applicationDirPath()).filePath("help"), platform::HelpDirectory());
}

// The shipped pages: one for every help context of the main menu, each titled, every link resolving.
TEST(HelpPages, EveryMenuContextHasAPageAndEveryLinkResolves)
{
    QDir shipped(QStringLiteral(KARTO_SOURCE_DIR "/resources/help"));
    platform::SetHelpDirectory(shipped.path());
    // Written out by hand: a context added to the menu is not covered until its number is added
    // here.
    const int menuContexts[] = {2, 3, 6, 7, 14, 15, 16, 17, 18, 19, 50, 51, 52, 53, 54, 55, 56};
    for (int context : menuContexts)
        EXPECT_TRUE(platform::HelpPageFile(context).endsWith(QStringLiteral("/%1.html").arg(context)))
            << context;
    EXPECT_TRUE(shipped.exists(QStringLiteral("index.html")));
    EXPECT_TRUE(shipped.exists(QStringLiteral("info.html")));

    // The capture stops at a quote or '#', so "3.html#teil" is checked as 3.html, and a link of
    // only "#teil" does not match at all. A web address would be looked up as a file name and
    // fail.
    QRegularExpression href(QStringLiteral("href=\"([^\"#]+)"));
    QRegularExpression title(QStringLiteral("<title>([^<]+)</title>"));
    for (const QString& name : shipped.entryList({QStringLiteral("*.html")}, QDir::Files)) {
        QFile f(shipped.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QString html = QString::fromUtf8(f.readAll());
        EXPECT_TRUE(title.match(html).hasMatch()) << name.toStdString();
        EXPECT_TRUE(html.contains(QStringLiteral("charset=\"utf-8\""))) << name.toStdString();
        for (auto it = href.globalMatch(html); it.hasNext();) {
            QString target = it.next().captured(1);
            EXPECT_TRUE(shipped.exists(target)) << name.toStdString() << " -> " << target.toStdString();
        }
    }
    platform::ShowHelp(3);
    EXPECT_EQ(QStringLiteral("Karto-Hilfe - Datenbankmanager"), platform::ActiveHelpViewer()->windowTitle());
    // The umlaut shows that the page was decoded with the right character set.
    EXPECT_TRUE(
        platform::ActiveHelpViewer()->Browser()->toPlainText().contains(QStringLiteral("Änderungen")));
    platform::QuitHelp();
    platform::SetHelpDirectory(QString());
}

} // namespace
