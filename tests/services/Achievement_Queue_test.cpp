// The achievement post queue and its cache file in the save area: a file written by Python's
// struct module loads in order and is written back byte for byte, a record cut short at the
// file's end is dropped, the queue keeps at most 2049 posts, the sender (with the service made
// available, as a port with an achievement service would) drops a post of an unknown kind and
// waits 601 steps, and a queue emptied by delivered posts leaves an empty file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/Runner_Paths.h"
#include "services/Achievement_Queue.h"

namespace {

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Sent {
    int32_t kind;
    std::string name;
    int32_t value;
};
std::vector<Sent> s_sent;
bool RecordAchievement(int32_t kind, const char* name, int32_t value) {
    s_sent.push_back({kind, name, value});
    return true;
}
bool RecordScore(int32_t kind, const char* name) {
    s_sent.push_back({kind, name, 0});
    return true;
}

class AchievementQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/korvane-achievements-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        const char* old = std::getenv("XDG_DATA_HOME");
        m_oldData = old != nullptr ? old : "";
        m_hadData = old != nullptr;
        setenv("XDG_DATA_HOME", m_root.c_str(), 1);
        Runner_SetGameName("Achievements");
        std::filesystem::create_directories(m_root + "/korvane/Achievements");
        Achievement_Init();
        s_sent.clear();
    }
    void TearDown() override {
        Achievement_SetAvailable(false);
        g_AchievementService = {};
        Achievement_Init();
        Runner_SetGameName("");
        if (m_hadData) setenv("XDG_DATA_HOME", m_oldData.c_str(), 1);
        else unsetenv("XDG_DATA_HOME");
        std::filesystem::remove_all(m_root);
    }
    std::string CacheFile() const { return m_root + "/korvane/Achievements/playerachievementcache.dat"; }
    // Writes the cache file with Python: records (kind, name, value) packed as int32 LE, the
    // name's bytes and a 0 byte, int32 LE.
    bool PythonCache(const std::string& records) const {
        const std::string script = "import struct,sys\nrecs=" + records +
                                   "\nout=b''.join(struct.pack('<i',k)+n.encode('utf-8')+b'\\0'+struct.pack('<i',v) "
                                   "for k,n,v in recs)\nopen(sys.argv[1],'wb').write(out)\n";
        const std::string scriptFile = m_root + "/make_cache.py";
        std::ofstream(scriptFile) << script;
        return std::system(("python3 '" + scriptFile + "' '" + CacheFile() + "'").c_str()) == 0;
    }

    std::string m_root, m_oldData;
    bool m_hadData = false;
};

TEST_F(AchievementQueueTest, APythonCacheLoadsInOrderAndIsWrittenBackByteForByte) {
    if (std::system("python3 -c pass") != 0) GTEST_SKIP() << "no python3";
    ASSERT_TRUE(PythonCache("[(1,'first_win',100),(2,'board',-5),(3,'h\\u00e9llo',2147483647),(1,'',-2147483648)]"));
    const std::string made = ReadBytes(CacheFile());
    Achievement_LoadCache();
    const std::vector<AchievementPostView> posts = Achievement_Posts();
    ASSERT_EQ(posts.size(), 4u);
    EXPECT_EQ(posts[0].kind, 1);
    EXPECT_EQ(posts[0].name, "first_win");
    EXPECT_EQ(posts[0].value, 100);
    EXPECT_EQ(posts[1].value, -5);
    EXPECT_EQ(posts[2].name, "h\xC3\xA9llo");
    EXPECT_EQ(posts[2].value, 2147483647);
    EXPECT_EQ(posts[3].name, "");
    EXPECT_EQ(posts[3].value, INT32_MIN);
    EXPECT_EQ(ReadBytes(CacheFile()), made);
    Achievement_SaveCache();
    EXPECT_EQ(ReadBytes(CacheFile()), made);
}

