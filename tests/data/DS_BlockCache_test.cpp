// The cache of blocks that emptied maps give back: a block comes back for the same size only,
// cleared when asked, and the cache keeps no more than its bound; maps made in turn on reused
// blocks start empty.
#include "data/DS_TestSupport.h"

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "data/DS_BlockCache.h"

using namespace dstest;

TEST(DS_BlockCache, ReusesBlocksBySizeClearedWhenAskedAndKeepsItsBound) {
    constexpr int32_t kSize = 4096 + 48;
    auto* a = static_cast<unsigned char*>(DsBlockCache_Take(kSize, false));
    std::memset(a, 0xAB, kSize);
    DsBlockCache_Give(a, kSize);
    // Another size does not get it.
    void* other = DsBlockCache_Take(kSize + 16, false);
    EXPECT_NE(other, a);
    DsBlockCache_Give(other, kSize + 16);
    auto* again = static_cast<unsigned char*>(DsBlockCache_Take(kSize, true));
    EXPECT_EQ(again, a);
    std::vector<unsigned char> zero(kSize, 0);
    EXPECT_EQ(std::memcmp(again, zero.data(), kSize), 0);
    DsBlockCache_Give(again, kSize);

    // Far more than the cache keeps: the excess goes back to the memory manager.
    constexpr int32_t kBig = 1 << 20;
    std::vector<void*> blocks;
    for (int i = 0; i < 40; ++i) blocks.push_back(DsBlockCache_Take(kBig, false));
    for (void* b : blocks) DsBlockCache_Give(b, kBig);
    EXPECT_LE(DsBlockCache_Bytes(), int64_t{16} << 20);
    EXPECT_GT(DsBlockCache_Bytes(), 0);
    // A block larger than the cache keeps is freed at once.
    const int64_t before = DsBlockCache_Bytes();
    DsBlockCache_Give(DsBlockCache_Take(8 << 20, false), 8 << 20);
    EXPECT_EQ(DsBlockCache_Bytes(), before);
}

// A block a thread gives back stays with that thread while it runs and reaches the shared
// blocks when it ends (while they have room), from where another thread takes it.
TEST(DS_BlockCache, AThreadsOwnBlocksReachTheOthersWhenItEnds) {
    constexpr int32_t kSize = 2048 + 80;
    constexpr int32_t kBig = 1 << 20;
    // Room in the shared blocks: those of the size the other test fills them with are held here.
    std::vector<void*> held;
    for (int i = 0; i < 16; ++i) held.push_back(DsBlockCache_Take(kBig, false));
    const bool room = DsBlockCache_Bytes() + kSize <= (int64_t{16} << 20);
    void* given = nullptr;
    void* takenThere = nullptr;
    std::thread worker([&] {
        given = DsBlockCache_Take(kSize, false);
        DsBlockCache_Give(given, kSize);
        takenThere = DsBlockCache_Take(kSize, false);
        DsBlockCache_Give(takenThere, kSize);
    });
    worker.join();
    EXPECT_EQ(takenThere, given);
    void* here = DsBlockCache_Take(kSize, true);
    if (room) {
        EXPECT_EQ(here, given);
    }
    DsBlockCache_Give(here, kSize);
    // This thread keeps its own: another thread's end hands on nothing of it.
    std::thread([] {}).join();
    EXPECT_EQ(DsBlockCache_Take(kSize, false), here);
    DsBlockCache_Give(here, kSize);
    for (void* b : held) DsBlockCache_Give(b, kBig);
}

TEST_F(DsFixture, MapsMadeOnReusedBlocksStartEmpty) {
    for (int round = 0; round < 3; ++round) {
        const int32_t m = Id("ds_map_create");
        for (int i = 0; i < 20000; ++i) Call("ds_map_add", {double(m), double(i), double(i + round)});
        for (int i = 0; i < 100; ++i) Call("ds_map_add", {double(m), ("k" + std::to_string(i)).c_str(), double(i)});
        ASSERT_EQ(Call("ds_map_size", {double(m)}).Real(), 20100) << round;
        EXPECT_EQ(Call("ds_map_find_value", {double(m), 19999.0}).Real(), 19999 + round);
        EXPECT_EQ(Call("ds_map_find_value", {double(m), 20000.0}).v.kind, VALUE_UNDEFINED);
        EXPECT_EQ(Call("ds_map_find_value", {double(m), "k7"}).Real(), 7);
        Call("ds_map_destroy", {double(m)});
    }
}
