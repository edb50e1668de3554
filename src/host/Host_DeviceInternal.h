// The OpenGL objects behind the device's opaque handles (host layer only).
#pragma once

#include "host/Host_Device.h"

#include <epoxy/gl.h>

#include <climits>

struct SDL_Window;

// Bytes of the largest register file (the vertex stage's 256 float4 registers).
constexpr size_t kHostVertexRegisterBytes = 256 * 16;

struct HostSurface {
    HostDevice* device = nullptr;
    HostTexture* owner = nullptr;  // the texture whose image this is, or null for a renderbuffer
    GLuint name = 0;               // texture or renderbuffer
    bool isTexture = false;
    bool isDepth = false;
    bool swizzled = false;  // stored B, G, R, A (see HostTexture)
    int32_t width = 0, height = 0, samples = 0;
    HostFormat format = HostFormat_None;
    // A depth surface whose depth (or stencil) is known to hold one value everywhere, as its
    // last whole clear left it and no draw has written since: clearing it to that value again
    // changes nothing and is skipped.
    bool depthKnown = false, stencilKnown = false;
    float depthValue = 0.0f;
    uint32_t stencilValue = 0;
};

struct HostTexture {
    HostDevice* device = nullptr;
    GLuint name = 0;
    int32_t width = 0, height = 0;
    HostFormat format = HostFormat_None;
    // 32-bit pixels are stored in the order they arrive (B, G, R, A) and read back through a
    // channel swizzle, so uploads copy bytes without converting them.
    bool swizzled = false;
    HostSurface surface;
};

struct HostVertexBuffer {
    HostDevice* device = nullptr;
    GLuint name = 0;
    size_t size = 0;
    size_t lockOffset = 0;
    bool locked = false;
};

struct HostVertexDecl {
    HostDevice* device = nullptr;
    GLuint vao = 0;
    int32_t stride = 0;
};

// The uniforms of a fixed-function program (-1 for those its variant has no use for).
struct HostProgramUniforms {
    GLint world, view, proj, pixelShift, ambient, matAmbient, matEmissive, lightMask, lightType, lightDiffuse, lightPos,
        lightDir, lightParams, fogRange, fogStart, fogEnd, fogUseW, fogColour, alphaFunc, alphaRef, tex0;
};

// The fixed-function pipeline is a family of programs, one for each combination of the states
// that decide what a vertex or a pixel computes (alpha test, fog by table or by vertex, flat
// shading, lighting, texture modulation), each compiled the first time a draw needs it and kept:
// no pixel or vertex tests a state that cannot change during a draw.
constexpr int32_t kHostFixedVariants = 64;

struct HostFixedProgram {
    GLuint name = 0;
    HostProgramUniforms u{};
    uint32_t pending = 0;  // uniform groups changed since this program last had them
};

// Which uniform groups, and which GL states built from several render states (blend factors,
// stencil function and operations), changed since the last draw.
enum : uint32_t {
    kDirtyTransforms = 1,
    kDirtyLighting = 2,
    kDirtyFog = 4,
    kDirtyPixel = 8,
    kDirtyBlend = 16,
    kDirtyStencil = 32,
    kDirtyProgram = 64,  // another fixed program was selected: its pending uniforms go up
    kDirtyAll = 0xFF,
    kDirtyUniforms = kDirtyTransforms | kDirtyLighting | kDirtyFog | kDirtyPixel
};

struct HostDevice {
    SDL_Window* window = nullptr;
    void* context = nullptr;
    HostDeviceParams params;
    HostDeviceCaps caps;
    uint32_t multisampleMask = 0;

    HostSurface backColour;   // texture (or multisampled renderbuffer)
    HostSurface backDepth;
    GLuint drawFbo = 0, readFbo = 0, resolveFbo = 0;
    HostSurface* targets[4] = {};
    HostSurface* depthStencil = nullptr;
    bool fboDirty = true;
    // The viewport as the engine gave it (rows from the top of the target).
    int32_t viewport[4] = {};

    // The window standing in for a target (Host_DeviceWindowStandIn): while `standIn` is set the
    // window's own back buffer holds what that surface and its depth-stencil surface hold, and
    // binding the two draws into the window. The window is drawn with the clip origin at its top
    // left, so that it holds rows in the order every other target does.
    bool windowUsable = false;  // 8-bit RGBA, 24-bit depth, 8-bit stencil, one sample
    HostSurface* standIn = nullptr;
    HostSurface* standInDepth = nullptr;
    bool windowHolds = false;   // the window holds them (until then they are in the surfaces)
    bool backInWindow = false;  // the back buffer was given the stand-in's contents: the window holds them
    bool swapPending = false;   // a frame the window holds that has not been swapped yet
    bool onWindow = false;      // the window is the bound drawing framebuffer
    // The stand-in's depth and stencil were cleared whole to these values, and the window's own
    // are cleared to them before anything uses them.
    bool windowDepthPending = false;
    float pendingDepth = 1.0f;
    uint32_t pendingStencil = 0;

