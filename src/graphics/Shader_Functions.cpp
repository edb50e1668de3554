// The "Shaders.." family: shader selection, uniforms and the texture built-ins that serve
// shaders, registered in their fixed order.
#include "graphics/Shader_Functions.h"

#include "foundation/Console.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Primitive.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_Transform.h"
#include "graphics/Shader_Program.h"
#include "graphics/Shader_Resource.h"
#include "graphics/Texture_Table.h"
#include "vm/Argument_Convert.h"
#include "vm/Code_Error.h"
#include "vm/Code_Function.h"
#include "vm/RValue.h"

#include <iterator>
#include <vector>

namespace {

// Only the result, the count and the arguments get names, because no routine declared this way
// uses the two instances it is called with.
#define BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)

// The mask strips any bits of the kind field that are not part of the value's type, so kinds must
// be compared through it.
uint32_t KindOf(const RValue& v) { return v.kind & VALUE_KIND_MASK; }

// A shader argument: a real naming a loaded shader (range-checked before it becomes an index).
ShaderResource* ShaderArgument(const RValue& v) {
    // The kind is tested before the conversion, so a string or an array gives null here and is
    // never passed to RValue_ConvertReal.
    if (KindOf(v) != VALUE_REAL && KindOf(v) != VALUE_INT32 && KindOf(v) != VALUE_INT64) return nullptr;
    const double d = RValue_ConvertReal(&v);
    // The bounds let through whatever still fits an int32 once its fraction is cut: 2147483647.5
    // becomes 2147483647, while 2147483648.0 is refused. Casting a double outside that range is
    // undefined. Because the test is negated, a NaN, which fails both comparisons, is refused too.
    if (!(d > -2147483649.0 && d < 2147483648.0)) return nullptr;
    return Shader_Get(static_cast<int32_t>(d));
}

// Turns a uniform handle into a table position. Anything outside int32, NaN included, becomes -1,
// which CurrentConstant refuses, so the setter then writes nothing.
int32_t HandleArgument(const RValue& v) {
    const double d = RValue_ConvertReal(&v);
    return d > -2147483649.0 && d < 2147483648.0 ? static_cast<int32_t>(d) : -1;
}

// The uniform setters write to the shader that draws next.
void PrepareUniformWrite() {
    // The flush must come first: vertices already batched belong to the old uniform values. Only
    // then is a pending shader committed, since a handle is looked up in the table of the current
    // shader.
    GraphicsFlush();
    if (Shader_Changed()) Shader_Commit();
}

// Selects a shader, or none for -1. A refused argument returns before Shader_SetPending, so the
// earlier selection stays.
BUILTIN(F_ShaderSet) {
    (void)result;
    if (argc != 1) return Code_Error("shader_set: Illegal argument count", false);
    if (KindOf(args[0]) != VALUE_REAL) return Code_Error("Illegal argument type", false);
    const double d = args[0].val;
    // -1 means no shader and is tested before the lookup, so it never reaches ShaderArgument and
    // is not reported as an illegal handle.
    if (d == -1.0) {
        Shader_SetPending(nullptr);
    } else {
        ShaderResource* shader = ShaderArgument(args[0]);
        if (shader == nullptr) return Code_Error("Illegal shader handle", false);
        Shader_SetPending(shader);
    }
    if (Shader_Changed()) Shader_Commit();
}

BUILTIN(F_ShaderReset) {
    (void)result;
    (void)args;
    if (argc != 0) return Code_Error("shader_reset: Illegal argument count", false);
    // Vertices batched so far were meant for the shader being dropped, so they are drawn before
    // the selection changes.
    GraphicsFlush();
    Shader_SetPending(nullptr);
    if (Shader_Changed()) Shader_Commit();
}

// One body serves both lookups. The uniform form returns a position in the shader's table of
// constants, the sampler form a register. A uniform handle therefore has meaning only for the
// shader it was asked from.
template <bool Sampler>
BUILTIN(F_ShaderLookup) {
    // Set before any check, so every early return leaves -1, the same answer as for a name that is
    // not found.
    RValue_SetReal(result, -1);
    if (argc != 2)
        return Code_Error(Sampler ? "shader_get_sampler_index: Illegal argument count"
                                  : "shader_get_uniform: Illegal argument count",
                          false);
    if (KindOf(args[1]) != VALUE_STRING) return Code_Error("Illegal argument type", false);
    const ShaderResource* shader = ShaderArgument(args[0]);
    const char* name = Argument_GetString(args, 1);
    if (shader == nullptr || name == nullptr) return;
    RValue_SetReal(result, Sampler ? Shader_GetSamplerIndex(shader, name) : Shader_GetUniform(shader, name));
}

// Integer chooses only how the arguments are read. What lands in the registers follows the
// constant's own type, so a float constant set through the integer form still receives floats.
template <bool Integer>
BUILTIN(F_ShaderSetUniform) {
    (void)result;
    // One handle and one to four values, which is what a single register can hold.
    if (argc < 2 || argc > 5)
        return Code_Error(Integer ? "shader_set_uniform_i: Illegal argument count"
                                  : "shader_set_uniform_f: Illegal argument count",
                          false);
    PrepareUniformWrite();
    const int32_t handle = HandleArgument(args[0]);
    if (Integer) {
        // Components not given stay 0. A call with a handle, 3 and 7 has argc 3, fills v with 3,
        // 7, 0, 0 and passes a count of 2.
        int32_t v[4] = {};
        for (int32_t i = 1; i < argc; ++i) v[i - 1] = VM_TruncInt32(RValue_ConvertReal(&args[i]), 0);
        Shader_SetUniformI(handle, argc - 1, v);
    } else {
        float v[4] = {};
        for (int32_t i = 1; i < argc; ++i) v[i - 1] = static_cast<float>(RValue_ConvertReal(&args[i]));
        Shader_SetUniformF(handle, argc - 1, v);
    }
}

// The first row of an array argument, or null (with "Illegal array count" reported when it is
// empty).
const RefArrayRow* FirstRow(const RValue& v) {
    // A null return means the error has already been reported, so callers just return. Otherwise
    // the pointer leads into the array itself, not to a copy.
    if (KindOf(v) != VALUE_ARRAY || v.pRefArray == nullptr) {
        Code_Error("Illegal argument type", false);
        return nullptr;
    }
    if (v.pRefArray->rowCount < 1 || v.pRefArray->rows[0].length <= 0) {
        Code_Error("Illegal array count", false);
        return nullptr;
    }
    return &v.pRefArray->rows[0];
}

// Sends the whole first row; further rows are ignored. The row is checked before
// PrepareUniformWrite, so a bad argument does not break up the vertex batch.
template <bool Integer>
BUILTIN(F_ShaderSetUniformArray) {
    (void)result;
    if (argc != 2) return Code_Error("Illegal argument count", false);
    const RefArrayRow* row = FirstRow(args[1]);
    if (row == nullptr) return;
    PrepareUniformWrite();
    const int32_t handle = HandleArgument(args[0]);
    if (Integer) {
        std::vector<int32_t> v(static_cast<size_t>(row->length));
        for (int32_t i = 0; i < row->length; ++i) v[static_cast<size_t>(i)] = VM_TruncInt32(RValue_ConvertReal(&row->items[i]), 0);
        Shader_SetUniformIArray(handle, row->length, v.data());
    } else {
        std::vector<float> v(static_cast<size_t>(row->length));
        for (int32_t i = 0; i < row->length; ++i) v[static_cast<size_t>(i)] = static_cast<float>(RValue_ConvertReal(&row->items[i]));
        Shader_SetUniformFArray(handle, row->length, v.data());
    }
}

// The script passes only the handle: the value written is the world transform in force at the time
// of the call, as one matrix of 16 floats.
BUILTIN(F_ShaderSetUniformMatrix) {
    (void)result;
    if (argc != 1) return Code_Error("Illegal argument count", false);
    PrepareUniformWrite();
    Matrix world;
    Graphics_GetTransform(TRANSFORM_WORLD, world);
    Shader_SetUniformMatrices(HandleArgument(args[0]), 1, world.m);
}

BUILTIN(F_ShaderSetUniformMatrixArray) {
    (void)result;
    if (argc != 2) return Code_Error("shader_set_uniform_matrix_array: Illegal argument count", false);
    const RefArrayRow* row = FirstRow(args[1]);
    if (row == nullptr) return;
    // At least one whole matrix is needed; with fewer values m would be 0.
    if (row->length < 16) return Code_Error("Illegal array count", false);
    PrepareUniformWrite();
    // Values after the last whole matrix are dropped: a row of 40 gives m = 2, and only its first
    // 32 values are converted and sent.
    const int32_t m = row->length / 16;
    std::vector<float> v(static_cast<size_t>(m) * 16);
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>(RValue_ConvertReal(&row->items[i]));
    Shader_SetUniformMatrices(HandleArgument(args[0]), m, v.data());
}

// hasError covers a failed link as well as a failed translation, so the answer can change from 1
// to 0 once the shader has been linked.
BUILTIN(F_ShaderIsCompiled) {
    RValue_SetReal(result, 0);
    if (argc != 1) return Code_Error("shader_is_compiled: Illegal argument count", false);
    const ShaderResource* shader = ShaderArgument(args[0]);
    if (shader != nullptr && !shader->hasError) RValue_SetReal(result, 1);
}

BUILTIN(F_ShadersAreSupported) {
    (void)args;
    RValue_SetReal(result, 0);
    if (argc != 0) return Code_Error("shaders_are_supported: Illegal argument count", false);
    RValue_SetReal(result, Display_ShadersSupported() ? 1 : 0);
}

// The kinds that may name a texture: a number or a pointer. Callers test this before
// Argument_GetPtrOrNumber.
bool IsTextureValue(const RValue& v) {
    const uint32_t k = v.kind & VALUE_KIND_MASK;
    return k == VALUE_REAL || k == VALUE_PTR || k == VALUE_INT32 || k == VALUE_INT64;
}

void F_TextureSetStage(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc != 2) return Code_Error("texture_set_stage: Illegal argument count", false);
    if ((args[0].kind & VALUE_KIND_MASK) != VALUE_REAL || !IsTextureValue(args[1]))
        return Code_Error("Illegal argument type", false);
    const int32_t stage = VM_TruncInt32(args[0].val, -1);
    // Stages outside 0 to 8 are ignored without an error.
    if (stage < 0 || stage > 8) return;
    const int64_t value = Argument_GetPtrOrNumber(args, 1);
    TextureObject* object = Primitive_TextureObject(value);
    // A handle of no page entry changes nothing; any other value that names no texture unbinds.
    if (object == nullptr && value > kPrimitiveTextureIndexLimit) return;
    // Reached only when the binding is really to be set, so ignored calls do not break up the
    // batch. Vertices already batched are drawn with the old texture first.
    GraphicsFlush();
    Graphics_SetTexture(stage, object);
}

