// Script values against Lua 5.4 on the same work: string concatenation of two short texts,
// repeated appends to a growing text, and value copies. Each case runs its loop in our value
// layer and the same loop as a Lua chunk, best of five, and prints both times and the ratio
// (ours / Lua; below 1 is faster than Lua).
#include <cstdio>
#include <functional>

#include "BenchCompare.h"
#include "vm/RValue.h"

namespace {

constexpr int kIterations = 2000000;

// Milliseconds of the fastest of five runs.
double BestOfFive(const std::function<void()>& fn) { return bench::BestSeconds(5, fn) * 1e3; }

void Report(const char* name, double ours, double lua) {
    std::printf("%-28s ours %8.2f ms   Lua 5.4 %8.2f ms   ratio %.2f\n", name, ours, lua, ours / lua);
}

void RunLua(lua_State* L, const char* chunk) {
    if (luaL_dostring(L, chunk) != 0) {
        std::printf("Lua error: %s\n", lua_tostring(L, -1));
        lua_pop(L, 1);
    }
}

}  // namespace

int main() {
    lua_State* L = bench::LuaOpen(nullptr);
    volatile int64_t sink = 0;

    // a + b of two short strings, result dropped.
    double ours = BestOfFive([&] {
        RValue a = RValue_MakeUndefined(), b = RValue_MakeUndefined();
        RValue_InitString(&a, "abc");
        RValue_InitString(&b, "defgh");
        int64_t total = 0;
        for (int i = 0; i < kIterations; ++i) {
            a.pRefString->AddRef();
            b.pRefString->AddRef();
            RefString* r = RefString_ConcatConsume(a.pRefString, b.pRefString);
            total += r->m_Size;
            r->Release();
        }
        sink = sink + total;
        RValue_Release(&a);
        RValue_Release(&b);
    });
    double lua = BestOfFive([&] {
        RunLua(L, "local a, b = 'abc', 'defgh' local t = 0 for i = 1, 2000000 do local r = a .. b t = t + #r end");
    });
    Report("concat two short strings", ours, lua);

    // acc = acc + piece, restarting from a short text every 100 appends.
    ours = BestOfFive([&] {
        RefString* start = RefString_Create("abc");
        RefString* piece = RefString_Create("defgh");
        RefString* acc = nullptr;
        for (int i = 0; i < kIterations; ++i) {
            if (i % 100 == 0) {
                RefString_ReleasePtr(acc);
                start->AddRef();
                acc = start;
            }
            piece->AddRef();
            acc = RefString_ConcatConsume(acc, piece);
        }
        sink = sink + acc->m_Size;
        acc->Release();
        start->Release();
        piece->Release();
    });
    lua = BestOfFive([&] {
        RunLua(L,
               "local s, p = 'abc', 'defgh' local acc for i = 0, 1999999 do if i % 100 == 0 then acc = s end "
               "acc = acc .. p end");
    });
    Report("append to a growing string", ours, lua);

    // Copy a value into a slot and release the old contents (reals and strings alternating).
    ours = BestOfFive([&] {
        RValue values[2];
        values[0] = RValue_MakeReal(1.5);
        values[1] = RValue_MakeUndefined();
        RValue_InitString(&values[1], "text");
        RValue slot = RValue_MakeUndefined();
        for (int i = 0; i < kIterations; ++i) RValue_Assign(&slot, &values[i & 1]);
        sink = sink + RValue_Kind(&slot);
        RValue_Release(&slot);
        RValue_Release(&values[1]);
    });
    lua = BestOfFive([&] {
        RunLua(L, "local v = {1.5, 'text'} local slot for i = 0, 1999999 do slot = v[(i & 1) + 1] end");
    });
    Report("copy values into a slot", ours, lua);

    lua_close(L);
    RefString_TrimPool();
    return sink == -1 ? 1 : 0;
}
