/*
 * Checks the helpers that lay out and dress forms by calling them on small widgets and reading
 * geometry, fonts, captions and dialog results back from Qt. Expected values are mostly literal
 * pixels, so a change in rounding or in the origin of a coordinate shows at once. Tests build
 * their own widgets and can run in any order. The help test also sets a help directory and opens a
 * viewer that do not belong to its widgets, so it ends by quitting the help and clearing the
 * directory.
 */
#include "platform/bevelpanel.h"
#include "platform/formgeometry.h"
#include "platform/helpviewer.h"
#include "support/temp_dir.h"

#include <QDialog>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(FormGeometry, PlacesChildrenByTableRowsInsideTheParentsClientArea)
{
    QWidget form;
    platform::SetClientSize(&form, 300, 200);
    // The numbers are left, top, width and height within the parent. This panel sits at 10, 20,
    // yet its label below is still expected at 8, 12, as positions do not add up across levels.
    auto* plain = platform::Place<platform::BevelPanel>(&form, {10, 20, 200, 150});
    auto* bordered = platform::Place<platform::BevelPanel>(&form, {0, 0, 100, 100});
    // A border shifts the origin for children by its one pixel: 26, 22 lands on 27, 23, with the
    // size unchanged.
    bordered->SetSingleBorder(true);
    struct Case {
        QWidget* parent;
        platform::Geometry row;
        QRect expected;
    } cases[] = {
        {&form, {5, 6, 70, 21}, QRect(5, 6, 70, 21)},
        {plain, {8, 12, 120, 16}, QRect(8, 12, 120, 16)},
        {bordered, {26, 22, 30, 20}, QRect(27, 23, 30, 20)}, // inside the one-pixel border
    };
    for (const Case& c : cases) {
        auto* label = platform::Place<QLabel>(c.parent, c.row, QStringLiteral("&Name:"));
        EXPECT_EQ(c.expected, label->geometry());
        EXPECT_EQ(c.parent, label->parentWidget());
        EXPECT_EQ(QStringLiteral("&Name:"), label->text());
    }
    EXPECT_EQ(QSize(300, 200), form.size());
    // Minimum and maximum equal to the size mean that the form cannot be resized by the user.
    EXPECT_EQ(QSize(300, 200), form.minimumSize());
    EXPECT_EQ(QSize(300, 200), form.maximumSize());
}

TEST(FormGeometry, ScreenFontsArePixelSizedAsOnA96DpiScreenAndConvertBack)
{
    // Pixels are points times 96 / 72, rounded to the nearest: 8 gives 10.67 and so 11, 10 gives
    // 13.33 and so 13.
    struct Case {
        int points;
        int pixels;
    } cases[] = {{8, 11}, {9, 12}, {10, 13}, {11, 15}, {12, 16}, {14, 19}, {16, 21}, {24, 32}, {28, 37}};
    for (const Case& c : cases) {
        QFont f = platform::ScreenFont(QStringLiteral("Arial"), c.points);
        EXPECT_EQ(c.pixels, f.pixelSize()) << c.points;
        EXPECT_EQ(QStringLiteral("Arial"), f.family());
    }
    // The way back is unambiguous because one point is more than one pixel, so no two point sizes
    // share a pixel size: 10 gives 13, and 13 * 72 / 96 = 9.75 rounds to 10 again.
    for (int points = 1; points <= 72; ++points)
        EXPECT_EQ(points, platform::PointSizeOf(platform::ScreenFont(QStringLiteral("Arial"), points)))
            << points;
    // The overload that takes a font converts its size and keeps the bold.
    QFont holder(QStringLiteral("Times New Roman"), 11);
    holder.setBold(true);
    QFont screen = platform::ScreenFont(holder);
    EXPECT_EQ(15, screen.pixelSize());
    EXPECT_TRUE(screen.bold());
}

TEST(FormGeometry, DialogFontGivesNameAndSizeToTheFormAndChildrenKeepTheirOwnAttributes)
{
    QWidget form;
    auto* plain = new QLabel(QStringLiteral("a"), &form);
    auto* bold = new QLabel(QStringLiteral("b"), &form);
    // A default font with one attribute set overrides just that one in Qt; family and size still
    // come from the parent. The Courier font below likewise fixes the family alone.
    QFont boldOnly;
    boldOnly.setBold(true);
    bold->setFont(boldOnly);
    auto* ownFace = new QLabel(QStringLiteral("c"), &form);
    QFont courier(QStringLiteral("Courier New"));
    ownFace->setFont(courier);

    QFont schrift(QStringLiteral("Times New Roman"), 9);
    schrift.setItalic(true); // style is not taken
    // Applied after the children got their fonts, so the checks see what reaches widgets that
    // already have attributes of their own. 9 points become 12 pixels.
    platform::ApplyDialogFont(&form, schrift);

    EXPECT_EQ(QStringLiteral("Times New Roman"), form.font().family());
    EXPECT_EQ(12, form.font().pixelSize());
    EXPECT_FALSE(form.font().italic());
    EXPECT_EQ(QStringLiteral("Times New Roman"), plain->font().family());
    EXPECT_EQ(12, plain->font().pixelSize());
    EXPECT_EQ(QStringLiteral("Times New Roman"), bold->font().family());
    EXPECT_EQ(12, bold->font().pixelSize());
    EXPECT_TRUE(bold->font().bold());
    EXPECT_EQ(QStringLiteral("Courier New"), ownFace->font().family());
    EXPECT_EQ(12, ownFace->font().pixelSize());
}

