// What room drawing uses of the sprites and surfaces: declared here with the names of their own
// modules until those modules join this branch.
#pragma once

#include <cstdint>

class CSprite;

CSprite* Sprite_Get(int32_t index);
void SpriteDraw(CSprite* sprite, int32_t frame, float x, float y, float xScale, float yScale, float angle,
                int32_t colour, float alpha);
void SpriteDrawSimple(CSprite* sprite, int32_t frame, float x, float y);

bool Surface_Exists(int32_t id);
int32_t Surface_Create(int32_t width, int32_t height, int32_t id);
bool Surface_Free(int32_t id, bool force);
bool Surface_Resize(int32_t id, int32_t width, int32_t height);
bool Surface_SetTarget(int32_t slot, int32_t id);
bool Surface_ResetTarget();
int32_t Surface_GetWidth(int32_t id);
int32_t Surface_GetHeight(int32_t id);
bool Surface_DrawStretched(int32_t id, float x, float y, float w, float h, int32_t colour, float alpha);
// True when the surface has a device texture.
bool Surface_HasDeviceTexture(int32_t id);
// Words on the surface state stack (0 when empty).
int32_t Surface_StackTop();
