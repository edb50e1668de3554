// The render-state cache: every render and sampler state of the engine goes through it. Setters
// record the wanted value and mark it dirty when it differs from what the device last received;
// nothing reaches the device until the vertex batch is flushed, which draws the pending batch
// with the old states first and then applies the dirty ones. Engine state ids are small numbers
// of the engine's own (slots); a fixed table maps them onto device states.
#pragma once

#include <cstdint>

class IBuffer;

constexpr int kRenderSlotCount = 33;
constexpr int kSamplerSlotCount = 32;

// Engine render slots.
enum RenderSlot : int32_t {
    RS_ZEnable = 1, RS_FillMode = 2, RS_ShadeMode = 3, RS_ZWriteEnable = 4, RS_AlphaTestEnable = 5,
    RS_SrcBlend = 6, RS_DestBlend = 7, RS_CullMode = 8, RS_ZFunc = 9, RS_AlphaRef = 10, RS_AlphaFunc = 11,
    RS_AlphaBlendEnable = 12, RS_FogEnable = 13, RS_FogColor = 15, RS_FogTableMode = 16, RS_FogStart = 17,
    RS_FogEnd = 18, RS_RangeFogEnable = 20, RS_Lighting = 21, RS_FogVertexMode = 23, RS_ColorWriteEnable = 24,
    RS_StencilEnable = 25, RS_StencilFail = 26, RS_StencilZFail = 27, RS_StencilPass = 28, RS_StencilFunc = 29,
    RS_StencilRef = 30, RS_StencilMask = 31, RS_StencilWriteMask = 32,
};

// Sampler kinds of a stage (slot = stage x 4 + kind); value 0 linear / wrap, 1 point / clamp.
enum SamplerKind : int32_t { SK_MagFilter = 0, SK_MinFilter = 1, SK_AddressU = 2, SK_AddressV = 3 };

class RenderStateCache {
public:
    uint64_t renderDirty = 0;
    int32_t appliedRender[kRenderSlotCount] = {};
    int32_t wantedRender[kRenderSlotCount] = {};
    uint64_t samplerDirty = 0;
    int32_t appliedSampler[kSamplerSlotCount] = {};
    int32_t wantedSampler[kSamplerSlotCount] = {};
    uint64_t anyDirty = 0;
    int32_t savedRender[kRenderSlotCount] = {};
    int32_t savedSampler[kSamplerSlotCount] = {};

    // The initial values, applied = wanted, every render bit dirty; also resets the drawing flags.
    void Init();
    void SetRenderState(int32_t slot, int32_t value);
    void SetSamplerState(int32_t stage, int32_t kind, int32_t value);
    int32_t GetRenderState(int32_t slot) const;
    int32_t GetSamplerState(int32_t stage, int32_t kind) const;
    // Sends every dirty slot in ascending order.
    void Apply();
    // Marks every render slot, and every sampler slot, dirty, then applies.
    void ApplyAll();
    void Save();
    // Sets back, through the setters, every saved value that differs from the wanted one.
    void Restore();
    // Writes the wanted values of render slots 1 to 32 (32 int32) at the buffer's position.
    int32_t WriteToBuffer(IBuffer* buffer) const;
};

extern RenderStateCache g_RenderStateCache;

// Sends one render slot to the device through the mapping table (slots 0, 14, 19, 22 and those
// above 32 send nothing).
void Graphics_ApplyRenderState(int32_t slot, int32_t value);
// Sends one sampler slot; stages above 7 are ignored.
void Graphics_SetSamplerFilterAddress(int32_t stage, int32_t kind, int32_t value);
