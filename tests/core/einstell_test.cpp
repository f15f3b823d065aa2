// The settings dialog and its directory dialog: what the pages show, what OK stores and writes,
// what takes effect at once, and that Cancel writes nothing.
#include "core/einstell.h"

#include "core/verz.h"
#include "installed_program_fixture.h"
#include "platform/bevelpanel.h"
#include "platform/hints.h"
#include "support/file_bytes.h"
#include "support/program_dir_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using platform::MessageResult;

// Gives each test the same known settings, in memory and in the INI file, and replaces the global
// handler that recreates the program's forms with a counter. Tests can then tell whether the
// dialog asked for that without any forms being built.
class SettingsDialogTest : public karto::test::InstalledProgramTest {
protected:
    void SetUp() override
    {
        InstalledProgramTest::SetUp();
        // The settings of a completed first start.
        Tdatenbank1& s = *Settings;
        s.ShowHints = 1;
        s.HintPause = 2000;
        // The palette counts from 1, so the entries run from 0xC1 to 0xE0; entry 1 is the Á that
        // the OK test finds again in the file.
        for (int k = 1; k <= 32; ++k)
            s.SpecialChars[k] = QString(QChar(0xC0 + k));
        // Width 0 means that a column is hidden. Four fields get a width of their own, so a test
        // can see whether an existing width was kept or replaced by a default.
        s.FieldWidths.Fill(0);
        s.FieldWidths[2] = 220;
        s.FieldWidths[4] = 220;
        s.FieldWidths[31] = 10;
        s.FieldWidths[27] = 33;
        // The captions differ from the field names only in case, which is enough to show in the
        // written file that key and caption come from different sources.
        for (int i = 0; i < kRecordFields; ++i)
            s.FieldCaptions[i] = FieldNameByNumber(i).toLower();
        s.KeepContents.Fill(0);
        s.KeepContents[1] = 1;
        // The groups are written out so that the file agrees with Settings before a dialog is
        // opened.
        for (const char* group : {"Feldbeschreibung", "Datenbanken", "Sonderzeichen"})
            ASSERT_TRUE(WriteIniSection(QString::fromLatin1(group)));
        // The former handler is kept so that TearDown can put it back.
        previousRecreate_ = SetRecreateGlobalFormsHandler([this] { ++recreated_; });
    }

    void TearDown() override
    {
        // The counting handler refers to this fixture, so it has to be replaced before the fixture
        // goes away; a later call would otherwise reach a destroyed object.
        SetRecreateGlobalFormsHandler(std::move(previousRecreate_));
        InstalledProgramTest::TearDown();
    }

    // Raw bytes, so that even a rewrite with the same values in another order or format would be
    // noticed.
    std::string IniBytes() const { return karto::test::ReadFileBytes(home_ + "/KARTO.INI"); }

    int recreated_ = 0;
    RecreateGlobalFormsHandler previousRecreate_;
};

