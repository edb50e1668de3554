/*
 * Reads the shader records of a game file chunk into a list of heap-allocated shaders, compiles
 * them together and hands them out by index or name. Selecting a shader takes two steps:
 * Shader_SetPending only notes the choice, and Shader_Commit flushes queued drawing, applies the
 * shader and uploads matrices and lights to it. The pending and committed pointers refer to
 * shaders the list owns, so freeing the list or losing the device clears both.
 */
#include "graphics/Shader_Resource.h"

#include "foundation/Console.h"
#include "foundation/GameFile_Reader.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_Transform.h"
#include "graphics/Light_Table.h"
#include "graphics/Shader_Program.h"
#include "host/Host_Device.h"

#include <cstring>
#include <memory>

namespace {

std::vector<ShaderResource*> s_shaders;
ShaderResource* s_pending = nullptr;
ShaderResource* s_committed = nullptr;
// True while the pending shader differs from the committed one, so choosing another shader and
// then going back before a commit leaves nothing to do.
bool s_changed = false;

// Only the program is freed along with the shader; the name, source and blob pointers are not
// owned by it.
void Free(ShaderResource* shader) {
    if (shader == nullptr) return;
    if (shader->program != nullptr) {
        shader->program->Release();
        delete shader->program;
    }
    delete shader;
}

// Reads one record at a file offset into a new shader; false when a field, text or blob lies
// outside the file.
bool ReadRecord(const CChunkReader& cr, uint64_t offset, ShaderResource* shader) {
    CFileRecord head;
    // The fixed part is 11 words: the name at byte 0, the kind at 4, eight sources from 8 and the
    // attribute count at 40. It is read first because that count decides how long the rest is.
    if (!cr.Record(offset, 11 * 4, "shader record", head)) return false;
    const uint32_t n = head.U32(40);
    // Words 11 .. 10+n are the attribute names; an extended record adds its version and what
    // the version brings (blob pairs from version 1, two more offsets from version 2).
    const bool extended = (head.U32(4) & 0x80000000u) != 0;
    // Widened before the addition: a count of 0xFFFFFFFF gives 4294967306 words, which the bounds
    // check can refuse, where 32 bits would wrap to 10.
    const uint64_t baseWords = 11 + uint64_t{n};
    uint64_t words = baseWords;
    CFileRecord rec;
    if (!cr.Record(offset, words * 4, "shader attribute names", rec)) return false;
    int32_t version = 0;
    if (extended) {
        if (!cr.Record(offset, (words + 1) * 4, "shader version", rec)) return false;
        version = rec.I32(baseWords * 4);
        // With 3 attributes baseWords is 14, so the record has 15 words at version 0 or below, 23
        // at version 1 and 27 from version 2.
        words = version >= 2 ? baseWords + 13 : version > 0 ? baseWords + 9 : baseWords + 1;
        if (!cr.Record(offset, words * 4, "shader blobs", rec)) return false;
    }
    if (!cr.Text(rec, 0, &shader->name, "shader name")) return false;
    // The top bit is the extended flag tested above and is no part of the kind.
    shader->kind = static_cast<int32_t>(rec.U32(4) & 0x7FFFFFFFu);
    for (int i = 0; i < kShaderSources; ++i)
        if (!cr.Text(rec, 8 + 4 * static_cast<uint64_t>(i), &shader->sources[i], "shader source")) return false;
    shader->attributes.resize(n);
    for (uint32_t i = 0; i < n; ++i)
        if (!cr.Text(rec, 44 + 4 * uint64_t{i}, &shader->attributes[i], "shader attribute name")) return false;
    if (extended && version > 0) {
        const uint64_t at = (baseWords + 1) * 4;
        for (int i = 0; i < 4; ++i) {
            const uint32_t blob = rec.U32(at + 8 * static_cast<uint64_t>(i));
            const uint32_t size = rec.U32(at + 8 * static_cast<uint64_t>(i) + 4);
            // A zero offset means no blob: the pointer stays null and the size 0, whatever the
            // size word says.
            if (blob == 0) continue;
            CFileRecord bytes;
            if (!cr.Record(blob, size, "shader blob", bytes)) return false;
            shader->blobs[i] = bytes.Bytes(0, size);
            shader->blobSizes[i] = size;
        }
    }
    if (extended && version >= 2) {
        for (int i = 0; i < 2; ++i) {
            // The two offsets lie two words apart; with 3 attributes they are words 23 and 25, and
            // the word after each is not read.
            const uint64_t field = (baseWords + 9 + 2 * static_cast<uint64_t>(i)) * 4;
            const uint32_t target = rec.U32(field);
            if (target == 0) continue;
            CFileRecord one;
            if (!cr.Record(target, 0, "shader offset", one)) return false;
            shader->extra[i] = cr.File().Base() + target;
        }
    }
    return true;
}

// The uniform calls name no shader, so the shader passed in must already be the current one. A
// negative index marks a uniform the shader does not have.
void UploadLights(const ShaderResource* s) {
    const LightTable& t = g_LightTable;
    if (s->ambientColour >= 0) {
        uint8_t bytes[4];
        // Splits the packed colour in memory order and scales each byte to 0..1, so 255 becomes
        // 1.0 and 51 becomes 0.2.
        std::memcpy(bytes, &t.ambient, 4);
        const float c[4] = {bytes[0] / 255.0f, bytes[1] / 255.0f, bytes[2] / 255.0f, bytes[3] / 255.0f};
        Shader_SetUniformFArray(s->ambientColour, 4, c);
    }
    if (s->lightsDirection >= 0) Shader_SetUniformFArray(s->lightsDirection, 32, &t.direction[0][0]);
    if (s->lightsColour >= 0) {
        // Each colour is multiplied by its light's enabled value, so a light with 0 there is sent
        // as black and keeps its place in the array.
        float colours[kLightCount * 4];
        for (int i = 0; i < kLightCount; ++i)
            for (int k = 0; k < 4; ++k) colours[i * 4 + k] = t.colour[i][k] * t.enabled[i];
        Shader_SetUniformFArray(s->lightsColour, 32, colours);
    }
    if (s->lightsPosRange >= 0) Shader_SetUniformFArray(s->lightsPosRange, 32, &t.position[0][0]);
    if (s->lightingEnabled >= 0) {
        const int32_t on[4] = {t.lighting ? 1 : 0, 0, 0, 0};
        Shader_SetConstantB(s->lightingEnabled, 1, on);
    }
}

}  // namespace

