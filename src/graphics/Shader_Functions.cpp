// The "Shaders.." family: shader selection, uniforms and the texture built-ins that serve
// shaders. Registered in their fixed order; a row not built yet answers 0 and says so (shaders
// are not compiled on this device yet; the texture built-ins work).
#include "graphics/Shader_Functions.h"

#include "foundation/Console.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Primitive.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Texture_Table.h"
#include "vm/Argument_Convert.h"
#include "vm/Code_Error.h"
#include "vm/Code_Function.h"
#include "vm/RValue.h"

#include <iterator>

namespace {

void F_NotAvailable(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
    g_pRunnerLog->Output("%s: not available yet\n", CurrentBuiltinName);
}

bool IsTextureValue(const RValue& v) {
    const uint32_t k = v.kind & VALUE_KIND_MASK;
    return k == VALUE_REAL || k == VALUE_PTR || k == VALUE_INT32 || k == VALUE_INT64;
}

void F_TextureSetStage(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc != 2) return Code_Error("texture_set_stage: Illegal argument count", false);
    if ((args[0].kind & VALUE_KIND_MASK) != VALUE_REAL || !IsTextureValue(args[1]))
        return Code_Error("Illegal argument type", false);
    const int32_t stage = VM_TruncInt32(args[0].val, -1);
    if (stage < 0 || stage > 8) return;
    const int64_t value = Argument_GetPtrOrNumber(args, 1);
    TextureObject* object = Primitive_TextureObject(value);
    // A handle of no page entry changes nothing; any other value that names no texture unbinds.
    if (object == nullptr && value > kPrimitiveTextureIndexLimit) return;
    GraphicsFlush();
    Graphics_SetTexture(stage, object);
}

// 1 / the width (or height) of the texture's device texture; 1 when it names none.
template <bool Width>
void F_TexelSize(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    RValue_SetReal(result, 1);
    if (argc < 1 || !IsTextureValue(args[0])) return;
    const TextureObject* object = Primitive_TextureObject(Argument_GetPtrOrNumber(args, 0));
    if (object == nullptr) return;
    const int32_t size = Width ? object->width : object->height;
    if (size > 0) RValue_SetReal(result, 1.0 / size);
}

const BuiltinRegistration kFunctions[] = {
    {"shader_set", F_NotAvailable, 1},
    {"shader_reset", F_NotAvailable, 1},
    {"shader_get_uniform", F_NotAvailable, 2},
    {"shader_get_sampler_index", F_NotAvailable, 2},
    {"shader_set_uniform_i", F_NotAvailable, -1},
    {"shader_set_uniform_f", F_NotAvailable, -1},
    {"shader_set_uniform_i_array", F_NotAvailable, 2},
    {"shader_set_uniform_f_array", F_NotAvailable, 2},
    {"shader_set_uniform_matrix", F_NotAvailable, 1},
    {"shader_set_uniform_matrix_array", F_NotAvailable, 2},
    {"shader_is_compiled", F_NotAvailable, 1},
    {"shaders_are_supported", F_NotAvailable, 0},
    {"texture_set_stage", F_TextureSetStage, 2},
    {"texture_get_texel_width", F_TexelSize<true>, 1},
    {"texture_get_texel_height", F_TexelSize<false>, 1},
};
static_assert(std::size(kFunctions) == 15, "15 shader built-ins");

}  // namespace

void InitShaderFunctions() { Function_AddFamily(kFunctions, std::size(kFunctions)); }
