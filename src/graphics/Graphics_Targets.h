// Render targets: texture objects bound as the device's render targets, a stack of up to eight
// saved bindings so that a surface target can be undone, and pixel read-back from the screen
// and from textures, writes into render targets and copies between them. Pixels are rows of
// 32-bit 0xAARRGGBB words (B, G, R, A in memory), top row first, width x 4 bytes a row.
#pragma once

#include <cstdint>

struct TextureObject;

constexpr int32_t kTargetStackLevels = 8;

bool TargetStack_Push();
bool TargetStack_Pop();
void TargetStack_PopAll();
bool TargetStack_SetTarget(int32_t index, TextureObject* object);
// Every saved level and bound slot forgets an object that is being freed.
void TargetStack_Forget(TextureObject* object);
// Sets the whole stack aside, bindings included, and draws to the back buffer until Resume puts
// it back as it was: for what the runner draws over a frame that the game is drawing (a dialog
// shown from a draw event). Not nested.
void TargetStack_Suspend();
void TargetStack_Resume();

// The pixels of a rectangle of the current target (the back buffer, or the surface bound as
// target 0): clipped to the screen size given and to the target; width and height receive the
// clipped size. Null when nothing is left. The caller frees the block (MemoryManager).
uint32_t* Graphics_CaptureScreen(int32_t screenWidth, int32_t screenHeight, int32_t x, int32_t y, int32_t* width,
                                 int32_t* height);
// A rectangle of a texture, width x height pixels; the part outside the texture reads as 0.
uint32_t* Graphics_CaptureTexture(TextureObject* object, int32_t x, int32_t y, int32_t width, int32_t height);
uint32_t* Graphics_ReadTexturePixels(TextureObject* object, int32_t x, int32_t y, int32_t width, int32_t height);
// Writes width x height pixels into a render target at (x, y), clipped to the texture.
void Graphics_WriteTexture(const uint32_t* pixels, TextureObject* object, int32_t x, int32_t y, int32_t width,
                           int32_t height);
void Graphics_CopyTexture(TextureObject* destination, int32_t dx, int32_t dy, TextureObject* source, int32_t sx,
                          int32_t sy, int32_t width, int32_t height);
// Draws the whole of a texture at its own size with its top left at (x, y) of the current view,
// as an opaque white quad drawn with culling, depth test, lighting, fog, blending, alpha test
// and stencil switched off on the device, by copying its pixels: when the view maps the texture
// texel for pixel (a one-to-one view, no world transform, whole coordinates), no shader is set,
// every channel is written and the fill is solid. False, with nothing drawn, otherwise.
bool Graphics_CopyTextureToTarget(TextureObject* object, float x, float y, float width, float height);
// One pixel of the current target as 0xAABBGGRR (red low); 0 outside.
uint32_t Graphics_GetPixel(int32_t x, int32_t y);

// Swaps the first and third byte of every pixel (B, G, R, A becomes R, G, B, A and back).
void Pixels_SwapRB(uint32_t* pixels, int64_t count);
