// Buffer typed writes and reads as scripts do them (buffer_write / buffer_read through the
// built-in function table, one call per value) beside Lua 5.4 doing the same work with
// string.pack and string.unpack. Prints the time ratio of each pair at the end.
#include <cstdlib>

#include "BenchCompare.h"
#include "data/Buffer.h"
#include "data/Buffer_Functions.h"
#include "vm/Code_Function.h"
#include "vm/RValue.h"

namespace {

constexpr int kValues = 4096;
// The types written in turn: u8, s16, s32, f32, f64 (and the Lua formats for the same).
const int32_t kTypes[5] = {buffer_u8, buffer_s16, buffer_s32, buffer_f32, buffer_f64};
const char* const kLuaFormats[5] = {"<B", "<h", "<i4", "<f", "<d"};

BuiltinRoutine Builtin(const char* name) {
    static bool registered = [] {
        InitBufferFunctions();
        return true;
    }();
    (void)registered;
    return bench::BuiltinNamed(name);
}

struct ScriptBuffer {
    BuiltinRoutine write = Builtin("buffer_write");
    BuiltinRoutine read = Builtin("buffer_read");
    BuiltinRoutine seek = Builtin("buffer_seek");
    int32_t id = Buffer_Create(16, buffer_grow, 1);
    ~ScriptBuffer() { Buffer_Delete(id); }

    void WriteAll() {
        RValue args[3];
        RValue result;
        RValue_InitReal(&args[0], id);
        RValue_InitReal(&result, 0.0);
        Seek();
        for (int i = 0; i < kValues; ++i) {
            RValue_InitReal(&args[1], kTypes[i % 5]);
            RValue_InitReal(&args[2], i % 100);
            RValue_InitReal(&result, 0.0);
            write(&result, nullptr, nullptr, 3, args);
        }
        benchmark::DoNotOptimize(result);
    }
    double ReadAll() {
        RValue args[2];
        RValue result;
        RValue_InitReal(&args[0], id);
        Seek();
        double sum = 0;
        for (int i = 0; i < kValues; ++i) {
            RValue_InitReal(&args[1], kTypes[i % 5]);
            RValue_InitReal(&result, 0.0);
            read(&result, nullptr, nullptr, 2, args);
            sum += result.val;
        }
        return sum;
    }
    void Seek() {
        RValue args[3];
        RValue result;
        RValue_InitReal(&args[0], id);
        RValue_InitReal(&args[1], 0);
        RValue_InitReal(&args[2], 0);
        RValue_InitReal(&result, 0.0);
        seek(&result, nullptr, nullptr, 3, args);
    }
};

// The same work in Lua: pack each value into a table of pieces and join them; unpack them back
// one by one from the joined string.
const char* kLuaCode = R"(
local pack, unpack, concat = string.pack, string.unpack, table.concat
local formats = {"<B", "<h", "<i4", "<f", "<d"}
local N = ...
function write_all()
  local t = {}
  for i = 0, N - 1 do
    t[i + 1] = pack(formats[i % 5 + 1], i % 100)
  end
  return concat(t)
end
function read_all(s)
  local pos, sum = 1, 0
  for i = 0, N - 1 do
    local v
    v, pos = unpack(formats[i % 5 + 1], s, pos)
    sum = sum + v
  end
  return sum
end
)";

lua_State* NewLua() {
    lua_State* L = bench::LuaOpen(kLuaCode, {kValues});
    if (L == nullptr) std::abort();
    (void)kLuaFormats;
    return L;
}

void BM_Buffer_Write(benchmark::State& state) {
    ScriptBuffer b;
    for (auto _ : state) b.WriteAll();
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_Buffer_Write);

void BM_Lua_Write(benchmark::State& state) {
    lua_State* L = NewLua();
    for (auto _ : state) {
        bench::LuaCall(L, "write_all", LUA_NOREF, 1);
        lua_pop(L, 1);
    }
    lua_close(L);
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_Lua_Write);

void BM_Buffer_Read(benchmark::State& state) {
    ScriptBuffer b;
    b.WriteAll();
    for (auto _ : state) benchmark::DoNotOptimize(b.ReadAll());
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_Buffer_Read);

void BM_Lua_Read(benchmark::State& state) {
    lua_State* L = NewLua();
    bench::LuaCall(L, "write_all", LUA_NOREF, 1);
    int packed = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        bench::LuaCall(L, "read_all", packed, 1);
        benchmark::DoNotOptimize(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
    lua_close(L);
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_Lua_Read);

// Single calls over a small wrap buffer that ask for ever larger sizes, through the function
// table: a copy round a 7-byte buffer from a 3-byte one, a fill of u16 values, and an MD5
// going round it. Copies and fills cost what stays in the buffer, so their time stays flat as
// the size asked for grows; the digest hashes every byte it is asked for (the rule), in pieces
// of a staging block, so its time grows with the size at the hash's own speed.
void BM_Buffer_WrapCall(benchmark::State& state) {
    const int32_t size = static_cast<int32_t>(state.range(0));
    const int64_t which = state.range(1);
    BuiltinRoutine copy = Builtin("buffer_copy");
    BuiltinRoutine fill = Builtin("buffer_fill");
    BuiltinRoutine md5 = Builtin("buffer_md5");
    const int32_t src = Buffer_Create(3, buffer_wrap, 1);
    const int32_t dest = Buffer_Create(7, buffer_wrap, 2);
    for (auto _ : state) {
        RValue args[5];
        RValue result;
        RValue_InitReal(&result, 0.0);
        if (which == 0) {
            const double a[5] = {double(src), 1, double(size), double(dest), 5};
            for (int i = 0; i < 5; ++i) RValue_InitReal(&args[i], a[i]);
            copy(&result, nullptr, nullptr, 5, args);
        } else if (which == 1) {
            const double a[5] = {double(dest), 1, buffer_u16, 513, double(size)};
            for (int i = 0; i < 5; ++i) RValue_InitReal(&args[i], a[i]);
            fill(&result, nullptr, nullptr, 5, args);
        } else {
            const double a[3] = {double(dest), 3, double(size)};
            for (int i = 0; i < 3; ++i) RValue_InitReal(&args[i], a[i]);
            md5(&result, nullptr, nullptr, 3, args);
        }
        RValue_Release(&result);
    }
    Buffer_Delete(src);
    Buffer_Delete(dest);
}
BENCHMARK(BM_Buffer_WrapCall)
    ->ArgsProduct({{1 << 10, 1 << 20, 1 << 30, 0x7FFFFFFF}, {0, 1}})
    ->ArgsProduct({{1 << 10, 1 << 20, 1 << 26}, {2}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    bench::RunAndPrintRatios(&argc, argv, {{"BM_Buffer_Write", "BM_Lua_Write"}, {"BM_Buffer_Read", "BM_Lua_Read"}});
    benchmark::Shutdown();
    return 0;
}