TEST(FormGeometry, CentresAFormOnTheScreenAndOverItsOwner)
{
    QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget form;
    platform::SetClientSize(&form, 384, 289);
    platform::CentreOnScreen(&form);
    // The available area need not start at 0, for instance beside a task bar, so its origin is
    // added in.
    EXPECT_EQ(area.x() + (area.width() - 384) / 2, form.x());
    EXPECT_EQ(area.y() + (area.height() - 289) / 2, form.y());

    QWidget owner;
    owner.setGeometry(50, 60, 500, 400);
    owner.show();
    // The window frame is known only once the owner is on screen, and the frame is what the dialog
    // is centred over.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    QWidget dialog;
    platform::SetClientSize(&dialog, 100, 80);
    platform::CentreOnOwner(&dialog, &owner);
    QRect frame = owner.frameGeometry();
    // The dialog is not shown, so it counts with its bare client size of 100 by 80, while the
    // owner counts with title bar and borders.
    EXPECT_EQ(frame.x() + (frame.width() - 100) / 2, dialog.x());
    EXPECT_EQ(frame.y() + (frame.height() - 80) / 2, dialog.y());
}

TEST(FormGeometry, StandardButtonsCarryGermanCaptionsHintsAndCloseTheDialog)
{
    struct Case {
        platform::StdButton kind;
        const char* caption;
        // When false, a click leaves the dialog open and its result untouched, so the form can act
        // on the button itself.
        bool closes;
        int result; // dialog result after a click, -1 when the dialog stays open
    } cases[] = {
        {platform::StdButton::Ok, "OK", true, QDialog::Accepted},
        {platform::StdButton::Cancel, "Abbrechen", true, QDialog::Rejected},
        {platform::StdButton::Ok, "OK", false, -1},
        {platform::StdButton::Cancel, "Abbrechen", false, -1},
        {platform::StdButton::Close, "&Schließen", true, QDialog::Rejected},
    };
    for (const Case& c : cases) {
        QDialog dialog;
        QPushButton* button =
            platform::MakeStdButton(&dialog, c.kind, {10, 10, 80, 27},
                                    QStringLiteral("Alle Einstellungen speichern |lang"), c.closes);
        EXPECT_EQ(QString::fromUtf8(c.caption), button->text());
        EXPECT_EQ(QRect(10, 10, 80, 27), button->geometry());
        // The hint is cut at the bar: the part before it becomes the tool tip, with its trailing
        // space, and the part after it the status tip.
        EXPECT_EQ(QStringLiteral("Alle Einstellungen speichern "), button->toolTip());
        EXPECT_EQ(QStringLiteral("lang"), button->statusTip());
        EXPECT_FALSE(button->icon().isNull());
        // Ok is the default button even when it does not close the dialog.
        EXPECT_EQ(c.kind == platform::StdButton::Ok, button->isDefault());
        dialog.show();
        QSignalSpy finished(&dialog, &QDialog::finished);
        button->click();
        if (c.result < 0) {
            EXPECT_TRUE(dialog.isVisible()) << c.caption;
            EXPECT_EQ(0, finished.count());
        } else {
            EXPECT_FALSE(dialog.isVisible()) << c.caption;
            EXPECT_EQ(c.result, dialog.result()) << c.caption;
        }
    }
}

TEST(FormGeometry, HelpButtonOpensTheNearestHelpContext)
{
    karto::test::TempDir dir;
    for (const char* name : {"index.html", "7.html", "12.html"}) {
        QFile f(QString::fromStdString(dir.file(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("<html><body>") + name + "</body></html>");
    }
    platform::SetHelpDirectory(QString::fromStdString(dir.path().string()));
    QDialog dialog;
    platform::SetHelpContext(&dialog, 7);
    auto* page = new QWidget(&dialog);
    // The button sits on a page with no context of its own, so the search climbs to the dialog and
    // finds 7.
    QPushButton* help = platform::MakeStdButton(page, platform::StdButton::Help, {0, 0, 80, 27}, {});
    EXPECT_EQ(QStringLiteral("&Hilfe"), help->text());
    help->click();
    ASSERT_NE(nullptr, platform::ActiveHelpViewer());
    EXPECT_TRUE(platform::ActiveHelpViewer()->CurrentPage().toLocalFile().endsWith("/7.html"));
    // Set after the button was made and already used, yet the next click opens 12: the context is
    // looked up at each click, and the page is nearer than the dialog.
    platform::SetHelpContext(page, 12);
    help->click();
    EXPECT_TRUE(platform::ActiveHelpViewer()->CurrentPage().toLocalFile().endsWith("/12.html"));
    platform::QuitHelp();
    platform::SetHelpDirectory(QString());
}

} // namespace
