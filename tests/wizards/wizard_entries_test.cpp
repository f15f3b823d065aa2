// The two wizard entries as the program calls them: length-prefixed texts in, the modal wizard
// over the named table, nothing left of the settings afterwards; empty arguments refused.
#include "support/file_bytes.h"
#include "support/temp_dir.h"

#include "common/literaturetable.h"
#include "common/settings.h"
#include "engine/session.h"
#include "platform/dataset.h"
#include "platform/library.h"
#include "platform/messagebox.h"
#include "platform/ttable.h"
#include "wizards/exp_wiz1.h"
#include "wizards/imp_wiz1.h"
#include "wizards/wandler.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>

namespace {

using Text = std::array<uint8_t, 256>;

// The array is returned by value. Used as Prefixed(x).data() in a call, the temporary lives until
// that call returns, so the pointer stays valid for as long as the modal wizard runs.
Text Prefixed(const std::string& bytes)
{
    Text t{};
    platform::WriteShortText(bytes, t.data(), t.size());
    return t;
}

// Runs `act` on the wizard of type W once it shows modally, then cancels it.
template <class W> void WhenWizardShows(std::function<void(W&)> act)
{
    // Must be called before the entry that shows the wizard: that entry blocks in its modal event
    // loop, and the zero timer fires inside it. The lambda copies act because this function has
    // returned by then; whatever act captures by reference must outlive the entry call. The cast
    // gives null both when no modal widget exists and when it is of another type.
    QTimer::singleShot(0, [act] {
        auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
        if (!w) {
            ADD_FAILURE() << "no wizard shown";
            return;
        }
        act(*w);
        w->BitBtn3->click();
    });
}

class WizardEntriesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before anything else, so a message box that departs from a test's script is reported
        // as a failure of that test.
        platform::SetScriptFailureReporter([](const std::string& m) { ADD_FAILURE() << m; });
        karto::test::WriteFileBytes(dir.file("KARTO.INI"),
                                    "[Karto]\r\nTempverzeichnis=" + dir.path().string() +
                                        "\r\n\r\n[Datenbanken]\r\nDateien=1\r\nDatei1=" + dir.file("db.dbf") +
                                        "/Bank\r\n");
        platform::DefaultSession().CreateTable(dir.file("db.dbf"), LiteratureTable(), true);
    }
    karto::test::TempDir dir;
};

TEST_F(WizardEntriesTest, EmptyArgumentsAreRefusedWithAMessage)
{
    // Each expectation is queued just before the call that has to use it up. The export entry is
    // tried with either argument empty in turn, and the message tells which one was refused.
    platform::ScriptedMessageBoxes boxes;
    boxes.Expect("Programmverzeichnis ist nicht angegeben", platform::MessageResult::Ok);
    SHOWIMPORTWIZARD(Prefixed("").data());
    boxes.Expect("Programmverzeichnis ist nicht angegeben", platform::MessageResult::Ok);
    SHOWEXPORTWIZARD(Prefixed(dir.file("db.dbf")).data(), Prefixed("").data());
    boxes.Expect("keine Datenbank zum Export", platform::MessageResult::Ok);
    SHOWEXPORTWIZARD(Prefixed("").data(), Prefixed(dir.path().string()).data());
}

TEST_F(WizardEntriesTest, WizardsShowOverTheirArgumentsAndLeaveNothingBehind)
{
    // A table name far beyond 79 characters names its own file, not a cut one.
    std::string deep = dir.path().string();
    // Each step adds 43 characters, so the four folders alone make 172. The whole path must still
    // fit the 255 bytes that one length byte can count.
    for (int i = 0; i < 4; ++i)
        deep += "/verzeichnis_mit_einem_recht_langen_namen_" + std::to_string(i);
    std::filesystem::create_directories(deep);
    const std::string table = deep + "/antwort";
    ASSERT_GT(table.size(), 79u);
    platform::DefaultSession().CreateTable(table + ".dbf", {LiteratureFields(), {}, "DBWINUS0"}, true);

    bool shown = false;
    WhenWizardShows<TExp_wiz_main>([&](TExp_wiz_main& w) {
        shown = true;
        // These checks run while the wizard is open, because Settings is null again once the entry
        // returns. The table was created with .dbf but is passed, and reported back, without it.
        EXPECT_EQ(w.datatable->TableName(), table);
        EXPECT_TRUE(w.datatable->Active());
        EXPECT_EQ(QString(Settings->DbNames[1]), "Bank");
    });
    SHOWEXPORTWIZARD(Prefixed(table).data(), Prefixed(dir.path().string()).data());
    EXPECT_TRUE(shown);
    EXPECT_EQ(Settings, nullptr);

    // Reset so that the second check proves the import wizard's own callback ran and does not pass
    // on the export wizard's result.
    shown = false;
    WhenWizardShows<TImp_wiz_main>([&](TImp_wiz_main& w) {
        shown = true;
        EXPECT_EQ(w.ComboBox1->count(), 2);
        EXPECT_EQ(QString(Settings->ProgramDir), QString::fromStdString(dir.path().string()));
    });
    SHOWIMPORTWIZARD(Prefixed(dir.path().string()).data());
    EXPECT_TRUE(shown);
    EXPECT_EQ(Settings, nullptr);
}

} // namespace
