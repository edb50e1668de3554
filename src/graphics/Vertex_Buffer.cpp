/*
 * Builds vertex data for scripts and draws it. A buffer goes from vertex_begin through the writers
 * to vertex_end, which turns the format being written into the format of the contents; after that
 * it can be submitted or frozen. Unfrozen data is copied into the draw batch at each submit, while
 * a frozen buffer draws from a device buffer and gives up its copy in memory. Writers exist in two
 * forms: checked ones find their element in the format by usage and type, unchecked ones append
 * bytes in call order. VertexBuilder_SetChecking chooses which form the script names lead to.
 */
#include "graphics/Vertex_Buffer.h"

#include "data/Buffer.h"
#include "data/Buffer_Functions.h"
#include "foundation/MemoryManager.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Primitive.h"
#include "graphics/Texture_Draw.h"
#include "graphics/Vertex_Format.h"
#include "vm/Argument_Convert.h"
#include "vm/Code_Error.h"
#include "vm/Code_Function.h"
#include "vm/RValue.h"

#include <cstring>
#include <iterator>
#include <vector>

namespace {

// Owns the buffers; a script's handle is the position in this vector. A null slot is a deleted
// buffer, waiting to be used again.
std::vector<VertexBuffer*> s_buffers;

// The largest int32_t, since a buffer keeps its capacity and length in 32 bits.
constexpr int64_t kMaxBytes = 0x7FFFFFFF;

bool IsReal(const RValue& v) { return (v.kind & VALUE_KIND_MASK) == VALUE_REAL; }
int32_t Int(const RValue& v) { return VM_TruncInt32(v.val, INT32_MIN); }

// Makes room for needed bytes in total, growing by half plus one vertex so that repeated writes
// seldom reallocate: 32768 bytes with a 20-byte format become 49172. Growth may move the data, so
// pointers into it taken earlier are stale. On false the buffer is unchanged.
bool Reserve(VertexBuffer* b, int64_t needed) {
    if (needed <= b->capacity) return true;
    int64_t capacity = int64_t(b->capacity) + b->capacity / 2 + (b->writing != nullptr ? b->writing->size : 0);
    if (capacity < needed) capacity = needed;
    if (capacity > kMaxBytes) return false;
    b->data = static_cast<uint8_t*>(MEM_REALLOC(b->data, static_cast<size_t>(capacity)));
    b->capacity = static_cast<int32_t>(capacity);
    return true;
}

}  // namespace

// Clears the pointers to a format that is going away, so that no buffer follows them later. A
// buffer being written needs a new vertex_begin, and an unfrozen one that loses its contents
// format cannot be submitted until it has been built again.
void VertexBuffer_ForgetFormat(const VertexFormat* format) {
    for (VertexBuffer* b : s_buffers) {
        if (b == nullptr) continue;
        if (b->writing == format) {
            b->writing = nullptr;
            b->mask = 0;
            b->elementsWritten = 0;
        }
        // A frozen buffer holds its format and keeps drawing in its layout.
        if (b->contents == format && !b->frozen) b->contents = nullptr;
    }
}

// Moves the finished vertices into a device buffer. Besides vertex_freeze, Submit calls this for a
// frozen buffer that has no device buffer, so it must cope with being run again.
bool VertexBuffer::Freeze() {
    if (contents == nullptr || vertexCount <= 0 || g_pDevice == nullptr) return false;
    auto* node = new DynamicVertexBuffer;
    DynamicVertexBuffer::Create(node, contents->id, vertexCount, 0);
    // Nothing has been changed yet at this point: the buffer stays unfrozen, keeps its data and
    // can still be submitted through the batch.
    if (node->buffer == nullptr) {
        delete node;
        return false;
    }
    if (data != nullptr)
        DynamicVertexBuffer::Update(node, data, static_cast<int32_t>(int64_t(vertexCount) * contents->size));
    device = node;
    // The format is held once per buffer, however often this runs, because Destroy gives back a
    // single hold.
    if (!frozen) {
        frozen = true;
        frozenFormat = contents;
        ++frozenFormat->holders;
    }
    // Only the bytes go. The vertex count is still needed for drawing, and capacity keeps its
    // value, so vertex_get_buffer_size answers as before.
    MEM_FREE(data);
    data = nullptr;
    return true;
}

