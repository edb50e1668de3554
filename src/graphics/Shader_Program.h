// Compiled shaders: the program record of a shader resource (its two translated stages, the
// device program made of them and its table of constants), the lookup of constants by name and
// the uniform setters, which write the registers of the current shader's stages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct HostProgram;
struct ShaderResource;

struct ShaderConstant {
    std::string name;
    bool vertex = false;  // in the vertex stage's registers, else the pixel stage's
    int32_t registerIndex = 0;
    int32_t registerCount = 0;
    int32_t klass = 0;
    int32_t type = 0;
    int32_t bytes = 0;
    int32_t columns = 1;
    int32_t rows = 1;
    int32_t columnsRows = 1;
    int32_t elements = 1;
};

struct ShaderProgram {
    std::string vertexText, pixelText;  // the stages as the device compiles them
    HostProgram* device = nullptr;      // made once a device exists and the shader is asked for
    bool linked = false;                // a device program was made (a new device makes it again)
    std::vector<ShaderConstant> constants;

    // Releases the device program and the constants; the record itself stays.
    void Release();
};

// Translates the shader's vertex and pixel sources into its program and builds its constant
// table. False, with the shader's error text and failing stage set and the runner log told,
// when a stage fails; false without an error text when a source is missing or empty. The
// device program is made when the shader is first asked for (Shader_CreateDeviceProgram).
bool Shader_Compile(ShaderResource* shader);
// Shader_Compile for a list of shaders, whose stages are all translated together (far cheaper
// than one at a time); `compiled` gets each shader's result. The shaders are finished in the
// order of the list, each followed by `compiledOne` (when given), so that what they log keeps
// that order.
void Shader_CompileList(ShaderResource* const* shaders, size_t count, bool* compiled,
                        void (*compiledOne)(ShaderResource* shader, bool compiled));
// Makes the device program of a compiled shader when a device exists and it has none; a link
// failure becomes the shader's fragment-stage error. False when the shader cannot be drawn with.
bool Shader_CreateDeviceProgram(ShaderResource* shader);
void Shader_BuildConstantTable(ShaderResource* shader);
// Position of a constant (first "_" + name, then the name), or -1.
int32_t Shader_GetUniform(const ShaderResource* shader, const char* name);
// Register of a constant found the same way, or -1.
int32_t Shader_GetSamplerIndex(const ShaderResource* shader, const char* name);
// Puts a shader's program on the device (none: the fixed-function pipeline). A shader that
// failed to compile raises its error text as a fatal run-time error instead.
void Shader_Apply(ShaderResource* shader);

// The shader the setters write to (the one applied last); forgotten when the shaders go.
ShaderResource* Shader_Current();
void Shader_ForgetCurrent();
// Setters of the current shader's constants; false when the index names no constant of it.
bool Shader_SetUniformF(int32_t index, int32_t n, const float values[4]);
bool Shader_SetUniformI(int32_t index, int32_t n, const int32_t values[4]);
bool Shader_SetConstantB(int32_t index, int32_t n, const int32_t values[4]);
bool Shader_SetUniformFArray(int32_t index, int32_t count, const float* values);
bool Shader_SetUniformIArray(int32_t index, int32_t count, const int32_t* values);
// m matrices of 16 floats each, row after row; at most the constant's registers are written.
bool Shader_SetUniformMatrices(int32_t index, int32_t m, const float* matrices);

// The error report's shader context: the shader whose error is being raised.
bool Shader_ErrorContext(const char** name, bool* fragment);
