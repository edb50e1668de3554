// ds_map insert, lookup and delete and ds_list add, find and sort as scripts do them (one
// built-in call per operation through the built-in function table) beside Lua 5.4 tables and
// table.sort doing the same work. Prints the time ratio of each pair at the end. The map's
// scaling benchmark fills maps of 10,000 to 1,000,000 real keys and reports the time per key
// (flat when the cost grows linearly) and the memory per entry.
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchCompare.h"
#include "data/DS_Functions.h"
#include "data/DS_Map.h"
#include "data/DS_Table.h"
#include "vm/Code_Function.h"
#include "vm/RValue.h"

namespace {

// List values are taken modulo this count. 7919 is odd and 4096 a power of two, so i * 7919 %
// kKeys gives every number 0 .. 4095 exactly once. The largest product, 4095 * 7919 = 32,428,305,
// still fits an int.
constexpr int kKeys = 4096;   // map entries and list values per iteration
// The search values are i * 61, at most 63 * 61 = 3843, which is below kKeys. They are therefore
// all different and all in the list, and no search runs to the end without a hit.
constexpr int kFinds = 64;    // list searches per iteration

// The first call probes the table for one ds function and fills the table only if that is missing.
// The static initialiser makes this happen once, and before the lookup by name below it.
BuiltinRoutine Builtin(const char* name) {
    static bool registered = [] {
        int32_t id = -1;
        if (!Function_Find("ds_set_precision", &id)) InitDSFunctions();
        return true;
    }();
    (void)registered;
    return bench::BuiltinNamed(name);
}

// One call of a built-in with a fresh real-0 result; answers the result's number.
double Invoke(BuiltinRoutine fn, RValue* args, int32_t argc) {
    RValue result;
    RValue_InitReal(&result, 0.0);
    fn(&result, nullptr, nullptr, argc, args);
    // The number must be read before the release. A built-in that leaves its result alone answers
    // the 0 set above.
    double d = result.val;
    RValue_Release(&result);
    return d;
}

// The map's string keys, the same texts as the Lua chunk builds ("key0", "key7919", "key15838"
// ..), made ahead so that the map loops do not pay for formatting them.
struct Keys {
    std::vector<RValue> values;
    Keys() {
        for (int i = 0; i < kKeys; ++i) {
            RValue v = RValue_MakeUndefined();
            std::string k = "key" + std::to_string(i * 7919);
            RValue_InitString(&v, k.c_str());
            v.flags = 0;
            // The string made for v is not released here: the vector's element stands for it from
            // now on, and the destructor releases each one once.
            values.push_back(v);
        }
    }
    ~Keys() {
        for (RValue& v : values) RValue_Release(&v);
    }
};

// Built at the first call and then shared by every map benchmark. As a function static it is
// destroyed after main returns, so the keys outlive the maps that Ds_DestroyAll clears.
Keys& SharedKeys() {
    static Keys keys;
    return keys;
}

// The routines are looked up when the struct is made, so the loops pay for the calls but not for
// finding the names. There is no destructor: each Create needs its own Destroy, unlike ScriptList,
// which frees itself.
struct ScriptMap {
    BuiltinRoutine create = Builtin("ds_map_create");
    BuiltinRoutine destroy = Builtin("ds_map_destroy");
    BuiltinRoutine add = Builtin("ds_map_add");
    BuiltinRoutine find = Builtin("ds_map_find_value");
    BuiltinRoutine del = Builtin("ds_map_delete");
    int32_t id = -1;