// Gives up what the buffer owns, but not the object itself, which VertexBuffer_Delete deletes
// afterwards. The release of frozenFormat matches the hold taken in Freeze.
void VertexBuffer::Destroy() {
    MEM_FREE(data);
    data = nullptr;
    if (device != nullptr) {
        DynamicVertexBuffer::Release(device);
        delete device;
        device = nullptr;
    }
    if (frozenFormat != nullptr) VertexFormat_Release(frozenFormat);
    frozenFormat = nullptr;
}

VertexBuffer* VertexBuffer_Get(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= s_buffers.size()) return nullptr;
    return s_buffers[static_cast<size_t>(index)];
}

// Takes the lowest free slot: with buffers 0, 1 and 2 and buffer 1 deleted, the next one is 1
// again. Reallocating the vector moves only pointers, so a VertexBuffer* stays valid.
int32_t VertexBuffer_Create(int32_t capacity) {
    size_t slot = 0;
    while (slot < s_buffers.size() && s_buffers[slot] != nullptr) ++slot;
    if (slot == s_buffers.size()) {
        if (s_buffers.capacity() == s_buffers.size()) s_buffers.reserve(s_buffers.empty() ? 32 : s_buffers.size() * 2);
        s_buffers.push_back(nullptr);
    }
    auto* b = new VertexBuffer;
    b->capacity = capacity;
    // At least one byte is requested, as a capacity of 0 can come from
    // vertex_create_buffer_from_buffer_ext with a count of 0.
    b->data = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(capacity > 0 ? capacity : 1)));
    s_buffers[slot] = b;
    return static_cast<int32_t>(slot);
}

void VertexBuffer_Delete(int32_t index) {
    VertexBuffer* b = VertexBuffer_Get(index);
    if (b == nullptr) return;
    b->Destroy();
    delete b;
    // The slot is emptied, not erased, so the handles of the later buffers keep their meaning.
    s_buffers[static_cast<size_t>(index)] = nullptr;
}

void VertexBuffer_FreeAll() {
    // Deleting leaves the vector's size alone, so the loop meets each slot once. Clearing it
    // afterwards makes the numbering start at 0 again.
    for (size_t i = 0; i < s_buffers.size(); ++i) VertexBuffer_Delete(static_cast<int32_t>(i));
    s_buffers.clear();
    s_buffers.shrink_to_fit();
}

// Lends the data without copying it: the pointer lasts only until the buffer grows, is frozen or
// is deleted. It is null for a frozen buffer, although the vertex count remains, and the vertex
// size is 0 while there is no contents format.
bool VertexBuffer_View(int index, VertexBufferView* out) {
    const VertexBuffer* b = VertexBuffer_Get(index);
    if (b == nullptr) return false;
    out->data = b->data;
    out->vertexCount = b->vertexCount;
    out->frozen = b->frozen;
    out->vertexSize = b->contents != nullptr ? b->contents->size : 0;
    return true;
}

