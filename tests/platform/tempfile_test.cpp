/*
 * Checks three promises about temporary files: each new file gets a unique name, starts empty and
 * is open to its owner alone; a TempFile object deletes its file at the end of its scope unless
 * released or moved from; and the per-user folder in a shared directory is either private or
 * refused with an error. The tests share no state, because each one works in a TempDir of its own.
 */
#include "platform/tempfile.h"

#include "engine/error.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(TempFiles, AreCreatedExclusivelyWithTheirExtension)
{
    karto::test::TempDir tmp;
    std::set<std::string> names;
    // The files stay in place, so every round must avoid all names made before it.
    for (int i = 0; i < 200; ++i) {
        std::string path = platform::CreateUniqueFile(tmp.path().string(), ".$$$");
        EXPECT_TRUE(names.insert(path).second) << path;
        std::filesystem::path p(path);
        EXPECT_EQ(tmp.path(), p.parent_path());
        EXPECT_EQ(".$$$", p.extension());
        EXPECT_EQ(8u, p.stem().string().size());
        struct stat st {};
        ASSERT_EQ(0, ::stat(path.c_str(), &st));
        EXPECT_EQ(0u, static_cast<unsigned>(st.st_size));
        EXPECT_EQ(0600u, st.st_mode & 0777);
    }
    // A trailing slash on the directory and an empty extension must still give a path with a slash
    // followed directly by "ka".
    EXPECT_NE(std::string::npos, platform::CreateUniqueFile(tmp.path().string() + "/", "").find("/ka"));
}

TEST(TempFiles, FailInAMissingDirectory)
{
    karto::test::TempDir tmp;
    EXPECT_THROW(platform::CreateUniqueFile(tmp.file("fehlt"), ".dbf"), engine::Error);
}

TEST(TempFiles, OwnerRemovesTheFileUnlessReleased)
{
    karto::test::TempDir tmp;
    std::string kept, moved;
    {
        platform::TempFile a = platform::TempFile::Create(tmp.path().string(), ".$$$");
        platform::TempFile b = platform::TempFile::Create(tmp.path().string(), ".dbf");
        moved = a.Path();
        // The move empties a's path, so c alone deletes that file when the block ends.
        platform::TempFile c(std::move(a));
        EXPECT_TRUE(a.Path().empty());
        EXPECT_TRUE(std::filesystem::exists(moved));
        kept = b.Release();
    }
    EXPECT_FALSE(std::filesystem::exists(moved));
    EXPECT_TRUE(std::filesystem::exists(kept));
}

TEST(TempFiles, ThePrivateFolderInASharedDirectoryIsTheUsersOwnOrRefused)
{
    namespace fs = std::filesystem;
    karto::test::TempDir tmp;
    const std::string shared = tmp.file("tmp");
    fs::create_directory(shared);
    // Open to everyone with the sticky bit set, as /tmp usually is.
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    const std::string mine = shared + "/karto-" + std::to_string(::getuid());
    const std::string victim = tmp.file("opfer");
    fs::create_directory(victim);

    struct Case {
        const char* name;
        std::function<void()> plant;
        std::string error; // "" when the folder is used
    } cases[] = {
        {"none yet", [] {}, ""},
        {"a link to another directory", [&] { fs::create_directory_symlink(victim, mine); },
         "Datei ist eine symbolische Verknüpfung: " + mine},
        {"a directory open to everyone",
         [&] {
             fs::create_directory(mine);
             fs::permissions(mine, fs::perms::all);
         },
         "Verzeichnis gehört nicht Ihnen allein: " + mine},
        {"a file", [&] { karto::test::WriteFileBytes(mine, "x"); },
         "Verzeichnis gehört nicht Ihnen allein: " + mine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all deletes a symbolic link itself and does not follow it, so victim survives the
        // link case.
        fs::remove_all(mine);
        c.plant();
        // Stays empty unless PrivateTempDir throws, which is what the "" cases expect.
        std::string error;
        try {
            EXPECT_EQ(mine, platform::PrivateTempDir(shared));
            struct stat st {};
            // lstat does not follow links, so a link in place of the folder would fail S_ISDIR.
            ASSERT_EQ(0, ::lstat(mine.c_str(), &st));
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(0u, st.st_mode & 077);
            EXPECT_EQ(mine, platform::PrivateTempDir(shared + "/")); // the same folder again
        } catch (const engine::Error& e) {
            error = e.what();
        }
        EXPECT_EQ(c.error, error);
        // Nothing may be written through the planted link.
        EXPECT_TRUE(fs::is_empty(victim));
    }
}

}  // namespace
