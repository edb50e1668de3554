#include "foundation/MemoryManager.h"
#include "foundation/MemoryBudget.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

TEST(MemoryManager, AllocZeroIsNullAndFreeNullIsNothing) {
    int64_t bytes = MemoryManager::BytesInUse(), blocks = MemoryManager::BlockCount();
    EXPECT_EQ(MemoryManager::Alloc(0, __FILE__, __LINE__, false), nullptr);
    MemoryManager::Free(nullptr);
    EXPECT_EQ(MemoryManager::BytesInUse(), bytes);
    EXPECT_EQ(MemoryManager::BlockCount(), blocks);
}

TEST(MemoryManager, AllocThenFreeRestoresCounters) {
    int64_t bytes = MemoryManager::BytesInUse(), blocks = MemoryManager::BlockCount();
    void* p = MemoryManager::Alloc(10, __FILE__, __LINE__, true);
    EXPECT_EQ(MemoryManager::BytesInUse(), bytes + 10);
    EXPECT_EQ(MemoryManager::BytesTotalA(), MemoryManager::BytesTotalB());
    EXPECT_EQ(MemoryManager::BlockCount(), blocks + 1);
    MemoryManager::Free(p);
    EXPECT_EQ(MemoryManager::BytesInUse(), bytes);
    EXPECT_EQ(MemoryManager::BlockCount(), blocks);
}

TEST(MemoryManager, ReAllocNeverShrinks) {
    auto* p = static_cast<unsigned char*>(MemoryManager::Alloc(100, __FILE__, __LINE__, false));
    for (int i = 0; i < 100; ++i) p[i] = static_cast<unsigned char>(i);
    EXPECT_EQ(MemoryManager::ReAlloc(p, 40, __FILE__, __LINE__), p);
    EXPECT_EQ(MemoryManager::ReAlloc(p, 0, __FILE__, __LINE__), p);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], i);
    MemoryManager::Free(p);
}

TEST(MemoryManager, ReAllocGrowsIntoZeroedBlock) {
    auto* p = static_cast<unsigned char*>(MemoryManager::Alloc(4, __FILE__, __LINE__, false));
    const unsigned char init[4] = {1, 2, 3, 4};
    std::memcpy(p, init, 4);
    // A block of the grown size freed dirty just before: the heap is likely to hand its memory
    // to the grown block, whose new bytes must still read zero.
    void* dirty = MemoryManager::Alloc(8, __FILE__, __LINE__, false);
    std::memset(dirty, 0xEE, 8);
    MemoryManager::Free(dirty);
    int64_t bytes = MemoryManager::BytesInUse(), blocks = MemoryManager::BlockCount();
    auto* q = static_cast<unsigned char*>(MemoryManager::ReAlloc(p, 8, __FILE__, __LINE__));
    const unsigned char want[8] = {1, 2, 3, 4, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(q, want, 8), 0);
    EXPECT_EQ(MemoryManager::BytesInUse(), bytes + 4);
    EXPECT_EQ(MemoryManager::BlockCount(), blocks);
    MemoryManager::Free(q);

    auto* z = static_cast<unsigned char*>(MemoryManager::ReAlloc(nullptr, 16, __FILE__, __LINE__));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(z[i], 0);
    MemoryManager::Free(z);
}

// Large blocks take their own path (huge pages, zeroed after the advice, freed ones kept for
// reuse): a zeroed one is zero even where it reuses memory a freed block dirtied, and growing
// one keeps its bytes and clears the rest, also when the grown block is such dirty memory.
TEST(MemoryManager, LargeBlocksAreZeroedAndGrowLikeSmallOnes) {
    for (const int32_t size : {5 << 20, 20 << 20}) {
        auto* dirty = static_cast<unsigned char*>(MemoryManager::Alloc(size, __FILE__, __LINE__, false));
        std::memset(dirty, 0xAB, static_cast<size_t>(size));
        MemoryManager::Free(dirty);
        auto* p = static_cast<unsigned char*>(MemoryManager::Alloc(size, __FILE__, __LINE__, true));
        ASSERT_TRUE(MemoryManager::IsAllocated(p));
        int64_t nonZero = 0;
        for (int32_t i = 0; i < size; ++i) nonZero += p[i] != 0;
        EXPECT_EQ(nonZero, 0) << size;
        p[0] = 7;
        p[size - 1] = 9;
        auto* dirtyGrown = static_cast<unsigned char*>(MemoryManager::Alloc(size * 2, __FILE__, __LINE__, false));
        std::memset(dirtyGrown, 0xCD, static_cast<size_t>(size) * 2);
        MemoryManager::Free(dirtyGrown);
        auto* q = static_cast<unsigned char*>(MemoryManager::ReAlloc(p, static_cast<uint32_t>(size) * 2, __FILE__, __LINE__));
        EXPECT_EQ(q[0], 7);
        EXPECT_EQ(q[size - 1], 9);
        nonZero = 0;
        for (int32_t i = size; i < 2 * size; ++i) nonZero += q[i] != 0;
        EXPECT_EQ(nonZero, 0) << size;
        MemoryManager::Free(q);
    }
}

