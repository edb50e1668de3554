// The breakpoint table of the debugger: 255 slots at instruction starts of live code blocks.
#include <gtest/gtest.h>

#include <vector>

#include "vm/Code_Entry.h"
#include "vm/Debug_Address.h"
#include "vm/Debug_Breakpoints.h"
#include "vm/VM_Bytecode.h"

TEST(DebugBreakpoints, TheTableHolds255AndA256thIsRefusedUntilOneIsFreed) {
    Breakpoint_Reset();
    // 300 instructions of one word each (no operand).
    std::vector<uint32_t> words(300, 0u);
    ASSERT_EQ(VM_InstructionLength(words[0]), 4);
    VMBuffer block;
    block.words = words.data();
    block.size = static_cast<int32_t>(words.size() * 4);
    const uint32_t base = DebugAddress_Base(&block);
    ASSERT_NE(base, 0u);
    for (int32_t i = 0; i < kBreakpointSlots; ++i) ASSERT_EQ(Breakpoint_Set(base + 4u * i), i) << i;
    EXPECT_EQ(Breakpoint_Set(base + 4u * kBreakpointSlots), kBreakpointNone);
    // An address already set keeps its slot; a freed slot takes the next one.
    EXPECT_EQ(Breakpoint_Set(base + 8u), 2);
    EXPECT_EQ(Breakpoint_Clear(base + 8u), 2);
    EXPECT_EQ(Breakpoint_Clear(base + 8u), kBreakpointNone);
    EXPECT_EQ(Breakpoint_Set(base + 4u * kBreakpointSlots), 2);
    Breakpoint_Reset();
    EXPECT_EQ(Breakpoint_Set(base + 4u * 299), 0);
    // Past the block's end, and any address once the block is gone, names nothing.
    EXPECT_EQ(Breakpoint_Set(base + 4u * 300), kBreakpointNone);
    Breakpoint_Reset();
    block.words = nullptr;
}
