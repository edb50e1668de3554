/*
 * Scripts build a vertex format one element at a time, and the finished format goes into a slot
 * table that turns ids into layouts. The begin built-in allocates a format held in s_building, the
 * add built-ins append to it, and the end built-in moves it into s_formats and makes its device
 * declaration. Deletion empties the slot at once, but the object lives on while its holders count
 * is above zero, and the last VertexFormat_Release then frees it.
 */
#include "graphics/Vertex_Format.h"

#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Device.h"
#include "host/Host_Device.h"
#include "vm/Argument_Convert.h"
#include "vm/Code_Error.h"
#include "vm/Code_Function.h"
#include "vm/RValue.h"
#include "graphics/Vertex_Buffer.h"

#include <iterator>
#include <string>
#include <vector>

namespace {

// The table owns the formats it points to. A deleted format leaves a null hole instead of shifting
// the rest, since each id encodes its slot index.
std::vector<VertexFormat*> s_formats;
VertexFormat* s_building = nullptr;
// The bit the next element will get: 1 after begin, shifted left by each add, and 0 when no format
// is open or the open one is full.
uint32_t s_bit = 0;

void Destroy(VertexFormat* f) {
    f->ReleaseDeclaration();
    delete f;
}

}  // namespace

int32_t VertexFormat_ElementSize(int32_t type) {
    switch (type) {
    case VET_FLOAT1: return 4;
    case VET_FLOAT2: return 8;
    case VET_FLOAT3: return 12;
    case VET_FLOAT4: return 16;
    case VET_COLOUR:
    case VET_UBYTE4: return 4;
    default: return 0;
    }
}

// Elements are packed without padding, so the running size is the next offset. A FLOAT3, a colour
// and a FLOAT2 land at offsets 0, 12 and 16, with bits 1, 2 and 4, which gives mask 7 and size 24.
bool VertexFormat::Add(int32_t type, int32_t usage) {
    if (count >= kVertexFormatMaxElements) return false;
    VertexElement& e = elements[count++];
    e.offset = size;
    e.type = type;
    e.usage = usage;
    e.bit = static_cast<int32_t>(1u << (count - 1));
    mask |= static_cast<uint32_t>(e.bit);
    size += VertexFormat_ElementSize(type);
    return true;
}

// Replaces an earlier declaration, so it can be called again. Without a device, or with no
// elements, the declaration stays null.
void VertexFormat::CreateDeclaration() {
    ReleaseDeclaration();
    if (g_pDevice == nullptr || count == 0) return;
    HostVertexElement host[kVertexFormatMaxElements];
    int32_t usageCount[16] = {};
    for (int32_t i = 0; i < count; ++i) {
        const VertexElement& e = elements[i];
        // Repeated usages are numbered in order of appearance: two texcoords get indices 0 and 1.
        // A usage outside 0 to 15 is counted in entry 0 to stay inside the array, but is itself
        // passed on unchanged.
        const int32_t u = e.usage >= 0 && e.usage < 16 ? e.usage : 0;
        host[i] = HostVertexElement{e.offset, e.type, e.usage, usageCount[u]++};
    }
    declaration = Host_VertexDeclCreate(g_pDevice, host, count, size);
}

void VertexFormat::ReleaseDeclaration() {
    if (declaration != nullptr) Host_VertexDeclRelease(declaration);
    declaration = nullptr;
}

VertexFormat* VertexFormat_Get(int32_t id) {
    // Plain vertex sizes and negative ids lie below the base and give null. Id 0x1000002 gives
    // slot 2, which may be a hole and so also null.
    if (id < kVertexFormatIdBase) return nullptr;
    const size_t slot = static_cast<size_t>(id & ~kVertexFormatIdBase);
    return slot < s_formats.size() ? s_formats[slot] : nullptr;
}

// Ownership passes to the table here. The first hole is reused, so a new format can receive the id
// of one deleted earlier.
VertexFormat* VertexFormat_Register(VertexFormat* format) {
    size_t slot = 0;
    while (slot < s_formats.size() && s_formats[slot] != nullptr) ++slot;
    if (slot == s_formats.size()) s_formats.push_back(nullptr);
    s_formats[slot] = format;
    format->id = static_cast<int32_t>(slot) | kVertexFormatIdBase;
    return format;
}

