#include "services/Extension_External.h"

#include <emmintrin.h>

#include <array>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/DS_Functions.h"
#include "foundation/Console.h"
#include "foundation/LoadSave.h"
#include "foundation/Runner_Paths.h"
#include "host/Host_Files.h"
#include "host/Host_Library.h"
#include "runner/Async_Request.h"
#include "runner/Runner_Globals.h"

namespace {

// How a definition is called: the export, and the script's arguments, each converted by the
// kind the definition gives it.
struct CallRecord;
using Invoker = void (*)(CallRecord& call, const RValue* args, RValue* result);

struct ExternalFunction {
    std::string path;          // the full path the library was loaded from
    void* library = nullptr;   // null once freed
    std::string name;
    void* entry = nullptr;
    int32_t stdcall = 0;       // found under the decorated name
    int32_t argumentCount = 0;
    bool isText[kExternalMaxArguments] = {};
    bool textResult = false;
    Invoker invoke = nullptr;
};

std::vector<ExternalFunction> s_functions;
// What a call needs of each definition, by id, kept small and apart from the rest: invoke is
// null once the library is freed.
struct CallRecord {
    void* entry = nullptr;
    Invoker invoke = nullptr;
    int32_t argumentCount = 0;
    // The quick form may call it: a real answer, of a library never handed the callbacks, not freed.
    bool quick = false;
    // A text result's last answer, one reference held: an equal answer shares it instead of
    // making a new string.
    RefString* lastText = nullptr;
};
std::vector<CallRecord> s_calls;
// The loaded libraries by full path (a package may define thousands of functions of one).
std::unordered_map<std::string, void*> s_libraries;
// The libraries handed the entry points of RegisterCallbacks: their functions never take the
// quick form, since a callback may raise an error, which names the place of the call only when
// the interpreter made the full call. (A library freed and loaded again stays here.)
std::vector<void*> s_callbackLibraries;

// ---- the call shapes ----
// x86-64 has one calling convention for both kinds of export: each shape is one function
// pointer type, a text argument a pointer, a real argument a double, in argument order.

template <bool IsText>
struct ArgumentOf {
    using type = double;
};
template <>
struct ArgumentOf<true> {
    using type = const char*;
};

// A real argument: numbers convert by their kind, anything else is 0. (A plain real, the
// commonest, has a kind word of 0.)
inline double RealOf(const RValue& v) {
    if (__builtin_expect(v.kind == VALUE_REAL, 1)) return v.val;
    switch (RValue_Kind(&v)) {
        case VALUE_REAL:
        case VALUE_BOOL: return v.val;
        case VALUE_INT32: return static_cast<double>(v.v32);
        case VALUE_INT64: return static_cast<double>(v.v64);
        default: return 0.0;
    }
}

// A text argument: a string's text or a raw pointer, anything else null. A string's text is the
// NUL-terminated text its record holds, passed as it lies: no copy is made, and the library may
// read it only until the call returns (the value, and so the record, lives at least that long).
inline const char* TextOf(const RValue& v) {
    if (__builtin_expect(RValue_Kind(&v) == VALUE_STRING, 1))
        return v.pRefString != nullptr ? v.pRefString->Text() : nullptr;
    if (v.kind == VALUE_PTR) return static_cast<const char*>(v.ptr);
    return nullptr;
}

template <bool IsText>
inline typename ArgumentOf<IsText>::type Pick(const RValue* args, size_t i) {
    if constexpr (IsText)
        return TextOf(args[i]);
    else
        return RealOf(args[i]);
}

// A text answer not equal to the last one: copied into a string of its own, which is kept as
// the last (null: a string value without text).
__attribute__((noinline)) void StoreNewText(RValue* result, const char* answer, RefString** last) {
    if (answer == nullptr) {
        RValue_SetStringFrom(result, nullptr);
        return;
    }
    *last = RefString_ReleasePtr(*last);
    RValue_SetString(result, answer);
    RefString* made = RValue_Kind(result) == VALUE_STRING ? result->pRefString : nullptr;
    // A string the memory budget left without text is not kept.
    if (made != nullptr && made->m_pText != nullptr) {
        made->AddRef();
        *last = made;
    }
}

// Stores a text answer over result, which holds no reference: the answer is copied (one string
// made), but for an answer equal to the definition's last, whose string it shares.
__attribute__((always_inline)) inline void StoreText(RValue* result, const char* answer, RefString** last) {
    RefString* kept = *last;
    if (answer != nullptr && kept != nullptr) {
        // Reads the answer no further than its end or the kept text's (answers are mostly short:
        // a plain loop beats the library's compare).
        const char* text = kept->m_pText;
        const size_t size = static_cast<size_t>(kept->m_Size);
        size_t i = 0;
        while (i < size && text[i] == answer[i]) ++i;
        if (__builtin_expect(i == size && answer[i] == '\0', 1)) {
            kept->AddRef();
            result->v64 = 0;
            result->pRefString = kept;
            result->flags = 0;
            result->kind = VALUE_STRING;
            return;
        }
    }
    StoreNewText(result, answer, last);
}

void ForgetLastText(CallRecord& call) { call.lastText = RefString_ReleasePtr(call.lastText); }

// Bit i of Mask set: argument i is a text. The result holds no reference when the shape is
// called: each shape stores its answer over it without a release.
template <unsigned Mask, bool TextResult, size_t... I>
void InvokeShape(CallRecord& call, const RValue* args, RValue* result, std::index_sequence<I...>) {
    if constexpr (TextResult) {
        using Fn = const char* (*)(typename ArgumentOf<((Mask >> I) & 1u) != 0>::type...);
        StoreText(result, reinterpret_cast<Fn>(call.entry)(Pick<((Mask >> I) & 1u) != 0>(args, I)...),
                  &call.lastText);
    } else {
        using Fn = double (*)(typename ArgumentOf<((Mask >> I) & 1u) != 0>::type...);
        RValue_InitReal(result, reinterpret_cast<Fn>(call.entry)(Pick<((Mask >> I) & 1u) != 0>(args, I)...));
    }
}

template <size_t N, unsigned Mask, bool TextResult>
void Invoke(CallRecord& call, const RValue* args, RValue* result) {
    InvokeShape<Mask, TextResult>(call, args, result, std::make_index_sequence<N>{});
}

// Every shape of N arguments: index = mask * 2 + (text result).
template <size_t N, size_t... S>
constexpr auto MakeShapes(std::index_sequence<S...>) {
    return std::array<Invoker, sizeof...(S)>{Invoke<N, static_cast<unsigned>(S / 2), (S % 2) != 0>...};
}
template <size_t N>
constexpr auto kShapes = MakeShapes<N>(std::make_index_sequence<(size_t(1) << N) * 2>{});

// Five to sixteen reals.
template <size_t N>
constexpr Invoker kRealShapes[2] = {Invoke<N, 0u, false>, Invoke<N, 0u, true>};

Invoker ShapeOf(int32_t count, const bool* isText, bool textResult) {
    unsigned mask = 0;
    for (int32_t i = 0; i < count && i < 4; ++i)
        if (isText[i]) mask |= 1u << i;
    const size_t at = mask * 2 + (textResult ? 1 : 0);
    switch (count) {
        case 0: return kShapes<0>[at];
        case 1: return kShapes<1>[at];
        case 2: return kShapes<2>[at];
        case 3: return kShapes<3>[at];
        case 4: return kShapes<4>[at];
        case 5: return kRealShapes<5>[textResult];
        case 6: return kRealShapes<6>[textResult];
        case 7: return kRealShapes<7>[textResult];
        case 8: return kRealShapes<8>[textResult];
        case 9: return kRealShapes<9>[textResult];
        case 10: return kRealShapes<10>[textResult];
        case 11: return kRealShapes<11>[textResult];
        case 12: return kRealShapes<12>[textResult];
        case 13: return kRealShapes<13>[textResult];
        case 14: return kRealShapes<14>[textResult];
        case 15: return kRealShapes<15>[textResult];
        case 16: return kRealShapes<16>[textResult];
        default: return nullptr;
    }
}

// ---- finding the library ----

bool IsInside(const std::string& path, const char* folder) {
    if (folder == nullptr || folder[0] == '\0') return false;
    std::string base = Host_Path_RealPath(folder);
    if (base.empty()) base = folder;
    if (base.back() != '/') base += '/';
    return path.compare(0, base.size(), base) == 0;
}

bool EndsWithDll(const std::string& name) {
    if (name.size() < 4) return false;
    const char* tail = name.c_str() + name.size() - 4;
    return tail[0] == '.' && (tail[1] | 0x20) == 'd' && (tail[2] | 0x20) == 'l' && (tail[3] | 0x20) == 'l';
}

// The real path of `name` among the game's own files, or the empty text.
std::string FindInGameFolder(const std::string& name) {
    char resolved[1024];
    if (!LoadSave_ResolveBundlePath(resolved, sizeof resolved, name.c_str())) return {};
    const std::string path = Host_Path_RealPath(resolved);
    if (path.empty()) return {};
    if (!IsInside(path, GetGameDirectory()) || !LoadSave_FileExists(path.c_str())) return {};
    return path;
}

// Where a definition takes its library from.
struct LibraryPlace {
    std::string recorded;  // the path the definitions keep (what external_free names)
    std::string open;      // the file to open (a real path), or a bare name for the system's search
    int refused = 0;       // the load's code when nothing is opened
};

// A library file at its real path: refused where a game can write, since a game could have put
// it there (whichever game file is running: one started from its save area finds its own folder
// there too).
LibraryPlace Checked(const std::string& recorded, const std::string& real) {
    if (LoadSave_IsGameWritable(real.c_str())) return {recorded, {}, kHostLibraryMissing};
    return {recorded, real, 0};
}

// The game's own files first (where a name ending in ".dll" is also looked for as ".so"); a name
// found there is recorded as its full path. A name found nowhere is taken as passed: a path,
// against the current folder when relative, or a bare name, which the system looks up among its
// libraries.
LibraryPlace PlaceLibrary(const char* dll) {
    if (dll == nullptr || dll[0] == '\0') return {{}, {}, kHostLibraryMissing};
    std::string name = dll;
    for (char& c : name)
        if (c == '\\') c = '/';
    if (name[0] != '/') {
        std::string path = FindInGameFolder(name);
        if (path.empty() && EndsWithDll(name)) path = FindInGameFolder(name.substr(0, name.size() - 4) + ".so");
        if (!path.empty()) return Checked(path, path);
    }
    if (name.find('/') == std::string::npos) {
        // The folders of LD_LIBRARY_PATH come first in the system's search.
        const std::string first = Host_LibraryFindInEnvironment(name.c_str());
        if (!first.empty() && LoadSave_IsGameWritable(first.c_str())) return {dll, {}, kHostLibraryMissing};
        return {dll, name, 0};
    }
    const std::string real = Host_Path_RealPath(name.c_str());
    if (real.empty()) return {dll, {}, kHostLibraryMissing};
    return Checked(dll, real);
}

// ---- the entry points a library may keep ----

const std::thread::id s_mainThread = std::this_thread::get_id();

bool OnMainThread() { return std::this_thread::get_id() == s_mainThread; }

struct StagedEntry {
    std::string key;
    bool isText = false;
    double real = 0.0;
    std::string text;
};
// A map made or changed off the main thread: a staged one (id from kExternalStagedMapBase) or
// one of the game's.
struct StagedMap {
    int32_t id = 0;
    bool created = false;  // made off the main thread (else entries for a map made before)
    std::vector<StagedEntry> entries;
};
struct StagedPost {
    int32_t mapId = 0;
    int32_t eventNumber = 0;
};
std::mutex s_stagingLock;
int32_t s_nextStagedMap = kExternalStagedMapBase;
std::vector<StagedMap> s_stagedMaps;
std::vector<StagedPost> s_stagedPosts;
// Staged maps already made, by staged id, until their event is posted: a thread may still fill
// one or post it after the phase that made it.
std::vector<std::pair<int32_t, int32_t>> s_madeMaps;

StagedMap* StagedMapOf(int32_t id) {
    for (auto it = s_stagedMaps.rbegin(); it != s_stagedMaps.rend(); ++it)
        if (it->id == id) return &*it;
    return nullptr;
}

int32_t RealIdOf(int32_t id, bool forget) {
    if (id < kExternalStagedMapBase) return id;
    for (auto it = s_madeMaps.begin(); it != s_madeMaps.end(); ++it)
        if (it->first == id) {
            const int32_t real = it->second;
            if (forget) s_madeMaps.erase(it);
            return real;
        }
    return -1;
}

void AddEntry(std::vector<StagedEntry>& entries, const char* key, bool isText, double real, const char* text) {
    if (key == nullptr) return;
    StagedEntry e;
    e.key = key;
    e.isText = isText;
    e.real = real;
    if (isText && text != nullptr) e.text = text;
    entries.push_back(std::move(e));
}

void Stage(int32_t mapId, const char* key, bool isText, double real, const char* text) {
    std::lock_guard<std::mutex> lock(s_stagingLock);
    if (StagedMap* staged = StagedMapOf(mapId)) {
        AddEntry(staged->entries, key, isText, real, text);
        return;
    }
    StagedMap change;
    change.id = mapId;
    AddEntry(change.entries, key, isText, real, text);
    s_stagedMaps.push_back(std::move(change));
}

// A map of the game from entries, the first of two equal keys winning.
int32_t MakeMap(const std::vector<StagedEntry>& entries) {
    const int32_t id = DsMap_Create();
    std::vector<const std::string*> seen;
    for (const StagedEntry& e : entries) {
        bool repeated = false;
        for (const std::string* k : seen) repeated = repeated || *k == e.key;
        if (repeated) continue;
        seen.push_back(&e.key);
        if (e.isText)
            DsMap_AddStringNoCheck(id, e.key.c_str(), e.text.c_str());
        else
            DsMap_AddRealNoCheck(id, e.key.c_str(), e.real);
    }
    return id;
}

// ---- the table ----

std::string DecoratedName(const char* name, int32_t count, const bool* isText) {
    int32_t bytes = 0;
    for (int32_t i = 0; i < count; ++i) bytes += isText[i] ? 4 : 8;
    return "_" + std::string(name) + "@" + std::to_string(bytes);
}

}  // namespace