// ---- Built-ins ----
namespace {

#define BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)

bool s_checked = true;

// The checks every checked built-in makes first: its count, real arguments and a live buffer
// (not frozen unless allowed). Null after reporting the failure.
VertexBuffer* Checked(const char* name, int32_t argc, const RValue* args, int32_t wanted, bool frozenAllowed,
                      const char* missing = "Illegal vertex buffer specified.") {
    std::string n(name);
    if (argc != wanted) {
        Code_Error((n + ": Illegal argument count").c_str(), true);
        return nullptr;
    }
    for (int32_t i = 0; i < argc; ++i)
        if (!IsReal(args[i])) {
            Code_Error((n + ": Illegal argument type").c_str(), true);
            return nullptr;
        }
    VertexBuffer* b = VertexBuffer_Get(Int(args[0]));
    // A frozen buffer gets the same message as a missing one.
    if (b == nullptr || (b->frozen && !frozenAllowed)) {
        Code_Error((n + ": " + missing).c_str(), true);
        return nullptr;
    }
    return b;
}

// The element a checked writer fills: the first unwritten one of its usage and type (usage 0:
// of its type alone). Null after reporting.
const VertexElement* ElementSlot(VertexBuffer* b, int32_t usage, int32_t type) {
    // The caller has made sure that a format is being written. With two elements of type
    // VET_FLOAT2, the first vertex_float2 takes the earlier one; its bit is then in the mask, so
    // the second call moves on to the other.
    const VertexFormat* f = b->writing;
    bool any = false;
    for (int32_t i = 0; i < f->count; ++i) {
        const VertexElement& e = f->elements[i];
        if (e.type != type || (usage != 0 && e.usage != usage)) continue;
        any = true;
        if ((b->mask & static_cast<uint32_t>(e.bit)) == 0) return &e;
    }
    // Tells a format that lacks the element from one whose matching elements are all filled in
    // this vertex.
    Code_Error(any ? "VERTEX BUILDER: element already written, must write the whole vertex first\n\n"
                   : "VERTEX BUILDER: Vertex format does not contain selected type.\n\n",
               true);
    return nullptr;
}

// Where a checked writer puts its bytes; null after reporting.
uint8_t* CheckedSlot(int32_t argc, const RValue* args, int32_t wanted, int32_t usage, int32_t type) {
    VertexBuffer* b = Checked("VERTEX BUILDER", argc, args, wanted, false);
    if (b == nullptr) return nullptr;
    if (b->writing == nullptr) {
        Code_Error("VERTEX BUILDER: Must use vertex_begin() before writing to buffer", true);
        return nullptr;
    }
    const VertexFormat* f = b->writing;
    // Room for the whole vertex is made at its first element, so the later elements need no check
    // of their own.
    if (b->mask == 0 && !Reserve(b, int64_t(b->length) + f->size)) {
        Code_Error("VERTEX BUILDER: Vertex buffer is too large", true);
        return nullptr;
    }
    const VertexElement* e = ElementSlot(b, usage, type);
    if (e == nullptr) return nullptr;
    b->mask |= static_cast<uint32_t>(e->bit);
    // The element's own offset decides the place, so a vertex may be written in any order. Take a
    // 12-byte format with a position at 0 and a colour at 8: in the second vertex, length is 12
    // and the colour goes to byte 20.
    uint8_t* at = b->data + b->length + e->offset;
    // All elements are present, so the vertex counts and length moves past it. The address was
    // worked out before this and still points into the vertex just finished.
    if (b->mask == f->mask) {
        b->mask = 0;
        ++b->vertexCount;
        b->length += f->size;
    }
    return at;
}

// Where an unchecked writer puts its bytes: the next size bytes in call order. A bad index or a
// buffer without vertex_begin writes nothing, without a report.
uint8_t* UncheckedSlot(const RValue* args, int32_t size) {
    VertexBuffer* b = VertexBuffer_Get(Int(args[0]));
    if (b == nullptr || b->frozen || b->writing == nullptr) return nullptr;
    if (!Reserve(b, int64_t(b->length) + size)) return nullptr;
    uint8_t* at = b->data + b->length;
    // Length moves with each call here, not once per vertex as in CheckedSlot, so the script has
    // to write the elements in the order of the format.
    b->length += size;
    // Calls are counted, not bytes or types: in a format of two elements every second call
    // completes a vertex, whatever was written.
    if (++b->elementsWritten >= b->writing->count) {
        b->elementsWritten = 0;
        ++b->vertexCount;
    }
    return at;
}

// A null address means that the slot function wrote nothing off, so nothing is stored. The bytes
// are copied with memcpy because the address need not be aligned for a float.
void PutFloats(uint8_t* at, const RValue* args, int32_t first, int32_t n) {
    if (at == nullptr) return;
    for (int32_t i = 0; i < n; ++i) {
        const float f = static_cast<float>(args[first + i].val);
        std::memcpy(at + 4 * i, &f, 4);
    }
}
void PutU32(uint8_t* at, uint32_t v) {
    if (at != nullptr) std::memcpy(at, &v, 4);
}
// Goes through 64 bits because an opaque colour does not fit a signed 32-bit integer: 0xFFFFFFFF
// is 4294967295.
uint32_t Argb(const RValue* args) { return static_cast<uint32_t>(VM_TruncInt64(args[1].val, 0)); }
// The first value lands in the lowest byte: 1, 2, 3, 4 give 0x04030201. Values are cut to 8 bits,
// not clamped, so 300 becomes 44.
uint32_t Ubyte4(const RValue* args) {
    uint32_t v = 0;
    for (int32_t i = 0; i < 4; ++i) v |= (static_cast<uint32_t>(Int(args[1 + i])) & 0xFFu) << (8 * i);
    return v;
}
uint32_t PackedColour(const RValue* args) {
    return Colour_PackARGB(VM_TruncInt32(args[1].val, 0), static_cast<float>(args[2].val));
}
// The release-mode colour: alpha x 255 truncated, 255 from 256 on and 0 below 0.
uint32_t UncheckedColour(const RValue* args) {
    const double a = args[2].val * 255.0;
    // Written as a negated comparison so that NaN also ends up as 0 and never reaches the cast.
    const uint32_t alpha = !(a >= 0) ? 0u : (a >= 256.0 ? 255u : static_cast<uint32_t>(a));
    const uint32_t c = static_cast<uint32_t>(VM_TruncInt32(args[1].val, 0));
    // Swaps the lowest and the third byte of the script's colour and puts alpha on top: 0x0000FF
    // with alpha 1 becomes 0xFFFF0000.
    return alpha << 24 | (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// One routine for all the checked float writers. The expected count is the buffer plus the floats,
// so vertex_position_3d wants 4 arguments and stores 12 bytes. The vertex_float1 to vertex_float4
// versions pass usage 0 and so match by type alone.
template <int32_t Usage, int32_t Type, int32_t Floats>
BUILTIN(F_WriteFloats) {
    (void)result;
    PutFloats(CheckedSlot(argc, args, 1 + Floats, Usage, Type), args, 1, Floats);
}
template <int32_t Floats>
BUILTIN(F_WriteFloatsUnchecked) {
    (void)result, (void)argc;
    PutFloats(UncheckedSlot(args, 4 * Floats), args, 1, Floats);
}
BUILTIN(F_Colour) { (void)result, PutU32(CheckedSlot(argc, args, 3, VEU_COLOUR, VET_COLOUR), PackedColour(args)); }
BUILTIN(F_ColourUnchecked) { (void)result, (void)argc, PutU32(UncheckedSlot(args, 4), UncheckedColour(args)); }
BUILTIN(F_Argb) { (void)result, PutU32(CheckedSlot(argc, args, 2, VEU_COLOUR, VET_COLOUR), Argb(args)); }
BUILTIN(F_ArgbUnchecked) { (void)result, (void)argc, PutU32(UncheckedSlot(args, 4), Argb(args)); }
BUILTIN(F_Ubyte4) { (void)result, PutU32(CheckedSlot(argc, args, 5, 0, VET_UBYTE4), Ubyte4(args)); }
BUILTIN(F_Ubyte4Unchecked) { (void)result, (void)argc, PutU32(UncheckedSlot(args, 4), Ubyte4(args)); }

BUILTIN(F_CreateBuffer) {
    (void)args;
    // Set before the checks, so that a call that fails leaves -1 as its answer.
    RValue_SetReal(result, -1);
    if (argc != 0) return Code_Error("vertex_create_buffer: Illegal argument count", true);
    RValue_SetReal(result, VertexBuffer_Create(32768));
}

BUILTIN(F_CreateBufferExt) {
    RValue_SetReal(result, -1);
    if (argc != 1) return Code_Error("vertex_create_buffer_ext: Illegal argument count", true);
    if (!IsReal(args[0])) return Code_Error("vertex_create_buffer_ext: Illegal argument type", true);
    // The test below is written as a negation so that NaN, which fails both comparisons, is
    // refused too.
    const double size = args[0].val;
    // A negative size would be read as some 4 GiB: refused, as is anything of 2 GiB or more.
    if (!(size >= 0 && size < 2147483648.0)) return Code_Error("vertex_create_buffer_ext: Illegal buffer size", true);
    const int32_t bytes = static_cast<int32_t>(size);
    // Small requests are raised to 256 bytes: 100 gives 256, 1000 stays 1000.
    RValue_SetReal(result, VertexBuffer_Create(bytes < 256 ? 256 : bytes));
}

BUILTIN(F_DeleteBuffer) {
    RValue_SetReal(result, -1);
    if (Checked("vertex_delete_buffer", argc, args, 1, true, "Invalid vertex buffer specified") == nullptr) return;
    VertexBuffer_Delete(Int(args[0]));
}

// Starts the buffer over from its first byte, dropping the vertices it had but keeping the memory
// already allocated. The format is looked up before anything is reset, so a bad one leaves the
// buffer as it was.
BUILTIN(F_Begin) {
    VertexBuffer* b = Checked("vertex_begin", argc, args, 2, false);
    if (b == nullptr) return;
    VertexFormat* f = VertexFormat_Get(Int(args[1]));
    if (f == nullptr) return Code_Error("vertex_begin: Illegal vertex format specified.", true);
    (void)result;
    b->mask = 0;
    b->length = 0;
    b->vertexCount = 0;
    b->elementsWritten = 0;
    b->writing = f;
    b->elementCount = f->count;
}

BUILTIN(F_End) {
    (void)result;
    VertexBuffer* b = Checked("vertex_end", argc, args, 1, false);
    if (b == nullptr) return;
    // Both counters are needed: mask shows a vertex left open by the checked writers,
    // elementsWritten one left open by the unchecked writers.
    if (b->mask != 0 || b->elementsWritten != 0) return Code_Error("vertex_end: Must finish writing vertex before end.", true);
    // A vertex_end without a vertex_begin leaves the earlier contents format in place.
    if (b->writing != nullptr) b->contents = b->writing;
    b->writing = nullptr;
}

// Draws a finished buffer for both versions of vertex_submit. The checked one reports what is
// wrong; the unchecked one returns quietly for a bad buffer or primitive type.
void Submit(RValue* result, int32_t argc, RValue* args, bool checked) {
    (void)result;
    VertexBuffer* b = nullptr;
    if (checked) {
        if (argc != 3) return Code_Error("vertex_submit: Illegal argument count", true);
        // The texture may arrive as a pointer or an integer as well as a real, so it is tested
        // apart from the other two arguments, which must be real.
        const uint32_t k = args[2].kind & VALUE_KIND_MASK;
        if (k != VALUE_REAL && k != VALUE_PTR && k != VALUE_INT32 && k != VALUE_INT64)
            return Code_Error("vertex_submit: Illegal argument type", true);
        if (!IsReal(args[0]) || !IsReal(args[1])) return Code_Error("vertex_submit: Illegal argument type", true);
        b = VertexBuffer_Get(Int(args[0]));
        if (b == nullptr) return Code_Error("vertex_submit: Illegal vertex buffer specified.", true);
        if (b->contents == nullptr) return Code_Error("vertex_submit: Must finish with vertex_end() before submitting.", true);
    } else {
        b = VertexBuffer_Get(Int(args[0]));
        if (b == nullptr || b->contents == nullptr) return;
    }
    const int32_t kind = Int(args[1]);
    if (kind < PR_POINTLIST || kind > PR_TRIANGLESTRIP) {
        if (checked) Code_Error("vertex_submit: Primitive type error.", true);
        return;
    }
    const uint32_t tk = args[2].kind & VALUE_KIND_MASK;
    // The -1 can only come up in the unchecked version, as the checked one has already refused
    // other kinds.
    const int64_t textureValue = tk == VALUE_PTR || tk == VALUE_INT32 || tk == VALUE_INT64 || tk == VALUE_REAL
                                     ? static_cast<int64_t>(Argument_GetPtrOrNumber(args, 2))
                                     : -1;
    TextureObject* texture = Primitive_TextureObject(textureValue);
    if (b->frozen) {
        // If no device buffer can be made, nothing is drawn, since the data in memory was given up
        // at the first freeze.
        if (b->device == nullptr) b->Freeze();
        if (b->device != nullptr)
            Graphics_DrawVertexBuffer(kind, b->vertexCount, texture, b->device, b->frozenFormat->declaration);
        return;
    }
    if (b->vertexCount <= 0 || b->contents->size <= 0) return;
    // Whole vertices only: never more bytes than the data holds.
    const int64_t bytes = int64_t(b->vertexCount) * b->contents->size;
    // The vertex count alone does not prove that the bytes exist. Two unchecked vertex_float1
    // calls complete a vertex of a two-element, 20-byte format with only 8 bytes written, so the
    // product can exceed the capacity.
    if (bytes > b->capacity) return;
    void* into = GraphicsAllocVerts(kind, texture, b->contents->id, b->vertexCount);
    if (into != nullptr) std::memcpy(into, b->data, static_cast<size_t>(bytes));
}

BUILTIN(F_Submit) { Submit(result, argc, args, true); }
BUILTIN(F_SubmitUnchecked) { Submit(result, argc, args, false); }

BUILTIN(F_Freeze) {
    VertexBuffer* b = Checked("vertex_freeze", argc, args, 1, false);
    if (b == nullptr) return;
    // While writing is set the last vertex may be incomplete, and contents may still be the format
    // of an earlier build.
    if (b->writing != nullptr) return Code_Error("vertex_freeze: must end the vertex builder first", true);
    RValue_SetReal(result, b->Freeze() ? 0 : -1);
}
BUILTIN(F_FreezeUnchecked) {
    (void)argc;
    VertexBuffer* b = VertexBuffer_Get(Int(args[0]));
    // The same conditions as in the checked version, but without a report and with the result left
    // untouched.
    if (b == nullptr || b->frozen || b->writing != nullptr) return;
    RValue_SetReal(result, b->Freeze() ? 0 : -1);
}

BUILTIN(F_GetNumber) {
    VertexBuffer* b = Checked("vertex_get_number", argc, args, 1, true, "specified vertex buffer doesn't exists");
    // Counts completed vertices; one still being written is not included.
    if (b != nullptr) RValue_SetReal(result, b->vertexCount);
}

BUILTIN(F_GetBufferSize) {
    RValue_SetReal(result, -1);
    const VertexBuffer* b = argc >= 1 ? VertexBuffer_Get(VM_TruncInt32(Argument_GetReal(args, 0), -1)) : nullptr;
    if (b == nullptr) return Code_Error("Vertex Buffer index is out of range", true);
    // The allocated bytes, not the bytes used: a new buffer from vertex_create_buffer answers
    // 32768.
    RValue_SetReal(result, b->capacity);
}

// The binary buffer and the format of the two copies from buffers; false after reporting.
bool FromBufferArgs(const char* name, int32_t argc, const RValue* args, int32_t wanted, IBuffer** buffer,
                    VertexFormat** format) {
    const std::string n(name);
    // The comma reports the error first and then gives false as the value to return.
    if (argc != wanted) return Code_Error((n + ": Illegal argument count").c_str(), true), false;
    for (int32_t i = 0; i < argc; ++i)
        if (!IsReal(args[i])) return Code_Error((n + ": Illegal argument type").c_str(), true), false;
    *buffer = Buffer_Get(Int(args[0]));
    if (*buffer == nullptr) return Code_Error((n + ": specified buffer doesn't exists").c_str(), true), false;
    *format = VertexFormat_Get(Int(args[1]));
    if (*format == nullptr) return Code_Error((n + ": specified vertex format doesn't exist").c_str(), true), false;
    return true;
}

// Copies the whole source, so later changes to it do not reach the vertices. Setting the contents
// format directly makes the buffer ready to submit without vertex_begin and vertex_end.
BUILTIN(F_FromBuffer) {
    RValue_SetReal(result, -1);
    IBuffer* source = nullptr;
    VertexFormat* format = nullptr;
    if (!FromBufferArgs("vertex_create_buffer_from_buffer", argc, args, 2, &source, &format)) return;
    const int32_t size = source->m_Size;
    const int32_t index = VertexBuffer_Create(size < 256 ? 256 : size);
    VertexBuffer* b = VertexBuffer_Get(index);
    if (size > 0) std::memcpy(b->data, source->m_pData, static_cast<size_t>(size));
    b->contents = format;
    // The length covers every byte copied, but only whole vertices count: 50 bytes in a 20-byte
    // format make 2 vertices and leave 10 bytes unused.
    b->length = size;
    // A format without bytes makes no vertices.
    b->vertexCount = format->size > 0 ? size / format->size : 0;
    RValue_SetReal(result, index);
}

BUILTIN(F_FromBufferExt) {
    RValue_SetReal(result, -1);
    IBuffer* source = nullptr;
    VertexFormat* format = nullptr;
    constexpr const char* kName = "vertex_create_buffer_from_buffer_ext";
    if (!FromBufferArgs(kName, argc, args, 4, &source, &format)) return;
    // The offset is in bytes and the count in vertices: 10 vertices of a 20-byte format take 200
    // bytes from the source.
    const int64_t offset = Int(args[2]), count = Int(args[3]);
    const int64_t bytes = count * format->size;
    const bool wrap = source->m_Kind == buffer_wrap;
    // Everything is measured in 64 bits: a range outside the source (unless it wraps) or of
    // 2 GiB or more makes no buffer.
    const bool outside = wrap ? source->m_Size <= 0 && bytes > 0 : offset + bytes > source->m_Size;
    if (offset < 0 || count < 0 || bytes >= kMaxBytes || outside)
        return Code_Error("vertex_create_buffer_from_buffer_ext: could not create vertex buffer", true);
    const int32_t index = VertexBuffer_Create(static_cast<int32_t>(bytes));
    VertexBuffer* b = VertexBuffer_Get(index);
    // For a wrapping source the offset is first brought into range: 130 in a source of 100 bytes
    // starts at 30. The size test keeps the remainder from dividing by zero.
    if (bytes > 0)
        Memory_CopyWrapped(b->data, static_cast<int32_t>(bytes), 0, source->m_pData, source->m_Size,
                           static_cast<int32_t>(wrap && source->m_Size > 0 ? offset % source->m_Size : offset),
                           static_cast<int32_t>(bytes), false, wrap);
    b->contents = format;
    b->length = static_cast<int32_t>(bytes);
    b->vertexCount = format->size > 0 ? static_cast<int32_t>(count) : 0;
    RValue_SetReal(result, index);
}

#undef BUILTIN

// The numbers equal the argument counts that the checked routines demand, the buffer included. The
// writers, vertex_submit and vertex_freeze start out in their checked form.
const BuiltinRegistration kFunctions[] = {
    {"vertex_create_buffer", F_CreateBuffer, 0},
    {"vertex_create_buffer_ext", F_CreateBufferExt, 1},
    {"vertex_delete_buffer", F_DeleteBuffer, 1},
    {"vertex_begin", F_Begin, 2},
    {"vertex_end", F_End, 1},
    {"vertex_position", F_WriteFloats<VEU_POSITION, VET_FLOAT2, 2>, 3},
    {"vertex_position_3d", F_WriteFloats<VEU_POSITION, VET_FLOAT3, 3>, 4},
    {"vertex_colour", F_Colour, 3},
    {"vertex_argb", F_Argb, 2},
    {"vertex_texcoord", F_WriteFloats<VEU_TEXCOORD, VET_FLOAT2, 2>, 3},
    {"vertex_normal", F_WriteFloats<VEU_NORMAL, VET_FLOAT3, 3>, 4},
    {"vertex_float1", F_WriteFloats<0, VET_FLOAT1, 1>, 2},
    {"vertex_float2", F_WriteFloats<0, VET_FLOAT2, 2>, 3},
    {"vertex_float3", F_WriteFloats<0, VET_FLOAT3, 3>, 4},
    {"vertex_float4", F_WriteFloats<0, VET_FLOAT4, 4>, 5},
    {"vertex_ubyte4", F_Ubyte4, 5},
    {"vertex_submit", F_Submit, 3},
    {"vertex_freeze", F_Freeze, 1},
    {"vertex_get_number", F_GetNumber, 1},
    {"vertex_get_buffer_size", F_GetBufferSize, 1},
    {"vertex_create_buffer_from_buffer", F_FromBuffer, 2},
    {"vertex_create_buffer_from_buffer_ext", F_FromBufferExt, 4},
};
static_assert(std::size(kFunctions) == 22, "22 vertex-buffer built-ins");

// The two routines that one script name can lead to.
struct Swap {
    const char* name;
    BuiltinRoutine checked, unchecked;
};
// Names absent from this table, such as vertex_begin and vertex_end, keep their checks in both
// modes. Each name has to be spelled as in kFunctions, since the replacement goes by name.
const Swap kReleaseSwaps[] = {
    {"vertex_position", F_WriteFloats<VEU_POSITION, VET_FLOAT2, 2>, F_WriteFloatsUnchecked<2>},
    {"vertex_position_3d", F_WriteFloats<VEU_POSITION, VET_FLOAT3, 3>, F_WriteFloatsUnchecked<3>},
    {"vertex_colour", F_Colour, F_ColourUnchecked},
    {"vertex_argb", F_Argb, F_ArgbUnchecked},
    {"vertex_texcoord", F_WriteFloats<VEU_TEXCOORD, VET_FLOAT2, 2>, F_WriteFloatsUnchecked<2>},
    {"vertex_normal", F_WriteFloats<VEU_NORMAL, VET_FLOAT3, 3>, F_WriteFloatsUnchecked<3>},
    {"vertex_float1", F_WriteFloats<0, VET_FLOAT1, 1>, F_WriteFloatsUnchecked<1>},
    {"vertex_float2", F_WriteFloats<0, VET_FLOAT2, 2>, F_WriteFloatsUnchecked<2>},
    {"vertex_float3", F_WriteFloats<0, VET_FLOAT3, 3>, F_WriteFloatsUnchecked<3>},
    {"vertex_float4", F_WriteFloats<0, VET_FLOAT4, 4>, F_WriteFloatsUnchecked<4>},
    {"vertex_ubyte4", F_Ubyte4, F_Ubyte4Unchecked},
    {"vertex_submit", F_Submit, F_SubmitUnchecked},
    {"vertex_freeze", F_Freeze, F_FreezeUnchecked},
};
static_assert(std::size(kReleaseSwaps) == 13, "13 release-mode versions");

}  // namespace

// Switch between vertices, not inside one. A checked writer leaves length alone until its vertex
// is complete, so an unchecked writer that follows would start again at the first byte of that
// vertex.
void VertexBuilder_SetChecking(bool checked) {
    s_checked = checked;
    for (const Swap& s : kReleaseSwaps) Function_Replace(s.name, checked ? s.checked : s.unchecked);
}

// Registers the checked routines, so a switch to the unchecked ones has to come after this.
void InitVertexBufferFunctions() {
    Function_AddFamily(kFunctions, std::size(kFunctions));
    s_checked = true;
}
