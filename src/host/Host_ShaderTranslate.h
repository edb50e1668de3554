// HLSL programs written for Direct3D 9 turned into OpenGL 4.5 GLSL: glslang reads the text in its
// DX9 mode, a pass of ours over the SPIR-V lays the program out the way a D3D9 device sees it,
// and SPIRV-Cross writes the GLSL. No OpenGL call is made here.
//
// What the pass does:
// - Vertex inputs take the attribute location of their semantic (Host_AttributeLocation), the
//   one the device's vertex layouts use for the same usage and index.
// - Vertex outputs and pixel inputs take a location by semantic (Host_VaryingLocation), so the
//   two stages link by semantic; POSITION becomes gl_Position, DEPTH gl_FragDepth, and a pixel
//   output COLORn / SV_TARGETn takes location n.
// - The uniform constants of a stage form one uniform block that is the stage's register file:
//   each constant starts at a 16-byte register (its register(cN) when the text gives one, else
//   the lowest free run) and takes one register per vector, array element or matrix column
//   (matrix row when it is row_major). Samplers take their register(sN), else the lowest free
//   stage, as their texture unit.
// - The vertex stage ends with the device's epilogue (the half-pixel shift and the flip to the
//   device's top-down targets); the pixel stage with the device's alpha test.
//
// Any glslang log line, warnings included, fails the translation with the log as its text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum HostShaderStage : int32_t { HostShaderStage_Vertex = 0, HostShaderStage_Pixel = 1 };

// Register files: float4 constant registers per stage, and sampler stages.
constexpr int32_t kHostVertexRegisters = 256;
constexpr int32_t kHostPixelRegisters = 224;
constexpr int32_t kHostSamplerStages = 16;

// Constant classes and types, numbered as a D3D9 constant table numbers them.
enum HostConstantClass : int32_t {
    HostConstClass_Scalar = 0,
    HostConstClass_Vector = 1,
    HostConstClass_MatrixRows = 2,
    HostConstClass_MatrixColumns = 3,
    HostConstClass_Object = 4
};
enum HostConstantType : int32_t {
    HostConstType_Bool = 1,
    HostConstType_Int = 2,
    HostConstType_Float = 3,
    HostConstType_Sampler2D = 12
};

// One constant of a stage, in the order of the program's declarations (samplers after the
// numeric constants).
struct HostShaderConstant {
    std::string name;
    int32_t registerIndex = 0;
    int32_t registerCount = 0;
    int32_t klass = HostConstClass_Scalar;
    int32_t type = HostConstType_Float;
    int32_t rows = 1;
    int32_t columns = 1;
    int32_t elements = 1;
    int32_t bytes = 0;
};

struct HostShaderTranslation {
    std::string glsl;  // the GLSL 4.50 text
    std::string log;   // why it failed
    std::vector<HostShaderConstant> constants;
};

// Translates one stage's HLSL text (entry point "main"). False with the reason in `out->log`.
bool Host_ShaderTranslate(HostShaderStage stage, const char* text, size_t length, HostShaderTranslation* out);
// The same in a child process of its own, for texts from a game file: glslang can crash on
// malformed programs, and such a crash then fails the translation instead of the runner.
// `parserCrashed` tells whether glslang failed that way (before making its SPIR-V).
// A child that has not answered within the time limit (glslang looping on a hostile program, or
// a child stuck on a lock another thread of the runner held when it was made) is killed, and the
// translation fails as a crash does.
bool Host_ShaderTranslateIsolated(HostShaderStage stage, const char* text, size_t length, HostShaderTranslation* out,
                                  bool* parserCrashed = nullptr);
// One program of a list to translate.
struct HostShaderSource {
    HostShaderStage stage = HostShaderStage_Vertex;
    const char* text = nullptr;
    size_t length = 0;
};
// Translates a list of programs as Host_ShaderTranslateIsolated translates one, in one child
// process for the whole list: a program that crashes glslang or passes the time limit fails
// alone, and a new child takes up the programs after it. `results`, `out`, `parserCrashed` and
// `answered` (when given) have `count` entries; each result tells whether that program was
// translated, and `answered` whether the translator itself gave that result (false when the
// program failed by a crash, the time limit or a lost child).
void Host_ShaderTranslateList(const HostShaderSource* sources, size_t count, bool* results, HostShaderTranslation* out,
                              bool* parserCrashed = nullptr, bool* answered = nullptr);
// The form one program's result travels in, from the translation child and in the cache of
// translations: Encode appends it to `bytes`; Decode reads exactly `size` bytes, false when they
// are not one whole result.
void Host_ShaderResultEncode(bool ok, const HostShaderTranslation& t, std::string* bytes);
bool Host_ShaderResultDecode(const char* data, size_t size, bool* ok, HostShaderTranslation* out);
// Test seams: the child's time limit for one program in milliseconds (0 restores the default,
// 30 s), and a function every child calls before it translates (null: none).
void Host_ShaderTranslateSetTimeLimit(int32_t milliseconds);
void Host_ShaderTranslateSetChildHook(void (*hook)());

// Attribute location of a vertex input semantic ("POSITION", "TEXCOORD" and its index), or -1
// when the device has none for it. Locations 0 to 3 are position, normal, colour and the first
// texture coordinate, the fixed layouts' own.
int32_t Host_AttributeLocation(const char* semantic, int32_t index);
// The semantic name of an engine vertex usage (1 position, 2 colour, 3 normal, 4 texture
// coordinate, 5 and 6 blend weight, 7 and 8 tangent, 9 binormal, 10 tessellation factor,
// 11 transformed position, 12 fog, 13 depth, 14 sample; any other: position).
const char* Host_UsageSemantic(int32_t usage);
