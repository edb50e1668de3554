// Shader resources of the game file's shader chunk, and the shader selection of the scripts:
// a pending shader becomes current (and gets the engine's matrices and lights) at a commit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runner/GameFile_Load.h"

struct ShaderProgram;

constexpr int32_t kShaderSources = 8;
// Sources 5 and 6 (1-based) are the HLSL vertex and pixel programs this device compiles.
constexpr int32_t kShaderVertexSource = 4, kShaderPixelSource = 5;

struct ShaderResource {
    int32_t index = 0;
    const char* name = nullptr;
    int32_t kind = 0;
    const char* sources[kShaderSources] = {};
    const uint8_t* blobs[4] = {};
    uint32_t blobSizes[4] = {};
    const uint8_t* extra[2] = {};
    bool hasError = false;
    std::string error;
    uint8_t failedStage = 0;  // 0 vertex, 1 fragment
    std::vector<const char*> attributes;
    ShaderProgram* program = nullptr;
    // The engine's uniforms: the base texture's sampler register, the others' constant indices.
    int32_t baseTextureSampler = -1;
    int32_t matrices = -1, lightsDirection = -1, lightsPosRange = -1, lightsColour = -1, ambientColour = -1,
            lightingEnabled = -1;
};

// The shader chunk: replaces the shader list and compiles every shader. False (naming the chunk
// and the offset) when the chunk's tables do not lie inside the file.
bool Shader_Load(const CGameFileReader& file, const GameFileChunk& chunk);
// Frees every shader (the game file goes, or the game ends).
void Shader_FreeAll();
ShaderResource* Shader_Get(int32_t index);
bool Shader_Exists(int32_t index);
int32_t Shader_Count();
int32_t Shader_Find(const char* name);

void Shader_SetPending(ShaderResource* shader);
bool Shader_Changed();
// Makes the pending shader current and uploads the engine's uniforms to it.
void Shader_Commit();

// The five device matrices to the current shader's zt_Matrices (after a transform change).
struct Matrix;
void Shader_UploadMatrices(const Matrix* five);
// Drawing that must not go through a shader (the depth clear): true puts none on the device,
// false the committed one again.
void Shader_Suspend(bool suspend);

// The device was made / goes: the shaders' device programs follow it.
void Shader_DeviceCreated();
void Shader_DeviceLost();
