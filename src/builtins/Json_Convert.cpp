#include "builtins/Json_Convert.h"

#include "builtins/File_NumberText.h"
#include "data/DS_List.h"
#include "data/DS_Map.h"
#include "data/DS_Functions.h"
#include "data/DS_Table.h"
#include "foundation/MemoryBudget.h"
#include "foundation/MemoryManager.h"
#include "vm/Argument_Convert.h"
#include "vm/Code_Error.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <json-c/json.h>
#include <algorithm>
#include <climits>
#include <unordered_map>
#include <vector>

namespace {

// ---- Values to JSON -------------------------------------------------------------------------

// What a conversion of values to JSON keeps on its way.
// - The maps, lists and arrays on the way from the root to the value being converted: one met
//   again would nest itself forever.
// - For the conversions that end as text, the object made for each structure, to be taken
//   again (shared, not made anew) where the same structure is met once more: a structure held
//   by several parents, at several depths of sharing, would otherwise be converted once for
//   every way to reach it, a number that doubles with each depth. Only a structure whose own
//   conversion cut nothing is taken again, and only where its deepest nesting still fits the
//   depth limit: nothing below it can then be on the way to it (that would be a cycle through
//   it, which its conversion would have cut), so it converts the same at every place.
// - A lower bound of the text's length, and the bytes of the objects made: a conversion that
//   would not fit (a text that json-c cannot print, or more than the memory budget holds) is
//   given up as soon as it is known.
struct Path {
    std::vector<const void*> open;
    bool Holds(const void* p) const {
        for (const void* q : open)
            if (q == p) return true;
        return false;
    }

    struct Made {
        json_object* object;  // a reference of the memo's own
        int64_t textBytes;
        int32_t height;  // levels of nesting, the structure's own included
    };
    bool share = false;
    std::unordered_map<const void*, Made> made;
    // Bytes of text so far (a lower bound) and of the objects made, and their bound; 0: none.
    int64_t textBytes = 0;
    int64_t treeBytes = 0;
    int64_t limit = 0;
    bool refused = false;
    // Set when a structure was cut (met again inside itself, or too deep) since it was cleared.
    bool cut = false;
    // The deepest nesting reached below the structure being converted, since it was cleared.
    int32_t height = 0;

