/*
 * Turns the vertex and pixel sources of shaders into programs and writes values into their
 * constants. Shader_CompileList translates the sources and builds each table of constants, while
 * linking waits for Shader_CreateDeviceProgram. Shader_Apply puts a program on the device and
 * makes its shader the current one, which the setters write to, so a shader must be applied before
 * its constants are set. A uniform handle is a position in that shader's table, and Upload turns
 * the values into register words. Translation and link failures are both kept on the shader by
 * SetError, and raised when it is applied.
 */
#include "graphics/Shader_Program.h"

#include "foundation/Console.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Shader_Resource.h"
#include "host/Host_Device.h"
#include "host/Host_ShaderCache.h"
#include "host/Host_ShaderTranslate.h"
#include "runner/RunnerGameState.h"
#include "vm/Code_Error.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Not owned. It must be cleared through Shader_ForgetCurrent when the shaders are freed, or the
// setters would follow a dangling pointer. While it is null they return false.
ShaderResource* s_current = nullptr;
// Set only while Shader_Apply raises a shader's error, so that Shader_ErrorContext can name the
// culprit.
const ShaderResource* s_errorShader = nullptr;

// Keeps a failed stage's text on the shader and tells the runner log, in the two forms the
// log has always had (the fragment line has no colon).
void SetError(ShaderResource* shader, uint8_t stage, const std::string& text) {
    // This flag is what the rest goes by: Shader_CreateDeviceProgram refuses a flagged shader and
    // Shader_Apply raises its text instead of using it.
    shader->hasError = true;
    shader->error = text;
    shader->failedStage = stage;
    const char* name = shader->name != nullptr ? shader->name : "";
    if (stage == 0)
        g_pRunnerLog->Output("Error in vertex shader \"%s\":\n\n %s\n", name, text.c_str());
    else
        g_pRunnerLog->Output("Error in fragment shader \"%s\"\n\n %s\n", name, text.c_str());
}

// Two full passes, so an underscored name wins wherever it stands: with "tint" at 0 and "_tint" at
// 1, asking for "tint" gives 1. A shader without a program gives -1.
int32_t Lookup(const ShaderResource* shader, const char* name) {
    if (shader == nullptr || shader->program == nullptr || name == nullptr) return -1;
    const std::vector<ShaderConstant>& table = shader->program->constants;
    const std::string underscored = std::string("_") + name;
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].name == underscored) return static_cast<int32_t>(i);
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].name == name) return static_cast<int32_t>(i);
    return -1;
}

// Resolves a handle against the shader applied last, whichever shader it was obtained from.
// Positions outside that table give null. The pointer leads into the table and must not be kept
// once the program is released.
const ShaderConstant* CurrentConstant(int32_t index) {
    if (s_current == nullptr || s_current->program == nullptr || index < 0) return nullptr;
    const std::vector<ShaderConstant>& table = s_current->program->constants;
    return static_cast<size_t>(index) < table.size() ? &table[static_cast<size_t>(index)] : nullptr;
}

// Writes whole registers of a constant: each value in the constant's own type (the register
// file holds integer and boolean constants as 32-bit integers).
template <typename T>
void Upload(const ShaderConstant& c, const T* values, int32_t registers) {
    // The caller must supply four values for each register, since the loop reads them all. Without
    // a device nothing is sent, yet the setters still report success.
    if (g_pDevice == nullptr || registers <= 0) return;
    std::vector<uint32_t> words(static_cast<size_t>(registers) * 4);
    for (size_t i = 0; i < words.size(); ++i) {
        const T v = values[i];
        if (c.type == HostConstType_Float) {
            const float f = static_cast<float>(v);
            // The float's bits are copied, not its number: 1.0 must arrive as the word 0x3F800000,
            // not as 1.
            std::memcpy(&words[i], &f, 4);
        } else if (c.type == HostConstType_Bool) {
            words[i] = v != T(0) ? 1u : 0u;
        } else {
            const double d = static_cast<double>(v);
            // Limits are applied before the cast, because converting a double that does not fit an
            // int32 is undefined. 3e9 becomes INT32_MAX and 2.9 becomes 2.
            const int32_t n = d >= 2147483647.0 ? INT32_MAX : d <= -2147483648.0 ? INT32_MIN : static_cast<int32_t>(d);
            words[i] = static_cast<uint32_t>(n);
        }
    }
    // Register numbers count within one stage, so the stage has to go with them.
    Host_DeviceSetShaderConstants(g_pDevice, c.vertex ? HostShaderStage_Vertex : HostShaderStage_Pixel, c.registerIndex,
                                  words.data(), registers);
}

