// The graphics device over OpenGL 4.5 core: a device in the manner the engine's drawing layer
// was designed for (render and sampler states, textures, surfaces, vertex buffers, transforms,
// fixed-function lighting and fog), drawn by one shader program of ours. Engine code sees only
// opaque handles and the numbers below; no OpenGL type crosses this header.
//
// Every render target, the back buffer included, is stored top row first; Present blits the back
// buffer to the window flipped. Read-back gives rows top first, bytes B, G, R, A. Depth runs
// from 0 to 1. Colours are 0xAARRGGBB; vertex colours lie in memory as B, G, R, A.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct HostDevice;
struct HostTexture;
struct HostSurface;
struct HostVertexBuffer;
struct HostVertexDecl;
struct HostProgram;

// Pixel formats of textures and surfaces.
enum HostFormat : int32_t {
    HostFormat_None = 0,
    HostFormat_ARGB8 = 1,     // 32 bits, bytes B, G, R, A in memory
    HostFormat_ARGB4 = 2,     // 16 bits, 0xARGB nibbles
    HostFormat_DXT1 = 3,
    HostFormat_DXT3 = 4,      // also taken for DXT2
    HostFormat_DXT5 = 5,      // also taken for DXT4
    HostFormat_R16F = 6,
    HostFormat_R32F = 7,
    HostFormat_D32 = 8,
    HostFormat_D24S8 = 9,
    HostFormat_D16 = 10,
};

// Render states. Their values use the numbering of the engine's drawing design: comparisons
// 1 never .. 8 always, blend factors 1 zero .. 17, stencil operations 1 keep .. 8 decrement,
// fill 1 point / 2 wireframe / 3 solid, shading 1 flat / 2 smooth, culling 1 none / 2 clockwise
// / 3 counter-clockwise (the faces removed), fog modes 0 none / 3 linear.
enum HostRenderState : int32_t {
    HostRS_ZEnable, HostRS_FillMode, HostRS_ShadeMode, HostRS_ZWriteEnable, HostRS_AlphaTestEnable,
    HostRS_SrcBlend, HostRS_DestBlend, HostRS_CullMode, HostRS_ZFunc, HostRS_AlphaRef, HostRS_AlphaFunc,
    HostRS_AlphaBlendEnable, HostRS_FogEnable, HostRS_FogColor, HostRS_FogTableMode, HostRS_FogStart,
    HostRS_FogEnd, HostRS_RangeFogEnable, HostRS_Lighting, HostRS_FogVertexMode, HostRS_ColorWriteEnable,
    HostRS_StencilEnable, HostRS_StencilFail, HostRS_StencilZFail, HostRS_StencilPass, HostRS_StencilFunc,
    HostRS_StencilRef, HostRS_StencilMask, HostRS_StencilWriteMask, HostRS_Ambient, HostRS_BlendFactor,
    HostRS_Count
};

// Sampler states of a stage: filters 1 point / 2 linear, addressing 1 wrap / 3 clamp.
enum HostSamplerState : int32_t { HostSS_MagFilter, HostSS_MinFilter, HostSS_AddressU, HostSS_AddressV };

// Primitive kinds: 1 point list, 2 line list, 3 line strip, 4 triangle list, 5 strip, 6 fan, and
// 16 quad list: four vertices a quad, corners a, b, c, d in turn, drawn as the triangles a, b, c
// and c, d, a (the two triangles, in the same vertex order, of a triangle list a, b, c, c, d, a,
// from four vertices a quad instead of six, through an element list of the device's own).
constexpr int32_t kHostPrimitiveFirst = 1, kHostPrimitiveLast = 6, kHostPrimitiveQuadList = 16;

// Fixed vertex layouts (flexible-format codes of the design).
constexpr uint32_t kHostFVF_XYZ_Diffuse = 0x42;           // 16 bytes
constexpr uint32_t kHostFVF_XYZ_Diffuse_Tex1 = 0x142;     // 24 bytes
constexpr uint32_t kHostFVF_XYZ_Normal_Diffuse_Tex1 = 0x152; // 36 bytes

// One element of a vertex declaration: offset in the vertex, type (1..4 float1..float4, 5 colour
// as B, G, R, A bytes, 6 four unsigned bytes) and the engine's usage (1 position, 2 colour,
// 3 normal, 4 texture coordinate, the others as Host_UsageSemantic names them) with its usage
// index; the element feeds the attribute a shader input of that semantic reads.
struct HostVertexElement {
    int32_t offset;
    int32_t type;
    int32_t usage;
    int32_t usageIndex;
};

// Clear flags.
constexpr uint32_t kHostClearTarget = 1, kHostClearZBuffer = 2, kHostClearStencil = 4;

// Lock flags of vertex buffers.
constexpr uint32_t kHostLockDiscard = 1, kHostLockNoOverwrite = 2;

struct HostDeviceParams {
    int32_t width = 640;
    int32_t height = 480;
    int32_t depthFormat = HostFormat_D24S8;  // or HostFormat_D16
    int32_t samples = 0;                     // multisampling of the back buffer; 0 none
    bool vsync = false;
};

