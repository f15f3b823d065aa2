/*
 * Checks how ProfileFile reads and writes INI-style files, using real files in a temporary folder.
 * The table tests put exact bytes on disk, load them and compare either the values read or the
 * bytes that Save leaves behind. File bytes are cp1252 while names and values cross the interface
 * as UTF-8, so one side is written with hex escapes and the other as plain text. Later tests cover
 * missing files, a write that breaks off, links and permissions.
 */
#include "platform/profile.h"

#include "engine/error.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

using platform::ProfileFile;
using namespace std::string_literals;

class ProfileFileTest : public ::testing::Test {
protected:
    // Overwrites the fixture's file and returns a loaded ProfileFile. EXPECT is needed here
    // because ASSERT returns void, which does not compile in a function with a result.
    ProfileFile LoadFrom(const std::string& bytes)
    {
        karto::test::WriteFileBytes(path_, bytes);
        ProfileFile file(path_);
        EXPECT_TRUE(file.Load());
        return file;
    }

    karto::test::TempDir dir_;
    // Stays below dir_, because members are initialised in declaration order and this initialiser
    // calls dir_.file().
    std::string path_ = dir_.file("KARTO.INI");
};

TEST_F(ProfileFileTest, ReadsValuesWithTheWindowsRules)
{
    struct Case {
        const char* name;
        std::string file;
        const char* group;
        const char* key;
        std::string expected;
    };
    const std::string longValue(100000, 'x');
    // The literals with the s suffix carry NUL bytes, which would otherwise end the string early.
    // In the umlaut row the file has \xC4 and \xDC, the cp1252 capitals, while the lookup passes
    // lower-case UTF-8, so matching has to bridge both encoding and case.
    const Case cases[] = {
        {"group and key case-blind", "[KARTO]\r\nquickhelps=1\r\n", "Karto", "Quickhelps", "1"},
        {"umlaut names case-blind", "[\xC4nderung]\r\nSCHL\xDCSSEL=ja\r\n", "änderung", "schlüssel", "ja"},
        {"key with ampersand", "[Karto]\r\nB&W=1\r\n", "Karto", "b&w", "1"},
        {"key with colon dot hash", "[X]\r\na:b.c#d=v\r\n", "X", "a:b.c#d", "v"},
        {"group name with a space", "[ Inhalte beibehalten ]\r\nFELD1=1\r\n", "Inhalte beibehalten", "FELD1",
         "1"},
        {"blanks around key and value dropped", "[X]\r\n  Key \t=  Meine  Literatur \t\r\n", "X", "key",
         "Meine  Literatur"},
        {"matching quotes dropped", "[X]\r\nK=\"  a b  \"\r\n", "X", "K", "  a b  "},
        {"single quotes dropped", "[X]\r\nK='x'\r\n", "X", "K", "x"},
        {"unmatched quotes kept", "[X]\r\nK=\"x'\r\n", "X", "K", "\"x'"},
        {"lone quote kept", "[X]\r\nK=\"\r\n", "X", "K", "\""},
        {"value up to the line end with further =", "[X]\r\nK=a=b\r\n", "X", "K", "a=b"},
        {"first of two keys", "[X]\r\nK=1\r\nk=2\r\n", "X", "K", "1"},
        {"first of two groups", "[X]\r\nK=1\r\n[x]\r\nK=2\r\n", "X", "K", "1"},
        {"key of the other group not seen", "[X]\r\n[Y]\r\nK=1\r\n", "X", "K", "default"},
        {"comment is no key", "[X]\r\n;K=1\r\n", "X", "K", "default"},
        {"comment marker inside a key is part of it", "[X]\r\nA;K=1\r\n", "X", "A;K", "1"},
        {"empty value is no default", "[X]\r\nK=\r\n", "X", "K", ""},
        {"missing group", "[X]\r\nK=1\r\n", "Y", "K", "default"},
        {"LF-only file", "[X]\nA=1\nK=2\n", "X", "K", "2"},
        {"no final line end", "[X]\r\nK=last", "X", "K", "last"},
        {"cp1252 decoded",
         "[X]\r\nOrt=M\xFCnchen \x80 \x84"
         "Zitat\x93\r\n",
         "X", "Ort", "München € „Zitat“"},
        {"undefined cp1252 byte kept as C1 control", "[X]\r\nK=\x81\r\n", "X", "K", "\xC2\x81"},
        {"NUL bytes inside a value", "[X]\r\nK=a\0b\r\n"s, "X", "K", "a\0b"s},
        {"binary garbage around", "\x01\xFF\0\x02garbage\r\n[X]\r\n\x7F\x80=\r\nK=1\r\n\xFE\xFF"s, "X", "K",
         "1"},
        {"header without closing bracket", "[X\r\nK=1\r\n", "X", "K", "1"},
        {"very long line", "[X]\r\nK=" + longValue + "\r\n", "X", "K", longValue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProfileFile file = LoadFrom(c.file);
        // A row that expects the text default shows that the key was not found. The empty value
        // row expects an empty string, so a key that is present without a value counts as found.
        EXPECT_EQ(c.expected, file.ReadString(c.group, c.key, "default"));
    }
}

TEST(ProfileInteger, ReadsDecimalAndHexOnly)
{
    struct Case {
        const char* text;
        std::optional<int> expected;
    };
    // Limits follow int: 2147483647 is accepted, 2147483648 refused, and -2147483648 accepted
    // again. Hex does not wrap into the negative range, so 0xFFFFFFFF, which is 4294967295, is
    // refused instead of becoming -1.
    const Case cases[] = {
        {"12", 12},
        {"-5", -5},
        {"+7", 7},
        {" 9 ", 9},
        {"0x1F", 31},
        {"0X10", 16},
        {"0", 0},
        {"abc", {}},
        {"12abc", {}},
        {"", {}},
        {"0x", {}},
        {"-", {}},
        {"1 2", {}},
        {"2147483647", 2147483647},
        {"2147483648", {}},
        {"-2147483648", INT32_MIN},
        {"99999999999999999999", {}},
        {"0xFFFFFFFF", {}},
        {"0x-1", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.expected, platform::ParseProfileInteger(c.text));
    }
}

TEST_F(ProfileFileTest, IntegerFallsBackToDefaultForMissingAndGarbage)
{
    ProfileFile file = LoadFrom("[X]\r\nA=42\r\nB=0x10\r\nC=zwei\r\nD=\r\n");
    EXPECT_EQ(42, file.ReadInteger("x", "a", -1));
    EXPECT_EQ(16, file.ReadInteger("X", "B", -1));
    EXPECT_EQ(-1, file.ReadInteger("X", "C", -1));
    EXPECT_EQ(-1, file.ReadInteger("X", "D", -1));
    EXPECT_EQ(-1, file.ReadInteger("X", "E", -1));
}

TEST_F(ProfileFileTest, ChangesKeepEveryOtherLineByteForByte)
{
    struct Case {
        const char* name;
        std::string before;
        std::function<void(ProfileFile&)> change;
        std::string after;
    };
    // A group that must come through every change unchanged: LF and CR LF lines, a comment, blanks.
    const std::string other = "[Andere]\nLF=nur\n; Kommentar\r\n  Eingerückt = \xE4 \r\n\r\n";
    // The blank line before a new group depends on what precedes it. After X=1 without a line end,
    // the file first gets the missing CR LF and then a blank line; `other` already ends in a blank
    // line, so the row with Größe adds none. CR and LF in a value become one space each, hence two
    // spaces after zwei. EraseGroup takes the blank line after Datei1=a along with its group.
    const Case cases[] = {
        {"value replaced in place, file's key spelling kept",
         "[Karto]\r\nBsschrift=Arial,11,fett\r\nDebug=0\r\n" + other,
         [](ProfileFile& f) { f.WriteString("KARTO", "BSSchrift", "Times,9,normal"); },
         "[Karto]\r\nBsschrift=Times,9,normal\r\nDebug=0\r\n" + other},
        {"new key after the group's last line, before its blank lines",
         "[Karto]\r\nA=1\r\n; Ende\r\n\r\n\r\n" + other,
         [](ProfileFile& f) { f.WriteString("Karto", "B&W", "1"); },
         "[Karto]\r\nA=1\r\n; Ende\r\nB&W=1\r\n\r\n\r\n" + other},
        {"new key in an empty group goes right after the header", "[Leer]\r\n\r\n" + other,
         [](ProfileFile& f) { f.WriteString("leer", "K", "v"); }, "[Leer]\r\nK=v\r\n\r\n" + other},
        {"new group at the end after one blank line", other + "[Letzte]\r\nX=1",
         [](ProfileFile& f) { f.WriteString("Neu", "Dateien", "0"); },
         other + "[Letzte]\r\nX=1\r\n\r\n[Neu]\r\nDateien=0\r\n"},
        {"new group in an empty file", "", [](ProfileFile& f) { f.WriteInteger("Rahmen", "Links", 15); },
         "[Rahmen]\r\nLinks=15\r\n"},
        {"erase removes every group of the name",
         "; Kopf\r\n[Datenbanken]\r\nDatei1=a\r\n\r\n" + other +
             "[DATENBANKEN]\r\nDatei2=b\r\n[Z]\r\nK=1\r\n",
         [](ProfileFile& f) { f.EraseGroup("Datenbanken"); }, "; Kopf\r\n" + other + "[Z]\r\nK=1\r\n"},
        {"delete one key", "[X]\r\nA=1\r\nB=2\r\n" + other, [](ProfileFile& f) { f.DeleteKey("x", "a"); },
         "[X]\r\nB=2\r\n" + other},
        {"umlauts written as cp1252, line breaks in a value become spaces", other,
         [](ProfileFile& f) { f.WriteString("Größe", "Schlüssel", "zwei\r\nZeilen €"); },
         other + "[Gr\xF6\xDF"
                 "e]\r\nSchl\xFC"
                 "ssel=zwei  Zeilen \x80\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProfileFile file = LoadFrom(c.before);
        c.change(file);
        file.Save();
        // Raw bytes are compared, because reading back through ProfileFile would hide changed line
        // ends or encoding.
        EXPECT_EQ(c.after, karto::test::ReadFileBytes(path_));
    }
}

TEST_F(ProfileFileTest, Cp1252FileRoundTripsByteExact)
{
    std::string all;
    // Runs from 0x21 to 0xFF, 223 bytes, including 0x81 and others that cp1252 leaves undefined.
    // The blank is left out, and the first and last byte are no matching quotes, so reading strips
    // nothing from the value.
    for (int b = 0x21; b < 0x100; ++b)
        all += static_cast<char>(b);
    // The literal is split after \xFC and \xDF because a hex escape swallows the hex digits that
    // follow, such as the b and e of ber.
    const std::string bytes = "[M\xFCller]\r\nT\xE4tigkeit=\xC4rger \xFC"
                              "ber \xDF"
                              "e\r\nAlle=" +
                              all + "\r\n";
    ProfileFile file = LoadFrom(bytes);
    std::string value = file.ReadString("MÜLLER", "TÄTIGKEIT", "");
    EXPECT_EQ("Ärger über ße", value);
    file.WriteString("Müller", "Tätigkeit", value);
    file.WriteString("Müller", "Alle", file.ReadString("Müller", "Alle", ""));
    file.Save();
    EXPECT_EQ(bytes, karto::test::ReadFileBytes(path_));
}

TEST_F(ProfileFileTest, ListsKeysAndGroupsInFileOrder)
{
    // Two groups match b, and the keys come from the first, so x is not listed. Z repeats z, the
    // ;c line is a comment, and ohne Gleich has no equals sign, which leaves z and A. Groups still
    // returns both spellings.
    ProfileFile file = LoadFrom("[B]\r\nz=1\r\n;c=2\r\nA=2\r\nZ=3\r\nohne Gleich\r\n[a]\r\n[b]\r\nx=1\r\n");
    EXPECT_EQ((std::vector<std::string>{"z", "A"}), file.ReadKeys("b"));
    EXPECT_EQ((std::vector<std::string>{"B", "a", "b"}), file.Groups());
    EXPECT_TRUE(file.HasGroup("A"));
    EXPECT_TRUE(file.HasKey("B", "a"));
    EXPECT_FALSE(file.HasKey("B", "c"));
    EXPECT_TRUE(file.ReadKeys("fehlt").empty());
}

TEST_F(ProfileFileTest, LoadFailsOnMissingFileOrDirectory)
{
    ProfileFile missing(dir_.file("fehlt.ini"));
    EXPECT_FALSE(missing.Load());
    // After a failed Load the object stays usable and answers with defaults.
    EXPECT_EQ("d", missing.ReadString("X", "K", "d"));
    std::filesystem::create_directory(dir_.file("ordner.ini"));
    ProfileFile directory(dir_.file("ordner.ini"));
    EXPECT_FALSE(directory.Load());
}

// Fails every write after `budget` bytes, as a full disk or a crash half-way would.
class FailingWrites : public engine::EnvWrapper {
public:
    FailingWrites(size_t budget) : EnvWrapper(engine::Env::Default()), budget_(budget) {}
    // Wraps each opened file with the same budget_, so the limit counts bytes over all files
    // together. File means the nested class here, not engine::File.
    std::unique_ptr<engine::File> Open(const std::string& path, engine::OpenMode mode) override
    {
        return std::make_unique<File>(target().Open(path, mode), budget_);
    }

private:
    class File : public engine::FileWrapper {
    public:
        File(std::unique_ptr<engine::File> f, size_t& budget) : FileWrapper(std::move(f)), budget_(budget) {}
        void WriteAt(uint64_t o, const void* b, size_t n) override
        {
            // Writes the part that still fits before throwing, so a torn file is left behind as on
            // a full disk. With 10 bytes left and 25 to write, 10 arrive, the budget drops to 0
            // and the exception follows.
            size_t part = std::min(n, budget_);
            target().WriteAt(o, b, part);
            budget_ -= part;
            if (part < n)
                throw engine::Error("Schreibfehler: Datenträger voll");
        }

    private:
        // Refers to the budget of the enclosing FailingWrites, which must outlive its files.
        size_t& budget_;
    };
    size_t budget_;
};

TEST_F(ProfileFileTest, FailedSaveLeavesTheOldFileAndNoTemporaryFile)
{
    const std::string old = "[Karto]\r\nErsterstart=1\r\n";
    karto::test::WriteFileBytes(path_, old);
    FailingWrites env(10);
    ProfileFile file(path_, env);
    ASSERT_TRUE(file.Load());
    file.WriteString("Datenbanken", "Dateien", std::string(200, '1'));
    EXPECT_THROW(file.Save(), engine::Error);
    EXPECT_EQ(old, karto::test::ReadFileBytes(path_));
    // One entry means only KARTO.INI is left; a forgotten temporary file would make it two.
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(1, entries);
}

TEST_F(ProfileFileTest, SaveKeepsPermissionsAndWritesThroughSymbolicLinks)
{
    karto::test::WriteFileBytes(path_, "[X]\r\nK=1\r\n");
    ::chmod(path_.c_str(), 0640);
    std::string link = dir_.file("link.ini");
    std::filesystem::create_symlink(path_, link);
    // Opened through the link: a save that renamed a new file over this path would turn the link
    // into a plain file and leave the target at K=1.
    ProfileFile file(link);
    ASSERT_TRUE(file.Load());
    file.WriteString("X", "K", "2");
    file.Save();
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ("[X]\r\nK=2\r\n", karto::test::ReadFileBytes(path_));
    struct stat st {};
    ::stat(path_.c_str(), &st);
    // The mask drops the file type bits. 0640 differs from the 0644 a new file usually gets, so a
    // replaced file without copied permissions would show.
    EXPECT_EQ(0640u, st.st_mode & 0777);
}

TEST_F(ProfileFileTest, SaveCreatesAMissingFileAndFailsInAMissingDirectory)
{
    ProfileFile created(dir_.file("neu.ini"));
    EXPECT_FALSE(created.Load());
    created.WriteString("Karto", "Ersterstart", "0");
    created.Save();
    EXPECT_EQ("[Karto]\r\nErsterstart=0\r\n", karto::test::ReadFileBytes(dir_.file("neu.ini")));

    // Save creates a missing file but not a missing folder, and reports that by throwing.
    ProfileFile nowhere(dir_.file("fehlt/KARTO.INI"));
    nowhere.WriteString("Karto", "Ersterstart", "0");
    EXPECT_THROW(nowhere.Save(), engine::Error);
}

} // namespace