    void Create() { id = static_cast<int32_t>(Invoke(create, nullptr, 0)); }
    void Destroy() {
        RValue a[1] = {RValue_MakeReal(id)};
        Invoke(destroy, a, 1);
    }
    void Fill() {
        RValue a[3] = {RValue_MakeReal(id), RValue_MakeUndefined(), RValue_MakeUndefined()};
        for (int i = 0; i < kKeys; ++i) {
            // The key is lent to the argument array by plain assignment and not released after the
            // call; SharedKeys keeps it for the next use.
            a[1] = SharedKeys().values[static_cast<size_t>(i)];
            RValue_InitReal(&a[2], i);
            Invoke(add, a, 3);
        }
    }
    // Each key holds its own index, so after Fill the sum is 0 + 1 + .. + 4095 = 8,386,560, as on
    // the Lua side. Returning it lets the caller keep the work from being optimised away.
    double LookUp() {
        RValue a[2] = {RValue_MakeReal(id), RValue_MakeUndefined()};
        double sum = 0;
        for (int i = 0; i < kKeys; ++i) {
            a[1] = SharedKeys().values[static_cast<size_t>(i)];
            sum += Invoke(find, a, 2);
        }
        return sum;
    }
    // Empties the map key by key but leaves it alive under the same id, so it can be filled again
    // without a Create.
    void DeleteAll() {
        RValue a[2] = {RValue_MakeReal(id), RValue_MakeUndefined()};
        for (int i = 0; i < kKeys; ++i) {
            a[1] = SharedKeys().values[static_cast<size_t>(i)];
            Invoke(del, a, 2);
        }
    }
};

struct ScriptList {
    BuiltinRoutine create = Builtin("ds_list_create");
    BuiltinRoutine destroy = Builtin("ds_list_destroy");
    BuiltinRoutine add = Builtin("ds_list_add");
    BuiltinRoutine clear = Builtin("ds_list_clear");
    BuiltinRoutine findIndex = Builtin("ds_list_find_index");
    BuiltinRoutine sort = Builtin("ds_list_sort");
    // Members are initialised in the order they are declared, so this line must stay below create,
    // which it calls.
    int32_t id = static_cast<int32_t>(Invoke(create, nullptr, 0));
    ~ScriptList() {
        RValue a[1] = {RValue_MakeReal(id)};
        Invoke(destroy, a, 1);
    }
    void Clear() {
        RValue a[1] = {RValue_MakeReal(id)};
        Invoke(clear, a, 1);
    }
    // Values in a scrambled order (the same as the Lua side's).
    void Fill() {
        RValue a[2] = {RValue_MakeReal(id), RValue_MakeReal(0)};
        for (int i = 0; i < kKeys; ++i) {
            // With kKeys = 4096 the list starts 0, 3823, 3550: 7919 % 4096 is 3823, and 15838 %
            // 4096 is 3550.
            RValue_InitReal(&a[1], (i * 7919) % kKeys);
            Invoke(add, a, 2);
        }
    }
    // Adds up the zero-based positions found. One built-in call does a whole search, whereas the
    // Lua side runs its scan as a Lua loop.
    double Find() {
        RValue a[2] = {RValue_MakeReal(id), RValue_MakeReal(0)};
        double sum = 0;
        for (int i = 0; i < kFinds; ++i) {
            RValue_InitReal(&a[1], (i * 61) % kKeys);
            sum += Invoke(findIndex, a, 2);
        }
        return sum;
    }
    void Sort() {
        // The second argument asks for ascending order, which is also what table.sort does by
        // default.
        RValue a[2] = {RValue_MakeReal(id), RValue_MakeReal(1)};
        Invoke(sort, a, 2);
    }
};

// N and FINDS arrive as the chunk's arguments, kKeys and kFinds. The functions are global because
// the benchmarks call them by name. Lua counts from 1, so map_fill stores i - 1 and list_find
// answers j - 1, which gives the same values and sums as the ds side.
const char* kLuaCode = R"(
local N, FINDS = ...
keys = {}
for i = 0, N - 1 do keys[i + 1] = "key" .. (i * 7919) end
function map_fill()
  local t = {}
  for i = 1, N do t[keys[i]] = i - 1 end
  return t
end
function map_lookup(t)
  local sum = 0
  for i = 1, N do sum = sum + t[keys[i]] end
  return sum
end
function map_delete(t)
  for i = 1, N do t[keys[i]] = nil end
end
function list_fill()
  local t = {}
  for i = 0, N - 1 do t[#t + 1] = (i * 7919) % N end
  return t
end
function list_find(t)
  local sum, n = 0, #t
  for i = 0, FINDS - 1 do
    local v, found = (i * 61) % N, -1
    for j = 1, n do
      if t[j] == v then found = j - 1 break end
    end
    sum = sum + found
  end
  return sum
end
function list_sort(t) table.sort(t) end
)";

lua_State* NewLua() {
    lua_State* L = bench::LuaOpen(kLuaCode, {kKeys, kFinds});
    if (L == nullptr) std::abort();
    return L;
}

// Creating and destroying the map is part of the measured time, as the new table and its
// collection are for Lua.
void BM_DsMap_Insert(benchmark::State& state) {
    ScriptMap m;
    for (auto _ : state) {
        m.Create();
        m.Fill();
        m.Destroy();
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_DsMap_Insert);

void BM_LuaMap_Insert(benchmark::State& state) {
    lua_State* L = NewLua();
    for (auto _ : state) {
        bench::LuaCall(L, "map_fill", LUA_NOREF, 1);
        // Takes the returned table off the stack, which would otherwise grow with every iteration.
        // The table is then garbage, and its collection falls into whichever later allocation
        // triggers it.
        lua_pop(L, 1);
    }
    lua_close(L);
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_LuaMap_Insert);

void BM_DsMap_Lookup(benchmark::State& state) {
    ScriptMap m;
    m.Create();
    m.Fill();
    for (auto _ : state) benchmark::DoNotOptimize(m.LookUp());
    m.Destroy();
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_DsMap_Lookup);

void BM_LuaMap_Lookup(benchmark::State& state) {
    lua_State* L = NewLua();
    bench::LuaCall(L, "map_fill", LUA_NOREF, 1);
    // Moves the table from the stack into the registry, which keeps it from being collected
    // between calls. It is not unreferenced, as lua_close frees it with the state.
    int t = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        bench::LuaCall(L, "map_lookup", t, 1);
        benchmark::DoNotOptimize(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
    lua_close(L);
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_LuaMap_Lookup);

void BM_DsMap_Delete(benchmark::State& state) {
    ScriptMap m;
    m.Create();
    for (auto _ : state) {
        state.PauseTiming();
        // The map was emptied by the previous iteration, so each one deletes the full kKeys
        // entries. Only the deletions are timed.
        m.Fill();
        state.ResumeTiming();
        m.DeleteAll();
    }
    m.Destroy();
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_DsMap_Delete);

void BM_LuaMap_Delete(benchmark::State& state) {
    lua_State* L = NewLua();
    for (auto _ : state) {
        state.PauseTiming();
        bench::LuaCall(L, "map_fill", LUA_NOREF, 1);
        int t = luaL_ref(L, LUA_REGISTRYINDEX);
        state.ResumeTiming();
        bench::LuaCall(L, "map_delete", t, 0);
        // Without this the registry would keep every iteration's table alive until lua_close.
        luaL_unref(L, LUA_REGISTRYINDEX, t);
    }
    lua_close(L);
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_LuaMap_Delete);

// Make a map, add n keys (the reals 0 .. n - 1, or with a second argument of 1 the texts "0" ..
// "n - 1"), look each up, destroy it: nanoseconds per key should not grow with n. Memory per
// entry: the node blocks, the whole-number table, the lookup index and the map's share of its
// 4096 buckets (the texts of string keys not counted).
void BM_DsMap_Scaling(benchmark::State& state) {
    ScriptMap m;
    const int n = static_cast<int>(state.range(0));
    const bool strings = state.range(1) != 0;
    // Built once before the loop, so the timing holds no text formatting. ScriptMap's Fill is of
    // no use here, since it is tied to kKeys.
    std::vector<RValue> keys(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        if (strings) RValue_InitString(&keys[static_cast<size_t>(i)], std::to_string(i).c_str());
        else RValue_InitReal(&keys[static_cast<size_t>(i)], i);
    }
    double bytesPerEntry = 0;
    for (auto _ : state) {
        m.Create();
        RValue a[3] = {RValue_MakeReal(m.id), RValue_MakeReal(0), RValue_MakeReal(0)};
        for (int i = 0; i < n; ++i) {
            a[1] = keys[static_cast<size_t>(i)];
            RValue_InitReal(&a[2], i);
            Invoke(m.add, a, 3);
        }
        double sum = 0;
        for (int i = 0; i < n; ++i) {
            a[1] = keys[static_cast<size_t>(i)];
            // Passes the same array with a count of 2, so the value left in a[2] by the insertions
            // is not an argument.
            sum += Invoke(m.find, a, 2);
        }
        benchmark::DoNotOptimize(sum);
        // Taken while all n entries are still in the map; after Destroy the id no longer stands
        // for it.
        bytesPerEntry = static_cast<double>(g_DsMaps.Get(m.id)->MemoryBytes()) / n;
        m.Destroy();
    }
    for (RValue& k : keys) RValue_Release(&k);
    // The inverted rate is seconds divided by keys, and the console's n suffix makes it
    // nanoseconds: 50 runs of 10,000 keys in 0.05 s give 1e-7, shown as 100n. One key covers its
    // insertion, its lookup and a share of Create and Destroy.
    state.counters["ns_per_key"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["bytes_per_entry"] = bytesPerEntry;
}
BENCHMARK(BM_DsMap_Scaling)
    ->ArgsProduct({{10000, 100000, 1000000}, {0, 1}})
    ->ArgNames({"keys", "strings"})
    ->Unit(benchmark::kMillisecond);

void BM_DsList_Add(benchmark::State& state) {
    ScriptList l;
    for (auto _ : state) {
        // The list keeps its id through all iterations and is emptied in the timed part, while the
        // Lua side starts a new table each time.
        l.Clear();
        l.Fill();
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_DsList_Add);

void BM_LuaList_Add(benchmark::State& state) {
    lua_State* L = NewLua();
    for (auto _ : state) {
        bench::LuaCall(L, "list_fill", LUA_NOREF, 1);
        lua_pop(L, 1);
    }
    lua_close(L);
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_LuaList_Add);

void BM_DsList_Find(benchmark::State& state) {
    ScriptList l;
    l.Fill();
    for (auto _ : state) benchmark::DoNotOptimize(l.Find());
    // Items are searches here, not list values, so the rate is per search through up to 4096
    // values.
    state.SetItemsProcessed(state.iterations() * kFinds);
}
BENCHMARK(BM_DsList_Find);

void BM_LuaList_Find(benchmark::State& state) {
    lua_State* L = NewLua();
    bench::LuaCall(L, "list_fill", LUA_NOREF, 1);
    int t = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        bench::LuaCall(L, "list_find", t, 1);
        benchmark::DoNotOptimize(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
    lua_close(L);
    state.SetItemsProcessed(state.iterations() * kFinds);
}
BENCHMARK(BM_LuaList_Find);

void BM_DsList_Sort(benchmark::State& state) {
    ScriptList l;
    for (auto _ : state) {
        state.PauseTiming();
        // The last sort left the values in order, so the scrambled list is rebuilt, untimed;
        // otherwise all but the first iteration would sort sorted data.
        l.Clear();
        l.Fill();
        state.ResumeTiming();
        l.Sort();
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_DsList_Sort);

void BM_LuaList_Sort(benchmark::State& state) {
    lua_State* L = NewLua();
    for (auto _ : state) {
        state.PauseTiming();
        bench::LuaCall(L, "list_fill", LUA_NOREF, 1);
        int t = luaL_ref(L, LUA_REGISTRYINDEX);
        state.ResumeTiming();
        bench::LuaCall(L, "list_sort", t, 0);
        luaL_unref(L, LUA_REGISTRYINDEX, t);
    }
    lua_close(L);
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_LuaList_Sort);

// Making n lists through the function table, as a game does that keeps many: the time per list
// stays flat as n grows (the lowest free id is found in logarithmic time). Then the same after
// every other id was freed, where each new list reuses the lowest free id.
void BM_DsList_CreateMany(benchmark::State& state) {
    const int32_t n = static_cast<int32_t>(state.range(0));
    const bool reuse = state.range(1) != 0;
    BuiltinRoutine create = Builtin("ds_list_create");
    BuiltinRoutine destroy = Builtin("ds_list_destroy");
    // Counts on the lists having the ids 0 .. n - 1, which holds only when no other list is alive
    // at the start. The ScriptList benchmarks meet this by destroying their list at their end.
    auto destroyIds = [&](int32_t from, int32_t step) {
        for (int32_t i = from; i < n; i += step) {
            RValue a[1] = {RValue_MakeReal(i)};
            Invoke(destroy, a, 1);
        }
    };
    for (auto _ : state) {
        state.PauseTiming();
        if (reuse) {
            for (int32_t i = 0; i < n; ++i) Invoke(create, nullptr, 0);
            destroyIds(0, 2);
        }
        state.ResumeTiming();
        // Makes exactly as many lists as were freed. For n = 25000, the ids 0, 2 .. 24998 are
        // free, 12,500 of them, and i runs from 12,500 to 24,999. Then 0 .. n - 1 are all in use
        // again, as the clean-up below needs.
        for (int32_t i = reuse ? n / 2 : 0; i < n; ++i) benchmark::DoNotOptimize(Invoke(create, nullptr, 0));
        state.PauseTiming();
        destroyIds(0, 1);
        // The timer must be running when an iteration ends, since the next one begins by pausing
        // it.
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * (reuse ? n - n / 2 : n));
}
BENCHMARK(BM_DsList_CreateMany)
    ->ArgsProduct({{25000, 50000, 100000, 200000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// Destroying the head of a chain of n lists, each marked as holding the next: linear in n, and
// no depth exhausts the machine stack.
void BM_DsList_DestroyChain(benchmark::State& state) {
    const int32_t n = static_cast<int32_t>(state.range(0));
    BuiltinRoutine create = Builtin("ds_list_create");
    BuiltinRoutine add = Builtin("ds_list_add");
    BuiltinRoutine mark = Builtin("ds_list_mark_as_list");
    BuiltinRoutine destroy = Builtin("ds_list_destroy");
    for (auto _ : state) {
        state.PauseTiming();
        // Builds the chain from the head: for n = 3 the first list holds the second's id and the
        // second holds the third's. The last list stays empty.
        double head = Invoke(create, nullptr, 0), prev = head;
        for (int32_t i = 1; i < n; ++i) {
            double next = Invoke(create, nullptr, 0);
            RValue a[2] = {RValue_MakeReal(prev), RValue_MakeReal(next)};
            Invoke(add, a, 2);
            // Reuses the value's slot for the position to mark. It is always 0, because each list
            // holds just the one entry.
            RValue_InitReal(&a[1], 0);
            Invoke(mark, a, 2);
            prev = next;
        }
        state.ResumeTiming();
        RValue a[1] = {RValue_MakeReal(head)};
        // Only the head is destroyed by hand; the rest go through their marks, so no list is left
        // for the next iteration.
        Invoke(destroy, a, 1);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
// Range fills in the powers of two between its ends, so the lengths are 25000, 32768, 65536,
// 131072 and 200000.
BENCHMARK(BM_DsList_DestroyChain)->RangeMultiplier(2)->Range(25000, 200000)->Unit(benchmark::kMillisecond);

}  // namespace

// The pairs name the benchmarks by their registered names, so renaming a function means changing
// it here too. The scaling, CreateMany and DestroyChain runs have no Lua partner and so no ratio.
int main(int argc, char** argv) {
    bench::RunAndPrintRatios(&argc, argv,
                             {
                                 {"BM_DsMap_Insert", "BM_LuaMap_Insert"}, {"BM_DsMap_Lookup", "BM_LuaMap_Lookup"},
                                 {"BM_DsMap_Delete", "BM_LuaMap_Delete"}, {"BM_DsList_Add", "BM_LuaList_Add"},
                                 {"BM_DsList_Find", "BM_LuaList_Find"},   {"BM_DsList_Sort", "BM_LuaList_Sort"},
                             });
    Ds_DestroyAll();
    benchmark::Shutdown();
    return 0;
}
