/*
 * Tests the lookup of paths without regard to case, the joining of paths and the default places
 * taken from the environment. The lookup compares names with real directory entries, so its tests
 * create files in a temporary directory, on a file system that tells capitals from small letters.
 * Environment variables and the working directory belong to the whole process and are put back
 * after use.
 */
#include "platform/paths.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

namespace {

// Sets or clears an environment variable for one scope.
class ScopedEnv {
public:
    // Copies the old value before it sets the new one, because setenv may invalidate the pointer
    // that getenv returned. A variable that did not exist leaves old_ empty, and the destructor
    // then removes it again.
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        Set(value);
    }
    ~ScopedEnv() { Set(old_); }

private:
    // No value removes the variable, while an empty string sets it to empty. The tests need both
    // states.
    void Set(const std::optional<std::string>& value)
    {
        if (value)
            ::setenv(name_, value->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    // Only the pointer is kept, so the name must outlive the object, as a string literal does.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(CaseBlindPaths, ResolveEachComponentWithoutRegardToCase)
{
    karto::test::TempDir tmp;
    const std::string root = tmp.path().string();
    std::filesystem::create_directories(tmp.path() / "Karto" / "Daten");
    for (const char* f : {"Karto/Karto.ini", "Karto/Daten/BTITEL.dbf", "Karto/Daten/Müller.DBF"})
        std::ofstream(tmp.path() / f) << "x";

    struct Case {
        const char* asked;
        const char* found;
    };
    // Capitals are matched beyond ASCII, as MÜLLER shows. A doubled slash becomes one, while "."
    // and a slash at the end stay.
    const Case cases[] = {
        {"Karto/Karto.ini", "Karto/Karto.ini"},
        {"KARTO/KARTO.INI", "Karto/Karto.ini"},
        {"karto/daten/Btitel.dbf", "Karto/Daten/BTITEL.dbf"},
        {"KARTO/DATEN/MÜLLER.dbf", "Karto/Daten/Müller.DBF"},
        {"KARTO/daten/", "Karto/Daten/"},
        {"karto/Neu.dbf", "Karto/Neu.dbf"}, // missing file: created in the existing directory
        {"karto/Fehlt/btitel.dbf", "Karto/Fehlt/btitel.dbf"}, // the rest after a miss stays as written
        {"KARTO//./Karto.INI", "Karto/./Karto.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        EXPECT_EQ(root + "/" + c.found, platform::ResolveCaseBlind(root + "/" + c.asked));
    }
    EXPECT_EQ("", platform::ResolveCaseBlind(""));
}

TEST(CaseBlindPaths, PreferTheFirstSpellingInByteOrder)
{
    karto::test::TempDir tmp;
    for (const char* f : {"thes.DBF", "Thes.dbf", "THES.dbf"})
        std::ofstream(tmp.path() / f) << "x";
    // No file has exactly this spelling. Capitals come before small letters in byte order, so
    // THES.dbf wins over Thes.dbf and thes.DBF.
    EXPECT_EQ(tmp.file("THES.dbf"), platform::ResolveCaseBlind(tmp.file("thes.dbf")));
    // An exact match comes first, even though THES.dbf is earlier in byte order.
    EXPECT_EQ(tmp.file("Thes.dbf"), platform::ResolveCaseBlind(tmp.file("Thes.dbf")));
}

TEST(CaseBlindPaths, RelativePathsResolveFromTheWorkingDirectory)
{
    karto::test::TempDir tmp;
    std::filesystem::create_directory(tmp.path() / "Prog");
    std::ofstream(tmp.path() / "Prog" / "KARTO.INI") << "x";
    auto old = std::filesystem::current_path();
    std::filesystem::current_path(tmp.path());
    EXPECT_EQ("Prog/KARTO.INI", platform::ResolveCaseBlind("prog/karto.ini"));
    // Nothing matches here, so the path comes back as written and is still relative.
    EXPECT_EQ("ERROR/KARTO.INI", platform::ResolveCaseBlind("ERROR/KARTO.INI"));
    // Leaves the temporary directory before tmp is destroyed.
    std::filesystem::current_path(old);
}

TEST(Paths, JoinWithoutDoublingATrailingSlash)
{
    struct Case {
        const char* dir;
        const char* name;
        const char* joined;
        const char* stripped;
    };
    // Only one slash is removed, so "/a//" becomes "/a/", and joining adds none if one is there.
    // "/" is stripped to an empty string, which JoinPath turns back into a path from the root.
    const Case cases[] = {
        {"/home/u/karto", "KARTO.INI", "/home/u/karto/KARTO.INI", "/home/u/karto"},
        {"/home/u/karto/", "KARTO.INI", "/home/u/karto/KARTO.INI", "/home/u/karto"},
        {"/", "Autor.dbf", "/Autor.dbf", ""},
        {"", "Autor.dbf", "/Autor.dbf", ""},
        {"ERROR", "KARTO.INI", "ERROR/KARTO.INI", "ERROR"},
        {"/a//", "x", "/a//x", "/a/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir);
        EXPECT_EQ(c.joined, platform::JoinPath(c.dir, c.name));
        EXPECT_EQ(c.stripped, platform::RemoveTrailingSlash(c.dir));
    }
}

TEST(Paths, WinIniAndProgramDirectoryFollowTheEnvironment)
{
    struct Case {
        std::optional<std::string> wininiVar, xdgConfig, xdgData;
        const char* winini;
        const char* programDir;
    };
    // KARTO_WININI counts only if it is not empty. Next comes XDG_CONFIG_HOME, but only as an
    // absolute path: "relativ" is ignored, and the place below HOME is used. XDG_DATA_HOME follows
    // the same rule for the program directory.
    const Case cases[] = {
        {"/etc/karto-win.ini", "/xdg/config", "/xdg/data", "/etc/karto-win.ini", "/xdg/data/karto"},
        {std::nullopt, "/xdg/config", std::nullopt, "/xdg/config/karto/win.ini",
         "/home/tester/.local/share/karto"},
        {"", std::nullopt, "/xdg/data", "/home/tester/.config/karto/win.ini", "/xdg/data/karto"},
        {std::nullopt, "relativ", "relativ", "/home/tester/.config/karto/win.ini",
         "/home/tester/.local/share/karto"},
    };
    ScopedEnv home("HOME", "/home/tester");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.winini);
        // Restored at the end of each round, so no case sees the values of the one before.
        ScopedEnv a("KARTO_WININI", c.wininiVar), b("XDG_CONFIG_HOME", c.xdgConfig),
            d("XDG_DATA_HOME", c.xdgData);
        EXPECT_EQ(c.winini, platform::WinIniPath());
        EXPECT_EQ(c.programDir, platform::DefaultProgramDirectory());
    }
}

TEST(Paths, ProgramFileDirectoryIsTheTestsOwnDirectory)
{
    std::string dir = platform::ProgramFileDirectory();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ('/', dir.back());
    // The directory ends in a slash, so the name can be appended directly. The test depends on its
    // program being called platform_tests.
    EXPECT_TRUE(std::filesystem::exists(dir + "platform_tests"));
}

} // namespace