TEST(MemoryManager, IsAllocatedKnowsOnlyItsOwnBlocks) {
    // A C-heap block (even one whose bytes look like a header) is not tracked, and asking
    // never reads outside it: the sanitizer build checks that.
    auto* foreign = static_cast<uint32_t*>(std::calloc(1, 4));
    EXPECT_FALSE(MemoryManager::IsAllocated(foreign));
    EXPECT_FALSE(MemoryManager::IsAllocated(nullptr));
    void* mine = MemoryManager::Alloc(8, __FILE__, __LINE__, false);
    EXPECT_TRUE(MemoryManager::IsAllocated(mine));
    void* grown = MemoryManager::ReAlloc(mine, 64, __FILE__, __LINE__);
    EXPECT_TRUE(MemoryManager::IsAllocated(grown));
    MemoryManager::Free(grown);
    EXPECT_FALSE(MemoryManager::IsAllocated(grown));
    MemoryManager::Free(foreign);  // the C heap's blocks may be freed here too
}

TEST(MemoryManager, ManyBlocksFreedInAnyOrderStayKnownUntilFreed) {
    // Enough blocks to grow the address sets several times, freed in a scrambled order with
    // new blocks made between: every block is known exactly while it lives, and a C-heap
    // block whose address a freed block had is not taken for one.
    std::vector<void*> blocks;
    for (int i = 0; i < 20000; ++i) blocks.push_back(MemoryManager::Alloc(16 + i % 48, __FILE__, __LINE__, false));
    const int64_t count = MemoryManager::BlockCount();
    std::vector<void*> freed;
    for (size_t step = 0; step < blocks.size(); ++step) {
        size_t at = (step * 7919) % blocks.size();
        if (blocks[at] == nullptr) continue;
        MemoryManager::Free(blocks[at]);
        freed.push_back(blocks[at]);
        blocks[at] = nullptr;
        if (step % 3 == 0) blocks.push_back(MemoryManager::Alloc(24, __FILE__, __LINE__, false));
    }
    int64_t live = 0;
    for (void* b : blocks) {
        if (b == nullptr) continue;
        ++live;
        ASSERT_TRUE(MemoryManager::IsAllocated(b));
    }
    EXPECT_EQ(MemoryManager::BlockCount(), count - 20000 + live);
    for (void* b : blocks) MemoryManager::Free(b);
    for (void* b : freed) EXPECT_FALSE(MemoryManager::IsAllocated(b));
    EXPECT_EQ(MemoryManager::BlockCount(), count - 20000);
}

#include "foundation/Console.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {
// Runs in the death-test child: headless (no message box, no standard output). Standard output
// goes nowhere, so the line the death tests match must come on standard error.
void HeadlessChild() {
    g_bHeadless = true;
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
}

// Limits the child's address space so a large request cannot be met.
[[maybe_unused]] void LimitAddressSpace() {
    const rlim_t limit = static_cast<rlim_t>(768) << 20;
    rlimit lim{limit, limit};
    setrlimit(RLIMIT_AS, &lim);
}
}  // namespace

TEST(MemoryManagerDeathTest, NegativeSizeIsOutOfMemory) {
    EXPECT_EXIT(
        {
            HeadlessChild();
            MemoryManager::Alloc(-5, __FILE__, __LINE__, false);
        },
        testing::ExitedWithCode(255), "Out of Memory allocating -5 bytes\n");
}

TEST(MemoryManagerDeathTest, SizesPast32BitsAreNeverTruncated) {
    // 5 GB would wrap to a 1 GB block if narrowed to 32 bits; it must fail instead.
    EXPECT_EXIT(
        {
            HeadlessChild();
            MEM_ALLOC(static_cast<size_t>(5) << 30);
        },
        testing::ExitedWithCode(255), "Out of Memory allocating 5368709120 bytes\n");
    EXPECT_EXIT(
        {
            HeadlessChild();
            MEM_ALLOCZ(static_cast<size_t>(1) << 32);  // would narrow to 0: a null "success"
        },
        testing::ExitedWithCode(255), "Out of Memory allocating 4294967296 bytes\n");
    EXPECT_EXIT(
        {
            HeadlessChild();
            MemoryManager::ReAlloc(nullptr, 0x90000000u, __FILE__, __LINE__);
        },
        testing::ExitedWithCode(255), "Out of Memory allocating 2415919104 bytes\n");
}