void VertexFormat_Delete(VertexFormat* format) {
    if (format == nullptr) return;
    // What the batch holds in this layout is drawn before the layout goes.
    GraphicsFlush();
    for (VertexFormat*& slot : s_formats)
        if (slot == format) slot = nullptr;
    // The slots are emptied first, so the format can no longer be found by id while the buffers
    // let go of it. If holders remain after this, the object stays alive outside the table.
    VertexBuffer_ForgetFormat(format);
    if (format->holders == 0) Destroy(format);
}

void VertexFormat_Release(VertexFormat* format) {
    // With two holders the first release only lowers the count to 1; the second reaches 0 and goes
    // on to the table search. A format still in a slot is kept, because the table owns it.
    if (format == nullptr || --format->holders > 0) return;
    for (const VertexFormat* slot : s_formats)
        if (slot == format) return;
    Destroy(format);
}

void VertexFormat_FreeAll() {
    // Deleting only nulls slots and never resizes the vector, so the loop stays valid. Formats
    // held by frozen buffers outlive the clear and go with their last release.
    for (VertexFormat* f : s_formats)
        if (f != nullptr) VertexFormat_Delete(f);
    s_formats.clear();
    s_formats.shrink_to_fit();
}

void VertexFormat_Reset() {
    VertexFormat_FreeAll();
    // The unfinished format was never registered and gets its declaration only in F_FormatEnd, so
    // a plain delete is enough.
    delete s_building;
    s_building = nullptr;
    s_bit = 0;
}

// For an unknown id, out is left untouched. The declaration handed out may be null and still
// belongs to the format.
bool VertexFormat_Info(int32_t id, VertexFormatInfo* out) {
    const VertexFormat* f = VertexFormat_Get(id);
    if (f == nullptr) return false;
    out->size = f->size;
    out->declaration = f->declaration;
    return true;
}