template <typename T>
bool SetOne(int32_t index, int32_t n, const T values[4]) {
    const ShaderConstant* c = CurrentConstant(index);
    if (c == nullptr) return false;
    T reg[4] = {};
    // A whole register is always written: components beyond n become 0 rather than keeping their
    // old value. Clamping n keeps the loop inside both arrays.
    for (int32_t i = 0; i < std::clamp(n, 0, 4); ++i) reg[i] = values[i];
    Upload(*c, reg, 1);
    return true;
}

// The array setters: straight registers for a float4 constant given whole registers, else the
// values repacked a row of the constant to a register (kind-1 shaders' square matrices
// transposed), never more registers than the constant has.
template <typename T>
bool SetArray(int32_t index, int32_t count, const T* values) {
    const ShaderConstant* c = CurrentConstant(index);
    if (c == nullptr || values == nullptr || count <= 0) return false;
    // Here the values already have the register layout. A constant of three registers takes two
    // from 8 values, and three from 16, the rest being dropped.
    if (c->columns == 4 && c->rows == 1 && count % 4 == 0) {
        Upload(*c, values, std::min(count / 4, c->registerCount));
        return true;
    }
    const int32_t k = std::max(1, c->columns * c->rows);
    // Rounded up, so a partly given last element still gets its registers. For a 3 by 3 constant k
    // is 9, and 10 values make 2 elements and 6 registers; with a registerCount of 3 only 3 are
    // sent.
    const int32_t elements = (count + k - 1) / k;
    const int64_t registers64 = static_cast<int64_t>(elements) * c->rows;
    const int32_t registers = static_cast<int32_t>(std::min<int64_t>(registers64, c->registerCount));
    // The handle was valid but there is no register to write, which counts as success.
    if (registers <= 0) return true;
    // Sized by the uncapped register count, because the loop below stores every value, including
    // those that will not be sent. Sizing it by the capped count would overrun it.
    std::vector<T> block(static_cast<size_t>(registers64) * 4, T(0));
    const int32_t columns = std::clamp(c->columns, 1, 4);
    for (int32_t i = 0; i < count; ++i) {
        // With 3 columns, value 4 goes to register 1, column 1, which is block[5]. The fourth
        // component of each register stays 0.
        const int64_t reg = i / columns, col = i % columns;
        block[static_cast<size_t>(reg * 4 + col)] = values[i];
    }
    // Done before the upload cuts the block to the constant's registers, so when fewer are sent
    // they hold rows of the transposed matrix.
    if (c->rows == c->columns && c->rows >= 2 && c->rows <= 4 && s_current->kind == 1) {
        const int32_t r = c->rows;
        for (int32_t e = 0; e < elements; ++e) {
            // Each element takes r registers of four values, so the second 3 by 3 matrix starts at
            // block[12].
            T* m = block.data() + static_cast<size_t>(e) * r * 4;
            for (int32_t a = 0; a < r; ++a)
                for (int32_t b = a + 1; b < r; ++b) std::swap(m[a * 4 + b], m[b * 4 + a]);
        }
    }
    Upload(*c, block.data(), registers);
    return true;
}

}  // namespace

// Clearing the pointer makes a second call harmless. The texts go too, so nothing is left to link
// from, and with the table empty every handle is refused.
void ShaderProgram::Release() {
    if (device != nullptr) Host_ProgramRelease(device);
    device = nullptr;
    constants.clear();
    vertexText.clear();
    pixelText.clear();
}

namespace {

// Makes the program of a shader whose two stages were translated.
void BuildProgram(ShaderResource* shader, HostShaderTranslation stages[2]) {
    ShaderProgram* program = new ShaderProgram;
    program->vertexText = std::move(stages[0].glsl);
    program->pixelText = std::move(stages[1].glsl);
    // Vertex constants come before pixel ones. This order fixes the handles, and decides which of
    // two equal names Lookup finds first.
    for (int stage = 0; stage < 2; ++stage) {
        for (const HostShaderConstant& h : stages[stage].constants) {
            ShaderConstant c;
            c.name = h.name;
            c.vertex = stage == 0;
            c.registerIndex = h.registerIndex;
            c.registerCount = h.registerCount;
            c.klass = h.klass;
            c.type = h.type;
            c.bytes = h.bytes;
            c.columns = h.columns;
            c.rows = h.rows;
            c.columnsRows = h.columns * h.rows;
            c.elements = h.elements;
            program->constants.push_back(std::move(c));
        }
    }
    // Must be set before the table is built, because the lookups there go through shader->program.
    shader->program = program;
    Shader_BuildConstantTable(shader);
    // The device program is linked when the shader is first asked for (Shader_Get, Shader_Apply):
    // a game of many shaders that uses a few of them links a few.
}

}  // namespace