    ~Path() {
        for (auto& [key, m] : made) json_object_put(m.object);
    }
    // Counts text bytes and objects made; false once the conversion does not fit.
    // (Weighed against the bounds each time kCheckBytes more are reached.)
    bool Count(int64_t text, int64_t objects) {
        textBytes += text;
        treeBytes += objects * kObjectBytes;
        if (limit > 0 && textBytes + treeBytes >= checkAt) Check();
        return !refused;
    }
    void Check() {
        if (textBytes > limit || !MemoryBudget_Fits(textBytes + treeBytes)) refused = true;
        checkAt = textBytes + treeBytes + kCheckBytes;
    }
    int64_t checkAt = 0;
    static constexpr int64_t kCheckBytes = int64_t{1} << 20;
    // What a json-c value takes, with its share of its parent's table (measured with room).
    static constexpr int64_t kObjectBytes = 160;
};

json_object* FromValue(const RValue& v, Path& path);

// Six decimals, as "%lf" writes them; infinities and NaN in its words too ("inf", "-inf",
// "nan", "-nan").
json_object* Number(double d, Path& path) {
    std::string text;
    if (std::isfinite(d)) {
        text = NumberText_Fixed(d, 6);
    } else {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%lf", d);
        text = buffer;
    }
    path.Count(static_cast<int64_t>(text.size()), 1);
    return json_object_new_double_s(d, text.c_str());
}

// The object made before for p, shared, when it may be taken again here; null otherwise.
json_object* TakeMade(Path& path, const void* p) {
    if (!path.share) return nullptr;
    auto it = path.made.find(p);
    if (it == path.made.end()) return nullptr;
    const Path::Made& m = it->second;
    if (static_cast<int64_t>(path.open.size()) + m.height > kJsonMaxDepth) return nullptr;
    path.height = std::max(path.height, m.height);
    path.Count(m.textBytes, 0);
    return json_object_get(m.object);
}

// The state of the conversion of one structure, kept while the structure converts its members:
// the cut and height seen below it start afresh.
struct Opened {
    const void* p;
    int64_t textAt;
    bool cut;
    int32_t height;
};

// Enters a structure: false (the caller writes null) when it is already on the path, the
// nesting is too deep, or the conversion no longer fits.
bool Enter(Path& path, const void* p, Opened* opened) {
    if (path.refused) return false;
    if (path.Holds(p) || static_cast<int32_t>(path.open.size()) >= kJsonMaxDepth) {
        path.cut = true;
        path.Count(4, 0);  // null
        return false;
    }
    path.open.push_back(p);
    *opened = {p, path.textBytes, path.cut, path.height};
    path.cut = false;
    path.height = 0;
    return true;
}

// Leaves the structure entered with opened, whose object is object: kept for another meeting
// when nothing in it was cut.
void Leave(Path& path, const Opened& opened, json_object* object) {
    path.open.pop_back();
    const int32_t height = path.height + 1;
    if (path.share && !path.cut && !path.refused && object != nullptr)
        path.made[opened.p] = {json_object_get(object), path.textBytes - opened.textAt, height};
    path.cut = path.cut || opened.cut;
    path.height = std::max(opened.height, height);
}

json_object* FromMap(CDS_Map* map, Path& path) {
    if (json_object* made = TakeMade(path, map)) return made;
    Opened opened;
    if (!Enter(path, map, &opened)) return nullptr;
    json_object* object = json_object_new_object();
    path.Count(2, 1);
    CDS_Map::Iterator it;
    for (DsMapEntry* e = it.Begin(map); e != nullptr && !path.refused; e = it.Next()) {
        std::string name;
        if ((e->key.kind & VALUE_KIND_MASK) == VALUE_STRING) {
            const char* text = RValue_GetString(&e->key);
            name = text != nullptr ? text : "";
        } else if (e->key.kind == VALUE_REAL) {
            name = std::to_string(VM_TruncInt64(e->key.val, INT64_MIN));
        } else {
            continue;
        }
        path.Count(static_cast<int64_t>(name.size()) + 6, 0);
        json_object_object_add(object, name.c_str(), FromValue(e->value, path));
    }
    Leave(path, opened, object);
    return object;
}

json_object* FromList(CDS_List* list, Path& path) {
    if (json_object* made = TakeMade(path, list)) return made;
    Opened opened;
    if (!Enter(path, list, &opened)) return nullptr;
    json_object* array = json_object_new_array();
    path.Count(2, 1);
    for (int32_t i = 0; i < list->Size() && !path.refused; ++i) {
        path.Count(1, 0);
        json_object_array_add(array, FromValue(*list->At(i), path));
    }
    Leave(path, opened, array);
    return array;
}

json_object* FromArray(RefArray* record, Path& path) {
    if (record == nullptr) {
        path.Count(3, 1);
        return json_object_new_array();
    }
    if (json_object* made = TakeMade(path, record)) return made;
    json_object* array = json_object_new_array();
    Opened opened;
    if (!Enter(path, record, &opened)) {
        json_object_put(array);
        return nullptr;
    }
    path.Count(2, 1);
    for (int32_t r = 0; r < record->rowCount && !path.refused; ++r) {
        const RefArrayRow& row = record->rows[r];
        for (int32_t c = 0; c < row.length && !path.refused; ++c) {
            path.Count(1, 0);
            json_object_array_add(array, FromValue(row.items[c], path));
        }
    }
    Leave(path, opened, array);
    return array;
}

json_object* FromValue(const RValue& v, Path& path) {
    const uint32_t kind = v.kind & VALUE_KIND_MASK;
    if (kind == VALUE_REAL && (v.kind & VALUE_MARK_DS_MAP) != 0) {
        CDS_Map* map = g_DsMaps.Get(VM_TruncInt32(v.val, -1));
        if (map != nullptr) return FromMap(map, path);
        path.Count(4, 0);
        return nullptr;
    }
    if (kind == VALUE_REAL && (v.kind & VALUE_MARK_DS_LIST) != 0) {
        CDS_List* list = g_DsLists.Get(VM_TruncInt32(v.val, -1));
        if (list != nullptr) return FromList(list, path);
        path.Count(4, 0);
        return nullptr;
    }
    if (v.kind == VALUE_REAL) return Number(v.val, path);
    switch (v.kind) {
        case VALUE_STRING: {
            const char* text = RValue_GetString(&v);
            if (text == nullptr) text = "";
            path.Count(static_cast<int64_t>(std::strlen(text)) + 2, 1);
            return json_object_new_string(text);
        }
        case VALUE_ARRAY: return FromArray(v.pRefArray, path);
        case VALUE_PTR: {
            // Eight hexadecimal digits of the low half, never a whole address.
            char text[16];
            std::snprintf(text, sizeof text, "%08X", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(v.ptr)));
            path.Count(10, 1);
            return json_object_new_string(text);
        }
        case VALUE_UNDEFINED: path.Count(3, 1); return json_object_new_object();
        default: path.Count(4, 0); return nullptr;
    }
}

