// The lights as shaders see them: what the 3-D built-ins defined, kept in the form of the
// engine's light uniforms (colours 0..1, directions towards the light, point positions with
// their range), uploaded whenever a shader is committed.
#pragma once

#include <cstdint>

constexpr int32_t kLightCount = 8;

struct LightTable {
    float colour[kLightCount][4] = {};
    float position[kLightCount][4] = {};
    float direction[kLightCount][4] = {};
    float enabled[kLightCount] = {};
    int32_t ambient = 0;
    bool lighting = false;
};
extern LightTable g_LightTable;
