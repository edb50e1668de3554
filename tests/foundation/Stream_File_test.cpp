/*
 * Checks loading a stream from a named file: the save area is searched before the game folder, and
 * the offset says how many leading bytes to skip.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "FileSandbox_fixture.h"
#include "foundation/Stream.h"

using StreamFileTest = FileSandboxTest;

TEST_F(StreamFileTest, LoadsFromTheSaveAreaBeforeTheBundle) {
    WriteText(game + "/level.bin", "bundle-bytes");
    CStream s(0);
    // Position 3 lies past the end of the empty stream, and loading must neither reset nor clamp
    // it.
    s.SetPosition(3);
    ASSERT_TRUE(s.LoadFromFile("level.bin", 0));
    ASSERT_EQ(s.GetSize(), 12);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s.GetMemory()), 12), "bundle-bytes");
    EXPECT_EQ(s.GetPosition(), 3);  // the position is not changed

    MakeSaveArea();
    WriteText(save + "/level.bin", "saved");
    // Offset 2 skips "sa", and the 12 bytes loaded earlier are replaced, not appended to.
    ASSERT_TRUE(s.LoadFromFile("level.bin", 2));
    ASSERT_EQ(s.GetSize(), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s.GetMemory()), 3), "ved");
}

TEST_F(StreamFileTest, MissingFileOrBadOffsetLeavesTheStreamEmpty) {
    WriteText(game + "/small.bin", "abcd");
    CStream s(0);
    // Gives the stream contents, so the size of 0 below shows that a failed load discards them.
    s.WriteInteger(5);
    EXPECT_FALSE(s.LoadFromFile("absent.bin", 0));
    EXPECT_EQ(s.GetSize(), 0);
    EXPECT_EQ(s.GetMemory(), nullptr);
    for (int32_t offset : {-1, 5, INT32_MAX}) {
        EXPECT_FALSE(s.LoadFromFile("small.bin", offset)) << offset;
        EXPECT_EQ(s.GetSize(), 0) << offset;
    }
    EXPECT_TRUE(s.LoadFromFile("small.bin", 4));  // exactly at the end: an empty stream
    EXPECT_EQ(s.GetSize(), 0);
}