// The text of a ds_map, for the callers that want only the text: shared structures are
// converted once and printed at every place they are met. False when the id names no map;
// refused is set (and text left empty) when the text does not fit.
bool MapText(int32_t mapId, std::string* text, bool* refused) {
    *refused = false;
    CDS_Map* map = g_DsMaps.Get(mapId);
    if (map == nullptr) return false;
    Path path;
    path.share = true;
    // json-c prints into a buffer of at most INT_MAX bytes.
    path.limit = INT32_MAX - 16;
    json_object* object = FromMap(map, path);
    if (path.refused) {
        json_object_put(object);
        *refused = true;
        text->clear();
        return true;
    }
    *text = Json_ToText(object);
    json_object_put(object);
    return true;
}

void EncodeRefusedError() {
    char message[200];
    std::snprintf(message, sizeof message,
                  "json_encode: out of memory (the text would pass the memory budget of %lld bytes or 2 GiB)",
                  static_cast<long long>(MemoryBudget_Limit()));
    Code_Error(message, false);
}

// ---- JSON to structures ---------------------------------------------------------------------

RValue Marked(int32_t id, uint32_t mark) {
    RValue v = RValue_MakeReal(id);
    v.kind |= mark;
    return v;
}

// Set once the memory budget had no room for a structure or member of the text being decoded:
// what remains of the text is passed over.
bool s_budgetFull = false;

// True, setting s_budgetFull, when the memory budget has no room for a new member or structure.
bool BudgetFull() {
    if (!s_budgetFull && !MemoryBudget_Fits(static_cast<int64_t>(sizeof(CDS_Map)))) s_budgetFull = true;
    return s_budgetFull;
}

// The value a member or element becomes: nested objects and arrays are new structures.
RValue ToStored(json_object* item) {
    RValue v = RValue_MakeUndefined();
    const json_type type = json_object_get_type(item);
    if ((type == json_type_object || type == json_type_array) && BudgetFull()) return v;
    switch (type) {
        case json_type_object: return Marked(DsMapFromJson(item), VALUE_MARK_DS_MAP);
        case json_type_array: return Marked(DsListFromJson(item), VALUE_MARK_DS_LIST);
        default: JsonToValue(item, &v); return v;
    }
}