TEST_F(SettingsDialogTest, ShowingFillsEveryPageFromTheSettings)
{
    Settings->NetworkMode = 0;
    Settings->TitleRefAuto = 1;
    Settings->ReferenceDir = "/daten/ref";
    TEinstellungendialog d;
    EXPECT_EQ(0, d.TabbedNotebook1->currentIndex());
    // The page is chosen before the dialog is shown, and showing fills the controls without going
    // back to the first page.
    d.TabbedNotebook1->setCurrentIndex(2); // as the browse window opens it
    d.show();
    EXPECT_EQ(2, d.TabbedNotebook1->currentIndex());
    EXPECT_EQ("&Datenauflistung", d.TabbedNotebook1->tabText(2).toStdString());
    EXPECT_EQ(5, d.TabbedNotebook1->count());
    EXPECT_EQ(QSize(479, 383), d.size());
    for (int page = 0; page < d.TabbedNotebook1->count(); ++page) {
        QWidget* w = d.TabbedNotebook1->widget(page);
        // Only direct children are examined, because their geometry is given in the page's own
        // coordinates; deeper ones would be measured against another parent.
        for (QWidget* child : w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            EXPECT_TRUE(w->rect().contains(child->geometry()))
                << "page " << page << ": " << child->metaObject()->className() << " is cut off";
    }

    EXPECT_EQ(Home(), d.tempedit->text());
    EXPECT_TRUE(d.tempedit->isReadOnly());
    EXPECT_EQ("/daten/ref", d.Edit3->text().toStdString());
    EXPECT_EQ("Deaktiviert durch Benutzer", d.Panel2->Caption().toStdString());
    EXPECT_EQ("Arial, 9 Punkt", d.Label17->text().toStdString());
    EXPECT_EQ("Arial, 11 Punkt, Fett", d.Label10->text().toStdString());
    EXPECT_TRUE(d.CheckBox7->isChecked());
    EXPECT_TRUE(d.SpinEdit1->isEnabled());
    EXPECT_EQ(2000, d.SpinEdit1->value());
    // The pause is handed to the hint system as soon as the dialog shows, not only when it is
    // confirmed.
    EXPECT_EQ(2000, platform::HintSystem::Instance().HintPause());
    EXPECT_EQ(1, d.ComboBox1->currentIndex());
    EXPECT_EQ(0, d.ComboBox2->currentIndex());
    for (int k = 1; k <= 32; ++k)
        EXPECT_EQ(Settings->SpecialChars[k], d.PaletteChar(k)) << k;
    for (int i = 0; i < kRecordFields; ++i) {
        SCOPED_TRACE(i);
        // Fields without a box of their own have a null pointer in f, so the pointer has to be
        // checked before it is used.
        EXPECT_EQ(HasColumnBox(i), d.f[size_t(i)] != nullptr);
        if (d.f[size_t(i)]) {
            EXPECT_EQ(Settings->FieldWidths[i] > 0, d.f[size_t(i)]->isChecked());
        }
    }
    // Ncheck is used from 1 to 17, matching the numbers of the settings it shows. The fixture
    // switched on number 1 alone.
    for (int i = 1; i <= 17; ++i)
        EXPECT_EQ(i == 1, d.Ncheck[size_t(i)]->isChecked()) << i;

    const QStringList list = TEinstellungendialog::SpecialCharList();
    // Seven entries come first, then 32 for 0x80 to 0x9F at places 7 to 38, then 95 for 0xA1 to
    // 0xFF at places 39 to 133: 7 + 32 + 95 = 134.
    ASSERT_EQ(134, list.size());
    EXPECT_EQ(list, [&] {
        QStringList shown;
        for (int i = 0; i < d.ListBox1->count(); ++i)
            shown << d.ListBox1->item(i)->text();
        return shown;
    }());
    EXPECT_EQ(" ", list[0].toStdString());
    EXPECT_EQ("", list[3].toStdString());
    EXPECT_EQ(QString(QChar(0x20AC)), list[7]); // 0x80, the euro sign
    EXPECT_EQ(QString(QChar(0xA1)), list[39]);  // 0xA0 is left out
    EXPECT_EQ(QString(QChar(0xFF)), list[133]);
}

// Every page's controls go to their settings and groups; one OK writes them all.
TEST_F(SettingsDialogTest, OkStoresEveryPageAndWritesItsGroups)
{
    // A case pairs one change in the dialog with the key it must reach. Since the changes are made
    // to a single dialog and saved together, no two cases may change the same setting to different
    // values.
    struct Case {
        const char* what;
        std::function<void(TEinstellungendialog&)> change;
        const char* group;
        const char* key;
        // The text as the profile reader returns it. For a column it consists of the caption, two
        // backslashes and the width.
        std::string value; // UTF-8
    };
    // Cases with an empty change check that untouched values are written back as they were. A
    // newly shown column gets a width of 80, the keywords 100, and a hidden column 0.
    const std::vector<Case> cases = {
        {"hints off", [](auto& d) { d.CheckBox7->setChecked(false); }, "Karto", "Quickhelps", "0"},
        {"hint delay", [](auto& d) { d.SpinEdit1->setValue(475); }, "Karto", "Quickhelppause", "475"},
        {"temp directory", [](auto& d) { d.tempedit->setText("/tmp/karto"); }, "Karto", "Tempverzeichnis",
         "/tmp/karto"},
        {"reference directory as typed", [](auto& d) { d.Edit3->setText("/daten/ref/"); }, "Karto",
         "Hilfsindexverzeichnis", "/daten/ref/"},
        {"palette: a list entry dropped on button 2",
         [](auto& d) {
             // A drop has no text of its own; the handler takes the list's current row, so the row
             // has to be set first. Row 5 is the tilde.
             d.ListBox1->setCurrentRow(5);
             d.Button1DragDrop(2);
         },
         "Sonderzeichen", "2", "~"},
        {"palette: the empty entry dropped on button 32",
         [](auto& d) {
             // Row 3 is the empty entry, which is how a palette button is cleared. The key is
             // still written, with nothing after it.
             d.ListBox1->setCurrentRow(3);
             d.Button1DragDrop(32);
         },
         "Sonderzeichen", "32", ""},
        {"palette: unchanged entries written back", [](auto&) {}, "Sonderzeichen", "1", "Á"},
        {"column hidden", [](auto& d) { d.f[2]->setChecked(false); }, "Feldbeschreibung", "AUTOR",
         "autor\\\\0"},
        {"column kept", [](auto&) {}, "Feldbeschreibung", "TITEL", "titel\\\\220"},
        {"column newly shown", [](auto& d) { d.f[0]->setChecked(true); }, "Feldbeschreibung", "BEARB",
         "bearb\\\\80"},
        {"keywords shown", [](auto& d) { d.f[15]->setChecked(true); }, "Feldbeschreibung", "SCHLAGW8",
         "schlagw8\\\\100"},
        {"special number untouched", [](auto&) {}, "Feldbeschreibung", "SONDERNR", "sondernr\\\\33"},
        {"small mask by keyboard", [](auto& d) { QTest::keyClick(d.CheckBox2, Qt::Key_Space); }, "Karto",
         "Maske-480", "1"},
        {"black and white", [](auto& d) { d.CheckBox3->setChecked(true); }, "Karto", "B&W", "1"},
        {"special characters at once", [](auto& d) { d.CheckBox1->setChecked(true); }, "Karto",
         "Sonderzeichen", "1"},
        {"title references automatic", [](auto& d) { d.ComboBox1->setCurrentIndex(1); }, "Bildschirmmaske",
         "Titelrefauto", "1"},
        {"catalogue references classic", [](auto&) {}, "Bildschirmmaske", "Katalogrefauto", "0"},
        {"keep authors off", [](auto& d) { d.Ncheck[1]->setChecked(false); }, "Inhalte beibehalten", "FELD1",
         "0"},
        {"keep ISSN on", [](auto& d) { d.Ncheck[17]->setChecked(true); }, "Inhalte beibehalten", "FELD17",
         "1"},
        {"fonts with the group", [](auto&) {}, "Karto", "BSSchrift", "Arial,11,fett"},
    };
    TEinstellungendialog d;
    // Showing fills the controls from Settings, so changes made before it would be overwritten.
    d.show();
    for (const Case& c : cases)
        c.change(d);
    d.OKBtn->click();
    EXPECT_EQ(QDialog::Accepted, d.result());
    // However many settings changed, the forms are recreated once for the whole confirmation.
    EXPECT_EQ(1, recreated_);

    const platform::ProfileFile ini = Ini();
    // The default text tells a key that was not written from one written with an empty value, as
    // for palette button 32.
    for (const Case& c : cases)
        EXPECT_EQ(c.value, ini.ReadString(c.group, c.key, "<missing>")) << c.what;
    EXPECT_EQ("/tmp/karto", Settings->TempDir.toStdString());
    EXPECT_EQ("/daten/ref/", Settings->ReferenceDir.toStdString());
    EXPECT_EQ(Home() + "/Autor.dbf", Settings->RefTablePaths[0]) << "paths follow only at the next read";
    // The single box for field 15 stands for the ten keyword fields 15 to 24, so all of them
    // receive the width.
    for (int i = 15; i <= 24; ++i)
        EXPECT_EQ(100, Settings->FieldWidths[i]) << i;
    // Hints switched off while the dialog showed them: they practically stop for this run.
    EXPECT_EQ(32000, platform::HintSystem::Instance().HintPause());
}

TEST_F(SettingsDialogTest, CancelWritesNothingButKeepsWhatTookEffectAtOnce)
{
    // Both the file and the settings are copied before the dialog exists, so that changes made
    // merely by showing it would be found too.
    const std::string before = IniBytes();
    const Tdatenbank1 settingsBefore = *Settings;
    TEinstellungendialog d;
    d.show();
    d.CheckBox7->setChecked(false);
    d.SpinEdit1->setValue(900);
    d.Edit3->setText("/anderswo");
    d.f[4]->setChecked(false);
    // The dialog font chosen with its button.
    karto::test::WhenModalShows<QFontDialog>([](QFontDialog& fdForm) {
        auto* fd = &fdForm;
        fd->setCurrentFont(QFont("Liberation Serif", 12));
        fd->accept();
    });
    // The font button opens the font dialog and then a message about restarting, so both answers
    // must be ready before the click below.
    platform::ScriptedMessageBoxes boxes;
    boxes.ExpectExact("Diese Einstellung wird erst durch einen Neustart von Karto aktiviert.",
                      MessageResult::Ok);
    d.BitBtn1->click();
    EXPECT_EQ("Liberation Serif ,12 Punkt", d.Label17->text().toStdString());
    d.CancelBtn->click();

    EXPECT_EQ(QDialog::Rejected, d.result());
    EXPECT_EQ(before, IniBytes());
    EXPECT_TRUE(settingsBefore == *Settings);
    EXPECT_EQ(0, recreated_);
    // The chosen font is kept although the dialog was cancelled: the font button acts directly,
    // outside OK and Cancel.
    EXPECT_EQ((FontSpec{"Liberation Serif", 12}), fonts_.DialogFont());
    // The pause set in the box took effect while typing and stays. Switching hints off has not
    // replaced it with 32000, as that happens only with OK.
    EXPECT_EQ(900, platform::HintSystem::Instance().HintPause());
}

TEST_F(SettingsDialogTest, SmallMaskAsksAboutTheEditorFontOnlyWhenClickedWithTheMouse)
{
    struct Case {
        const char* what;
        bool startChecked;
        bool mouse;
        MessageResult answer;
        int fontSize;
        const char* label;
    };
    // The third column tells the mouse from the keyboard. In the keyboard case no question may
    // appear, so its answer is never used and the font stays at 11 points.
    const Case cases[] = {
        {"checked, yes", false, true, MessageResult::Yes, 8, "Arial, 8 Punkt, Fett"},
        {"checked, no", false, true, MessageResult::No, 11, "Arial, 11 Punkt, Fett"},
        {"cleared, yes", true, true, MessageResult::Yes, 11, "Arial, 11 Punkt, Fett"},
        {"keyboard", false, false, MessageResult::Yes, 11, "Arial, 11 Punkt, Fett"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The font starts at the size that belongs to the starting state, 8 points with the small
        // mask and 11 without, so a change can be recognised. It is set before the dialog is made
        // because the dialog's label shows it.
        fonts_.SetEditorFont({"Arial", c.startChecked ? 8 : 11, true});
        Settings->SmallMask = c.startChecked;
        TEinstellungendialog d;
        d.show();
        d.TabbedNotebook1->setCurrentIndex(3);
        platform::ScriptedMessageBoxes boxes;
        if (c.mouse) {
            // The question depends on the direction: ticking the box offers 8 points, clearing it
            // offers 11.
            boxes.Expect(
                c.startChecked
                    ? "für 800x600 angewählt. Die darin verwendete Schriftart auf 11 Punkt"
                    : "kleine Bildschirmmaske angewählt. Die darin verwendete Schriftart auf 8 Punkt",
                c.answer);
            QTest::mouseClick(d.CheckBox2, Qt::LeftButton);
        } else {
            d.CheckBox2->setFocus();
            QTest::keyClick(d.CheckBox2, Qt::Key_Space);
        }
        EXPECT_EQ(0u, boxes.Pending());
        // Answering No declines only the new font size. The box itself has already changed and is
        // not set back.
        EXPECT_EQ(!c.startChecked, d.CheckBox2->isChecked()) << "the box keeps what the user gave it";
        EXPECT_EQ(c.fontSize, fonts_.EditorFont().Size);
        EXPECT_EQ(c.label, d.Label10->text().toStdString());
    }
}

TEST(ColumnChoice, NewColumnsGetAWidthVisibleOnesKeepTheirsHiddenOnesNone)
{
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> widthsBefore; // field, width; others 0
        std::vector<int> visible;
        std::vector<std::pair<int, int>> expected; // field, width
    };
    // Field 15 decides for the whole group 15 to 24, and field 25 shows where the group ends. If
    // the group is already visible, its widths stay untouched, including a single 0 as at field
    // 16. Field 27 keeps its width although it is not in the visible list.
    const Case cases[] = {
        {"newly checked", {}, {6}, {{6, 80}, {7, 0}}},
        {"visible keeps its width", {{4, 220}}, {4}, {{4, 220}}},
        {"cleared", {{4, 220}, {31, 10}}, {}, {{4, 0}, {31, 0}}},
        {"keywords shown", {}, {15}, {{15, 100}, {20, 100}, {24, 100}, {25, 0}}},
        {"keywords already shown stay", {{15, 40}, {16, 0}, {24, 70}}, {15}, {{15, 40}, {16, 0}, {24, 70}}},
        {"keywords hidden", {{15, 40}, {24, 70}}, {}, {{15, 0}, {24, 0}}},
        {"special number never changes", {{27, 50}}, {}, {{27, 50}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NumberedArray<int16_t, 0, kRecordFields> widths;
        // The array is cleared by hand so that fields a case does not list really count as hidden.
        widths.Fill(0);
        for (auto [field, width] : c.widthsBefore)
            widths[field] = int16_t(width);
        std::array<bool, kRecordFields> visible{};
        for (int field : c.visible)
            visible[size_t(field)] = true;
        // The widths are changed in place; what they were before the call decides whether a
        // visible column keeps its width or receives a default.
        ApplyVisibleColumns(widths, visible);
        for (auto [field, width] : c.expected)
            EXPECT_EQ(width, widths[field]) << field;
    }
}

TEST_F(SettingsDialogTest, PaletteTakesDropsOnlyFromTheCharacterList)
{
    TEinstellungendialog d;
    d.show();
    // The source widget alone decides. A drag from outside the program has no source widget and
    // arrives here as a null pointer.
    EXPECT_TRUE(d.Button1DragOver(d.ListBox1));
    EXPECT_FALSE(d.Button1DragOver(d.Button[0])) << "a palette button dragged onto another";
    EXPECT_FALSE(d.Button1DragOver(nullptr)) << "a drag from another program";
    d.ListBox1->setCurrentRow(0);
    d.Button1DragDrop(7);
    EXPECT_EQ(" ", d.PaletteChar(7).toStdString());
    // The character is put into Settings and not dropped, so a second dialog is needed that reads
    // it while being shown. The drop made in the first dialog is never confirmed and plays no
    // part.
    Settings->SpecialChars[9] = "&";
    TEinstellungendialog e;
    e.show();
    EXPECT_EQ("&", e.PaletteChar(9).toStdString()) << "an ampersand is shown, not taken as a mnemonic";
}

TEST_F(SettingsDialogTest, DirectoryButtonsChooseThroughTheDirectoryDialog)
{
    const QString chosen = QString::fromStdString(tmp_->file("Referenz"));
    // The subdirectory has to exist for the dialog to enter it, and it is the only one, which the
    // choice by row number below relies on.
    ASSERT_TRUE(QDir().mkpath(chosen + "/Unter"));
    struct Case {
        const char* what;
        bool ok;
        QString expected;
    };
    const Case cases[] = {{"OK takes the directory", true, chosen + "/Unter"},
                          {"Cancel keeps the text", false, "/nirgends/x"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TEinstellungendialog d;
        d.show();
        d.Edit3->setText("/nirgends/x");
        // The answer is prepared before the button is clicked, because the click returns only
        // after the directory dialog has closed. The local variables captured by reference are
        // therefore still alive when it runs.
        karto::test::WhenModalShows<TVerzeichnisdialog>([&](TVerzeichnisdialog& vForm) {
            auto* v = &vForm;
            EXPECT_EQ("Verzeichnis festlegen", v->windowTitle().toStdString());
            // No part of the typed path exists except the root, so the dialog climbs up to it.
            EXPECT_EQ("/", v->DirectoryListBox1->Directory().toStdString()) << "a text that names nothing";
            v->DirectoryListBox1->SetDirectory(chosen);
            v->DirectoryListBox1->setCurrentRow(v->DirectoryListBox1->count() - 1); // the only subdirectory
            // Return enters the selected directory. Selecting the row alone would leave the dialog
            // at the parent.
            QTest::keyClick(v->DirectoryListBox1, Qt::Key_Return);
            (c.ok ? v->OKBtn : v->CancelBtn)->click();
        });
        d.BitBtn3->click();
        EXPECT_EQ(c.expected, d.Edit3->text());
    }
}

TEST(TVerzeichnisdialog, StartsAtTheNearestDirectoryAndMovesWithTheDriveBox)
{
    karto::test::TempDir tmp;
    const QString root = QString::fromStdString(tmp.path().string());
    ASSERT_TRUE(QDir().mkpath(root + "/b/tief"));
    struct Case {
        QString text;
        QString start;
    };
    // An existing directory is taken as it is. Missing parts are dropped from the end until
    // something exists, here two of them. An empty text leads to the home directory, and a
    // relative path of which nothing exists to the current one.
    const Case cases[] = {
        {root + "/b/tief", root + "/b/tief"},
        {root + "/b/gibt es nicht/auch nicht", root + "/b"},
        {"", QDir::homePath()},
        {"relativ/nirgends", QDir::currentPath()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.start, TVerzeichnisdialog::StartDirectoryFor(c.text)) << c.text.toStdString();

    TVerzeichnisdialog v(nullptr, QFont("Arial"), false);
    EXPECT_EQ(QSize(343, 275), v.size());
    EXPECT_EQ("Laufwerk:", v.Label1->text().toStdString());
    EXPECT_TRUE(v.Label2->font().bold());
    ASSERT_TRUE(v.DirectoryListBox1->SetDirectory(root + "/b"));
    EXPECT_EQ("/", v.DriveComboBox1->currentText().toStdString()) << "the place the directory lies under";
    const QStringList places = TVerzeichnisdialog::Places();
    EXPECT_EQ("/", places.value(0).toStdString());
    EXPECT_TRUE(places.contains(QDir::homePath()));
    // The position of the home directory in the box is looked up and not assumed. A result of -1
    // ends the test here, before it would be used as an index.
    const int home = v.DriveComboBox1->findText(QDir::homePath());
    ASSERT_GE(home, 0);
    v.DriveComboBox1->setCurrentIndex(home);
    // Qt emits this signal only for a choice made by the user, not for setCurrentIndex, so it is
    // sent by hand to make the directory list follow.
    emit v.DriveComboBox1->activated(home);
    EXPECT_EQ(QDir::homePath(), v.DirectoryListBox1->Directory());
}

} // namespace