int32_t External_Define(const char* dll, const char* name, int32_t, int32_t count, const bool* isText,
                        bool textResult) {
    if (count < 0 || count > kExternalMaxArguments || name == nullptr) return -1;
    bool texts[kExternalMaxArguments] = {};
    for (int32_t i = 0; i < count; ++i) texts[i] = isText != nullptr && isText[i];
    if (count > 4)
        for (int32_t i = 0; i < count; ++i)
            if (texts[i]) return -1;

    const LibraryPlace place = PlaceLibrary(dll);
    const std::string& path = place.recorded;
    void* library = nullptr;
    if (place.refused == 0) {
        const auto loaded = s_libraries.find(path);
        if (loaded != s_libraries.end()) library = loaded->second;
    }
    if (library == nullptr) {
        int code = place.refused;
        if (code == 0)
            library = place.open[0] == '/' ? Host_LibraryOpenPath(place.open.c_str(), &code)
                                           : Host_LibraryOpenSearched(place.open.c_str(), &code);
        if (library == nullptr) {
            g_pUserConsole->Output("LoadLibraryA failed with error code %d\n", code);
            return -1;
        }
        s_libraries[path] = library;
    }

    ExternalFunction f;
    f.path = path;
    f.library = library;
    f.name = name;
    f.entry = g_HostLibraryLookup(library, name);
    if (f.entry == nullptr) {
        f.entry = g_HostLibraryLookup(library, DecoratedName(name, count, texts).c_str());
        f.stdcall = 1;
    }
    if (f.entry == nullptr) return -1;
    f.argumentCount = count;
    for (int32_t i = 0; i < count; ++i) f.isText[i] = texts[i];
    f.textResult = textResult;
    f.invoke = ShapeOf(count, texts, textResult);
    bool quick = !f.textResult;
    for (const void* given : s_callbackLibraries) quick = quick && given != library;
    s_calls.push_back({f.entry, f.invoke, f.argumentCount, quick, nullptr});
    s_functions.push_back(std::move(f));
    const int32_t id = static_cast<int32_t>(s_functions.size() - 1);

    if (std::strstr(name, "RegisterCallbacks") != nullptr) {
        s_callbackLibraries.push_back(library);
        for (size_t i = 0; i < s_functions.size(); ++i)
            if (s_functions[i].library == library) s_calls[i].quick = false;
        using Register = void (*)(void*, void*, void*, void*);
        reinterpret_cast<Register>(s_functions[id].entry)(
            reinterpret_cast<void*>(External_CallbackPostEvent), reinterpret_cast<void*>(External_CallbackCreateMap),
            reinterpret_cast<void*>(External_CallbackAddReal), reinterpret_cast<void*>(External_CallbackAddString));
    }
    return id;
}

