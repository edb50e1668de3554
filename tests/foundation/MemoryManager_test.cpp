#include "foundation/MemoryManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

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
