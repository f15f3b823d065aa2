#include "platform/tempfile.h"

#include "engine/error.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sys/stat.h>

namespace {

TEST(TempFiles, AreCreatedExclusivelyWithTheirExtension)
{
    karto::test::TempDir tmp;
    std::set<std::string> names;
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
        platform::TempFile c(std::move(a));
        EXPECT_TRUE(a.Path().empty());
        EXPECT_TRUE(std::filesystem::exists(moved));
        kept = b.Release();
    }
    EXPECT_FALSE(std::filesystem::exists(moved));
    EXPECT_TRUE(std::filesystem::exists(kept));
}

}  // namespace
