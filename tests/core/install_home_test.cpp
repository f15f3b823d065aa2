// The start script's installer part (scripts/install-home.sh) and the program reading what it
// registered.
#include "common/settings.h"

#include "platform/codepage.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Runs the script with three arguments; an empty shipped directory still arrives as an empty third
// one. The single quotes keep blanks, umlauts and & in a path together, so the paths themselves
// must not contain a single quote. The exit code is checked here to show the script's output, and
// returned so that the caller can stop its test.
int InstallHome(const std::string& home, const std::string& winini, const std::string& shipped = "")
{
    std::string out;
    int rc = karto::test::RunCommand("bash '" KARTO_SOURCE_DIR "/scripts/install-home.sh' '" + home + "' '" +
                                         winini + "' '" + shipped + "'",
                                     &out);
    EXPECT_EQ(0, rc) << out;
    return rc;
}

TEST(InstallHome, RegistersTheProgramDirectoryKeepingTheRestOfWinIni)
{
    karto::test::TempDir tmp;
    const std::string home = tmp.file("Bücher Karto");
    // WIN.INI holds the path in code page 1252: the ü is two bytes in home but the single byte FC
    // in the file.
    const std::string d = platform::Utf8ToCp1252(home);
    struct Case {
        const char* name;
        std::optional<std::string> before;
        std::string after;
    };
    // Lines the script has no business with keep their bytes, even their LF or CRLF ending; the
    // entry it writes ends in CRLF. A new group is set off by a blank line, and a last line
    // without an end gets an LF, as "Y=1" shows.
    const Case cases[] = {
        {"no file", std::nullopt, "[Karto]\r\nProgrammverzeichnis=" + d + "\r\n"},
        {"empty file", "", "[Karto]\r\nProgrammverzeichnis=" + d + "\r\n"},
        {"other groups", "[IDAPI]\r\nDLLPATH=C:\\IDAPI\r\n",
         "[IDAPI]\r\nDLLPATH=C:\\IDAPI\r\n\r\n[Karto]\r\nProgrammverzeichnis=" + d + "\r\n"},
        {"old entry replaced, case-blind", "[ KARTO ]\nAnders=1\r\n  programmverzeichnis = /alt\n[X]\nY=1\n",
         "[ KARTO ]\nAnders=1\r\nProgrammverzeichnis=" + d + "\r\n[X]\nY=1\n"},
        {"group without the key", "[Karto]\r\nAnders=1\r\n[X]\r\nY=1",
         "[Karto]\r\nAnders=1\r\nProgrammverzeichnis=" + d + "\r\n[X]\r\nY=1\n"},
        {"only the first group counts",
         "[Karto]\r\nProgrammverzeichnis=/a\r\n[karto]\r\nProgrammverzeichnis=/b\r\n",
         "[Karto]\r\nProgrammverzeichnis=" + d + "\r\n[karto]\r\nProgrammverzeichnis=/b\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string winini = tmp.file("config/win.ini");
        fs::remove(winini);
        // In the "no file" case the config directory doesn't exist either, so the script has to
        // create both.
        if (c.before) {
            fs::create_directories(tmp.file("config"));
            karto::test::WriteFileBytes(winini, *c.before);
        }
        ASSERT_EQ(0, InstallHome(home, winini));
        EXPECT_EQ(c.after, karto::test::ReadFileBytes(winini));
        // A second run must change nothing: no doubled entry, no further blank line.
        ASSERT_EQ(0, InstallHome(home, winini));
        EXPECT_EQ(c.after, karto::test::ReadFileBytes(winini));
    }

    // The program finds the directory registered there.
    ::setenv("KARTO_WININI", tmp.file("config/win.ini").c_str(), 1);
    // WIN.INI is still that of the last case, whose second group names /b, so the program must
    // also take the first group, and turn the code page bytes back into the ü.
    InitSettingsUnit(SettingsVariant::Program);
    AllocSettingsBuffers();
    SetProgramArguments(QStringList{"karto"});
    EXPECT_EQ(QString::fromStdString(home), GetProgramDirectory());
    SetProgramArguments(std::nullopt);
    DoneSettingsUnit();
    ::unsetenv("KARTO_WININI");
}

TEST(InstallHome, LaysOutANewDirectoryAndNeverOverwritesSettingsOrTables)
{
    karto::test::TempDir tmp;
    const std::string shipped = tmp.file("share");
    fs::create_directory(shipped);
    // The contents only tell the origin: "neu" was shipped, "alt" was there before.
    karto::test::WriteFileBytes(shipped + "/_zeitsch.dbf", "neu");
    karto::test::WriteFileBytes(shipped + "/_verlag.dbf", "neu");
    const std::string winini = tmp.file("win.ini");
    const std::string templ = karto::test::ReadFileBytes(KARTO_SOURCE_DIR "/resources/KARTO.INI");
    ASSERT_NE(std::string::npos, templ.find("[Karto]\r\nErsterstart=1\r\n"));

    // In a sed replacement a bare & stands for the matched text, so this name shows that the path
    // is inserted literally.
    const std::string fresh = tmp.file("neu & mehr");
    ASSERT_EQ(0, InstallHome(fresh, winini, shipped));
    // The template's example mask entry names the mask in the new directory.
    const std::string mark = "@PROGRAMMVERZEICHNIS@";
    std::string expected = templ;
    ASSERT_NE(std::string::npos, expected.find(mark));
    expected.replace(expected.find(mark), mark.size(), fresh);
    EXPECT_EQ(expected, karto::test::ReadFileBytes(fresh + "/KARTO.INI"));
    EXPECT_EQ(karto::test::ReadFileBytes(KARTO_SOURCE_DIR "/resources/masks/BEISPIEL.PMK"),
              karto::test::ReadFileBytes(fresh + "/BEISPIEL.PMK"));
    EXPECT_EQ("neu", karto::test::ReadFileBytes(fresh + "/_zeitsch.dbf"));
    InitSettingsUnit(SettingsVariant::Program);
    AllocSettingsBuffers();
    Settings->ProgramDir = QString::fromStdString(fresh);
    ASSERT_TRUE(ReadIniSection(QStringLiteral("Druckmasken")));
    EXPECT_EQ(1, Settings->MaskCount);
    // Masks count from 1, so with MaskCount 1 the only entry is at index 1.
    EXPECT_EQ(QString::fromStdString(fresh + "/BEISPIEL.PMK"), Settings->MaskPaths[1]);
    EXPECT_EQ(QStringLiteral("Literaturliste (Beispiel)"), Settings->MaskNames[1]);
    DoneSettingsUnit();

    // The existing files differ from the shipped names in case only. They must still count as
    // present, which leaves _verlag.dbf as the one file to add.
    const std::string used = tmp.file("alt");
    fs::create_directory(used);
    karto::test::WriteFileBytes(used + "/karto.ini", "[Karto]\r\nErsterstart=0\r\n");
    karto::test::WriteFileBytes(used + "/_ZEITSCH.DBF", "alt");
    ASSERT_EQ(0, InstallHome(used, winini, shipped));
    EXPECT_EQ("[Karto]\r\nErsterstart=0\r\n", karto::test::ReadFileBytes(used + "/karto.ini"));
    EXPECT_EQ("alt", karto::test::ReadFileBytes(used + "/_ZEITSCH.DBF"));
    EXPECT_EQ("neu", karto::test::ReadFileBytes(used + "/_verlag.dbf"));
    // The full listing shows that no KARTO.INI or _zeitsch.dbf was put beside the old files. The
    // iterator's order is unspecified, hence the sort; by bytes "_" comes before "k" and "Z"
    // before "v".
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(used))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"_ZEITSCH.DBF", "_verlag.dbf", "karto.ini"}), names);
}

} // namespace