// The address of the parameter serves as a list of one shader.
bool Shader_Compile(ShaderResource* shader) {
    bool compiled = false;
    Shader_CompileList(&shader, 1, &compiled, nullptr);
    return compiled;
}

void Shader_CompileList(ShaderResource* const* shaders, size_t count, bool* compiled,
                        void (*compiledOne)(ShaderResource* shader, bool compiled)) {
    // Every stage of every shader with both sources goes to the translator at once, in order.
    std::vector<HostShaderSource> sources;
    // Index of each shader's vertex source in the joint list, its pixel source being the next one;
    // SIZE_MAX marks a shader that was not sent. For three shaders of which the second lacks a
    // source, this holds 0, SIZE_MAX, 2.
    std::vector<size_t> first(count, SIZE_MAX);
    for (size_t i = 0; i < count; ++i) {
        compiled[i] = false;
        const char* vertex = shaders[i]->sources[kShaderVertexSource];
        const char* pixel = shaders[i]->sources[kShaderPixelSource];
        if (vertex == nullptr || pixel == nullptr || vertex[0] == '\0' || pixel[0] == '\0') continue;
        first[i] = sources.size();
        sources.push_back({HostShaderStage_Vertex, vertex, std::strlen(vertex)});
        sources.push_back({HostShaderStage_Pixel, pixel, std::strlen(pixel)});
    }
    // A plain bool array, since std::vector<bool> packs its elements and cannot hand out a bool
    // pointer.
    std::unique_ptr<bool[]> ok(new bool[sources.size()]);
    std::vector<HostShaderTranslation> translated(sources.size());
    // A game started before finds its translations in the cache.
    Host_ShaderTranslateListCached(sources.data(), sources.size(), ok.get(), translated.data());
    for (size_t i = 0; i < count; ++i) {
        if (first[i] != SIZE_MAX) {
            HostShaderTranslation* stages = &translated[first[i]];
            // 2 stands for no failure. The loop stops at the first failed stage, so when both fail
            // the vertex stage is the one reported.
            uint8_t failed = 2;
            for (uint8_t stage = 0; stage < 2 && failed == 2; ++stage)
                if (!ok[first[i] + stage]) failed = stage;
            if (failed != 2) {
                const std::string& log = stages[failed].log;
                SetError(shaders[i], failed, log.empty() ? "D3DXCompile failed - result\n" : log);
            } else {
                BuildProgram(shaders[i], stages);
                compiled[i] = true;
            }
        }
        // Also called for shaders that were skipped for want of a source, with false.
        if (compiledOne != nullptr) compiledOne(shaders[i], compiled[i]);
    }
}

bool Shader_CreateDeviceProgram(ShaderResource* shader) {
    ShaderProgram* program = shader->program;
    if (shader->hasError || program == nullptr) return false;
    // Nothing to do when it is already linked. Without a device the shader still counts as usable,
    // and linking waits for a later call.
    if (program->device != nullptr || g_pDevice == nullptr) return true;
    std::string log;
    program->device = Host_ProgramCreate(g_pDevice, program->vertexText.c_str(), program->pixelText.c_str(), &log);
    if (program->device != nullptr) {
        program->linked = true;
        return true;
    }
    // The stages link here: a failure is the fragment stage's, and the program goes.
    SetError(shader, 1, log.empty() ? "link failed" : log);
    // The record is released before it is deleted, and the pointer cleared afterwards, so later
    // lookups by name give -1 instead of reading freed memory.
    program->Release();
    delete program;
    shader->program = nullptr;
    return false;
}

// Looks the built-in names up once and keeps the answers. The first is a register, the others are
// positions for the uniform setters; -1 means the shader has no such constant.
void Shader_BuildConstantTable(ShaderResource* shader) {
    shader->baseTextureSampler = Shader_GetSamplerIndex(shader, "zt_BaseTexture");
    shader->matrices = Shader_GetUniform(shader, "zt_Matrices");
    shader->lightsDirection = Shader_GetUniform(shader, "zt_Lights_Direction");
    shader->lightsPosRange = Shader_GetUniform(shader, "zt_Lights_PosRange");
    shader->lightsColour = Shader_GetUniform(shader, "zt_Lights_Colour");
    shader->ambientColour = Shader_GetUniform(shader, "zt_AmbientColour");
    shader->lightingEnabled = Shader_GetUniform(shader, "zt_LightingEnabled");
}

