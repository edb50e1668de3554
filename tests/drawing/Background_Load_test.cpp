// The background chunk: records, names, empty slots and sizes from the page entries of a built
// file, the lookups by index and name, and damaged chunks refused with the chunk and offset.
#include <gtest/gtest.h>

#include "GameBuilder.h"
#include "GameBuilder_Graphics.h"
#include "drawing/Background_Class.h"
#include "foundation/GameFile_Reader.h"
#include "runner/GameFile_Container.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Loads background chunks in two ways and checks the resulting table through the lookup functions.
// LoadBuilt has the game builder produce a whole file and passes its BGND chunk to the loader,
// while LoadRaw wraps hand-written words as a chunk to reach layouts that must fail. The
// background table and the last error live outside the fixture and outlast a test, so the error is
// cleared before each test and the table after it.
struct BackgroundLoadTest : ::testing::Test {
    void SetUp() override { GameFile_ClearError(); }
    void TearDown() override { Background_Clear(); }

    // Loads the BGND chunk of a built file.
    bool LoadBuilt(const std::vector<BackgroundDesc>& backgrounds) {
        CGameBuilder b;
        PageEntryDesc e;
        // The only page entry, index 0. Its 24 by 40 is the size the tests expect from a
        // background that refers to it.
        e.sourceWidth = e.targetWidth = e.boundWidth = 24;
        e.sourceHeight = e.targetHeight = e.boundHeight = 40;
        std::string why;
        EXPECT_TRUE(GameBuilder_AddGraphics(b, {}, {e}, {}, &why, false)) << why;
        EXPECT_TRUE(GameBuilder_AddBackgrounds(b, 1, backgrounds, &why)) << why;
        EXPECT_TRUE(b.Build(file, &why)) << why;
        const CGameFileReader reader(file.data(), file.size());
        // Stays false if the built file has no BGND chunk, so a missing chunk counts as a failed
        // load.
        bool ok = false;
        GameFile_ForEachChunk(reader, [&](const GameFileChunk& c) {
            if (c.Is("BGND")) ok = Background_Load(reader, c);
            return true;
        });
        return ok;
    }

    // Loads bytes that are both the whole file and the chunk's payload.
    bool LoadRaw(const std::vector<uint32_t>& words) {
        // The payload starts at byte 0 of the file, so word n lies at offset 4n both in the chunk
        // and in the file.
        file.resize(words.size() * 4);
        std::memcpy(file.data(), words.data(), file.size());
        const CGameFileReader reader(file.data(), file.size());
        GameFileChunk chunk{};
        std::memcpy(chunk.tag, "BGND", 4);
        std::memcpy(chunk.tagText, "BGND", 5);
        chunk.size = static_cast<uint32_t>(file.size());
        chunk.payload = file.data();
        return Background_Load(reader, chunk);
    }

    // A member, not a local, so the bytes outlive the load call and are still there when TearDown
    // clears the table.
    std::vector<uint8_t> file;
};

BackgroundDesc Background(const std::string& name, int32_t entry = 0) {
    BackgroundDesc d;
    d.name = name;
    d.entry = entry;
    return d;
}

}  // namespace

TEST_F(BackgroundLoadTest, RecordsNamesAndEmptySlotsAreReadAndLookedUp) {
    BackgroundDesc gone;
    gone.present = false;
    BackgroundDesc flags = Background("bg_flags", -1);
    flags.transparent = flags.smooth = true;
    flags.preload = false;
    // The slots are 0 bg_sky, 1 empty, 2 bg_flags, 3 a second bg_sky and 4 BG_SKY. The empty slot
    // keeps its index and is included in the count of 5.
    ASSERT_TRUE(LoadBuilt({Background("bg_sky"), gone, flags, Background("bg_sky"), Background("BG_SKY")}))
        << GameFile_LastError();
    EXPECT_EQ(Background_Count(), 5);
    const CBackground* sky = Background_Get(0);
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(sky->GetWidth(), 24);
    EXPECT_EQ(sky->GetHeight(), 40);
    EXPECT_FALSE(Background_Exists(1));
    EXPECT_STREQ(Background_GetName(1), "<undefined>");
    EXPECT_STREQ(Background_GetName(5), "<undefined>");
    EXPECT_EQ(Background_Get(-1), nullptr);
    const CBackground* f = Background_Get(2);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->GetTransparent());
    EXPECT_TRUE(f->GetSmooth());
    EXPECT_FALSE(f->GetPreload());
    EXPECT_EQ(f->GetWidth(), 0);  // no page entry
    // Exact names, the lower index first, deleted slots skipped.
    EXPECT_EQ(Background_Find("bg_sky"), 0);
    EXPECT_EQ(Background_Find("BG_SKY"), 4);
    EXPECT_EQ(Background_Find("bg_Sky"), -1);
    EXPECT_TRUE(Background_Delete(0));
    EXPECT_FALSE(Background_Delete(0));
    // Deleting slot 0 shifts nothing: the second bg_sky is still found at 3.
    EXPECT_EQ(Background_Find("bg_sky"), 3);
    // A new background goes to the end, although slots 0 and 1 are both empty.
    EXPECT_EQ(Background_New(), 5);
    EXPECT_STREQ(Background_GetName(5), "__newbackground5");
}

TEST_F(BackgroundLoadTest, DamagedChunksFailNamingTheChunkAndTheOffset) {
    struct Case {
        const char* why;
        std::vector<uint32_t> words;
        const char* error;
    };
    // Word 0 is the count, word 1 the record's offset, and the record starts at 8 with its name.
    // An offset that leads outside is reported at the word holding it, so a record cut short at 8
    // is reported at 4. In the last row, the word at 24 points to 24, where only 8 bytes are left.
    const Case cases[] = {
        // 4 x 0x40000001 wraps to 4 in 32 bits.
        {"a count whose table wraps in 32 bits", {0x40000001u, 8},
         "chunk BGND at offset 0: 1073741825 backgrounds do not fit the chunk"},
        {"a record offset past the end", {1, 0xFFFFFFF0u}, "chunk BGND at offset 4:"},
        {"a record that runs past the end", {1, 8, 0}, "chunk BGND at offset 4:"},
        {"a name outside the file", {1, 8, 0x7FFFFFFFu, 0, 0, 0, 0}, "chunk BGND at offset 8:"},
        {"a page entry that runs past the end", {1, 8, 0, 0, 0, 0, 24, 0}, "chunk BGND at offset 24:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // SetUp runs once for the whole table, so without this a row could match the message left
        // by an earlier one.
        GameFile_ClearError();
        EXPECT_FALSE(LoadRaw(c.words));
        // Finding the text at position 0 makes this a prefix test, so rows ending in a colon leave
        // the rest of the message open.
        EXPECT_EQ(GameFile_LastError().rfind(c.error, 0), 0u) << GameFile_LastError();
        // A failed load must leave no slots behind, even where the count itself was read as 1.
        EXPECT_EQ(Background_Count(), 0);
    }
}
