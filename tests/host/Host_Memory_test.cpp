// Large blocks given back are kept for the next requests of about their size: handed out again
// cleared when asked, never for a request they cannot hold or would hold with much to spare, and
// never past the bound, the oldest making room for the newest.
#include "host/Host_Memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kMiB = size_t{1} << 20;

size_t NonZeroBytes(const void* block, size_t bytes) {
    const auto* p = static_cast<const unsigned char*>(block);
    size_t n = 0;
    for (size_t i = 0; i < bytes; ++i) n += p[i] != 0;
    return n;
}

}  // namespace

TEST(HostMemory, FreedLargeBlockServesRequestsOfAboutItsSize) {
    struct Case {
        size_t asked;
        bool reused;
        const char* why;
    };
    constexpr size_t kKept = 8 * kMiB;
    const Case cases[] = {
        {kKept, true, "the same size"},
        {7 * kMiB, true, "an eighth to spare"},
        {kKept - kKept / 5, true, "a quarter of the request to spare"},
        {6 * kMiB, false, "a third to spare would pin too much"},
        {kKept + 16, false, "one it cannot hold"},
    };
    for (const Case& c : cases) {
        Host_ReleaseKeptLarge();
        void* block = Host_AllocateLarge(kKept, false);
        ASSERT_NE(block, nullptr);
        std::memset(block, 0xAB, kKept);
        Host_FreeLarge(block, kKept);
        EXPECT_EQ(Host_KeptLargeBytes(), kKept) << c.why;
        void* again = Host_AllocateLarge(c.asked, true);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again == block, c.reused) << c.why;
        EXPECT_EQ(Host_KeptLargeBytes(), c.reused ? 0 : kKept) << c.why;
        EXPECT_EQ(NonZeroBytes(again, c.asked), 0u) << c.why;
        Host_FreeLarge(again, c.asked);
    }
    Host_ReleaseKeptLarge();
    EXPECT_EQ(Host_KeptLargeBytes(), 0u);
}

TEST(HostMemory, KeptBlocksStayWithinTheBoundOldestFirstOut) {
    Host_ReleaseKeptLarge();
    // Above the bound a block is freed at once.
    const size_t huge = kHostKeptLargeBytes + kMiB;
    Host_FreeLarge(Host_AllocateLarge(huge, false), huge);
    EXPECT_EQ(Host_KeptLargeBytes(), 0u);

    struct Case {
        size_t size;
        int made;
        int kept;
        const char* why;
    };
    const Case cases[] = {
        {kHostKeptLargeBytes / 4, 6, 4, "bytes bound the blocks kept"},
        {kHostLargeBlock, 12, 8, "so does their number"},
    };
    for (const Case& c : cases) {
        std::vector<void*> made;
        for (int i = 0; i < c.made; ++i) made.push_back(Host_AllocateLarge(c.size, false));
        for (void* b : made) {
            ASSERT_NE(b, nullptr);
            Host_FreeLarge(b, c.size);
            EXPECT_LE(Host_KeptLargeBytes(), kHostKeptLargeBytes) << c.why;
        }
        EXPECT_EQ(Host_KeptLargeBytes(), c.size * static_cast<size_t>(c.kept)) << c.why;
        // The blocks handed out again are the newest given back.
        std::vector<void*> again;
        for (int i = 0; i < c.kept; ++i) again.push_back(Host_AllocateLarge(c.size, false));
        EXPECT_EQ(Host_KeptLargeBytes(), 0u) << c.why;
        for (int i = 0; i < c.made; ++i) {
            const bool handedOut = std::find(again.begin(), again.end(), made[static_cast<size_t>(i)]) != again.end();
            EXPECT_EQ(handedOut, i >= c.made - c.kept) << c.why << " block " << i;
        }
        for (void* b : again) std::free(b);
    }
}