// The old list goes before anything is checked, so a failed load leaves no shaders at all, not the
// previous ones.
bool Shader_Load(const CGameFileReader& file, const GameFileChunk& chunk) {
    Shader_FreeAll();
    CChunkReader cr(file, chunk);
    uint32_t count = 0;
    if (!cr.U32(0, count, "shader count")) return false;
    if (!cr.Has(4, uint64_t{count} * 4)) return cr.Fail(0, "%u shader offsets do not fit the chunk", count);
    // Every record is read first, so that their programs translate together; a record that does
    // not fit the file ends the list, after the shaders before it were compiled as ever.
    bool whole = true;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = 0;
        cr.U32(4 + 4 * i, offset, "shader offset");
        if (offset == 0) continue;
        ShaderResource* shader = new ShaderResource;
        // The index is the position in the list, not in the chunk: offsets A, 0, B give B index 1.
        shader->index = static_cast<int32_t>(s_shaders.size());
        if (!ReadRecord(cr, offset, shader)) {
            delete shader;
            whole = false;
            break;
        }
        s_shaders.push_back(shader);
    }
    // A plain array, since std::vector<bool> packs its bits and has no bool pointer to hand over.
    std::unique_ptr<bool[]> compiled(new bool[s_shaders.size()]);
    Shader_CompileList(s_shaders.data(), s_shaders.size(), compiled.get(), [](ShaderResource* shader, bool ok) {
        // A shader that already carries an error keeps that more exact text.
        if (ok || shader->hasError) return;
        g_pRunnerLog->Output("Invalid shader (is it marked as incompatible type for this target?) \"%s\":\n",
                             shader->name != nullptr ? shader->name : "");
        shader->hasError = true;
        shader->error = "Invalid shader";
    });
    if (whole) return true;
    Shader_FreeAll();
    return false;
}