    GLuint program = 0;     // the fixed-function program of the current states
    int32_t fixedKey = -1;  // its variant
    HostFixedProgram fixed[kHostFixedVariants];
    uint64_t fixedMade = 0;   // bit k: fixed[k] is compiled
    GLuint fixedVao[3] = {};  // 16-, 24- and 36-byte vertices
    GLuint currentVao = 0;
    int32_t currentStride = 0;
    GLuint samplers[8] = {};
    HostTexture* textures[8] = {};
    GLuint whiteTexture = 0;
    GLuint streamBuffer = 0;
    GLuint quadElements = 0;  // 0, 1, 2, 2, 3, 0 for each quad, four vertices apart
    size_t streamSize = 0, streamUsed = 0;

    uint32_t renderStates[HostRS_Count] = {};
    float world[16], view[16], proj[16];
    float pixelShift[2] = {0.0f, 0.0f};
    bool modulate = true;
    float matAmbient[4] = {}, matEmissive[4] = {};
    HostLight lights[8];
    uint32_t lightMask = 0;
    uint32_t dirty = kDirtyAll;

    // A script shader in place of the fixed-function program, and the register files of its
    // two stages (uniform buffers 0 and 1), uploaded before a draw from the lowest to the
    // highest register written since the last upload.
    HostProgram* userProgram = nullptr;
    GLuint boundProgram = 0;
    bool programChanged = false;
    GLuint registerBuffers[2] = {};
    uint8_t registers[2][kHostVertexRegisterBytes] = {};
    int32_t registerDirtyLow[2] = {INT32_MAX, INT32_MAX}, registerDirtyHigh[2] = {0, 0};
};

struct HostProgram {
    HostDevice* device = nullptr;
    GLuint name = 0;
    GLint pixelShift = -1, alphaTest = -1, alphaFunc = -1, alphaRef = -1;
};

// Puts the program of the next draw in place: the script shader with its registers and the
// device states its epilogues read, or the fixed-function program (Host_DeviceProgram.cpp).
// The fixed-function program is built by the first draw, so a run that never draws never
// compiles it; false when it cannot be built (the draw is dropped).
bool HostDevice_PrepareProgram(HostDevice* device);

// Compiles and links a program of two GLSL stages; 0 with the driver's log when either stage
// fails or they do not link (Host_DeviceProgram.cpp).
GLuint HostGL_LinkProgram(const char* vertexGlsl, const char* pixelGlsl, std::string* log);
// Puts the fixed-function program of the current states in d->program, compiling it the first
// time; false when it cannot be built (Host_DeviceShader.cpp).
bool HostDevice_SelectFixedProgram(HostDevice* device, std::string* reason);
// Deletes every fixed-function program made.
void HostDevice_ReleaseFixedPrograms(HostDevice* device);
// Uploads the changed uniform groups before a draw.
void HostDevice_UploadUniforms(HostDevice* device);
// Attaches the bound targets to the drawing framebuffer when they changed (the window when the
// stand-in and its depth are bound alone).
void HostDevice_BindTargets(HostDevice* device);
// Ends the window's stand-in, when one is in place: its contents go into the surfaces it stood
// in for (and the back buffer, when that was given them), then a frame waiting in it is swapped.
void HostDevice_EndStandIn(HostDevice* device);
// Clears the window's depth and stencil to the values of the stand-in's last whole clear when
// that clear left them to be done.
void HostDevice_ClearWindowDepth(HostDevice* device);
// The GL internal format, and the upload format and type, of a host format.
bool HostFormat_GL(HostFormat format, GLenum* internal, GLenum* uploadFormat, GLenum* uploadType);
// Gives the texture `name` (just created, never bound) one level of `internal` at width x height.
// An 8-bit RGBA colour image is allocated as B, G, R, A pixels would upload to it: a software
// device then keeps it in the channel order of the window, the back buffer reaches the window
// as a plain copy rather than a draw, and reads and uploads in that order convert nothing.
// What the texture holds and reads as is the same either way.
void HostGL_AllocTexture(GLuint name, GLenum internal, int32_t width, int32_t height);