void External_Call(int32_t id, int32_t argc, const RValue* args, RValue* result) {
    // A call sets the whole result itself: the real 0 only when nothing is called.
    RValue_SetReal(result, 0.0);
    if (static_cast<uint32_t>(id) < s_calls.size()) {
        CallRecord& c = s_calls[static_cast<size_t>(id)];
        if (argc == c.argumentCount && c.invoke != nullptr && !Extension_CallsDisabled) c.invoke(c, args, result);
    }
}

namespace {

// external_call of definition id with the argc - 1 arguments after args[0].
__attribute__((always_inline)) inline void CallById(int32_t id, RValue* result, int32_t argc, const RValue* args) {
    if (static_cast<uint32_t>(id) < s_calls.size()) {
        CallRecord& c = s_calls[static_cast<size_t>(id)];
        // The result is the real 0 the interpreter set, which the shape stores over.
        if (argc - 1 == c.argumentCount && c.invoke != nullptr && !Extension_CallsDisabled)
            c.invoke(c, args + 1, result);
    }
}

// An id that is not a whole real: rounded. (Out of the way, so that the common path keeps no
// registers across a call.)
__attribute__((noinline)) void CallByRoundedId(RValue* result, int32_t argc, const RValue* args) {
    CallById(Argument_GetRounded(args, 0), result, argc, args);
}

// An id as it almost always comes: a real that is a whole int32. False for anything else. (The
// truncation gives INT32_MIN for a NaN and for anything past the int32 range, which converts back
// to the value only for -2^31 itself: a negative id, which no definition has.)
__attribute__((always_inline)) inline bool WholeIdOf(const RValue& value, int32_t* id) {
    const double held = value.val;
    *id = _mm_cvttsd_si32(_mm_set_sd(held));
    return RValue_Kind(&value) == VALUE_REAL && static_cast<double>(*id) == held;
}

}  // namespace

