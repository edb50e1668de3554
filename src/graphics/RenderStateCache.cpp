/*
 * Stands between the drawing code and the device so that unchanged states need not be sent again.
 * The setters store wanted values and mark in a bit mask the slots that differ from the value last
 * applied; Apply sends the marked slots through Graphics_ApplyRenderState and
 * Graphics_SetSamplerFilterAddress and records them as applied. Those two functions turn the
 * cache's values into device values. Save and Restore work on the wanted values, so a restored
 * state reaches the device only at the next Apply.
 */
#include "graphics/RenderStateCache.h"

#include "data/Buffer.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_States.h"
#include "host/Host_Device.h"

#include <cstring>

RenderStateCache g_RenderStateCache;

namespace {

// The initial wanted value of each render slot.
const int32_t kInitialRender[kRenderSlotCount] = {
    0,           // 0 none
    0,           // 1 depth test
    3,           // 2 fill: solid
    2,           // 3 shading: smooth
    1,           // 4 depth write
    0,           // 5 alpha test
    5,           // 6 source blend: source alpha
    6,           // 7 destination blend: inverse source alpha
    0,           // 8 culling: none
    4,           // 9 depth function: less or equal
    0,           // 10 alpha reference
    5,           // 11 alpha function: greater
    1,           // 12 alpha blending
    0,           // 13 fog
    0,           // 14 none
    0,           // 15 fog colour
    1,           // 16 table fog mode
    0,           // 17 fog start 0.0
    0x3F800000,  // 18 fog end 1.0
    0,           // 19 none
    0,           // 20 range fog
    0,           // 21 lighting
    0,           // 22 none
    3,           // 23 vertex fog mode
    15,          // 24 colour write
    0,           // 25 stencil
    1, 1, 1,     // 26..28 stencil operations: keep
    8,           // 29 stencil function: always
    0,           // 30 stencil reference
    -1, -1,      // 31, 32 stencil masks
};

// These four helpers pass a value within their range and replace anything else by a fixed
// fallback: Blend(0) and Blend(18) both give 1, Compare(0) gives 8.
int32_t Blend(int32_t v) { return (v >= 2 && v <= 17) ? v : 1; }
int32_t Compare(int32_t v) { return (v >= 1 && v <= 7) ? v : 8; }
int32_t StencilOp(int32_t v) { return (v >= 2 && v <= 8) ? v : 1; }
int32_t FogMode(int32_t v) { return (v >= 0 && v <= 2) ? v : 3; }

// The cast keeps the bits, so a stencil mask of -1 arrives as 0xFFFFFFFF and a fog distance as its
// float's bit pattern.
void Send(HostRenderState state, int32_t value) {
    Host_DeviceSetRenderState(g_pDevice, state, static_cast<uint32_t>(value));
}

}  // namespace

void RenderStateCache::Init() {
    std::memcpy(wantedRender, kInitialRender, sizeof wantedRender);
    std::memcpy(appliedRender, kInitialRender, sizeof appliedRender);
    std::memset(wantedSampler, 0, sizeof wantedSampler);
    std::memset(appliedSampler, 0, sizeof appliedSampler);
    // All bits are set although both arrays agree, because the device itself has not been given
    // these values here; sampler slots stay unmarked until a setter or ApplyAll marks them.
    renderDirty = ~uint64_t(0);
    samplerDirty = 0;
    anyDirty = renderDirty | samplerDirty;
    GraphicsDrawFlags_Reset();
}

void RenderStateCache::SetRenderState(int32_t slot, int32_t value) {
    if (slot < 0 || slot >= kRenderSlotCount || wantedRender[slot] == value) return;
    const uint64_t bit = uint64_t(1) << slot;
    // Compared with the applied value, not the previous wanted one: with culling applied as 0, a
    // change to 1 marks the slot and a change back to 0 unmarks it, so nothing is sent.
    if (appliedRender[slot] != value)
        renderDirty |= bit;
    else
        renderDirty &= ~bit;
    wantedRender[slot] = value;
    anyDirty = renderDirty | samplerDirty;
}

void RenderStateCache::SetSamplerState(int32_t stage, int32_t kind, int32_t value) {
    if (stage < 0 || stage > 7 || kind < 0 || kind > 3) return;
    // Four kinds per stage: stage 2, kind 1 is slot 9, and Apply gets them back as 9 / 4 and 9 %
    // 4; the last slot is 31.
    const int32_t slot = stage * 4 + kind;
    if (wantedSampler[slot] == value) return;
    const uint64_t bit = uint64_t(1) << slot;
    if (appliedSampler[slot] != value)
        samplerDirty |= bit;
    else
        samplerDirty &= ~bit;
    wantedSampler[slot] = value;
    anyDirty = renderDirty | samplerDirty;
}

int32_t RenderStateCache::GetRenderState(int32_t slot) const {
    return (slot >= 0 && slot < kRenderSlotCount) ? wantedRender[slot] : 0;
}

int32_t RenderStateCache::GetSamplerState(int32_t stage, int32_t kind) const {
    return (stage >= 0 && stage <= 7 && kind >= 0 && kind <= 3) ? wantedSampler[stage * 4 + kind] : 0;
}

void RenderStateCache::Apply() {
    if (renderDirty != 0) {
        for (int32_t i = 0; i < kRenderSlotCount; ++i) {
            if (renderDirty & (uint64_t(1) << i)) {
                Graphics_ApplyRenderState(i, wantedRender[i]);
                // The applied copy is updated with each send, since the setters judge by it
                // whether a slot needs sending.
                appliedRender[i] = wantedRender[i];
            }
        }
        renderDirty = 0;
    }
    if (samplerDirty != 0) {
        for (int32_t i = 0; i < kSamplerSlotCount; ++i) {
            if (samplerDirty & (uint64_t(1) << i)) {
                Graphics_SetSamplerFilterAddress(i / 4, i % 4, wantedSampler[i]);
                appliedSampler[i] = wantedSampler[i];
            }
        }
        samplerDirty = 0;
    }
    anyDirty = 0;
}

