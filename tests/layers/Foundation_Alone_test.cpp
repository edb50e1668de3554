// The foundation library linked with the host library and nothing else: it builds, starts and
// does its work without any floor above it (the hooks it calls up through stay empty).
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "foundation/UTF8.h"

TEST(FoundationAlone, WorksWithTheHostOnly) {
    void* block = MEM_ALLOC(64);
    ASSERT_NE(block, nullptr);
    std::memset(block, 'x', 64);
    MEM_FREE(block);

    EXPECT_EQ(utf8_strlen("a\xF0\x9F\x98\x80" "b"), 3);

    // Without the runner's hooks a box or a log line needs nothing of the floors above.
    g_bHeadless = true;
    EXPECT_EQ(ShowMessageBox("no display"), 0);
    g_pRunnerLog->Output("foundation alone\n");
}
