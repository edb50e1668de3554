// The buffer_* built-ins. Unlike most families they use no argument converter: each compares
// the argument count and every argument's whole kind word itself (a number must be a plain
// real, a text a string), looks the buffer up in the buffer table and calls one operation.
#include "data/Buffer_Functions.h"

#include "data/Buffer.h"
#include "vm/Argument_Convert.h"
#include "vm/Code_Error.h"
#include "vm/Code_Function.h"

#include <iterator>
#include <string>

// Fills the view of the vertex buffer with the given index and answers false when there is none.
// While the pointer is null, VertexSource takes each index as a vertex buffer that does not exist.
bool (*g_VertexBufferView)(int index, VertexBufferView* out) = nullptr;

// Starts with all hooks null. Each is tested on its own when its built-in runs, so save and load
// can be served while the group hooks are still missing.
BufferAsyncHooks g_BufferAsyncHooks = {};

namespace {

// The three complaints CheckArgs and BufferArg can make. The id text is null where a built-in has
// no buffer argument to look up; such a set must not have its id passed to BufferArg.
struct Messages {
    const char* count;
    const char* type;
    const char* id;
};

// The shared set, whose texts do not name the built-in. The sets below it are for built-ins that
// put their own name in front.
const Messages kPlain = {"Illegal argument count", "Illegal argument type", "Illegal Buffer Index"};
const Messages kCreate = {"buffer_create: Illegal argument count", "buffer_create: Illegal argument type", nullptr};
const Messages kAddress = {"buffer_get_address: Illegal argument count",
                           "buffer_get_address: Illegal argument type",
                           "buffer_get_address: Illegal Buffer Index"};
const Messages kGetSurface = {"Error in buffer_get_surface(): Illegal argument count",
                              "Error in buffer_get_surface(): Illegal argument type",
                              "Error in buffer_get_surface(): Illegal Buffer Index"};
const Messages kSetSurface = {"Error in buffer_set_surface(): Illegal argument count",
                              "Error in buffer_set_surface(): Illegal argument type",
                              "Error in buffer_set_surface(): Illegal Buffer Index"};
const Messages kFromVertex = {"buffer_create_from_vertex_buffer: Illegal argument count",
                              "buffer_create_from_vertex_buffer: Illegal argument type", nullptr};
const Messages kFromVertexExt = {"buffer_create_from_vertex_buffer_ext: Illegal argument count",
                                 "buffer_create_from_vertex_buffer_ext: Illegal argument type", nullptr};

// Callers do not count on this to end the built-in: after reporting they return or set the result
// themselves, and new code here has to do the same.
void Report(const char* message) { Code_Error(message, false); }

// Whole kind words: marks and every other kind are refused.
inline bool IsPlainReal(const RValue& v) { return v.kind == VALUE_REAL; }
inline bool IsPlainString(const RValue& v) { return v.kind == VALUE_STRING; }

// Reads val without looking at the kind, so it is only for arguments that CheckArgs has already
// matched against 'r'. Text has the same condition with 's'.
inline int32_t Int(const RValue& v) { return VM_TruncInt32(v.val, INT32_MIN); }
inline const char* Text(const RValue& v) { return RValue_GetString(&v); }

// Count and kind checks. kinds has one letter per argument: 'r' a real, 's' a string, '*' any
// (checked by the built-in itself).
bool CheckArgs(int32_t argc, const RValue* args, int32_t want, const char* kinds, const Messages& m) {
    // The count goes first because the loop below reads want arguments. InitBufferFunctions lets
    // short calls through to these built-ins, so without this test args would be read past its
    // end.
    if (argc != want) {
        Report(m.count);
        return false;
    }
    // kinds must have at least want letters. The first argument that does not fit ends the check,
    // so a call with two bad arguments gives one report.
    for (int32_t i = 0; i < want; ++i) {
        char k = kinds[i];
        // A '*' fails neither half of the test, so it accepts any kind. With "rr*" in
        // buffer_write, the third argument is left to the test that pairs it with the buffer type.
        if ((k == 'r' && !IsPlainReal(args[i])) || (k == 's' && !IsPlainString(args[i]))) {
            Report(m.type);
            return false;
        }
    }
    return true;
}

// The buffer named by a (checked) real argument, or null after reporting message.
inline IBuffer* BufferArg(const RValue& arg, const char* message) {
    // The caller only has to return on null, because the report has been made here. buffer_delete
    // and buffer_copy call Buffer_Get directly since they treat a missing buffer differently.
    IBuffer* b = Buffer_Get(Int(arg));
    if (b == nullptr) Report(message);
    return b;
}

inline void SetResult(RValue* result, double d) { RValue_SetReal(result, d); }

// Buffers that must be built before they get an id (load, base64 decode): the id is taken only
// once the buffer holds its bytes.
int32_t AdoptBuffer(IBuffer* buffer) {
    // Takes the id in a statement of its own before slots is read, because making room for a new
    // id may replace the slots array. From here on the table holds the buffer, and Buffer_Delete
    // or Buffer_FreeAll ends it.
    int32_t id = Buffer_NewIndex();
    g_BufferTable.slots[id] = buffer;
    return id;
}

// ---------------------------------------------------------------------------------------------

void F_BufferCreate(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // The failure value is stored before any check, so each early return below leaves a defined
    // result. The other built-ins follow the same pattern, with -1, 0 or an empty string or
    // pointer as their starting value.
    SetResult(result, -1.0);
    if (!CheckArgs(argc, args, 3, "rrr", kCreate)) return;
    // Range checks use the double, before conversion to int32, so that a number too large for an
    // int32 is judged by its real value.
    double size = args[0].val;
    double alignment = args[2].val;
    // Sizes come from scripts: nothing below one byte, nothing the runner may not allocate.
    if (!(size >= 1.0 && size < static_cast<double>(Buffer_MaxSize) + 1.0)) {
        Report("buffer_create: Illegal size");
        return;
    }
    // Written as a negated range so that NaN, which fails both comparisons, is refused too; the
    // size test above works the same way. The constructor then rounds up to a power of two: 24
    // becomes 32.
    if (!(alignment >= 1.0 && alignment <= 1024.0)) {
        Report("buffer_create: Illegal alignment size");
        return;
    }
    // The kind is passed on unchecked, because Buffer_Create itself reports one outside 0..4. In
    // that case it still returns an id, so the test below catches only a refused size.
    const int32_t id = Buffer_Create(Int(args[0]), Int(args[1]), Int(args[2]));
    if (id < 0) {  // the memory budget cannot hold it
        Report("buffer_create: Illegal size");
        return;
    }
    SetResult(result, id);
}

void F_BufferDelete(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetResult(result, 0.0);
    if (!CheckArgs(argc, args, 1, "r", kPlain)) return;
    int32_t id = Int(args[0]);
    IBuffer* b = Buffer_Get(id);
    // Deleting an id that has no buffer is silently accepted, so a script may delete twice without
    // a report.
    if (b == nullptr) return;
    // While the count is above 0, something else still works with this buffer, and deleting it
    // would leave that user with a dangling pointer. The buffer and its id stay as they were.
    if (b->m_InUseCount > 0) {
        Report("Cannot delete buffer, it's in use");
        return;
    }
    Buffer_Delete(id);
}

void F_BufferWrite(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetResult(result, -1.0);
    if (!CheckArgs(argc, args, 3, "rr*", kPlain)) return;
    IBuffer* b = BufferArg(args[0], kPlain.id);
    if (b == nullptr) return;
    int32_t type = Int(args[1]);
    uint32_t kind = args[2].kind;
    // A string value fits only the types string and text, and a real or bool fits any type but
    // string. So 5 as buffer_u8 passes, while "abc" as buffer_u8 and 5 as buffer_string are
    // refused before Write sees them.
    bool ok = kind == VALUE_STRING ? (type == buffer_string || type == buffer_text)
                                   : ((kind == VALUE_REAL || kind == VALUE_BOOL) && type != buffer_string);
    if (!ok) {
        Report("Wrong ztl type for buffer type");
        return;
    }
    // Write's own code goes to the script: 0 done, -1 a type it cannot write, -2 no room. The -1
    // set at the start for bad arguments is therefore shared with the first kind of failure.
    SetResult(result, b->Write(type, &args[2]));
}

void F_BufferRead(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetResult(result, 0.0);
    if (!CheckArgs(argc, args, 2, "rr", kPlain)) return;
    IBuffer* b = BufferArg(args[0], kPlain.id);
    if (b == nullptr) return;
    // Read stores straight into result, and -3.0 marks a read outside the buffer. The negative
    // return code is needed as well: a stored value of -3.0 that was read properly comes with code
    // 0 and must reach the script unchanged. An unreadable type also gives a negative code, but
    // leaves 0 and so makes no report.
    if (b->Read(Int(args[1]), result) < 0 && result->kind == VALUE_REAL && result->val == -3.0) {
        Report("Attempting to read from outside the buffer, returning 0");
        SetResult(result, 0.0);
    }
}

void F_BufferPoke(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetResult(result, 0.0);
    // The value has to be a real as well, so unlike buffer_write, this built-in takes neither
    // strings nor bools.
    if (!CheckArgs(argc, args, 4, "rrrr", kPlain)) return;
    IBuffer* b = BufferArg(args[0], kPlain.id);
    if (b == nullptr) return;
    b->Poke(Int(args[1]), Int(args[2]), &args[3]);
}

void F_BufferPeek(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetResult(result, 0.0);
    if (!CheckArgs(argc, args, 3, "rrr", kPlain)) return;
    IBuffer* b = BufferArg(args[0], kPlain.id);
    if (b == nullptr) return;
    // Peek gets the result itself as its output, over the 0 stored above. The offset comes from
    // the argument, not from the buffer's position.
    b->Peek(Int(args[1]), Int(args[2]), result);
}

void F_BufferSeek(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetResult(result, -1.0);
    if (!CheckArgs(argc, args, 3, "rrr", kPlain)) return;
    IBuffer* b = BufferArg(args[0], kPlain.id);
    if (b == nullptr) return;
    SetResult(result, b->Seek(Int(args[1]), Int(args[2])));
}

// Saves answer 0 when the file was written and -1 when it was not, so a full disk or a refused
// path is not taken for success.
void F_BufferSave(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetResult(result, 0.0);
    if (!CheckArgs(argc, args, 2, "rs", kPlain)) return;
    IBuffer* b = BufferArg(args[0], kPlain.id);
    if (b == nullptr) return;
    // Offset 0 with size -1 asks for the whole buffer; buffer_save_ext passes the script's own
    // range to the same method.
    SetResult(result, b->Save(Text(args[1]), 0, -1) ? 0.0 : -1.0);
}

void F_BufferSaveExt(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetResult(result, 0.0);
    if (!CheckArgs(argc, args, 4, "rsrr", kPlain)) return;
    IBuffer* b = BufferArg(args[0], kPlain.id);
    if (b == nullptr) return;
    SetResult(result, b->Save(Text(args[1]), Int(args[2]), Int(args[3])) ? 0.0 : -1.0);
}

void F_BufferLoad(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetResult(result, -1.0);
    if (!CheckArgs(argc, args, 1, "s", kPlain)) return;
    // Starts from the empty grow buffer, which Load can enlarge to fit the file. Until AdoptBuffer
    // runs, the table does not know it, so the failure path has to delete it here; no id is used
    // up then.
    IBuffer* b = new Buffer_Standard();
    if (!b->Load(Text(args[0]), 0, -1, 0)) {
        delete b;
        Report("Cannot load buffer file");
        return;
    }
    SetResult(result, AdoptBuffer(b));
}

void F_BufferLoadExt(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetResult(result, 0.0);
    if (!CheckArgs(argc, args, 3, "rsr", kPlain)) return;
    IBuffer* b = BufferArg(args[0], kPlain.id);
    if (b == nullptr) return;
    b->Load(Text(args[1]), 0, -1, Int(args[2]));
}

void F_BufferLoadPartial(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetResult(result, 0.0);
    if (!CheckArgs(argc, args, 5, "rsrrr", kPlain)) return;
    IBuffer* b = BufferArg(args[0], kPlain.id);
    if (b == nullptr) return;
    // The arguments after the file name are the offset in the file, the size and the offset in the
    // buffer, in the order Load takes them.
    b->Load(Text(args[1]), Int(args[2]), Int(args[3]), Int(args[4]));
}

// Asynchronous save and load and their groups, through the runner's request list.
#define BUFFER_ASYNC(name, hook, what)                                                                 \
    void name(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {         \
        if (g_BufferAsyncHooks.hook != nullptr) return g_BufferAsyncHooks.hook(result, self, other, argc, args); \
        SetResult(result, -1.0);                                                                       \
        Report(what);                                                                                  \
    }
// With a hook set, the arguments go to it uncounted and unconverted, and it alone decides the
// result. Without one, the script gets -1 and a report naming the built-in.
BUFFER_ASYNC(F_BufferSaveAsync, save, "buffer_save_async: asynchronous buffer saving is not available")
BUFFER_ASYNC(F_BufferLoadAsync, load, "buffer_load_async: asynchronous buffer loading is not available")
BUFFER_ASYNC(F_BufferAsyncGroupBegin, groupBegin, "buffer_async_group_begin: asynchronous buffer groups are not available")
BUFFER_ASYNC(F_BufferAsyncGroupEnd, groupEnd, "buffer_async_group_end: asynchronous buffer groups are not available")
BUFFER_ASYNC(F_BufferAsyncGroupOption, groupOption, "buffer_async_group_option: asynchronous buffer groups are not available")
#undef BUFFER_ASYNC

void F_BufferCopy(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetResult(result, 0.0);
    if (!CheckArgs(argc, args, 5, "rrrrr", kPlain)) return;
    // Argument order is source, source offset, size, destination, destination offset. The ids are
    // converted once, so the comparison below is between the same integers that were looked up.
    int32_t srcId = Int(args[0]);
    int32_t destId = Int(args[3]);
    IBuffer* src = Buffer_Get(srcId);
    IBuffer* dest = Buffer_Get(destId);
    if (src == nullptr || dest == nullptr) {
        Report("Illegal Source Buffer Index");
        return;
    }
    if (srcId == destId) {
        Report("Source and Destination buffers can't be the same");
        return;
    }
    src->Copy(Int(args[1]), Int(args[2]), dest, Int(args[4]));
}

void F_BufferFill(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetResult(result, 0.0);
    if (!CheckArgs(argc, args, 5, "rrrrr", kPlain)) return;
    IBuffer* b = BufferArg(args[0], kPlain.id);
    if (b == nullptr) return;
    // The script gives offset, type, value, size, while Fill wants the size second, hence args[4]
    // before args[2]. Keep this order when changing either side, since the compiler cannot tell
    // the int32 parameters apart.
    b->Fill(Int(args[1]), Int(args[4]), Int(args[2]), &args[3], -1, true);
}

void F_BufferGetSize(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetResult(result, -1.0);
    if (!CheckArgs(argc, args, 1, "r", kPlain)) return;
    IBuffer* b = BufferArg(args[0], kPlain.id);
    if (b == nullptr) return;
    // This is the usable size, not the high-water mark of writes: a 64 byte buffer with 10 bytes
    // written answers 64.
    SetResult(result, b->m_Size);
}

void F_BufferTell(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetResult(result, -1.0);
    if (!CheckArgs(argc, args, 1, "r", kPlain)) return;
    IBuffer* b = BufferArg(args[0], kPlain.id);
    if (b == nullptr) return;
    SetResult(result, b->m_Position);
}

void F_BufferResize(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetResult(result, 0.0);
    if (!CheckArgs(argc, args, 2, "rr", kPlain)) return;
    IBuffer* b = BufferArg(args[0], kPlain.id);
    if (b == nullptr) return;
    double size = args[1].val;
    // As for buffer_create: a negative or impossible size is refused, never wrapped or allocated.
    if (!(size >= 0.0 && size < static_cast<double>(Buffer_MaxSize) + 1.0)) {
        Report("buffer_resize: Illegal size");
        return;
    }
    b->Resize(Int(args[1]));
    // Resize returns the used size, which does not tell whether it worked, so the new m_Size is
    // compared instead. If 16 bytes should become 32 and the budget refuses, m_Size stays 16 and
    // the mismatch is reported.
    if (b->m_Size != Int(args[1])) Report("buffer_resize: Illegal size");  // past the memory budget
}

// A string value without text: the starting result of the digests.
void SetNoText(RValue* result) {
    // Releases what result held before its fields are overwritten; the other way round, the
    // reference to an old string would be lost. The kind is then string, so a digest that fails
    // still hands the script a string value.
    FREE_RValue(result);
    result->v64 = 0;
    result->pRefString = nullptr;
    result->flags = 0;
    result->kind = VALUE_STRING;
}

void F_BufferMD5(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetNoText(result);
    if (!CheckArgs(argc, args, 3, "rrr", kPlain)) return;
    IBuffer* b = BufferArg(args[0], kPlain.id);
    if (b == nullptr) return;
    b->MD5(result, Int(args[1]), Int(args[2]));
}

void F_BufferSHA1(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetNoText(result);
    if (!CheckArgs(argc, args, 3, "rrr", kPlain)) return;
    IBuffer* b = BufferArg(args[0], kPlain.id);
    if (b == nullptr) return;
    b->SHA1(result, Int(args[1]), Int(args[2]));
}

void F_BufferBase64Encode(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetResult(result, -1.0);
    if (!CheckArgs(argc, args, 3, "rrr", kPlain)) return;
    IBuffer* b = BufferArg(args[0], kPlain.id);
    if (b == nullptr) return;
    // On success the encoded text replaces the -1, so a script can tell failure by getting a
    // number instead of a string.
    b->Base64Encode(result, Int(args[1]), Int(args[2]));
}

void F_BufferBase64Decode(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetResult(result, -1.0);
    if (!CheckArgs(argc, args, 1, "s", kPlain)) return;
    // Same ownership as in buffer_load: the buffer belongs to this function until AdoptBuffer, and
    // is deleted here if the text cannot be decoded.
    IBuffer* b = new Buffer_Standard();
    if (!b->Base64Decode(Text(args[0]), 0, -1)) {
        delete b;
        Report("Cannot load buffer file");
        return;
    }
    SetResult(result, AdoptBuffer(b));
}

void F_BufferBase64DecodeExt(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetResult(result, 0.0);
    if (!CheckArgs(argc, args, 3, "rsr", kPlain)) return;
    IBuffer* b = BufferArg(args[0], kPlain.id);
    if (b == nullptr) return;
    b->Base64Decode(Text(args[1]), Int(args[2]), -1);
}

void F_BufferSizeof(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetResult(result, -1.0);
    if (!CheckArgs(argc, args, 1, "r", kPlain)) return;
    // Needs no buffer. String, text and unknown types answer 0, since their size depends on the
    // value or is not defined; -1 is left for bad arguments.
    SetResult(result, Buffer_TypeSize(Int(args[0])));
}

void F_BufferGetAddress(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // The result is made a null pointer before the checks, so a failed call returns a pointer kind
    // rather than a number.
    FREE_RValue(result);
    result->v64 = 0;
    result->flags = 0;
    result->kind = VALUE_PTR;
    if (!CheckArgs(argc, args, 1, "r", kAddress)) return;
    IBuffer* b = BufferArg(args[0], kAddress.id);
    if (b == nullptr) return;
    // Gives the aligned first byte, not m_pStorage. No in-use count is taken for it, so the
    // address holds only as long as the buffer keeps this storage.
    result->ptr = b->m_pData;
}

// Pixels move between buffers and surfaces as the texture stores them (B, G, R, A); a surface
// that does not exist moves nothing.
void F_BufferGetSurface(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetResult(result, -1.0);
    if (!CheckArgs(argc, args, 5, "rrrrr", kGetSurface)) return;
    IBuffer* b = BufferArg(args[0], kGetSurface.id);
    if (b == nullptr) return;
    b->GetSurface(Int(args[1]), Int(args[2]), Int(args[3]), Int(args[4]));
}

void F_BufferSetSurface(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetResult(result, -1.0);
    if (!CheckArgs(argc, args, 5, "rrrrr", kSetSurface)) return;
    IBuffer* b = BufferArg(args[0], kSetSurface.id);
    if (b == nullptr) return;
    b->SetSurface(Int(args[1]), Int(args[3]), Int(args[4]));
}

// The vertex buffer of a copy, or false after reporting: it must exist, be unfrozen and hold
// vertices of a format. what is "create buffer from" or "copy from".
bool VertexSource(int32_t index, const std::string& prefix, const char* missing, const char* what,
                  VertexBufferView* view) {
    // A missing accessor is tested first, since calling through it would crash, and is reported
    // like a missing vertex buffer.
    if (g_VertexBufferView == nullptr || !g_VertexBufferView(index, view)) {
        Report((prefix + missing).c_str());
        return false;
    }
    if (view->frozen) {
        Report((prefix + "Can't " + what + " frozen vertex buffer.").c_str());
        return false;
    }
    // Once this has passed, count and vertex size are positive and data is not null. VertexRange
    // and the byte calculations of both callers rely on that.
    if (view->vertexCount <= 0 || view->vertexSize <= 0 || view->data == nullptr) {
        Report((prefix + "Can't " + what + " empty vertex buffer.").c_str());
        return false;
    }
    return true;
}

// The range first .. first + count - 1 of the view's vertices, count cut to what there is; false
// after reporting.
bool VertexRange(const VertexBufferView& view, const std::string& prefix, int32_t first, int32_t* count) {
    if (*count <= 0) {
        Report((prefix + "Specified number of verts invalid.").c_str());
        return false;
    }
    if (first < 0 || first >= view.vertexCount) {
        Report((prefix + "Specified start vertex out of range.").c_str());
        return false;
    }
    // Compares with what is left instead of testing first + count, which could overflow for a huge
    // count. The subtraction gives at least 1 because first was checked above. With 10 vertices,
    // first 8 and count 5, count becomes 2.
    if (*count > view.vertexCount - first) *count = view.vertexCount - first;
    return true;
}

void CreateFromVertexBuffer(RValue* result, RValue* args, bool ranged) {
    const std::string prefix = ranged ? "buffer_create_from_vertex_buffer_ext: " : "buffer_create_from_vertex_buffer: ";
    VertexBufferView view{};
    if (!VertexSource(Int(args[0]), prefix, "Specified vertex buffer doesn't exist.", "create buffer from", &view))
        return;
    if (!(args[2].val >= 1.0 && args[2].val <= 1024.0)) return Report((prefix + "Illegal alignment size").c_str());
    // Without a range the whole vertex buffer is taken, so VertexRange is needed only for the
    // script's own numbers.
    int32_t first = 0, count = view.vertexCount;
    if (ranged) {
        first = Int(args[3]);
        count = Int(args[4]);
        if (!VertexRange(view, prefix, first, &count)) return;
    }
    // Multiplied in 64 bits so that the limit is tested on the true product; only a size that
    // passes is cast to int32. 3 vertices of 20 bytes give 60.
    const int64_t bytes = int64_t(count) * view.vertexSize;
    const int32_t id = bytes <= Buffer_MaxSize ? Buffer_Create(static_cast<int32_t>(bytes), Int(args[1]), Int(args[2])) : -1;
    IBuffer* b = Buffer_Get(id);
    // Covers several failures at once: too many bytes, a size refused by the memory budget, and an
    // unknown kind, for which Buffer_Create returns an id whose slot is empty.
    if (b == nullptr) return Report("buffer_create_from_vertex_buffer: Error occurred created buffer");
    SetResult(result, id);
    // The source pointer already stands at the first wanted vertex, so the source offset is 0 and
    // size -1 takes all the bytes. The new buffer has exactly that size, hence no growing and no
    // wrapping. With first 2, count 3 and 20 byte vertices, bytes 40 to 99 are copied.
    Buffer_CopyFromMemory(b, view.data + int64_t(first) * view.vertexSize, static_cast<int32_t>(bytes), 0, -1, 0, false,
                          false, false);
}

void F_BufferCreateFromVertexBuffer(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetResult(result, -1.0);
    if (!CheckArgs(argc, args, 3, "rrr", kFromVertex)) return;
    CreateFromVertexBuffer(result, args, false);
}

void F_BufferCreateFromVertexBufferExt(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetResult(result, -1.0);
    if (!CheckArgs(argc, args, 5, "rrrrr", kFromVertexExt)) return;
    CreateFromVertexBuffer(result, args, true);
}

// Reads its arguments through the converter and has no count check of its own; the result is
// left as the caller set it.
void F_BufferCopyFromVertexBuffer(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // Arguments that were not passed stay 0, and any beyond the fifth are ignored. The order is
    // vertex buffer, first vertex, vertex count, destination buffer, destination offset.
    int32_t a[5] = {};
    for (int32_t i = 0; i < argc && i < 5; ++i) a[i] = Argument_GetInt32(args, i);
    const std::string prefix = "buffer_copy_from_vertex_buffer: ";
    VertexBufferView view{};
    if (!VertexSource(a[0], prefix, "Illegal Vertex Buffer Index", "copy from", &view)) return;
    int32_t count = a[2];
    if (!VertexRange(view, prefix, a[1], &count)) return;
    IBuffer* dest = Buffer_Get(a[3]);
    if (dest == nullptr) return Report((prefix + "Illegal Destination Buffer Index").c_str());
    const int64_t total = int64_t(view.vertexCount) * view.vertexSize;
    // Here the copy gets the whole vertex data plus an offset, both in bytes: first 2 and count 3
    // with 20 byte vertices mean source offset 40 and size 60. The source does not wrap; a wrap
    // destination does.
    Buffer_CopyFromMemory(dest, view.data, static_cast<int32_t>(total), a[1] * view.vertexSize, count * view.vertexSize,
                          a[4], dest->m_Kind == buffer_grow || dest->m_Size == 0, dest->m_Kind == buffer_wrap, false);
}

// Every buffer built-in compares the count itself (CheckArgs) but the five asynchronous ones and
// buffer_copy_from_vertex_buffer, which read their arguments through the converters.
bool ChecksOwnCount(BuiltinRoutine fn) {
    // A new built-in without CheckArgs must be added to this list. Otherwise InitBufferFunctions
    // would let calls with too few arguments reach it.
    return fn != F_BufferSaveAsync && fn != F_BufferLoadAsync && fn != F_BufferAsyncGroupBegin &&
           fn != F_BufferAsyncGroupEnd && fn != F_BufferAsyncGroupOption && fn != F_BufferCopyFromVertexBuffer;
}

// The order fixes the function ids.
const BuiltinRegistration kFunctions[] = {
    {"buffer_create", F_BufferCreate, 3},
    {"buffer_delete", F_BufferDelete, 1},
    {"buffer_write", F_BufferWrite, 3},
    {"buffer_read", F_BufferRead, 2},
    {"buffer_poke", F_BufferPoke, 4},
    {"buffer_peek", F_BufferPeek, 3},
    {"buffer_seek", F_BufferSeek, 3},
    {"buffer_save", F_BufferSave, 2},
    {"buffer_save_ext", F_BufferSaveExt, 4},
    {"buffer_load", F_BufferLoad, 1},
    {"buffer_load_ext", F_BufferLoadExt, 3},
    {"buffer_load_partial", F_BufferLoadPartial, 5},
    {"buffer_save_async", F_BufferSaveAsync, 4},
    {"buffer_load_async", F_BufferLoadAsync, 4},
    {"buffer_async_group_begin", F_BufferAsyncGroupBegin, 1},
    {"buffer_async_group_end", F_BufferAsyncGroupEnd, 0},
    {"buffer_async_group_option", F_BufferAsyncGroupOption, 2},
    {"buffer_copy", F_BufferCopy, 5},
    {"buffer_fill", F_BufferFill, 5},
    {"buffer_get_size", F_BufferGetSize, 1},
    {"buffer_tell", F_BufferTell, 1},
    {"buffer_resize", F_BufferResize, 2},
    {"buffer_md5", F_BufferMD5, 3},
    {"buffer_sha1", F_BufferSHA1, 3},
    {"buffer_base64_encode", F_BufferBase64Encode, 3},
    {"buffer_base64_decode", F_BufferBase64Decode, 1},
    {"buffer_base64_decode_ext", F_BufferBase64DecodeExt, 3},
    {"buffer_sizeof", F_BufferSizeof, 1},
    {"buffer_get_address", F_BufferGetAddress, 1},
    {"buffer_get_surface", F_BufferGetSurface, 5},
    {"buffer_set_surface", F_BufferSetSurface, 5},
    {"buffer_create_from_vertex_buffer", F_BufferCreateFromVertexBuffer, 3},
    {"buffer_create_from_vertex_buffer_ext", F_BufferCreateFromVertexBufferExt, 5},
    {"buffer_copy_from_vertex_buffer", F_BufferCopyFromVertexBuffer, 5},
};
// Catches an entry added or lost by accident, which would shift the ids of those after it. Two
// swapped entries pass unnoticed, so the order still needs care.
static_assert(std::size(kFunctions) == 34, "34 buffer built-ins");

}  // namespace

// Adds the family first, because the loop then refers to its members by name. With the minimum
// lowered to 0, buffer_create called with one argument reaches CheckArgs and is reported in its
// own words.
void InitBufferFunctions() {
    Function_AddFamily(kFunctions, std::size(kFunctions));
    // Those that compare the count themselves take short calls and report them when they run.
    for (const BuiltinRegistration& r : kFunctions)
        if (ChecksOwnCount(r.fn)) Function_SetFewestArguments(r.name, 0);
}
