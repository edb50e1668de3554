// The "Shaders.." family: shader selection, uniforms and the texture built-ins that serve
// shaders. Registered in their fixed order; a row not built yet answers 0 and says so.
#include "graphics/Shader_Functions.h"

#include "foundation/Console.h"
#include "vm/Code_Function.h"

#include <iterator>

namespace {

void F_NotAvailable(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
    g_pRunnerLog->Output("%s: not available yet\n", CurrentBuiltinName);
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
    {"texture_set_stage", F_NotAvailable, 2},
    {"texture_get_texel_width", F_NotAvailable, 1},
    {"texture_get_texel_height", F_NotAvailable, 1},
};
static_assert(std::size(kFunctions) == 15, "15 shader built-ins");

}  // namespace

void InitShaderFunctions() { Function_AddFamily(kFunctions, std::size(kFunctions)); }