// 1 / the width (or height) of the texture's device texture; 1 when it names none.
template <bool Width>
void F_TexelSize(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // Set first so that each early return leaves 1; this routine reports no error, not even for a
    // missing argument.
    RValue_SetReal(result, 1);
    if (argc < 1 || !IsTextureValue(args[0])) return;
    const TextureObject* object = Primitive_TextureObject(Argument_GetPtrOrNumber(args, 0));
    if (object == nullptr) return;
    const int32_t size = Width ? object->width : object->height;
    // The size test keeps the division away from zero. A width of 256 gives 0.00390625.
    if (size > 0) RValue_SetReal(result, 1.0 / size);
}

// The last number is the declared argument count; -1 marks the two setters that accept a varying
// number, 2 to 5.
const BuiltinRegistration kFunctions[] = {
    {"shader_set", F_ShaderSet, 1},
    {"shader_reset", F_ShaderReset, 1},
    {"shader_get_uniform", F_ShaderLookup<false>, 2},
    {"shader_get_sampler_index", F_ShaderLookup<true>, 2},
    {"shader_set_uniform_i", F_ShaderSetUniform<true>, -1},
    {"shader_set_uniform_f", F_ShaderSetUniform<false>, -1},
    {"shader_set_uniform_i_array", F_ShaderSetUniformArray<true>, 2},
    {"shader_set_uniform_f_array", F_ShaderSetUniformArray<false>, 2},
    {"shader_set_uniform_matrix", F_ShaderSetUniformMatrix, 1},
    {"shader_set_uniform_matrix_array", F_ShaderSetUniformMatrixArray, 2},
    {"shader_is_compiled", F_ShaderIsCompiled, 1},
    {"shaders_are_supported", F_ShadersAreSupported, 0},
    {"texture_set_stage", F_TextureSetStage, 2},
    {"texture_get_texel_width", F_TexelSize<true>, 1},
    {"texture_get_texel_height", F_TexelSize<false>, 1},
};
// Adding or removing an entry stops the build until this number is changed with it.
static_assert(std::size(kFunctions) == 15, "15 shader built-ins");

}  // namespace

// The family is added before the loop, which then reaches its entries by name.
void InitShaderFunctions() {
    Function_AddFamily(kFunctions, std::size(kFunctions));
    // Every routine here compares the count itself and reports a wrong one when it runs; and
    // shader_reset, declared with one argument, is called with none.
    for (const BuiltinRegistration& r : kFunctions) Function_SetFewestArguments(r.name, 0);
}