TEST_F(AchievementQueueTest, ARecordCutShortAtTheEndIsDropped) {
    if (std::system("python3 -c pass") != 0) GTEST_SKIP() << "no python3";
    ASSERT_TRUE(PythonCache("[(1,'a',1),(2,'b',2)]"));
    const std::string whole = ReadBytes(CacheFile());
    // After the whole records: a kind alone; a kind and a name without its 0 byte; a kind, a
    // name and half a value.
    for (const std::string& tail : {std::string("\x01\0\0\0", 4), std::string("\x01\0\0\0abcd", 8),
                                    std::string("\x01\0\0\0ab\0d\0", 9)}) {
        SCOPED_TRACE(tail.size());
        Achievement_Init();
        std::ofstream(CacheFile(), std::ios::binary) << whole + tail;
        Achievement_LoadCache();
        EXPECT_EQ(Achievement_Posts().size(), 2u);
        EXPECT_EQ(ReadBytes(CacheFile()), whole);
    }
}

TEST_F(AchievementQueueTest, TheQueueHoldsAtMost2049Posts) {
    std::string bytes;
    for (int i = 0; i < 2050; ++i) {
        const std::string name = "post" + std::to_string(i);
        const int32_t kind = 1, value = i;
        bytes.append(reinterpret_cast<const char*>(&kind), 4);
        bytes += name;
        bytes.push_back('\0');
        bytes.append(reinterpret_cast<const char*>(&value), 4);
    }
    std::ofstream(CacheFile(), std::ios::binary) << bytes;
    Achievement_LoadCache();
    std::vector<AchievementPostView> posts = Achievement_Posts();
    ASSERT_EQ(posts.size(), 2049u);
    EXPECT_EQ(posts.back().name, "post2048");
    const std::string kept = ReadBytes(CacheFile());
    EXPECT_EQ(Achievement_ParseCache(reinterpret_cast<const uint8_t*>(kept.data()), kept.size()).size(), 2049u);
    Achievement_Queue(1, "one more", 1);
    EXPECT_EQ(Achievement_Posts().size(), 2049u);
    EXPECT_EQ(ReadBytes(CacheFile()), kept);
}

TEST_F(AchievementQueueTest, TheSenderDropsAnUnknownKindWaits601StepsAndEmptiesTheFile) {
    g_AchievementService = {RecordAchievement, RecordScore};
    Achievement_Queue(5, "strange", 0);
    Achievement_Queue(1, "good", 7);
    Achievement_Queue(2, "board", 0);
    // Unavailable: nothing moves.
    Achievement_SendNext();
    EXPECT_EQ(Achievement_Posts().size(), 3u);
    Achievement_SetAvailable(true);
    int steps = 0;
    while (s_sent.empty() && steps < 1000) {
        Achievement_SendNext();
        ++steps;
    }
    // The first step drops the kind-5 post, 601 steps wait, the next one sends.
    EXPECT_EQ(steps, 603);
    ASSERT_EQ(s_sent.size(), 1u);
    EXPECT_EQ(s_sent[0].name, "good");
    EXPECT_EQ(s_sent[0].value, 7);
    // A failure moves the post to the tail and pauses again.
    Achievement_SetState(kAchievementFailed);
    Achievement_SendNext();
    std::vector<AchievementPostView> posts = Achievement_Posts();
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].name, "board");
    EXPECT_EQ(posts[1].name, "good");
    EXPECT_EQ(Achievement_GetState(), kAchievementPausing);
    for (int i = 0; i < 601; ++i) Achievement_SendNext();
    EXPECT_EQ(s_sent.size(), 1u);
    Achievement_SendNext();
    ASSERT_EQ(s_sent.size(), 2u);
    EXPECT_EQ(s_sent[1].name, "board");
    // Both delivered: the file is written empty, so nothing is sent again at the next start.
    for (int i = 0; i < 2; ++i) {
        Achievement_SetState(kAchievementSent);
        Achievement_SendNext();
        Achievement_SendNext();
    }
    EXPECT_TRUE(Achievement_Posts().empty());
    EXPECT_TRUE(std::filesystem::exists(CacheFile()));
    EXPECT_EQ(ReadBytes(CacheFile()), "");
    Achievement_Init();
    Achievement_LoadCache();
    EXPECT_TRUE(Achievement_Posts().empty());
}

}  // namespace
