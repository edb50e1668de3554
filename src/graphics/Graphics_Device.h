// The graphics device of the runner: its creation with a fixed chain of fallbacks, the graphics
// start-up sequence, the frame cycle (scene, present, device reset) and clearing. Every device
// operation does nothing while there is no device.
#pragma once

#include "graphics/Display.h"

#include <cstdint>

struct HostDevice;

extern HostDevice* g_pDevice;

// Device globals.
struct GraphicsDeviceGlobals {
    bool usePlainInterface = true;   // no desktop compositor service: always the plain path
    bool alternateSync = false;      // -manualvsync / AlternateSyncMethod; off on the plain path
    bool vsyncWish = false;
    int32_t wantedMultisample = 0;
    int32_t wantedSwapEffect = 3;    // copy
    uint32_t multisampleMask = 0;    // bit n: n-sample antialiasing supported (display_aa)
    int32_t simultaneousTargets = 1;
    int32_t texturePool = 1;         // managed
    bool fullScreen = false;
    bool keepAspect = false;
    bool interpolation = true;
    int32_t backBufferWidth = 640, backBufferHeight = 480;
    int32_t clientWidth = 640, clientHeight = 480;
    int32_t whiteTexture = -1;
    bool manualClears = false;
    bool smallVertexBuffers = false;
    int32_t depthFormat = 0;         // the back buffer's depth format (HostFormat)
    int32_t maxTextureSize = 8192;
    char description[512] = {};
};
extern GraphicsDeviceGlobals g_Graphics;

// Start-up flags of GR_D3D_Init.
constexpr uint32_t kGRFlagFullScreen = 0x01, kGRFlagVSync = 0x02, kGRFlagSoftwareVP = 0x04,
                   kGRFlagInterpolate = 0x08, kGRFlagKeepAspect = 0x10;

// One mode of an adapter.
struct DisplayModeEntry {
    int16_t width, height;
    uint8_t bitsPerPixel, frequency;
    int16_t modeNumber;
    int32_t adapter;
};

struct DisplayAdapter {
    int32_t flags = 0;  // bit 0: taller than wide; bit 1: not the master of its group
    int32_t adaptersInGroup = 1;
    int32_t modeCount = 0;
    char description[512] = {};
    char deviceName[512] = {};
    DisplayModeEntry* modes = nullptr;
    int32_t current[6] = {0, 0, 640, 480, 8, 60};  // x, y, width, height, bits, frequency
    int32_t ordinal = 0;
    DisplayAdapter* master = nullptr;
    DisplayAdapter* nextInGroup = nullptr;
};
extern DisplayAdapter* g_Adapters;
extern int32_t g_AdapterCount;

// The graphics start-up sequence on the main window; the result is Graphics_CreateDevice's.
bool GR_D3D_Init(int32_t width, int32_t height, uint32_t flags);
bool Graphics_CreateDevice(int32_t width, int32_t height, uint32_t flags);
void Display_EnumerateAdapters();
void Display_FreeAdapters();
// The mode of the first adapter closest to (width, height); null without modes.
const DisplayModeEntry* Display_FindMode(int32_t width, int32_t height);
void Display_DetectIntel();
// The display's colour depth (16 or 32 for the usable ones).
int32_t Display_GetColourDepth();
int32_t Display_GetWidth();
int32_t Display_GetHeight();
bool Display_ShadersSupported();
void Graphics_SetDeviceViewport(int32_t x, int32_t y, int32_t w, int32_t h);
void Graphics_StartupHook();
void Graphics_Shutdown();
void Graphics_ReleaseDevice();
void Graphics_ErrorBox(const char* text);
int32_t Graphics_GetMaxTextureSize();

// ---- Frame cycle ----
extern int32_t g_SceneDepth;
extern int64_t g_PresentTime;
extern bool g_WindowShowPending;
extern int32_t g_PendingWindowWidth, g_PendingWindowHeight;
extern int32_t g_SavedWindowWidth, g_SavedWindowHeight;
extern int32_t g_WindowedWidth, g_WindowedHeight;
extern bool g_WindowPlacedByGame;
extern bool g_WindowBorderless;

bool Start_Frame();
bool End_Frame(bool present);
void Graphics_BeginScene();
void Graphics_EndScene();
bool Graphics_Present();
// Shows a presented frame the window holds back, giving the application surface its contents
// back first (one copy); nothing when no frame is held.
void Graphics_ShowHeldFrame();
bool Window_ShowDeferred();
bool Graphics_ResetSwapChain();
bool Graphics_ResetDevice();
void Graphics_ApplyWindowSize();
void Window_ApplyWantedSize();
void Display_SetAntialias(int32_t samples);
void Display_SetVSync(bool on);

// ---- Clearing ----
// Clears colour (a script colour with alpha in the top byte), depth and stencil of the bound
// targets: flags bit 0 colour, bit 1 depth, bit 2 stencil. Nothing outside a scene.
void Graphics_Clear(uint32_t colour, float depth, uint32_t stencil, uint32_t flags);