void External_CallRoutine(RValue* result, int32_t argc, const RValue* args) {
    // No definition takes more than 16 arguments.
    if (static_cast<uint32_t>(argc - 1) > static_cast<uint32_t>(kExternalMaxArguments)) return;
    // An id is almost always a whole real: taken as it is.
    int32_t whole;
    if (__builtin_expect(WholeIdOf(args[0], &whole), 1)) {
        CallById(whole, result, argc, args);
        return;
    }
    CallByRoundedId(result, argc, args);
}

bool External_QuickCall(RValue* result, int32_t argc, const RValue* a0, const RValue* a1, const RValue* a2) {
    // The id a whole real, at most two arguments, and a function the quick form may call (a real
    // answer, of a library never handed the callbacks, not freed): anything else takes the full
    // call. (A text answer holds a reference, which a quick form may not store.)
    int32_t id;
    if (static_cast<uint32_t>(argc - 1) > 2u || !WholeIdOf(*a0, &id) || static_cast<uint32_t>(id) >= s_calls.size())
        return false;
    CallRecord& c = s_calls[static_cast<size_t>(id)];
    if (argc - 1 != c.argumentCount || !c.quick || Extension_CallsDisabled) return false;
    // The arguments side by side, as the shapes read them (copies only read during the call: no
    // reference is taken).
    RValue args[2];
    if (argc > 1) std::memcpy(static_cast<void*>(&args[0]), a1, sizeof(RValue));
    if (argc > 2) std::memcpy(static_cast<void*>(&args[1]), a2, sizeof(RValue));
    c.invoke(c, args, result);
    return true;
}