struct HostDeviceCaps {
    int32_t maxTextureWidth = 0;
    int32_t maxTextureHeight = 0;
    int32_t simultaneousTargets = 1;
    bool tableFog = true;
    bool vertexFog = true;
    int32_t shaderModel = 3;   // vertex and pixel shader versions (major)
    char description[512] = {};
};

struct HostLight {
    int32_t type = 0;          // 1 point, 3 directional
    float diffuse[4] = {};
    float position[3] = {};
    float direction[3] = {};
    float range = 0.0f;
    float attenuation[3] = {};
};

// ---- Device ----
// Makes the OpenGL context on the main window and the back buffer of the given size. Null with
// a reason when no context of the needed version can be made.
HostDevice* Host_DeviceCreate(const HostDeviceParams& params, std::string* reason);
// Releases the device and every object still made on it.
void Host_DeviceRelease(HostDevice* device);
// Makes the back buffer anew with new parameters; its contents are lost.
bool Host_DeviceReset(HostDevice* device, const HostDeviceParams& params);
void Host_DeviceGetCaps(HostDevice* device, HostDeviceCaps* caps);
// Bit n set when n-sample antialiasing of 32-bit colour is supported, for n = 2, 4, 8, 16.
uint32_t Host_DeviceMultisampleMask(HostDevice* device);
// Shows the back buffer in the window (flipped blit, then a buffer swap).
bool Host_DevicePresent(HostDevice* device);
// Ends a frame that no one will see: the queued drawing goes to the driver, the window is left
// as it is (the back buffer and every read-back are the same as after a present).
bool Host_DeviceFlush(HostDevice* device);
// Clears the bound targets within the viewport.
void Host_DeviceClear(HostDevice* device, uint32_t flags, uint32_t argb, float z, uint32_t stencil);
// The viewport in target pixels (rows from the top), with its depth range. Pixel centres of the
// engine's design lie on whole coordinates: every vertex is moved by half a pixel of this
// viewport so that drawings cover the pixels and sample the texels they were made for.
void Host_DeviceSetViewport(HostDevice* device, int32_t x, int32_t y, int32_t w, int32_t h, float minZ, float maxZ);
// Transforms: 0 view, 1 projection, 2 world; 16 floats, row-vector order.
void Host_DeviceSetTransform(HostDevice* device, int32_t which, const float m[16]);
void Host_DeviceSetRenderState(HostDevice* device, HostRenderState state, uint32_t value);
void Host_DeviceSetSamplerState(HostDevice* device, int32_t stage, HostSamplerState state, uint32_t value);
// Texture stage 0: true modulates the texture by the vertex colour, false uses the texture alone.
void Host_DeviceSetTextureModulate(HostDevice* device, bool modulate);
// The material used by lighting: diffuse, ambient, specular and emissive colours (r, g, b, a).
void Host_DeviceSetMaterial(HostDevice* device, const float diffuse[4], const float ambient[4],
                            const float emissive[4]);
void Host_DeviceSetLight(HostDevice* device, int32_t index, const HostLight& light);
void Host_DeviceLightEnable(HostDevice* device, int32_t index, bool on);
// Binds a texture to a stage (0..7); null unbinds it (an unbound stage reads opaque white).
void Host_DeviceSetTexture(HostDevice* device, int32_t stage, HostTexture* texture);
// The texture bound to a stage (0..7); null when none is.
HostTexture* Host_DeviceGetTexture(HostDevice* device, int32_t stage);
// Waits until every command given so far has finished.
void Host_DeviceFinish(HostDevice* device);

// ---- Shader programs ----
// A program of the two GLSL stages that Host_ShaderTranslate writes. Null when a stage does not
// compile or the two do not link, with the driver's log in `log`.
HostProgram* Host_ProgramCreate(HostDevice* device, const char* vertexGlsl, const char* pixelGlsl, std::string* log);
void Host_ProgramRelease(HostProgram* program);
// The program of the next draws; null: the fixed-function pipeline. Blending, masks, depth,
// stencil, culling and the alpha test apply to both.
void Host_DeviceSetProgram(HostDevice* device, HostProgram* program);
HostProgram* Host_DeviceGetProgram(HostDevice* device);
// Writes `count` float4 registers (16 bytes each) of a stage's register file (0 vertex, 1 pixel)
// from register `first`; registers outside the file are left out.
void Host_DeviceSetShaderConstants(HostDevice* device, int32_t stage, int32_t first, const void* data, int32_t count);

// ---- Textures and surfaces ----
// A texture of one level (render targets may be drawn into through their surface). Null when
// the size or format cannot be made.
HostTexture* Host_TextureCreate(HostDevice* device, int32_t width, int32_t height, HostFormat format,
                                bool renderTarget);
void Host_TextureRelease(HostTexture* texture);
// Writes a rectangle of pixels (rows top first, `pitch` bytes apart) into the texture.
bool Host_TextureWrite(HostTexture* texture, int32_t x, int32_t y, int32_t w, int32_t h, const void* pixels,
                       int32_t pitch);