// What the parser's tree of a text may take at most, counted from the text before it is
// parsed: per object (its member table) 800 bytes, per array 160, per member 160, per value
// 112, per string 96 (measured on the parser's allocations, with room to spare), and the
// text three times over (its strings in the tree, the parser's buffer, a wrapped copy).
int64_t TreeBytes(const char* text, size_t length) {
    int64_t objects = 0, arrays = 0, members = 0, commas = 0, strings = 0;
    bool inString = false;
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
            case '"':
                inString = true;
                ++strings;
                break;
            case '{': ++objects; break;
            case '[': ++arrays; break;
            case ':': ++members; break;
            case ',': ++commas; break;
            default: break;
        }
    }
    // The wrapping of a text that is no object: one object, member and string more.
    ++objects;
    ++members;
    ++strings;
    const int64_t values = commas + objects + arrays + 1;
    return 800 * objects + 160 * arrays + 160 * members + 112 * values + 96 * strings +
           3 * static_cast<int64_t>(length);
}

void FillMap(CDS_Map* map, json_object* object) {
    json_object_iterator it = json_object_iter_begin(object);
    json_object_iterator end = json_object_iter_end(object);
    for (; !json_object_iter_equal(&it, &end); json_object_iter_next(&it)) {
        json_object* item = json_object_iter_peek_value(&it);
        if (item == nullptr) continue;  // null members are left out
        if (BudgetFull()) return;
        RValue key = RValue_MakeUndefined();
        RValue_InitString(&key, json_object_iter_peek_name(&it));
        key.flags = 0;
        // An add the budget cannot hold leaves the map as it was and ends the decode, before the
        // value is made (the keys are strings: what the add allocates does not hang on it).
        if (!map->RoomFor(key, RValue_MakeUndefined()) && !map->Exists(key)) {
            s_budgetFull = true;
            RValue_Release(&key);
            return;
        }
        RValue value = ToStored(item);
        map->Add(key, value);
        RValue_Release(&key);
        RValue_Release(&value);
    }
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The text wrapped as the string member "default", as it stands: quotes and backslashes in it
// are read as JSON.
std::string AsDefaultString(const std::string& text) { return "{ \"default\" : \"" + text + "\" }"; }

// Parses a text that should hold an object; null when it does not.
json_object* ParseObject(const std::string& text) {
    json_object* parsed = json_tokener_parse(text.c_str());
    if (parsed != nullptr && json_object_is_type(parsed, json_type_object)) return parsed;
    json_object_put(parsed);
    return nullptr;
}

// The object json_decode reads from its input: an object as it is, an array as the member
// "default", anything else as the text of the member "default". What does not parse is wrapped
// as a text once more; null when that does not parse either.
json_object* DecodeInput(const std::string& input) {
    size_t first = 0, last = input.size();
    while (first < last && IsBlank(input[first])) ++first;
    while (last > first && IsBlank(input[last - 1])) --last;
    char head = first < last ? input[first] : '\0';
    char tail = first < last ? input[last - 1] : '\0';
    std::string text;
    if (head == '{' && tail == '}')
        text = input;
    else if (head == '[' && tail == ']')
        text = "{ \"default\" : " + input + " }";
    else
        text = AsDefaultString(input);
    if (json_object* parsed = ParseObject(text)) return parsed;
    return ParseObject(AsDefaultString(text));
}

}  // namespace

json_object* JsonFromValue(const RValue* value) {
    if (value == nullptr) return nullptr;
    Path path;
    return FromValue(*value, path);
}

json_object* JsonFromDsMap(int32_t mapId) {
    CDS_Map* map = g_DsMaps.Get(mapId);
    if (map == nullptr) return nullptr;
    Path path;
    return FromMap(map, path);
}

void JsonToValue(json_object* object, RValue* out) {
    switch (json_object_get_type(object)) {
        case json_type_boolean: RValue_SetReal(out, json_object_get_boolean(object) ? 1.0 : 0.0); break;
        case json_type_double: RValue_SetReal(out, json_object_get_double(object)); break;
        case json_type_int: {
            // Integers in full: json-c holds them in 64 bits, and those above the signed range
            // unsigned.
            int64_t i = json_object_get_int64(object);
            double d = i == INT64_MAX ? static_cast<double>(json_object_get_uint64(object)) : static_cast<double>(i);
            RValue_SetReal(out, d);
            break;
        }
        case json_type_string: {
            RValue_SetString(out, json_object_get_string(object));
            break;
        }
        default: RValue_SetKind(out, VALUE_UNDEFINED); break;
    }
}

