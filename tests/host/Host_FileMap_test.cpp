/*
 * Checks that a mapped file shows its exact bytes followed by a zero, and that a refused path
 * gives a reason and no mapping. Each test works in its own temporary folder, which the fixture
 * makes before the test and deletes after it. Files are written there with ordinary streams,
 * mapped, and read again from disk, so the mapping is compared with an independent view of the
 * same file.
 */
#include "host/Host_FileMap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

class HostFileMapTest : public ::testing::Test {
protected:
    std::string root;
    void SetUp() override {
        char pattern[] = "/tmp/kv_filemap_XXXXXX";
        // mkdtemp replaces the X's in place, so the template must be a writable array; root is
        // copied from it only afterwards.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
    }
    void TearDown() override { EXPECT_EQ(std::system(("rm -rf '" + root + "'").c_str()), 0); }
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = root + "/" + name;
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the caller maps it.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
};

// Sizes around a page: the byte after the data reads as zero whether or not the file ends on a
// page boundary, and an empty file maps too.
TEST_F(HostFileMapTest, MapsTheBytesWithAZeroAfterThem) {
    const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    // With 4096-byte pages the sizes are 0, 1, 4095, 4096, 4097 and 12288. At 4096 and 12288 the
    // zero after the data falls on a page that holds no file bytes.
    for (size_t size : {size_t{0}, size_t{1}, page - 1, page, page + 1, 3 * page}) {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 26);
        const std::string path = Write("f" + std::to_string(size), bytes);
        HostMappedFile m;
        std::string reason;
        ASSERT_TRUE(Host_MapFile(path.c_str(), 1 << 20, &m, &reason)) << size << ": " << reason;
        ASSERT_EQ(m.size, size);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.data), size), bytes) << size;
        EXPECT_EQ(m.data[size], 0) << size;
        // Writes stay in this process.
        m.data[0] = 'Z';
        Host_UnmapFile(&m);
        EXPECT_EQ(m.data, nullptr);
        std::ifstream in(path, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes) << size;
    }
}

// Each refusal must leave data null, so the loop has nothing to unmap. The last case is one byte
// over its limit: four bytes against a maximum of 3.
TEST_F(HostFileMapTest, RefusesMissingFoldersAndTooLargeFiles) {
    const std::string file = Write("four", "abcd");
    struct Case {
        std::string path;
        size_t maxSize;
        const char* reason;
    } cases[] = {
        {root + "/missing", 100, "No such file or directory"},
        {root, 100, "not a regular file"},
        {file, 3, "file too large"},
    };
    for (const Case& c : cases) {
        HostMappedFile m;
        std::string reason;
        EXPECT_FALSE(Host_MapFile(c.path.c_str(), c.maxSize, &m, &reason)) << c.path;
        EXPECT_EQ(reason, c.reason) << c.path;
        EXPECT_EQ(m.data, nullptr);
    }
}

}  // namespace