void External_Free(const char* path) {
    if (path == nullptr) return;
    const auto loaded = s_libraries.find(path);
    if (loaded == s_libraries.end()) return;
    s_libraries.erase(loaded);
    void* freed = nullptr;
    for (ExternalFunction& f : s_functions) {
        if (f.library == nullptr || f.path != path) continue;
        if (freed == nullptr) {
            freed = f.library;
            Host_LibraryClose(freed);
        }
        f.library = nullptr;
        CallRecord& call = s_calls[static_cast<size_t>(&f - s_functions.data())];
        call.invoke = nullptr;
        call.quick = false;
        ForgetLastText(call);
    }
}

void External_SetTableLength(int32_t length) {
    if (length > 0) return;
    s_functions.clear();
    for (CallRecord& call : s_calls) ForgetLastText(call);
    s_calls.clear();
}

ExternalLibraryHooks External_LibraryHooks() {
    return {External_Define, External_Call, External_Free, External_CallRoutine, External_QuickCall};
}

void External_PostStagedEvents() {
    std::vector<StagedMap> maps;
    std::vector<StagedPost> posts;
    {
        std::lock_guard<std::mutex> lock(s_stagingLock);
        maps.swap(s_stagedMaps);
        posts.swap(s_stagedPosts);
    }
    if (maps.empty() && posts.empty()) return;
    // Staged maps become real ones; entries for maps made before go where those maps are (a
    // map that is gone takes none).
    for (const StagedMap& m : maps) {
        if (m.created) {
            s_madeMaps.emplace_back(m.id, MakeMap(m.entries));
            continue;
        }
        const int32_t id = RealIdOf(m.id, false);
        if (id < 0) continue;
        for (const StagedEntry& e : m.entries) {
            if (e.isText)
                DsMap_AddStringNoCheck(id, e.key.c_str(), e.text.c_str());
            else
                DsMap_AddRealNoCheck(id, e.key.c_str(), e.real);
        }
    }
    for (const StagedPost& p : posts) Async_PostEvent(RealIdOf(p.mapId, true), p.eventNumber);
}

