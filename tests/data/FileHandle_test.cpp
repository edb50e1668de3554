// File handles over buffers: whole-file reads on open, reads, writes and seeks in memory, and
// the write-back on close through the sandbox.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "data/Buffer.h"
#include "data/Buffer_Sandbox.h"
#include "data/FileHandle.h"

namespace {

// Drives the file handle functions against real files in a sandbox that each test gets fresh. A
// test usually seeds a file under the bundle path or the save path, opens it by its sandbox name,
// works on the handle and checks positions and return values. Changes are looked for at the save
// path and only after the close, because the close is what writes them out. The sandbox's own read
// and write helpers bypass the handles, so they give an independent view of the disk.
class FileHandle_Test : public ::testing::Test {
protected:
    BufferSandbox sandbox;
    std::string Name(const char* file) { return sandbox.Name(file); }
};

TEST_F(FileHandle_Test, ReadOnlyOpenOfMissingFileFails) {
    EXPECT_EQ(FileHandle_Open(Name("missing.txt").c_str(), "r"), nullptr);
    EXPECT_EQ(FileHandle_Open(Name("missing.txt").c_str(), "rt"), nullptr);
    // A null name is refused even in a writable mode, which otherwise opens without an existing
    // file.
    EXPECT_EQ(FileHandle_Open(nullptr, "w"), nullptr);
}

TEST_F(FileHandle_Test, ByteOrderMarkSkippedInTextModeOnly) {
    BufferSandbox::WriteFile(sandbox.BundlePath("bom.txt"), "\xEF\xBB\xBFhi");
    FileHandle* text = FileHandle_Open(Name("bom.txt").c_str(), "rt");
    ASSERT_NE(text, nullptr);
    // The mark is stepped over, not removed: the position still counts from the first byte of the
    // file, so the text starts at 3.
    EXPECT_EQ(FileHandle_Tell(text), 3);
    EXPECT_EQ(FileHandle_ReadByte(text), 'h');
    EXPECT_TRUE(FileHandle_Close(text));
    FileHandle* binary = FileHandle_Open(Name("bom.txt").c_str(), "rb");
    ASSERT_NE(binary, nullptr);
    EXPECT_EQ(FileHandle_Tell(binary), 0);
    EXPECT_EQ(binary->writable, 0);
    FileHandle_Close(binary);
}

TEST_F(FileHandle_Test, ReadByteEofAndEoln) {
    BufferSandbox::WriteFile(sandbox.BundlePath("a.txt"), "x\r\n");
    FileHandle* h = FileHandle_Open(Name("a.txt").c_str(), "r");
    ASSERT_NE(h, nullptr);
    EXPECT_FALSE(FileHandle_Eoln(h));
    EXPECT_EQ(FileHandle_ReadByte(h), 'x');
    // The position is now on the carriage return, which alone counts as a line end. The check
    // consumes nothing, since the next read still returns it.
    EXPECT_TRUE(FileHandle_Eoln(h));
    EXPECT_EQ(FileHandle_ReadByte(h), '\r');
    EXPECT_EQ(FileHandle_ReadByte(h), '\n');
    EXPECT_TRUE(FileHandle_Eof(h));
    EXPECT_TRUE(FileHandle_Eoln(h));
    // 255 is also a possible byte value, so the result alone does not tell the end. The failed
    // read still advances the position, from 3 to 4.
    EXPECT_EQ(FileHandle_ReadByte(h), 255);
    EXPECT_TRUE(FileHandle_Eof(h));
    EXPECT_EQ(FileHandle_Tell(h), 4);  // one more than the size
    EXPECT_EQ(FileHandle_Seek(h, 1, 0), 1);
    EXPECT_EQ(FileHandle_Seek(h, 5, 9), 1);  // unknown origin: unchanged
    // Origin 2 counts from the end, so offset 0 lands on the size, 3.
    EXPECT_EQ(FileHandle_Seek(h, 0, 2), 3);
    FileHandle_Close(h);
}

TEST_F(FileHandle_Test, ReadRealTakesLongestDecimalPrefix) {
    struct Case {
        const char* text;
        int32_t used;
        double value;
        // Leading white space moves the position but is not counted in used: "  42 rest" skips 2
        // and uses 2, ending at 4. With no number after it, the white space stays consumed.
        int32_t positionAfter;
    } cases[] = {
        {"  42 rest", 2, 42, 4},
        {"-1.5e3x", 6, -1500, 6},
        {"+.25", 4, 0.25, 4},
        {"7e", 1, 7, 1},        // an exponent without digits is not part of the number
        {"3.e+2;", 5, 300, 5},
        {"abc", 0, 0, 0},
        {"\t\n", 0, 0, 2},
        {"1e999", 5, HUGE_VAL, 5},
        {"1e-999", 6, 0, 6},
        {"-", 0, 0, 0},
    };
    for (const Case& c : cases) {
        BufferSandbox::WriteFile(sandbox.BundlePath("n.txt"), c.text);
        FileHandle* h = FileHandle_Open(Name("n.txt").c_str(), "r");
        ASSERT_NE(h, nullptr);
        // A start value that no row expects, so the rows expecting 0 show that the call stores a
        // result even when it finds no number.
        double value = -99;
        EXPECT_EQ(FileHandle_ReadReal(h, &value), c.used) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(FileHandle_Tell(h), c.positionAfter) << c.text;
        FileHandle_Close(h);
    }
}

TEST_F(FileHandle_Test, WriteTextTurnsLineFeedsIntoCrLf) {
    FileHandle* h = FileHandle_Open(Name("out.txt").c_str(), "w");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(FileHandle_WriteText(h, "\n"), 2);
    // Six characters become seven bytes: only the lone line feed gains a carriage return, and the
    // existing pair is not doubled. The result counts bytes written, not characters passed.
    EXPECT_EQ(FileHandle_WriteText(h, "a\r\nb\nc"), 7);
    EXPECT_EQ(FileHandle_WriteText(h, ""), 0);
    EXPECT_TRUE(FileHandle_Close(h));
    EXPECT_EQ(BufferSandbox::ReadFile(sandbox.SavePath("out.txt")), "\r\na\r\nb\r\nc");
}

TEST_F(FileHandle_Test, WriteModeReplacesAndNothingReachesDiskBeforeClose) {
    BufferSandbox::WriteFile(sandbox.SavePath("w.bin"), "old contents");
    FileHandle* h = FileHandle_Open(Name("w.bin").c_str(), "wb");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(FileHandle_Write("new", 1, 3, h), 3);
    EXPECT_EQ(BufferSandbox::ReadFile(sandbox.SavePath("w.bin")), "old contents");
    EXPECT_TRUE(FileHandle_Close(h));
    EXPECT_EQ(BufferSandbox::ReadFile(sandbox.SavePath("w.bin")), "new");

    // Closing a writable handle with nothing written leaves an empty file.
    FileHandle* empty = FileHandle_Open(Name("empty.bin").c_str(), "w");
    EXPECT_TRUE(FileHandle_Close(empty));
    EXPECT_TRUE(BufferSandbox::Exists(sandbox.SavePath("empty.bin")));
    EXPECT_EQ(BufferSandbox::ReadFile(sandbox.SavePath("empty.bin")), "");
}

TEST_F(FileHandle_Test, AppendKeepsOldBytes) {
    BufferSandbox::WriteFile(sandbox.BundlePath("log.txt"), "abc");
    FileHandle* h = FileHandle_Open(Name("log.txt").c_str(), "a");
    ASSERT_NE(h, nullptr);
    // Append loads the shipped bytes and starts behind them, so the write lands at 3 and the close
    // saves all five bytes.
    EXPECT_EQ(FileHandle_Tell(h), 3);
    EXPECT_EQ(FileHandle_Write("de", 1, 2, h), 2);
    EXPECT_TRUE(FileHandle_Close(h));
    EXPECT_EQ(BufferSandbox::ReadFile(sandbox.SavePath("log.txt")), "abcde");
    EXPECT_EQ(BufferSandbox::ReadFile(sandbox.BundlePath("log.txt")), "abc");  // shipped copy untouched
}

TEST_F(FileHandle_Test, SavedCopyShadowsShippedCopy) {
    BufferSandbox::WriteFile(sandbox.BundlePath("only-bundle.txt"), "bundle");
    BufferSandbox::WriteFile(sandbox.SavePath("only-save.txt"), "save");
    BufferSandbox::WriteFile(sandbox.BundlePath("both.txt"), "shipped");
    BufferSandbox::WriteFile(sandbox.SavePath("both.txt"), "written");
    struct Case {
        const char* file;
        const char* contents;
    } cases[] = {{"only-bundle.txt", "bundle"}, {"only-save.txt", "save"}, {"both.txt", "written"}};
    for (const Case& c : cases) {
        FileHandle* h = FileHandle_Open(Name(c.file).c_str(), "r");
        ASSERT_NE(h, nullptr) << c.file;
        // Zero-filled and read to at most 15 bytes, so a terminator always remains for the string
        // comparison.
        char out[16] = {};
        FileHandle_Read(out, 1, 15, h);
        EXPECT_STREQ(out, c.contents) << c.file;
        FileHandle_Close(h);
    }
}

TEST_F(FileHandle_Test, ReadPlusWritesBackAndSeekPastEndGrows) {
    BufferSandbox::WriteFile(sandbox.BundlePath("rw.bin"), "1234");
    FileHandle* h = FileHandle_Open(Name("rw.bin").c_str(), "r+");
    ASSERT_NE(h, nullptr);
    // Seeking beyond the 4 bytes is allowed. The write at 6 then leaves bytes 4 and 5 as zeros and
    // makes the size 7.
    EXPECT_EQ(FileHandle_Seek(h, 6, 0), 6);
    EXPECT_EQ(FileHandle_Write("x", 1, 1, h), 1);
    EXPECT_TRUE(FileHandle_Close(h));
    // The explicit length is needed because a string built from the bare literal would end at its
    // first zero byte.
    EXPECT_EQ(BufferSandbox::ReadFile(sandbox.SavePath("rw.bin")), std::string("1234\0\0x", 7));
}

TEST_F(FileHandle_Test, FailedWriteBackIsReported) {
    // A directory already holding the target's name makes the write-back fail, and the failure
    // shows only in the result of the close.
    std::filesystem::create_directories(sandbox.SavePath("dir.bin"));
    FileHandle* h = FileHandle_Open(Name("dir.bin").c_str(), "w");
    ASSERT_NE(h, nullptr);
    FileHandle_Write("data", 1, 4, h);
    EXPECT_FALSE(FileHandle_Close(h));
    FileHandle* refused = FileHandle_Open("/proc/korvane-no-such/x.txt", "w");
    ASSERT_NE(refused, nullptr);  // writable modes always open
    EXPECT_FALSE(FileHandle_Close(refused));
}

}  // namespace
