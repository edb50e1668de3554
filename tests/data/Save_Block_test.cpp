// The save block must leave a buffer exactly as the buffer's own typed writes of the same values
// would: the same bytes (alignment gaps keep what was there), position, size and used size, for
// each kind and alignment; a save that does not fit leaves the buffer untouched.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/Buffer.h"
#include "data/Save_Block.h"
#include "vm/RValue.h"

namespace {

// One value of a save: a buffer data type and its number, or a text.
struct Item {
    int32_t type;
    double number;
    const char* text;
};

const std::vector<Item> kItems = {
    {buffer_s32, 851, nullptr}, {buffer_s16, -3, nullptr},     {buffer_f64, 0.1, nullptr},
    {buffer_string, 0, "caption"}, {buffer_u32, 4294967295.0, nullptr}, {buffer_f32, 1.5, nullptr},
    {buffer_string, 0, ""},       {buffer_s32, -2147483647.0, nullptr},
};

void TypedWrites(IBuffer& b) {
    for (const Item& it : kItems) {
        if (it.text != nullptr) {
            b.WriteString(it.text);
            continue;
        }
        RValue v = RValue_MakeReal(it.number);
        b.Write(it.type, &v);
    }
}

bool BlockWrites(IBuffer& b) {
    CSaveBlock block(&b);
    for (const Item& it : kItems) {
        switch (it.type) {
        case buffer_s16: block.S16(static_cast<int16_t>(it.number)); break;
        case buffer_s32: block.S32(static_cast<int32_t>(it.number)); break;
        case buffer_u32: block.U32(static_cast<uint32_t>(it.number)); break;
        case buffer_f32: block.F32(static_cast<float>(it.number)); break;
        case buffer_f64: block.F64(it.number); break;
        default: block.Text(it.text); break;
        }
    }
    return block.Put(&b);
}

// A buffer of the case, its bytes 0xA0.. so that alignment gaps show what they keep.
Buffer_Standard* Make(int32_t size, int32_t kind, int32_t alignment, int32_t position) {
    auto* b = new Buffer_Standard(size, kind, alignment);
    for (int32_t i = 0; i < size; ++i) b->m_pData[i] = static_cast<uint8_t>(0xA0 + i);
    b->m_Position = position;
    return b;
}

}  // namespace

TEST(Save_Block, LeavesABufferAsItsTypedWritesWould) {
    struct Case {
        const char* name;
        int32_t size, kind, alignment, position;
    };
    const Case cases[] = {
        {"grow from empty", 0, buffer_grow, 1, 0},  {"grow doubling", 8, buffer_grow, 1, 3},
        {"grow aligned 4", 16, buffer_grow, 4, 1},  {"grow aligned 8", 64, buffer_grow, 8, 5},
        {"fixed roomy", 128, buffer_fixed, 1, 7},   {"fixed aligned 2", 128, buffer_fixed, 2, 3},
        {"wrap roomy", 128, buffer_wrap, 1, 2},     {"wrap round", 40, buffer_wrap, 1, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Buffer_Standard* typed = Make(c.size, c.kind, c.alignment, c.position);
        Buffer_Standard* blocked = Make(c.size, c.kind, c.alignment, c.position);
        TypedWrites(*typed);
        ASSERT_TRUE(BlockWrites(*blocked));
        EXPECT_EQ(blocked->m_Size, typed->m_Size);
        EXPECT_EQ(blocked->m_Position, typed->m_Position);
        EXPECT_EQ(blocked->m_UsedSize, typed->m_UsedSize);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(blocked->m_pData), static_cast<size_t>(blocked->m_Size)),
                  std::string(reinterpret_cast<char*>(typed->m_pData), static_cast<size_t>(typed->m_Size)));
        delete typed;
        delete blocked;
    }
}

TEST(Save_Block, ASaveThatDoesNotFitLeavesTheBufferUntouched) {
    // A fixed buffer too small, a fast buffer (single bytes only), a wrap buffer with alignment
    // that would reach round its end.
    struct Case {
        const char* name;
        int32_t size, kind, alignment;
    };
    const Case cases[] = {{"fixed", 20, buffer_fixed, 1}, {"fast", 100, buffer_fast, 1}, {"wrap", 20, buffer_wrap, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Buffer_Standard* b = Make(c.size, c.kind, c.alignment, 2);
        const std::string before(reinterpret_cast<char*>(b->m_pData), static_cast<size_t>(b->m_Size));
        EXPECT_FALSE(BlockWrites(*b));
        EXPECT_EQ(b->m_Position, 2);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(b->m_pData), static_cast<size_t>(b->m_Size)), before);
        delete b;
    }
}