void Shader_FreeAll() {
    // Queued drawing goes out and the shader leaves the device before its program is deleted
    // below.
    if (s_committed != nullptr || s_pending != nullptr) {
        GraphicsFlush();
        Shader_Apply(nullptr);
    }
    s_pending = s_committed = nullptr;
    s_changed = false;
    Shader_ForgetCurrent();
    g_BaseTextureStage = 0;
    for (ShaderResource* s : s_shaders) Free(s);
    s_shaders.clear();
}

ShaderResource* Shader_Get(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= s_shaders.size()) return nullptr;
    ShaderResource* shader = s_shaders[static_cast<size_t>(index)];
    // The program goes onto the device the first time anything asks for the shader: a link that
    // fails leaves its error text before any answer about the shader is given.
    Shader_CreateDeviceProgram(shader);
    return shader;
}

// Goes through Shader_Get, so even this question puts the program on the device.
bool Shader_Exists(int32_t index) { return Shader_Get(index) != nullptr; }

int32_t Shader_Count() { return static_cast<int32_t>(s_shaders.size()); }

// The comparison is case-sensitive, and the first of several shaders with the same name wins.
int32_t Shader_Find(const char* name) {
    if (name == nullptr) return -1;
    for (const ShaderResource* s : s_shaders)
        if (s->name != nullptr && std::strcmp(s->name, name) == 0) return s->index;
    return -1;
}

void Shader_SetPending(ShaderResource* shader) {
    if (shader == s_pending) return;
    s_pending = shader;
    s_changed = shader != s_committed;
}

bool Shader_Changed() { return s_changed; }

void Shader_Commit() {
    // What is queued was drawn under the old shader, so it must go out before the switch.
    GraphicsFlush();
    s_changed = false;
    s_committed = s_pending;
    Shader_Apply(s_committed);
    // The uploads follow what Shader_Apply left current; with no shader the base texture returns
    // to stage 0.
    ShaderResource* s = Shader_Current();
    if (s == nullptr) {
        g_BaseTextureStage = 0;
        return;
    }
    if (s->matrices >= 0) Shader_SetUniformMatrices(s->matrices, 5, &g_Transforms.matrices[0].m[0]);
    g_BaseTextureStage = s->baseTextureSampler;
    UploadLights(s);
}

void Shader_UploadMatrices(const Matrix* five) {
    const ShaderResource* s = Shader_Current();
    if (s != nullptr && s->matrices >= 0) Shader_SetUniformMatrices(s->matrices, 5, &five[0].m[0]);
}

// s_committed stays as it is while suspended, which is how a later call with false knows what to
// put back.
void Shader_Suspend(bool suspend) {
    // A shader whose error was raised when it became current is not raised again here.
    if (s_committed == nullptr || s_committed->hasError) return;
    GraphicsFlush();
    Shader_Apply(suspend ? nullptr : s_committed);
}

void Shader_DeviceCreated() {
    // The programs the device before had; the others wait until they are asked for.
    for (ShaderResource* s : s_shaders)
        if (s->program != nullptr && s->program->linked) Shader_CreateDeviceProgram(s);
}

// The shaders and their programs stay and only the device objects are released. The linked flag is
// left alone, as Shader_DeviceCreated uses it to pick the programs to make again. The selection is
// dropped, so a shader has to be set anew.
void Shader_DeviceLost() {
    Shader_ForgetCurrent();
    s_committed = s_pending = nullptr;
    s_changed = false;
    for (ShaderResource* s : s_shaders)
        if (s->program != nullptr && s->program->device != nullptr) {
            Host_ProgramRelease(s->program->device);
            s->program->device = nullptr;
        }
}
