// The cache of shader translations: a list translated once is taken from its file the next time
// without a translation child, with the very same results; a file that is damaged, stale or of
// another list is passed over and written anew; a list that crashed the compiler leaves none.
#include "host/Host_ShaderCache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

const char* const kVertex =
    "float4x4 zt_Matrices[5];\n"
    "struct VS_OUT { float4 pos : POSITION; float4 col : COLOR0; };\n"
    "VS_OUT main(float4 pos : POSITION, float4 col : COLOR0) { VS_OUT o; o.pos = mul(zt_Matrices[4], pos); o.col = "
    "col; "
    "return o; }\n";
const char* const kPixel = "float4 u_tint;\nfloat4 main(float4 col : COLOR0) : COLOR0 { return col * u_tint; }\n";
// Fails to compile: its log is a result the cache keeps like any other.
const char* const kWrongPixel = "float4 main(float4 col : COLOR0) : COLOR0 { return col * missing; }\n";
// Crashes the compiler (in its child).
const char* const kCrashing = "float4x4 m[5];\nfloat4 a : Q m[5];\n";

int s_childPipe = -1;

void CountChild() {
    const char mark = 'C';
    if (::write(s_childPipe, &mark, 1) < 0) {
    }
}

struct Outcome {
    bool ok[3] = {};
    HostShaderTranslation out[3];
    int children = 0;
};

// A private cache folder for one test; the environment's folder again after it.
class ShaderCache : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/kvshcacheXXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        m_root = folder;
        // A folder not made yet: the cache makes it.
        Host_ShaderCacheSetFolder((m_root + "/a/b").c_str());
    }
    void TearDown() override {
        Host_ShaderCacheSetFolder(nullptr);
        std::filesystem::remove_all(m_root);
    }

    // Translates the list through the cache, counting the translation children.
    static Outcome Run(const HostShaderSource* sources, size_t count) {
        Outcome o;
        int fds[2];
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
        s_childPipe = fds[1];
        Host_ShaderTranslateSetChildHook(CountChild);
        Host_ShaderTranslateListCached(sources, count, o.ok, o.out);
        Host_ShaderTranslateSetChildHook(nullptr);
        char marks[16];
        const ssize_t n = ::read(fds[0], marks, sizeof marks);
        o.children = n > 0 ? static_cast<int>(n) : 0;
        ::close(fds[0]);
        ::close(fds[1]);
        s_childPipe = -1;
        return o;
    }

    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void Write(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }

    std::string m_root;
};

const HostShaderSource kList[3] = {{HostShaderStage_Vertex, kVertex, std::strlen(kVertex)},
                                   {HostShaderStage_Pixel, kPixel, std::strlen(kPixel)},
                                   {HostShaderStage_Pixel, kWrongPixel, std::strlen(kWrongPixel)}};

void ExpectSame(const Outcome& a, const Outcome& b, const std::string& what) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(a.ok[i], b.ok[i]) << what << " " << i;
        EXPECT_EQ(a.out[i].glsl, b.out[i].glsl) << what << " " << i;
        EXPECT_EQ(a.out[i].log, b.out[i].log) << what << " " << i;
        ASSERT_EQ(a.out[i].constants.size(), b.out[i].constants.size()) << what << " " << i;
        for (size_t k = 0; k < a.out[i].constants.size(); ++k) {
            const HostShaderConstant &x = a.out[i].constants[k], &y = b.out[i].constants[k];
            EXPECT_EQ(x.name, y.name);
            EXPECT_EQ(std::vector<int32_t>(
                          {x.registerIndex, x.registerCount, x.klass, x.type, x.rows, x.columns, x.elements, x.bytes}),
                      std::vector<int32_t>(
                          {y.registerIndex, y.registerCount, y.klass, y.type, y.rows, y.columns, y.elements, y.bytes}))
                << what << " " << x.name;
        }
    }
}

}  // namespace

TEST_F(ShaderCache, ASecondTranslationOfTheListComesFromTheFile) {
    const Outcome first = Run(kList, 3);
    EXPECT_EQ(first.children, 1);
    ASSERT_TRUE(first.ok[0] && first.ok[1]) << first.out[0].log << first.out[1].log;
    ASSERT_FALSE(first.ok[2]);
    EXPECT_NE(first.out[2].log.find("missing"), std::string::npos) << first.out[2].log;
    const std::string path = Host_ShaderCachePath(kList, 3);
    ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path;
    EXPECT_EQ(std::filesystem::path(path).parent_path(), m_root + "/a/b");

    const Outcome second = Run(kList, 3);
    EXPECT_EQ(second.children, 0);
    ExpectSame(first, second, "from the file");

    // The results are the file's: a file written for the list with other results gives those.
    HostShaderTranslation doctored[3] = {first.out[0], first.out[1], first.out[2]};
    doctored[1].glsl = "// from the file\n";
    bool ok[3] = {first.ok[0], first.ok[1], first.ok[2]};
    Write(path, Host_ShaderCacheEncode(Host_ShaderCacheIdentity(), kList, 3, ok, doctored));
    const Outcome third = Run(kList, 3);
    EXPECT_EQ(third.children, 0);
    EXPECT_EQ(third.out[1].glsl, "// from the file\n");

    // Another list (one program fewer, or a stage changed) has a file of its own.
    const HostShaderSource other[2] = {kList[0], {HostShaderStage_Vertex, kPixel, std::strlen(kPixel)}};
    EXPECT_NE(Host_ShaderCachePath(other, 2), path);
    EXPECT_NE(Host_ShaderCachePath(kList, 2), path);
    const Outcome fresh = Run(other, 2);
    EXPECT_EQ(fresh.children, 1);
    EXPECT_TRUE(fresh.ok[0]);
}

