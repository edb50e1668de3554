// Stand-ins until the sprite and surface modules join this branch: no sprite exists and no
// surface can be made, so rooms draw straight to the window.
#include "drawing/Room_DrawStandIns.h"

CSprite* Sprite_Get(int32_t) { return nullptr; }
void SpriteDraw(CSprite*, int32_t, float, float, float, float, float, int32_t, float) {}
void SpriteDrawSimple(CSprite*, int32_t, float, float) {}
bool Surface_Exists(int32_t) { return false; }
int32_t Surface_Create(int32_t, int32_t, int32_t) { return -1; }
bool Surface_Free(int32_t, bool) { return false; }
bool Surface_Resize(int32_t, int32_t, int32_t) { return false; }
bool Surface_SetTarget(int32_t, int32_t) { return false; }
bool Surface_ResetTarget() { return false; }
int32_t Surface_GetWidth(int32_t) { return -1; }
int32_t Surface_GetHeight(int32_t) { return -1; }
bool Surface_DrawStretched(int32_t, float, float, float, float, int32_t, float) { return false; }
bool Surface_HasDeviceTexture(int32_t) { return false; }
int32_t Surface_StackTop() { return 0; }