extern "C" {

void External_CallbackPostEvent(int32_t mapId, int32_t eventNumber) {
    if (OnMainThread() && mapId < kExternalStagedMapBase) {
        Async_PostEvent(mapId, eventNumber);
        return;
    }
    std::lock_guard<std::mutex> lock(s_stagingLock);
    s_stagedPosts.push_back({mapId, eventNumber});
}

int32_t External_CallbackCreateMap(int32_t count, ...) {
    std::vector<StagedEntry> entries;
    va_list list;
    va_start(list, count);
    for (int32_t i = 0; i < count; ++i) {
        const char* key = va_arg(list, const char*);
        const double real = va_arg(list, double);
        const char* text = va_arg(list, const char*);
        AddEntry(entries, key, text != nullptr, real, text);
    }
    va_end(list);
    if (OnMainThread()) return MakeMap(entries);
    std::lock_guard<std::mutex> lock(s_stagingLock);
    StagedMap m;
    m.id = s_nextStagedMap;
    m.created = true;
    s_nextStagedMap = s_nextStagedMap == INT32_MAX ? kExternalStagedMapBase : s_nextStagedMap + 1;
    m.entries = std::move(entries);
    s_stagedMaps.push_back(std::move(m));
    return s_stagedMaps.back().id;
}

void External_CallbackAddReal(int32_t mapId, const char* key, double value) {
    if (OnMainThread() && mapId < kExternalStagedMapBase) {
        DsMap_AddRealNoCheck(mapId, key, value);
        return;
    }
    Stage(mapId, key, false, value, nullptr);
}

void External_CallbackAddString(int32_t mapId, const char* key, const char* value) {
    if (OnMainThread() && mapId < kExternalStagedMapBase) {
        DsMap_AddStringNoCheck(mapId, key, value != nullptr ? value : "");
        return;
    }
    Stage(mapId, key, true, 0.0, value != nullptr ? value : "");
}

}  // extern "C"
