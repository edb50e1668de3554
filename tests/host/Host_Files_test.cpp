/*
 * Checks the host layer's file calls on a real file system: replacing a file in one step, reading
 * regular files whole, finding a name whatever its case, and making and deleting temporary
 * folders. Each test gets a fresh folder from the fixture, and the host calls themselves create
 * most of the files the later checks use. Contents are read back through a plain stream, so a
 * write is not judged by the reader under test.
 */
#include "host/Host_Files.h"
#include "host/Host_Folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The host layer takes its memory from the caller: plain malloc here.
const HostMemory kMalloc = {[](size_t n) { return std::malloc(n); }, [](void* p) { std::free(p); }};

class HostFilesTest : public ::testing::Test {
protected:
    std::string root;
    void SetUp() override {
        char pattern[] = "/tmp/kv_hostfiles_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
    }
    void TearDown() override {
        std::string cmd = "rm -rf '" + root + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    // Follows links, and gives an empty string both for an empty file and for one that cannot be
    // opened; the test therefore checks an empty file by its size instead.
    static std::string Read(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
};

TEST_F(HostFilesTest, AtomicWriteKeepsModeAndReplacesLinksInsteadOfFollowing) {
    std::string file = root + "/f.txt";
    mode_t oldMask = umask(022);  // a new file's mode follows the umask
    // The mask belongs to the whole process, so the result is kept and the old mask put back
    // before an ASSERT can leave the test. With 022, a mode of 0666 becomes the 0644 expected
    // below.
    bool made = Host_File_WriteAtomic(file.c_str(), "one", 3);
    umask(oldMask);
    ASSERT_TRUE(made);
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    // 0600 differs from what the mask would give, so finding it after the second write shows that
    // the mode came from the replaced file.
    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    ASSERT_TRUE(Host_File_WriteAtomic(file.c_str(), "two!", 4));
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(Read(file), "two!");

    std::string target = root + "/target.txt";
    std::string link = root + "/link.txt";
    ASSERT_TRUE(Host_File_WriteAtomic(target.c_str(), "target", 6));
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    // Writing through the link would change target.txt. Instead the link's own name becomes a
    // regular file holding "new", and the target keeps its bytes.
    ASSERT_TRUE(Host_File_WriteAtomic(link.c_str(), "new", 3));
    EXPECT_EQ(Read(target), "target");
    EXPECT_FALSE(Host_Path_IsSymlink(link.c_str()));
    EXPECT_EQ(Read(link), "new");

    // Zero bytes make an empty file; a folder, a missing folder or no name fail.
    ASSERT_TRUE(Host_File_WriteAtomic(file.c_str(), nullptr, 0));
    // Size 0 means an empty file that exists; the size call answers -1 when it refuses a path, as
    // for the pipe in the next test.
    EXPECT_EQ(Host_File_Size(file.c_str()), 0);
    EXPECT_FALSE(Host_File_WriteAtomic(root.c_str(), "x", 1));
    EXPECT_FALSE(Host_File_WriteAtomic((root + "/").c_str(), "x", 1));
    EXPECT_FALSE(Host_File_WriteAtomic((root + "/none/x").c_str(), "x", 1));
    EXPECT_FALSE(Host_File_WriteAtomic("", "x", 1));
}

TEST_F(HostFilesTest, ReadsOnlyRegularFilesAndNeverBlocks) {
    // Nothing ever opens this pipe for writing, so an ordinary blocking open for reading would
    // wait forever and hang the test.
    std::string fifo = root + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // Starts at a value other than 0, so the check below proves that a failed read resets it.
    int64_t size = 5;
    std::string reason;
    EXPECT_EQ(Host_File_ReadWhole(fifo.c_str(), &size, kMalloc, &reason), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(reason, "not a regular file");
    EXPECT_EQ(Host_File_Size(fifo.c_str()), -1);
    EXPECT_FALSE(Host_File_IsRegular(fifo.c_str()));
    EXPECT_EQ(Host_File_SizeNoFollow(fifo.c_str()), -1);
    EXPECT_EQ(Host_File_ReadWhole(root.c_str(), &size, kMalloc), nullptr);
    // This device never reports an end, so reading until the end of the file would not finish.
    EXPECT_EQ(Host_File_ReadWhole("/dev/zero", &size, kMalloc), nullptr);
    EXPECT_EQ(Host_File_ReadWhole((root + "/missing").c_str(), &size, kMalloc, &reason), nullptr);
    EXPECT_EQ(reason, "No such file or directory");

    // A regular file comes back whole with a zero byte after it; a link to it is no regular
    // file when the link itself is asked about.
    const std::string file = root + "/data.bin";
    ASSERT_TRUE(Host_File_WriteAtomic(file.c_str(), "abc", 3));
    // The buffer comes from kMalloc's allocation function, so the test owns it and gives it back
    // with std::free.
    auto* bytes = static_cast<char*>(Host_File_ReadWhole(file.c_str(), &size, kMalloc));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(size, 3);
    EXPECT_STREQ(bytes, "abc");
    std::free(bytes);
    const std::string link = root + "/data.lnk";
    ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
    EXPECT_EQ(Host_File_SizeNoFollow(file.c_str()), 3);
    EXPECT_EQ(Host_File_SizeNoFollow(link.c_str()), -1);
}

TEST_F(HostFilesTest, FindNoCaseAndTempFolders) {
    ASSERT_TRUE(Host_File_WriteAtomic((root + "/ReadMe.TXT").c_str(), "a", 1));
    ASSERT_TRUE(Host_File_WriteAtomic((root + "/README.txt").c_str(), "b", 1));
    // Both names match when case is ignored. They first differ at the second letter, where 'E'
    // (0x45) sorts before 'e' (0x65), so the answer does not depend on the order the folder lists
    // them.
    EXPECT_EQ(Host_Path_FindNoCase(root.c_str(), "readme.txt"), "README.txt");  // smallest by bytes
    EXPECT_EQ(Host_Path_FindNoCase(root.c_str(), "none"), "");
    EXPECT_EQ(Host_Path_FindNoCase((root + "/missing").c_str(), "x"), "");

    std::string a = Host_Directory_MakeTemp(root.c_str(), "p_");
    // The same prefix in the same folder must still give a new name, and a slash at the end of the
    // parent is accepted.
    std::string b = Host_Directory_MakeTemp((root + "/").c_str(), "p_");
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_NE(a, b);
    EXPECT_EQ(a.rfind(root + "/p_", 0), 0u);
    EXPECT_TRUE(Host_Directory_DeleteTree(a.c_str()));
    EXPECT_FALSE(Host_Directory_Exists(a.c_str()));
    EXPECT_EQ(Host_Directory_MakeTemp((root + "/missing").c_str(), "p_"), "");
}

}  // namespace
