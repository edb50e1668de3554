// Script shaders on the device: GLSL programs written by the shader translation, their two
// register files as uniform buffers, and the device states their epilogues read.
#include "host/Host_DeviceInternal.h"

#include <algorithm>
#include <cstring>

namespace {

// Compiles pairs of GLSL stages into programs, keeps a CPU copy of both stages' registers and
// settles before a draw which program GL uses. Setting a program or constants only records the
// change; HostDevice_PrepareProgram later binds the program, sends the span of registers written
// since the last upload and refreshes four uniforms. It reads dirty bits that
// HostDevice_UploadUniforms clears, so it has to run before that. The counts here are float4
// registers of 16 bytes, so the buffer of stage 1 takes 224 * 16 = 3584 bytes.
constexpr int32_t kRegisterCount[2] = {256, 224};

// The info log of a shader or program object.
template <typename GetIv, typename GetLog>
std::string InfoLog(GLuint object, GetIv getIv, GetLog getLog) {
    GLint length = 0;
    getIv(object, GL_INFO_LOG_LENGTH, &length);
    // A length of 0 still gives a one-byte buffer for the driver to terminate, and returning
    // through c_str() drops the terminator that GL counts in the length.
    std::string text(static_cast<size_t>(std::max(length, 1)), '\0');
    getLog(object, std::max(length, 1), nullptr, text.data());
    return text.c_str();
}

GLuint CompileStage(GLenum kind, const char* source, std::string* log) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (ok) return s;
    if (log != nullptr) *log = InfoLog(s, glGetShaderiv, glGetShaderInfoLog);
    glDeleteShader(s);
    return 0;
}

void MakeRegisterBuffers(HostDevice* d) {
    // Does its work once, for the first script program. The buffers start from the whole CPU copy,
    // so constants set before then are already in them and the dirty spans can be emptied.
    if (d->registerBuffers[0] != 0) return;
    glCreateBuffers(2, d->registerBuffers);
    for (int i = 0; i < 2; ++i) {
        glNamedBufferData(d->registerBuffers[i], kRegisterCount[i] * 16, d->registers[i], GL_DYNAMIC_DRAW);
        glBindBufferBase(GL_UNIFORM_BUFFER, static_cast<GLuint>(i), d->registerBuffers[i]);
        d->registerDirtyLow[i] = INT32_MAX;
        d->registerDirtyHigh[i] = 0;
    }
}

}  // namespace

