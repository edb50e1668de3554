// Attacks on the file sandbox and the whole-file writer with names a game script could choose.
#include "FileSandbox_fixture.h"

#include "foundation/LoadSave.h"
#include "host/Host_Files.h"

#include <climits>
#include <cstring>
#include <dirent.h>
#include <unistd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace {

class SandboxReviewTest : public FileSandboxTest {
protected:
    // Names in folder other than "." and "..".
    static std::vector<std::string> Entries(const std::string& folder) {
        std::vector<std::string> names;
        DIR* dir = opendir(folder.c_str());
        if (dir == nullptr) return names;
        while (dirent* e = readdir(dir))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
        closedir(dir);
        return names;
    }
    static bool IsFolder(const std::string& path) {
        struct stat st;
        return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
};

// A name that resolves to the save area itself names a folder, not a file. Writing it while the
// save area does not exist yet must not put a file where the save area belongs (which would make
// every later save fail), and must leave no temporary file beside it.
TEST_F(SandboxReviewTest, WriteToTheSaveAreaItselfIsRefused) {
    ASSERT_FALSE(Exists(save));
    const std::string names[] = {".", "./", game, game + "/", save, "sub/.."};
    for (const std::string& name : names) {
        EXPECT_FALSE(LoadSave_WriteSaveFile(name.c_str(), "x", 1)) << name;
        EXPECT_FALSE(Exists(save) && !IsFolder(save)) << name << ": the save area became a file";
    }
    std::vector<std::string> inData = Entries(data);
    EXPECT_TRUE(inData.empty() || (inData.size() == 1 && inData[0] == "Test Game")) << inData.size();

    // With the save area in place the same names still fail and the folder stays a folder.
    ASSERT_TRUE(LoadSave_WriteSaveFile("ok.sav", "ok", 2));
    for (const std::string& name : names) EXPECT_FALSE(LoadSave_WriteSaveFile(name.c_str(), "x", 1)) << name;
    EXPECT_TRUE(IsFolder(save));
    EXPECT_EQ(Entries(data).size(), 1u) << "no temporary file may be left beside the save area";
    EXPECT_EQ(ReadText(save + "/ok.sav"), "ok");
}

// The read side must refuse a result of PATH_MAX bytes or more just as the write side does; with
// the current folder at the root a name just under the limit maps into the longer game folder.
TEST_F(SandboxReviewTest, ReadSideRefusesResultsLongerThanPathMax) {
    ASSERT_EQ(chdir("/"), 0);
    std::string name;
    while (name.size() + 101 < PATH_MAX - 2) name += "/" + std::string(100, 'q');
    name += "/" + std::string(PATH_MAX - 3 - name.size(), 'q');
    ASSERT_LT(name.size(), static_cast<size_t>(PATH_MAX));
    ASSERT_GE(game.size() + name.size(), static_cast<size_t>(PATH_MAX));
    EXPECT_EQ(LoadSave_ResolveBundlePath(name.c_str()), "");
    EXPECT_EQ(LoadSave_ResolveSavePath(name.c_str()), "");
    EXPECT_FALSE(LoadSave_BundleFileExists(name.c_str()));
}

// Names built from every separator and climbing trick still land inside the sandbox or are
// refused; prefixes compare whole components.
TEST_F(SandboxReviewTest, MixedSeparatorsAndClimbingStayInside) {
    ASSERT_EQ(mkdir((root + "/game2").c_str(), 0755), 0);
    struct Case {
        std::string name, bundle, saveSide;
    };
    const Case cases[] = {
        {"a\\..\\..\\elsewhere/x", "", ""},
        {"a/.\\../b", game + "/b", save + "/b"},
        {"\\\\a//b\\\\c", "", ""},  // absolute from the root: outside both
        {"..\\game2\\x", "", ""},
        {"..\\game\\x", game + "/x", save + "/x"},
        {game + "\\..\\game2\\x", "", ""},
        {save + "/../Test Game2/x", "", ""},
        {save + "/a/../../Test Game/x", "", save + "/x"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LoadSave_ResolveBundlePath(c.name.c_str()), c.bundle) << c.name;
        EXPECT_EQ(LoadSave_ResolveSavePath(c.name.c_str()), c.saveSide) << c.name;
    }
}

// Links inside the sandbox: to an outside folder, to an outside file, dangling, or through a
// link at a middle component. Reads, writes and deletes all refuse them and touch nothing outside.
TEST_F(SandboxReviewTest, LinksOutOfTheSandboxAreRefusedForEveryOperation) {
    WriteText(elsewhere + "/secret.txt", "secret");
    ASSERT_TRUE(LoadSave_WriteSaveFile("seed.sav", "s", 1));
    ASSERT_EQ(symlink(elsewhere.c_str(), (save + "/outdir").c_str()), 0);
    ASSERT_EQ(symlink((elsewhere + "/secret.txt").c_str(), (save + "/outfile").c_str()), 0);
    ASSERT_EQ(symlink((elsewhere + "/made.txt").c_str(), (save + "/dangling").c_str()), 0);
    ASSERT_EQ(symlink(elsewhere.c_str(), (game + "/outdir").c_str()), 0);
    const char* names[] = {"outdir/secret.txt", "outfile", "dangling", "outdir/new/x.txt"};
    for (const char* name : names) {
        int64_t size = -1;
        EXPECT_EQ(LoadSave_ReadSaveFile(name, &size), nullptr) << name;
        EXPECT_EQ(LoadSave_ReadBundleFile(name, &size), nullptr) << name;
        EXPECT_FALSE(LoadSave_WriteSaveFile(name, "pwned", 5)) << name;
        EXPECT_FALSE(LoadSave_DeleteSaveFile(name)) << name;
    }
    EXPECT_EQ(ReadText(elsewhere + "/secret.txt"), "secret");
    EXPECT_EQ(Entries(elsewhere).size(), 1u);
}

// The writer keeps a replaced file's mode, leaves nothing behind when the target is a folder,
// and respects the user's umask for a new file (saves may be private).
TEST_F(SandboxReviewTest, WriterModesAndLeftovers) {
    ASSERT_TRUE(LoadSave_WriteSaveFile("m.sav", "1", 1));
    ASSERT_EQ(chmod((save + "/m.sav").c_str(), 0640), 0);
    ASSERT_TRUE(LoadSave_WriteSaveFile("m.sav", "22", 2));
    struct stat st;
    ASSERT_EQ(stat((save + "/m.sav").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    ASSERT_EQ(mkdir((save + "/folder.sav").c_str(), 0755), 0);
    WriteText(save + "/folder.sav/inside", "keep");
    EXPECT_FALSE(LoadSave_WriteSaveFile("folder.sav", "x", 1));
    EXPECT_EQ(ReadText(save + "/folder.sav/inside"), "keep");
    WriteText(save + "/file", "f");
    EXPECT_FALSE(LoadSave_WriteSaveFile("file/below.sav", "x", 1));  // a file where a folder is expected
    EXPECT_EQ(ReadText(save + "/file"), "f");
    EXPECT_EQ(Entries(save).size(), 3u) << "no temporary file may be left behind";

    mode_t oldMask = umask(077);
    bool ok = LoadSave_WriteSaveFile("private.sav", "p", 1);
    umask(oldMask);
    ASSERT_TRUE(ok);
    ASSERT_EQ(stat((save + "/private.sav").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0u) << "a new file must not be more open than the umask allows";
}

// Writers racing on one save file each use their own temporary file: the file always ends up
// holding one writer's whole contents and no temporary file is left.
TEST_F(SandboxReviewTest, ConcurrentWritersLeaveOneWholeFile) {
    std::vector<std::string> contents;
    for (int i = 0; i < 4; ++i) contents.push_back(std::string(4096 + i, static_cast<char>('a' + i)));
    std::vector<int> failures(contents.size(), 0);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < contents.size(); ++i)
        threads.emplace_back([&, i] {
            for (int n = 0; n < 25; ++n)
                if (!LoadSave_WriteSaveFile("race/slot.sav", contents[i].data(), contents[i].size())) ++failures[i];
        });
    for (std::thread& t : threads) t.join();
    for (int f : failures) EXPECT_EQ(f, 0);
    std::string result = ReadText(save + "/race/slot.sav");
    bool whole = false;
    for (const std::string& c : contents) whole = whole || result == c;
    EXPECT_TRUE(whole) << result.size();
    EXPECT_EQ(Entries(save + "/race").size(), 1u);
}

// A file the user made read-only cannot be opened for writing, so writing it fails and the file
// stays as it was, even though its folder would allow replacing it. Root may write anything, so
// the writer runs as an ordinary user in a child process when the tests run as root.
TEST_F(SandboxReviewTest, ReadOnlyFileIsNotReplaced) {
    std::string folder = root + "/ro";
    std::string file = folder + "/locked.sav";
    ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    WriteText(file, "old");
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);

    bool asRoot = geteuid() == 0;
    pid_t child = asRoot ? fork() : 0;
    ASSERT_GE(child, 0);
    if (child == 0) {
        bool dropped = !asRoot || (setgid(65534) == 0 && setuid(65534) == 0);
        bool wrote = dropped && Host_File_WriteAtomic(file.c_str(), "new", 3);
        if (!asRoot) {
            EXPECT_FALSE(wrote);
        } else {
            _exit(!dropped ? 2 : wrote ? 1 : 0);
        }
    } else {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the read-only file was replaced; 2: could not drop privileges";
    }
    EXPECT_EQ(ReadText(file), "old");
    EXPECT_EQ(Entries(folder).size(), 1u);
}

// A save area whose parent folders do not exist yet is made on the first write.
TEST_F(SandboxReviewTest, SaveAreaWithMissingParentsIsCreated) {
    std::string deep = root + "/no/such/data";
    setenv("XDG_DATA_HOME", deep.c_str(), 1);
    Runner_SetGameName("Test Game");  // drops the cached save area
    EXPECT_TRUE(LoadSave_WriteSaveFile("a/b.sav", "ab", 2));
    EXPECT_EQ(ReadText(deep + "/korvane/Test Game/a/b.sav"), "ab");
}

}  // namespace
