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
#include <vector>

namespace {

// ---- Values to JSON -------------------------------------------------------------------------

// The maps, lists and arrays on the way from the root to the value being converted: one met
// again would nest itself forever.
struct Path {
    std::vector<const void*> open;
    bool Holds(const void* p) const {
        for (const void* q : open)
            if (q == p) return true;
        return false;
    }
};

json_object* FromValue(const RValue& v, Path& path);

// Six decimals, as "%lf" writes them; infinities and NaN in its words too ("inf", "-inf",
// "nan", "-nan").
json_object* Number(double d) {
    std::string text;
    if (std::isfinite(d)) {
        text = NumberText_Fixed(d, 6);
    } else {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%lf", d);
        text = buffer;
    }
    return json_object_new_double_s(d, text.c_str());
}

// Enters a structure: false (the caller writes null) when it is already on the path or the
// nesting is too deep.
bool Enter(Path& path, const void* p) {
    if (path.Holds(p) || static_cast<int32_t>(path.open.size()) >= kJsonMaxDepth) return false;
    path.open.push_back(p);
    return true;
}

json_object* FromMap(CDS_Map* map, Path& path) {
    if (!Enter(path, map)) return nullptr;
    json_object* object = json_object_new_object();
    CDS_Map::Iterator it;
    for (DsMapEntry* e = it.Begin(map); e != nullptr; e = it.Next()) {
        std::string name;
        if ((e->key.kind & VALUE_KIND_MASK) == VALUE_STRING) {
            const char* text = RValue_GetString(&e->key);
            name = text != nullptr ? text : "";
        } else if (e->key.kind == VALUE_REAL) {
            name = std::to_string(VM_TruncInt64(e->key.val, INT64_MIN));
        } else {
            continue;
        }
        json_object_object_add(object, name.c_str(), FromValue(e->value, path));
    }
    path.open.pop_back();
    return object;
}

json_object* FromList(CDS_List* list, Path& path) {
    if (!Enter(path, list)) return nullptr;
    json_object* array = json_object_new_array();
    for (int32_t i = 0; i < list->Size(); ++i) json_object_array_add(array, FromValue(*list->At(i), path));
    path.open.pop_back();
    return array;
}

json_object* FromArray(RefArray* record, Path& path) {
    json_object* array = json_object_new_array();
    if (record == nullptr) return array;
    if (!Enter(path, record)) {
        json_object_put(array);
        return nullptr;
    }
    for (int32_t r = 0; r < record->rowCount; ++r) {
        const RefArrayRow& row = record->rows[r];
        for (int32_t c = 0; c < row.length; ++c) json_object_array_add(array, FromValue(row.items[c], path));
    }
    path.open.pop_back();
    return array;
}

json_object* FromValue(const RValue& v, Path& path) {
    const uint32_t kind = v.kind & VALUE_KIND_MASK;
    if (kind == VALUE_REAL && (v.kind & VALUE_MARK_DS_MAP) != 0) {
        CDS_Map* map = g_DsMaps.Get(VM_TruncInt32(v.val, -1));
        return map != nullptr ? FromMap(map, path) : nullptr;
    }
    if (kind == VALUE_REAL && (v.kind & VALUE_MARK_DS_LIST) != 0) {
        CDS_List* list = g_DsLists.Get(VM_TruncInt32(v.val, -1));
        return list != nullptr ? FromList(list, path) : nullptr;
    }
    if (v.kind == VALUE_REAL) return Number(v.val);
    switch (v.kind) {
        case VALUE_STRING: {
            const char* text = RValue_GetString(&v);
            return json_object_new_string(text != nullptr ? text : "");
        }
        case VALUE_ARRAY: return FromArray(v.pRefArray, path);
        case VALUE_PTR: {
            // Eight hexadecimal digits of the low half, never a whole address.
            char text[16];
            std::snprintf(text, sizeof text, "%08X", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(v.ptr)));
            return json_object_new_string(text);
        }
        case VALUE_UNDEFINED: return json_object_new_object();
        default: return nullptr;
    }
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
    if (head == '{' && tail == '}') text = input;
    else if (head == '[' && tail == ']') text = "{ \"default\" : " + input + " }";
    else text = AsDefaultString(input);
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
    json_object* object = JsonFromDsMap(mapId);
    if (object == nullptr) return;
    MEM_FREE(*holder);
    *holder = VM_StrDup(Json_ToText(object).c_str());
    json_object_put(object);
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
    json_object* object = JsonFromDsMap(Argument_GetInt32(args, 0));
    if (object == nullptr) return;
    RValue_SetString(result, Json_ToText(object).c_str());
    json_object_put(object);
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