int32_t Shader_GetUniform(const ShaderResource* shader, const char* name) { return Lookup(shader, name); }

int32_t Shader_GetSamplerIndex(const ShaderResource* shader, const char* name) {
    const int32_t i = Lookup(shader, name);
    // A position of 0 or more proves that the program exists. The result is the constant's
    // register: an entry at position 5 with registerIndex 0 gives 0.
    return i < 0 ? -1 : shader->program->constants[static_cast<size_t>(i)].registerIndex;
}

void Shader_Apply(ShaderResource* shader) {
    s_current = shader;
    if (shader != nullptr && shader->hasError) {
        // The failed shader is taken off before the error is raised, so nothing can write to its
        // constants or draw with it during the report.
        s_current = nullptr;
        Host_DeviceSetProgram(g_pDevice, nullptr);
        // The report names the shader and its stage while the event type is -1.
        s_errorShader = shader;
        const int32_t eventType = g_RunnerGameState.eventType;
        g_RunnerGameState.eventType = -1;
        Code_Error(shader->error.c_str(), true);
        // Put back in case Code_Error returns, so the running event keeps its type.
        g_RunnerGameState.eventType = eventType;
        s_errorShader = nullptr;
        return;
    }
    if (shader != nullptr && !Shader_CreateDeviceProgram(shader)) return Shader_Apply(shader);
    HostProgram* device = shader != nullptr && shader->program != nullptr ? shader->program->device : nullptr;
    Host_DeviceSetProgram(g_pDevice, device);
}

ShaderResource* Shader_Current() { return s_current; }

bool Shader_SetUniformF(int32_t index, int32_t n, const float values[4]) { return SetOne(index, n, values); }
bool Shader_SetUniformI(int32_t index, int32_t n, const int32_t values[4]) { return SetOne(index, n, values); }

// Any nonzero value becomes 1 before the constant's type is considered: 5, 0, -2, 0 is stored as
// 1, 0, 1, 0, and in a float constant as 1.0 and 0.0.
bool Shader_SetConstantB(int32_t index, int32_t n, const int32_t values[4]) {
    int32_t b[4] = {};
    for (int32_t i = 0; i < std::clamp(n, 0, 4); ++i) b[i] = values[i] != 0 ? 1 : 0;
    return SetOne(index, n, b);
}

// The count is in single values, not in elements or registers.
bool Shader_SetUniformFArray(int32_t index, int32_t count, const float* values) {
    return SetArray(index, count, values);
}
bool Shader_SetUniformIArray(int32_t index, int32_t count, const int32_t* values) {
    return SetArray(index, count, values);
}

bool Shader_SetUniformMatrices(int32_t index, int32_t m, const float* matrices) {
    const ShaderConstant* c = CurrentConstant(index);
    if (c == nullptr || matrices == nullptr || m <= 0) return false;
    // Each matrix takes four registers. The product is formed in 64 bits because four times a
    // large m can overflow an int32. Three matrices for a constant of 8 registers write 8, so the
    // third is dropped.
    const int32_t registers = static_cast<int32_t>(std::min<int64_t>(int64_t{4} * m, c->registerCount));
    if (c->rows == 4 && c->columns == 4 && s_current->kind == 1) {
        // The caller's matrices are const, so the transposing is done on a copy.
        std::vector<float> copy(matrices, matrices + static_cast<size_t>(m) * 16);
        for (int32_t e = 0; e < m; ++e)
            for (int a = 0; a < 4; ++a)
                for (int b = a + 1; b < 4; ++b) std::swap(copy[e * 16 + a * 4 + b], copy[e * 16 + b * 4 + a]);
        Upload(*c, copy.data(), registers);
    } else {
        Upload(*c, matrices, registers);
    }
    return true;
}

// Outside Shader_Apply's report this returns false and leaves both outputs untouched. A link
// failure reads as the fragment stage, since it is recorded as stage 1.
bool Shader_ErrorContext(const char** name, bool* fragment) {
    if (s_errorShader == nullptr) return false;
    *name = s_errorShader->name;
    *fragment = s_errorShader->failedStage == 1;
    return true;
}

// After this the setters return false until the next Shader_Apply; the program on the device is
// not touched.
void Shader_ForgetCurrent() { s_current = nullptr; }