// Writes the whole of a compressed texture (blocks as stored in a DDS file).
bool Host_TextureWriteCompressed(HostTexture* texture, const void* data, size_t size);
// The texture's image as a surface (owned by the texture).
HostSurface* Host_TextureSurface(HostTexture* texture);
// A colour surface to draw into (multisampled when samples > 1) or a depth-stencil surface.
HostSurface* Host_SurfaceCreateTarget(HostDevice* device, int32_t width, int32_t height, HostFormat format,
                                      int32_t samples);
HostSurface* Host_SurfaceCreateDepthStencil(HostDevice* device, int32_t width, int32_t height,
                                            HostFormat format, int32_t samples);
// Releases a surface made by one of the two calls above.
void Host_SurfaceRelease(HostSurface* surface);
void Host_SurfaceSize(HostSurface* surface, int32_t* width, int32_t* height);
HostSurface* Host_DeviceBackBuffer(HostDevice* device);
HostSurface* Host_DeviceBackDepth(HostDevice* device);
// Render-target binding: slot 0..3; null unbinds (slot 0 never stays empty: it falls back to
// the back buffer).
void Host_DeviceSetRenderTarget(HostDevice* device, int32_t index, HostSurface* surface);
HostSurface* Host_DeviceGetRenderTarget(HostDevice* device, int32_t index);
void Host_DeviceSetDepthStencil(HostDevice* device, HostSurface* surface);
HostSurface* Host_DeviceGetDepthStencil(HostDevice* device);
// Copies the whole of one colour surface into another (scaled, resolving multisampling).
bool Host_DeviceStretchRect(HostDevice* device, HostSurface* source, HostSurface* target, bool linear);
// Copies the whole of a colour surface into render target 0 with its top left at (x, y) of the
// target, within the viewport: the pixels a draw of it as an opaque quad mapped texel for pixel
// leaves. False, with nothing copied, when a copy cannot leave the same: a multisampled surface
// on either side, another format or channel order, the target itself, or more targets bound.
bool Host_DeviceCopyToTarget(HostDevice* device, HostSurface* source, int32_t x, int32_t y);
// The window's own back buffer standing in for a colour surface and its depth-stencil surface
// (or null) of the window's size, so that a frame drawn into them and copied whole into the back
// buffer reaches the window without a copy. From now on, binding the two alone draws into the
// window; a copy of the colour surface into the back buffer at its top left, covering it, gives
// the back buffer the window's contents without copying; and a present then leaves the frame
// in the window, swapped when the next frame clears the window whole (or sooner, when something
// needs the contents). Anything else that binds, reads, samples, writes, copies or frees either
// surface or such a back buffer, a script shader's draw into the window, or a first step into the
// window other than that whole clear of colour, depth and stencil, first gives the surfaces (and
// the back buffer) back their contents and ends the stand-in: what each holds is the same as
// without it. A null colour surface ends any stand-in. False, with nothing in place, when the
// window cannot stand in: no 8-bit RGBA, 24-bit depth and 8-bit stencil window buffers, another
// size or format, multisampling.
bool Host_DeviceWindowStandIn(HostDevice* device, HostSurface* colour, HostSurface* depth);
// Shows a presented frame the window keeps back: the surfaces get their contents back, the
// stand-in ends and the window swaps. False when no frame waits.
bool Host_DeviceShowHeldFrame(HostDevice* device);
// Whether the window stands in for the colour surface now.
bool Host_DeviceWindowStandsIn(HostDevice* device, const HostSurface* colour);
// Reads a rectangle of a colour surface: rows top first, bytes B, G, R, A.
bool Host_DeviceReadPixels(HostDevice* device, HostSurface* surface, int32_t x, int32_t y, int32_t w, int32_t h,
                           void* out);

// ---- Vertices ----
HostVertexBuffer* Host_VertexBufferCreate(HostDevice* device, size_t bytes, bool dynamic);
void Host_VertexBufferRelease(HostVertexBuffer* buffer);
// A pointer to write `size` bytes at `offset`; the bytes reach the device at the unlock, which
// names how many of them were written.
void* Host_VertexBufferLock(HostVertexBuffer* buffer, size_t offset, size_t size, uint32_t flags);
void Host_VertexBufferUnlock(HostVertexBuffer* buffer, size_t bytesWritten);
HostVertexDecl* Host_VertexDeclCreate(HostDevice* device, const HostVertexElement* elements, int32_t count,
                                      int32_t stride);
void Host_VertexDeclRelease(HostVertexDecl* decl);
// The vertex layout of the next draws: a fixed layout code, or a declaration when code is 0.
void Host_DeviceSetVertexLayout(HostDevice* device, uint32_t fvf, HostVertexDecl* decl);
// Draws `primitives` primitives of a kind from a buffer (vertices from `offset`, `stride` apart).
void Host_DeviceDraw(HostDevice* device, int32_t kind, int32_t primitives, HostVertexBuffer* buffer, size_t offset,
                     int32_t stride);
// The same from vertices in ordinary memory.
void Host_DeviceDrawUP(HostDevice* device, int32_t kind, int32_t primitives, const void* vertices, int32_t stride);