// ---- Built-ins ----
namespace {

#define BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)

bool CheckAdd(const char* name, int32_t argc, int32_t wanted) {
    const std::string n(name);
    if (argc != wanted) {
        Code_Error((n + "(): Illegal argument count").c_str(), false);
        return false;
    }
    if (s_building == nullptr) {
        Code_Error((n + "(): haven't started a new format.").c_str(), false);
        return false;
    }
    if (s_bit == 0 || s_building->count >= kVertexFormatMaxElements) {
        Code_Error((n + "(): Too many elements").c_str(), false);
        return false;
    }
    return true;
}

void AddElement(int32_t type, int32_t usage) {
    s_building->Add(type, usage);
    // The shift alone would also reach 0 after the 32nd element; the explicit test ties the full
    // state to the element count.
    s_bit = s_building->count >= kVertexFormatMaxElements ? 0 : s_bit << 1;
}

// The script result is -1 whether or not the element was added; only vertex_format_end returns
// something useful.
template <int32_t Type, int32_t Usage>
void AddNamed(const char* name, RValue* result, int32_t argc) {
    RValue_SetReal(result, -1);
    if (CheckAdd(name, argc, 0)) AddElement(Type, Usage);
}

BUILTIN(F_FormatBegin) {
    (void)args;
    RValue_SetReal(result, -1);
    if (argc != 0) return Code_Error("vertex_format_begin(): Illegal argument count", false);
    if (s_building != nullptr) return Code_Error("vertex_format_begin(): Can't start a new format, still creating another one.", false);
    s_building = new VertexFormat;
    s_bit = 1;
}
BUILTIN(F_AddPosition) { (void)args, AddNamed<VET_FLOAT2, VEU_POSITION>("vertex_format_add_position", result, argc); }
BUILTIN(F_AddPosition3D) { (void)args, AddNamed<VET_FLOAT3, VEU_POSITION>("vertex_format_add_position_3d", result, argc); }
BUILTIN(F_AddColour) { (void)args, AddNamed<VET_COLOUR, VEU_COLOUR>("vertex_format_add_colour", result, argc); }
BUILTIN(F_AddNormal) { (void)args, AddNamed<VET_FLOAT3, VEU_NORMAL>("vertex_format_add_normal", result, argc); }
BUILTIN(F_AddTexcoord) { (void)args, AddNamed<VET_FLOAT2, VEU_TEXCOORD>("vertex_format_add_textcoord", result, argc); }

BUILTIN(F_AddCustom) {
    RValue_SetReal(result, -1);
    if (argc != 2) return Code_Error("vertex_format_add_custom(): Illegal argument count", false);
    if ((args[0].kind & VALUE_KIND_MASK) != VALUE_REAL || (args[1].kind & VALUE_KIND_MASK) != VALUE_REAL)
        Code_Error("vertex_format_add_custom(): incorrect formats.", false);
    if (s_building == nullptr) return Code_Error("vertex_format_add_custom(): haven't started a new format.", false);
    if (s_bit == 0 || s_building->count >= kVertexFormatMaxElements)
        return Code_Error("vertex_format_add_custom(): Too many elements", false);
    // An argument that is not a number reads as 0, which lies below both ranges checked next.
    const auto number = [](const RValue& v) { return (v.kind & VALUE_KIND_MASK) == VALUE_REAL ? v.val : 0.0; };
    const int32_t type = VM_TruncInt32(number(args[0]), 0), usage = VM_TruncInt32(number(args[1]), 0);
    if (type < VET_FLOAT1 || type > VET_UBYTE4) return Code_Error("vertex_format_add_custom(): illegal types", false);
    if (usage < 1 || usage > 14) return Code_Error("vertex_format_add_custom(): illegal usage", false);
    AddElement(type, usage);
}

BUILTIN(F_FormatEnd) {
    (void)args;
    RValue_SetReal(result, -1);
    if (argc != 0) return Code_Error("vertex_format_end(): Illegal argument count", false);
    if (s_building == nullptr) return Code_Error("vertex_format_end(): Can't end format, you haven't started one yet.", false);
    // Registration comes first because it assigns the id. From here the table owns the object, so
    // s_building is cleared without a delete and a new begin is allowed.
    VertexFormat* f = VertexFormat_Register(s_building);
    f->CreateDeclaration();
    s_building = nullptr;
    s_bit = 0;
    RValue_SetReal(result, f->id);
}

BUILTIN(F_FormatDelete) {
    RValue_SetReal(result, -1);
    if (argc != 1) return Code_Error("vertex_format_delete(): Illegal argument count", true);
    if ((args[0].kind & VALUE_KIND_MASK) != VALUE_REAL) return Code_Error("vertex_format_delete(): Illegal argument type", true);
    const double id = args[0].val;
    // The id is compared as a double, so a fractional value matches nothing instead of being
    // truncated to a neighbour. An unknown id does nothing, and returning at the match ends the
    // walk once the slot has changed.
    for (VertexFormat* f : s_formats)
        if (f != nullptr && double(f->id) == id) return VertexFormat_Delete(f);
}

#undef BUILTIN

const BuiltinRegistration kFunctions[] = {
    {"vertex_format_begin", F_FormatBegin, 0},
    {"vertex_format_add_position", F_AddPosition, 0},
    {"vertex_format_add_position_3d", F_AddPosition3D, 0},
    {"vertex_format_add_colour", F_AddColour, 0},
    {"vertex_format_add_normal", F_AddNormal, 0},
    {"vertex_format_add_textcoord", F_AddTexcoord, 0},
    {"vertex_format_add_custom", F_AddCustom, 2},
    {"vertex_format_end", F_FormatEnd, 0},
    {"vertex_format_delete", F_FormatDelete, 1},
};
static_assert(std::size(kFunctions) == 9, "9 vertex-format built-ins");

}  // namespace

void InitVertexFormatFunctions() { Function_AddFamily(kFunctions, std::size(kFunctions)); }
