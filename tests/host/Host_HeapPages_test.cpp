#include "host/Host_HeapPages.h"
#include "host/Host_Memory.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

uintptr_t HeapEnd() { return reinterpret_cast<uintptr_t>(sbrk(0)); }

// The flags of the mapping that holds address, as /proc/self/smaps lists them ("hg": huge
// pages asked for); empty when no mapping holds it.
std::string FlagsOfMappingAt(const void* address) {
    const auto at = reinterpret_cast<uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        uintptr_t begin = 0, end = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> begin >> dash >> end && dash == '-') {
            inside = begin <= at && at < end;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0) return line.substr(8) + " ";
    }
    return "";
}

// Takes blocks below the size that the C library maps on their own until one lies `bytes` past
// the heap's end of before: the last block lies in the grown part.
std::vector<void*> GrowHeapBy(uintptr_t bytes) {
    std::vector<void*> blocks;
    const uintptr_t from = HeapEnd();
    while (blocks.size() < 100000 && (blocks.empty() || reinterpret_cast<uintptr_t>(blocks.back()) < from + bytes))
        blocks.push_back(std::malloc(32 << 10));
    return blocks;
}

}  // namespace

TEST(HostHeapPages, EveryGrowthOfTheHeapIsOfferedHugePagesAlsoAfterATrim) {
    if (std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled").fail())
        GTEST_SKIP() << "the system has no huge pages";
    Host_HeapPagesBegin();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first growth" : "growth after a trim");
        std::vector<void*> blocks = GrowHeapBy(uintptr_t{4} << 20);
        ASSERT_FALSE(blocks.empty());
        const void* last = blocks.back();
        const bool fromHeap = reinterpret_cast<uintptr_t>(last) < HeapEnd() && FlagsOfMappingAt(last).find(" hg ") == std::string::npos;
        Host_HeapPagesAdvise();
        if (!fromHeap) {
            for (void* b : blocks) std::free(b);
            GTEST_SKIP() << "the blocks do not come from the program break";
        }
        EXPECT_NE(FlagsOfMappingAt(last).find(" hg "), std::string::npos) << FlagsOfMappingAt(last);
        for (void* b : blocks) std::free(b);
        // The heap gives its top back: the next growth is a new stretch, advised on its own.
        malloc_trim(0);
        Host_HeapPagesAdvise();
    }
}

TEST(HostHeapPages, ReservedRoomIsOfferedHugePagesBeforeALibraryTakesIt) {
    if (std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled").fail())
        GTEST_SKIP() << "the system has no huge pages";
    // The runner's allocator: blocks of megabytes come from the heap.
    Host_TuneAllocator();
    Host_HeapPagesBegin();
    // The heap filled to its top, as a game's data leaves it: the next large block would grow it.
    std::vector<void*> blocks = GrowHeapBy(uintptr_t{40} << 20);
    Host_HeapPagesAdvise();
    while (mallinfo2().keepcost > (size_t{1} << 20) && blocks.size() < 100000) blocks.push_back(std::malloc(32 << 10));
    constexpr size_t kRoom = size_t{8} << 20;
    Host_HeapPagesReserve(kRoom);
    // What a library then takes, without advice of its own, lies in advised room.
    constexpr size_t kTaken = size_t{6} << 20;
    void* taken = std::malloc(kTaken);
    ASSERT_NE(taken, nullptr);
    // Its end, past the little room the heap had left.
    const char* last = static_cast<const char*>(taken) + kTaken - 1;
    const bool fromHeap = reinterpret_cast<uintptr_t>(last) < HeapEnd();
    if (fromHeap) {
        EXPECT_NE(FlagsOfMappingAt(last).find(" hg "), std::string::npos) << FlagsOfMappingAt(last);
    }
    std::free(taken);
    for (void* b : blocks) std::free(b);
    malloc_trim(0);
    if (!fromHeap) GTEST_SKIP() << "the blocks do not come from the program break";
}