void RenderStateCache::ApplyAll() {
    // Every sampler slot of every stage is sent again: after a re-initialised cache (game
    // restart) the device may still hold filters and address modes set before it.
    renderDirty = ~uint64_t(0);
    samplerDirty = 0xFFFFFFFFull;
    Apply();
}

// There is one saved copy, so a second Save overwrites the first and pairs of calls do not nest.
void RenderStateCache::Save() {
    std::memcpy(savedRender, wantedRender, sizeof savedRender);
    std::memcpy(savedSampler, wantedSampler, sizeof savedSampler);
}

// Goes through the setters so that the dirty bits are worked out against the applied values;
// copying the arrays back would leave the bits out of step.
void RenderStateCache::Restore() {
    for (int32_t i = 0; i < kRenderSlotCount; ++i)
        if (savedRender[i] != wantedRender[i]) SetRenderState(i, savedRender[i]);
    for (int32_t i = 0; i < kSamplerSlotCount; ++i)
        if (savedSampler[i] != wantedSampler[i]) SetSamplerState(i / 4, i % 4, savedSampler[i]);
}

int32_t RenderStateCache::WriteToBuffer(IBuffer* buffer) const {
    // Skips the unused slot 0 and writes slots 1 to 32 as 4-byte values; the count returned is the
    // same without a buffer.
    if (buffer != nullptr) buffer->WriteBytes(wantedRender + 1, 4, 32);
    return 32;
}

// Slots without a case, such as 0, are ignored, so Apply can pass on any marked slot.
void Graphics_ApplyRenderState(int32_t slot, int32_t v) {
    switch (slot) {
    case RS_ZEnable: Send(HostRS_ZEnable, v); break;
    case RS_FillMode: Send(HostRS_FillMode, v == 1 ? 1 : v == 2 ? 2 : 3); break;
    case RS_ShadeMode: Send(HostRS_ShadeMode, v == 1 ? 1 : 2); break;
    case RS_ZWriteEnable: Send(HostRS_ZWriteEnable, v); break;
    case RS_AlphaTestEnable: Send(HostRS_AlphaTestEnable, v); break;
    case RS_SrcBlend: Send(HostRS_SrcBlend, Blend(v)); break;
    case RS_DestBlend: Send(HostRS_DestBlend, Blend(v)); break;
    // Device values lie one above the cache's: 0 gives 1, 1 gives 2, 2 gives 3, and anything else
    // falls back to 1.
    case RS_CullMode: Send(HostRS_CullMode, v == 1 ? 2 : v == 2 ? 3 : 1); break;
    case RS_ZFunc: Send(HostRS_ZFunc, Compare(v)); break;
    case RS_AlphaRef: Send(HostRS_AlphaRef, v); break;
    case RS_AlphaFunc: Send(HostRS_AlphaFunc, Compare(v)); break;
    case RS_AlphaBlendEnable: Send(HostRS_AlphaBlendEnable, v); break;
    case RS_FogEnable: Send(HostRS_FogEnable, v); break;
    case RS_FogColor: Send(HostRS_FogColor, v); break;
    case RS_FogTableMode: Send(HostRS_FogTableMode, FogMode(v)); break;
    case RS_FogStart: Send(HostRS_FogStart, v); break;
    case RS_FogEnd: Send(HostRS_FogEnd, v); break;
    case RS_RangeFogEnable: Send(HostRS_RangeFogEnable, v); break;
    case RS_Lighting: Send(HostRS_Lighting, v); break;
    case RS_FogVertexMode: Send(HostRS_FogVertexMode, FogMode(v)); break;
    case RS_ColorWriteEnable: Send(HostRS_ColorWriteEnable, v & 0xF); break;
    case RS_StencilEnable: Send(HostRS_StencilEnable, v); break;
    case RS_StencilFail: Send(HostRS_StencilFail, StencilOp(v)); break;
    case RS_StencilZFail: Send(HostRS_StencilZFail, StencilOp(v)); break;
    case RS_StencilPass: Send(HostRS_StencilPass, StencilOp(v)); break;
    case RS_StencilFunc: Send(HostRS_StencilFunc, Compare(v)); break;
    case RS_StencilRef: Send(HostRS_StencilRef, v); break;
    case RS_StencilMask: Send(HostRS_StencilMask, v); break;
    case RS_StencilWriteMask: Send(HostRS_StencilWriteMask, v); break;
    default: break;
    }
}

// Only the value 1 is special: it gives filter 1 or address mode 3, while others, like the 0 set
// by Init, give filter 2 and address mode 1.
void Graphics_SetSamplerFilterAddress(int32_t stage, int32_t kind, int32_t value) {
    if (stage < 0 || stage > 7) return;
    switch (kind) {
    case SK_MagFilter: Host_DeviceSetSamplerState(g_pDevice, stage, HostSS_MagFilter, value == 1 ? 1 : 2); break;
    case SK_MinFilter: Host_DeviceSetSamplerState(g_pDevice, stage, HostSS_MinFilter, value == 1 ? 1 : 2); break;
    case SK_AddressU: Host_DeviceSetSamplerState(g_pDevice, stage, HostSS_AddressU, value == 1 ? 3 : 1); break;
    case SK_AddressV: Host_DeviceSetSamplerState(g_pDevice, stage, HostSS_AddressV, value == 1 ? 3 : 1); break;
    default: break;
    }
}