GLuint HostGL_LinkProgram(const char* vertexGlsl, const char* pixelGlsl, std::string* log) {
    GLuint vs = CompileStage(GL_VERTEX_SHADER, vertexGlsl, log);
    if (vs == 0) return 0;
    GLuint fs = CompileStage(GL_FRAGMENT_SHADER, pixelGlsl, log);
    if (fs == 0) {
        glDeleteShader(vs);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    // Deleting an attached shader only marks it; it goes away with the program, so the stages are
    // not leaked whether the link succeeds or fails.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (ok) return p;
    if (log != nullptr) *log = InfoLog(p, glGetProgramiv, glGetProgramInfoLog);
    glDeleteProgram(p);
    return 0;
}

HostProgram* Host_ProgramCreate(HostDevice* d, const char* vertexGlsl, const char* pixelGlsl, std::string* log) {
    if (d == nullptr || vertexGlsl == nullptr || pixelGlsl == nullptr) return nullptr;
    const GLuint p = HostGL_LinkProgram(vertexGlsl, pixelGlsl, log);
    if (p == 0) return nullptr;
    MakeRegisterBuffers(d);
    HostProgram* program = new HostProgram;
    program->device = d;
    program->name = p;
    program->pixelShift = glGetUniformLocation(p, "kz_pixelShift");
    program->alphaTest = glGetUniformLocation(p, "kz_alphaTest");
    program->alphaFunc = glGetUniformLocation(p, "kz_alphaFunc");
    program->alphaRef = glGetUniformLocation(p, "kz_alphaRef");
    return program;
}

void Host_ProgramRelease(HostProgram* program) {
    if (program == nullptr) return;
    HostDevice* d = program->device;
    if (d != nullptr && d->userProgram == program) Host_DeviceSetProgram(d, nullptr);
    // The name must not stay in boundProgram: GL can hand it out again, and
    // HostDevice_PrepareProgram would then take the new program for the bound one and skip
    // glUseProgram.
    if (d != nullptr && d->boundProgram == program->name) {
        glUseProgram(d->program);
        d->boundProgram = d->program;
    }
    glDeleteProgram(program->name);
    delete program;
}

void Host_DeviceSetProgram(HostDevice* d, HostProgram* program) {
    if (d == nullptr || d->userProgram == program) return;
    d->userProgram = program;
    d->programChanged = true;
}

HostProgram* Host_DeviceGetProgram(HostDevice* d) { return d != nullptr ? d->userProgram : nullptr; }

void Host_DeviceSetShaderConstants(HostDevice* d, int32_t stage, int32_t first, const void* data, int32_t count) {
    if (d == nullptr || data == nullptr || stage < 0 || stage > 1 || first < 0 || count <= 0) return;
    const int32_t limit = kRegisterCount[stage];
    if (first >= limit) return;
    // Registers past the end of the file are dropped: stage 1 with first 220 and count 10 keeps 4,
    // copies 64 bytes to offset 3520 and marks 220 up to but not including 224. The span also
    // covers gaps between separate writes, which changes nothing because the CPU copy holds their
    // current values.
    count = std::min(count, limit - first);
    std::memcpy(d->registers[stage] + static_cast<size_t>(first) * 16, data, static_cast<size_t>(count) * 16);
    d->registerDirtyLow[stage] = std::min(d->registerDirtyLow[stage], first);
    d->registerDirtyHigh[stage] = std::max(d->registerDirtyHigh[stage], first + count);
}

bool HostDevice_PrepareProgram(HostDevice* d) {
    if ((d->program == 0 || (d->dirty & (kDirtyPixel | kDirtyLighting | kDirtyFog)) != 0) &&
        !HostDevice_SelectFixedProgram(d, nullptr))
        return false;
    HostProgram* p = d->userProgram;
    const GLuint want = p != nullptr ? p->name : d->program;
    if (d->boundProgram != want) {
        glUseProgram(want);
        d->boundProgram = want;
    }
    if (p == nullptr) {
        d->programChanged = false;
        return true;
    }
    for (int i = 0; i < 2; ++i) {
        // Registers written while the fixed-function program draws stay in the span until a script
        // program is next prepared.
        if (d->registerDirtyLow[i] >= d->registerDirtyHigh[i]) continue;
        const GLintptr offset = static_cast<GLintptr>(d->registerDirtyLow[i]) * 16;
        const GLsizeiptr bytes = static_cast<GLsizeiptr>(d->registerDirtyHigh[i] - d->registerDirtyLow[i]) * 16;
        glNamedBufferSubData(d->registerBuffers[i], offset, bytes, d->registers[i] + offset);
        d->registerDirtyLow[i] = INT32_MAX;
        d->registerDirtyHigh[i] = 0;
    }
    // Uniform values belong to the program object, so a newly set program needs these even when no
    // state changed.
    if (d->programChanged || (d->dirty & kDirtyPixel)) {
        const uint32_t* rs = d->renderStates;
        glProgramUniform2f(p->name, p->pixelShift, d->pixelShift[0], d->pixelShift[1]);
        glProgramUniform1i(p->name, p->alphaTest, rs[HostRS_AlphaTestEnable] != 0 ? 1 : 0);
        glProgramUniform1i(p->name, p->alphaFunc, static_cast<GLint>(rs[HostRS_AlphaFunc]));
        glProgramUniform1f(p->name, p->alphaRef, static_cast<float>(rs[HostRS_AlphaRef] & 0xFF));
        d->programChanged = false;
    }
    return true;
}