int32_t DsMapFromJson(json_object* object) {
    auto* map = new CDS_Map();
    int32_t id = DsMap_NewIndex();
    g_DsMaps.Store(id, map);
    if (json_object_is_type(object, json_type_object)) FillMap(map, object);
    return id;
}

int32_t DsListFromJson(json_object* array) {
    auto* list = new CDS_List();
    int32_t id = DsList_NewIndex();
    g_DsLists.Store(id, list);
    if (!json_object_is_type(array, json_type_array)) return id;
    const size_t n = json_object_array_length(array);
    for (size_t i = 0; i < n && !BudgetFull(); ++i) {
        json_object* item = json_object_array_get_idx(array, i);
        RValue value = item != nullptr ? ToStored(item) : RValue_MakeReal(0.0);
        list->Add(value);
        RValue_Release(&value);
    }
    return id;
}

std::string Json_ToText(json_object* object) {
    if (object == nullptr) return "null";
    const char* text = json_object_to_json_string_ext(object, JSON_C_TO_STRING_SPACED);
    return text != nullptr ? text : "";
}

void Json_EncodeMap(int32_t mapId, char** holder) {
    if (holder == nullptr) return;
    std::string text;
    bool refused = false;
    if (!MapText(mapId, &text, &refused)) return;
    if (refused) {
        EncodeRefusedError();
        return;
    }
    MEM_FREE(*holder);
    *holder = VM_StrDup(text.c_str());
}

int32_t Json_DecodeToMap(const char* text, int32_t mapId) {
    json_object* object = text != nullptr ? json_tokener_parse(text) : nullptr;
    if (object == nullptr || !json_object_is_type(object, json_type_object)) {
        json_object_put(object);
        return -1;
    }
    int32_t result = -1;
    s_budgetFull = false;
    if (mapId < 0) {
        result = DsMapFromJson(object);
    } else if (CDS_Map* map = g_DsMaps.Get(mapId)) {
        FillMap(map, object);
    }
    json_object_put(object);
    return result;
}

void F_JsonEncode(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    RValue_SetString(result, "");
    std::string text;
    bool refused = false;
    if (!MapText(Argument_GetInt32(args, 0), &text, &refused)) return;
    if (refused) {
        EncodeRefusedError();
        return;
    }
    RValue_SetString(result, text.c_str());
}

namespace {

void DecodeBudgetError() {
    char message[160];
    std::snprintf(message, sizeof message, "json_decode: out of memory (the memory budget of %lld bytes is full)",
                  static_cast<long long>(MemoryBudget_Limit()));
    Code_Error(message, false);
}

}  // namespace

void F_JsonDecode(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    RValue_SetReal(result, -1.0);
    std::string number;
    const char* text = nullptr;
    if ((args[0].kind & VALUE_KIND_MASK) == VALUE_STRING) {
        text = RValue_GetString(&args[0]);
        if (text == nullptr) text = "";
    } else {
        number = "{ \"default\" : \"" + NumberText_Fixed(Argument_GetReal(args, 0), 2) + "\" }";
        text = number.c_str();
    }
    // The parser's tree lives beside the maps made from it: its bound is charged before the
    // text is parsed and given back once the tree is gone.
    const int64_t tree = TreeBytes(text, std::strlen(text));
    if (!MemoryBudget_Take(tree)) {
        DecodeBudgetError();
        return;
    }
    json_object* object = DecodeInput(text);
    int32_t id = -1;
    s_budgetFull = false;
    if (object != nullptr) id = BudgetFull() ? -1 : DsMapFromJson(object);
    json_object_put(object);
    MemoryBudget_Give(tree);
    if (object == nullptr) return;
    if (s_budgetFull) {
        // A map cut short is no answer: what was made goes, and the call fails.
        if (id >= 0) DsMap_Destroy(id);
        DecodeBudgetError();
        return;
    }
    RValue_SetReal(result, id);
}