TEST_F(ShaderCache, ADamagedOrStaleFileIsPassedOverAndWrittenAnew) {
    const Outcome first = Run(kList, 3);
    const std::string path = Host_ShaderCachePath(kList, 3);
    const std::string good = Read(path);
    ASSERT_GT(good.size(), 100u);
    bool ok[3] = {first.ok[0], first.ok[1], first.ok[2]};
    // The file of another list at this list's name (as a clash of names would leave it).
    const HostShaderSource swapped[3] = {kList[0], kList[2], kList[1]};
    HostShaderTranslation swappedOut[3] = {first.out[0], first.out[2], first.out[1]};
    const bool swappedOk[3] = {ok[0], ok[2], ok[1]};
    std::string flipped = good;
    flipped[flipped.size() / 2] ^= 0x20;
    std::string badSum = good;
    badSum[12] ^= 1;
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"magic only", good.substr(0, 8)},
        {"cut short by a byte", good.substr(0, good.size() - 1)},
        {"a byte more", good + "x"},
        {"a byte changed", flipped},
        {"the checksum changed", badSum},
        {"another translator", Host_ShaderCacheEncode(Host_ShaderCacheIdentity() + "x", kList, 3, ok, first.out)},
        {"another list", Host_ShaderCacheEncode(Host_ShaderCacheIdentity(), swapped, 3, swappedOk, swappedOut)},
        {"another format", std::string(good).replace(8, 1, 1, '\x02')},
    };
    for (const auto& c : cases) {
        Write(path, c.bytes);
        const Outcome again = Run(kList, 3);
        EXPECT_EQ(again.children, 1) << c.what;
        ExpectSame(first, again, c.what);
        EXPECT_EQ(Read(path), good) << c.what << ": the file is written anew";
    }
    // A folder where the file should be: translated, and nothing written.
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    const Outcome blocked = Run(kList, 3);
    EXPECT_EQ(blocked.children, 1);
    ExpectSame(first, blocked, "a folder in the way");
}

TEST_F(ShaderCache, AListThatCrashedTheCompilerIsNotKept) {
    const HostShaderSource list[2] = {kList[0], {HostShaderStage_Vertex, kCrashing, std::strlen(kCrashing)}};
    const Outcome first = Run(list, 2);
    EXPECT_TRUE(first.ok[0]);
    EXPECT_FALSE(first.ok[1]);
    EXPECT_EQ(first.out[1].log, "the HLSL compiler failed on this program\n");
    EXPECT_FALSE(std::filesystem::exists(Host_ShaderCachePath(list, 2)));
    const Outcome second = Run(list, 2);
    EXPECT_EQ(second.children, 1) << "translated again";
    EXPECT_EQ(second.out[1].log, first.out[1].log);
}

TEST_F(ShaderCache, NoFolderMeansNoCache) {
    Host_ShaderCacheSetFolder("");
    EXPECT_EQ(Host_ShaderCachePath(kList, 3), "");
    for (int run = 0; run < 2; ++run) {
        const Outcome o = Run(kList, 3);
        EXPECT_EQ(o.children, 1) << run;
        EXPECT_TRUE(o.ok[0] && o.ok[1]) << run;
    }
    EXPECT_FALSE(std::filesystem::exists(m_root + "/a"));
}

TEST_F(ShaderCache, FilesUnusedForAMonthGoWhenANewOneIsWritten) {
    Run(kList, 3);
    const std::string used = Host_ShaderCachePath(kList, 3);
    const std::string folder = m_root + "/a/b";
    const auto daysAgo = [](int days) {
        return std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * days);
    };
    const std::string old = folder + "/0123456789abcdef.cache", young = folder + "/fedcba9876543210.cache",
                      other = folder + "/notes.txt";
    for (const std::string& path : {old, young, other}) Write(path, "x");
    std::filesystem::last_write_time(old, daysAgo(31));
    std::filesystem::last_write_time(young, daysAgo(29));
    std::filesystem::last_write_time(other, daysAgo(400));
    // A start that takes its file marks it used.
    std::filesystem::last_write_time(used, daysAgo(31));
    EXPECT_EQ(Run(kList, 3).children, 0);
    EXPECT_GT(std::filesystem::last_write_time(used), daysAgo(1));
    // A list not cached yet is written, and the old file goes; the others stay.
    EXPECT_EQ(Run(kList, 2).children, 1);
    EXPECT_TRUE(std::filesystem::exists(Host_ShaderCachePath(kList, 2)));
    EXPECT_FALSE(std::filesystem::exists(old));
    for (const std::string& path : {young, other, used}) EXPECT_TRUE(std::filesystem::exists(path)) << path;
}