TEST(MemoryManagerDeathTest, ExhaustedHeapPrintsLineAndExits) {
#ifdef KORVANE_SANITIZE
    GTEST_SKIP() << "the sanitizer's allocator reserves address space a limit would break";
#else
    // The child limits its address space, then asks for more than fits.
    EXPECT_EXIT(
        {
            HeadlessChild();
            LimitAddressSpace();
            MemoryManager::Alloc(0x60000000, __FILE__, __LINE__, false);
        },
        testing::ExitedWithCode(255), "Out of Memory allocating 1610612736 bytes\n");
    // Allocations outside the manager end the same way, with the size they asked for.
    EXPECT_EXIT(
        {
            HeadlessChild();
            LimitAddressSpace();
            volatile char* p = new char[0x60000000];
            p[0] = 1;
        },
        testing::ExitedWithCode(255), "Out of Memory allocating 1610612736 bytes\n");
    struct alignas(64) Line {
        char bytes[64];
    };
    EXPECT_EXIT(
        {
            HeadlessChild();
            LimitAddressSpace();
            volatile Line* p = new Line[0x1800000];
            p[0].bytes[0] = 1;
        },
        testing::ExitedWithCode(255), "Out of Memory allocating 1610612736 bytes\n");
#endif
}

TEST(MemoryManager, BudgetedBlocksAreRefusedPastTheBudgetAndGiveItBack) {
    const int64_t savedLimit = MemoryBudget_Limit();
    const int64_t start = MemoryBudget_Used();
    MemoryBudget_SetLimit(start + 1000);

    auto* p = static_cast<unsigned char*>(MEM_ALLOC_BUDGETED(600));
    ASSERT_NE(p, nullptr);
    std::memset(p, 7, 600);
    EXPECT_EQ(MemoryBudget_Used(), start + 600);
    EXPECT_EQ(MEM_ALLOCZ_BUDGETED(600), nullptr);
    EXPECT_FALSE(MemoryBudget_Fits(401));
    // A refused growth leaves the block as it was (growing needs the new block before the old
    // one goes).
    EXPECT_EQ(MEM_REALLOC_BUDGETED(p, 700), nullptr);
    EXPECT_EQ(p[599], 7);
    EXPECT_EQ(MemoryBudget_Used(), start + 600);
    // Blocks outside the budget are never refused and never counted.
    void* plain = MEM_ALLOC(5000);
    EXPECT_EQ(MemoryBudget_Used(), start + 600);
    // Freeing gives the bytes back, through either free.
    MEM_FREE(p);
    EXPECT_EQ(MemoryBudget_Used(), start);
    void* q = MEM_ALLOC_BUDGETED(300);
    ASSERT_NE(q, nullptr);
    q = MEM_REALLOC_BUDGETED(q, 650);  // 300 + 650 held for a moment: fits 1000
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(MemoryBudget_Used(), start + 650);
    q = MEM_REALLOC(q, 900u);  // the plain form cannot refuse; past the budget it stops counting
    EXPECT_EQ(MemoryBudget_Used(), start);
    MEM_FREE(q);
    MEM_FREE(plain);
    EXPECT_EQ(MemoryBudget_Used(), start);

    MemoryBudget_SetLimit(0);  // no budget
    EXPECT_EQ(MemoryBudget_Limit(), 0);
    EXPECT_TRUE(MemoryBudget_Fits(int64_t(1) << 40));
    MemoryBudget_SetLimit(savedLimit);
}

TEST(MemoryManager, CheckedSizesPassThroughUnchanged) {
    EXPECT_EQ(MemoryManager_CheckedSize(0), 0);
    EXPECT_EQ(MemoryManager_CheckedSize(static_cast<size_t>(0x7FFFFFFF)), 0x7FFFFFFF);
    EXPECT_EQ(MemoryManager_CheckedSize(static_cast<int16_t>(12)), 12);
    EXPECT_EQ(MemoryManager_ArrayBytes(10, 8), 80);
    EXPECT_EQ(MemoryManager_ArrayBytes(0, 8), 0);
    void* p = MEM_ALLOC(sizeof(double) * 3);
    EXPECT_TRUE(MemoryManager::IsAllocated(p));
    p = MEM_REALLOC(p, 64u);
    MEM_FREE(p);
}

TEST(MemoryManager, PrintTotalUsedWritesTheFigureInBothFields) {
    bool savedHeadless = g_bHeadless;
    g_bHeadless = false;
    void* p = MemoryManager::Alloc(1000, __FILE__, __LINE__, false);
    int32_t used = static_cast<int32_t>(MemoryManager::BytesInUse());
    char want[96];
    std::snprintf(want, sizeof want, "Total memory used = %d(0x%08x) bytes\n", used, static_cast<unsigned>(used));
    testing::internal::CaptureStdout();
    MemoryManager::PrintTotalUsed();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), want);
    MemoryManager::Free(p);
    g_bHeadless = savedHeadless;
}
