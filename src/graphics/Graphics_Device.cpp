/*
 * Brings the graphics device up and down and answers questions about displays and device limits.
 * GR_D3D_Init settles the size and calls Graphics_CreateDevice, which lists the displays, tries
 * two depth formats and reads the device's limits into g_Graphics; GR_D3D_Init then sets up
 * transforms, states and a first clear. Graphics_Shutdown frees textures, surfaces and vertex
 * buffers before the device they were made on. g_pDevice is null while there is no device, and
 * code that can run at such a time tests it.
 */
#include "graphics/Graphics_Device.h"

#include "graphics/Debug_Text.h"

#include "foundation/Console.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_States.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_Transform.h"
#include "graphics/RenderStateCache.h"
#include "graphics/Shader_Resource.h"
#include "graphics/Texture_Table.h"
#include "host/Host_Device.h"
#include "host/Host_Display.h"
#include "host/Host_MessageBox.h"
#include "host/Host_Window.h"
#include "runner/Runner_Globals.h"
#include "graphics/Surface.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

HostDevice* g_pDevice = nullptr;
GraphicsDeviceGlobals g_Graphics;
// Display_EnumerateAdapters allocates this array and its mode lists, and Display_FreeAdapters
// deletes them. It is null with a count of 0 when no display was found.
DisplayAdapter* g_Adapters = nullptr;
int32_t g_AdapterCount = 0;

namespace {

constexpr const char* kDeviceFailure =
    "Failed to create Direct3D Device. Please check that your drivers are up-to-date. Alternatively try "
    "switching your computer to a lower resolution to reduce graphics memory requirements.";

// Reads vsyncWish, so Graphics_CreateDevice has to set that first. A failure is logged and
// returned as null, which lets the caller try another depth format.
HostDevice* TryCreate(int32_t width, int32_t height, int32_t depthFormat) {
    HostDeviceParams p;
    p.width = width;
    p.height = height;
    p.depthFormat = depthFormat;
    p.samples = 0;
    p.vsync = g_Graphics.vsyncWish;
    std::string reason;
    HostDevice* d = Host_DeviceCreate(p, &reason);
    if (d == nullptr) g_pRunnerLog->Output("Device creation failed: %s\n", reason.c_str());
    return d;
}

}  // namespace

// An unreadable mode counts as 32 bits, so it passes the colour check in GR_D3D_Init.
int32_t Display_GetColourDepth() {
    HostDisplayMode m;
    return Host_DisplayCurrentMode(0, &m) ? m.bitsPerPixel : 32;
}

// A width of 0 stands for a mode that could not be read.
int32_t Display_GetWidth() {
    HostDisplayMode m;
    return Host_DisplayCurrentMode(0, &m) ? m.width : 0;
}

int32_t Display_GetHeight() {
    HostDisplayMode m;
    return Host_DisplayCurrentMode(0, &m) ? m.height : 0;
}

bool GR_D3D_Init(int32_t width, int32_t height, uint32_t flags) {
    int32_t cw = 0, ch = 0;
    Host_WindowGetClientSize(&cw, &ch);
    // A request 1920 wide in a client area of 1280 becomes 1280. A client size of 0 sets no limit.
    if (cw > 0 && width > cw) width = cw;
    if (ch > 0 && height > ch) height = ch;
    g_Transforms.screenWidth = width;
    g_Transforms.screenHeight = height;
    const int32_t depth = Display_GetColourDepth();
    if (depth != 16 && depth != 32) {
        ShowMessageBox("This program requires 16-bit (High Color) or 32-bit (Full Color) mode. Please change this in "
                       "your display properties and run again.");
        return false;
    }
    // Set-up goes on even if this fails: the viewport and white texture steps test g_pDevice, and
    // the result is returned at the end.
    const bool created = Graphics_CreateDevice(width, height, flags);
    Matrix identity;
    Matrix_Identity(identity);
    Graphics_SetTransform(TRANSFORM_WORLD, identity);
    Texture_ResetTable();
    g_RenderStateCache.Init();
    Graphics_ReapplyStates();
    Graphics_Clear(0, 1.0f, 0, 7);
    if (g_pDevice != nullptr) {
        GraphicsFlush();
        Graphics_SetViewport(0, 0, g_Graphics.backBufferWidth, g_Graphics.backBufferHeight);
    }
    Graphics_SetViewArea(0.0f, 0.0f, static_cast<float>(g_Graphics.backBufferWidth),
                         static_cast<float>(g_Graphics.backBufferHeight), 0.0f);
    // Made once per device lifetime: Graphics_Shutdown puts the handle back to -1, so a later
    // start makes it anew.
    if (g_Graphics.whiteTexture < 0 && g_pDevice != nullptr) {
        const uint32_t white = 0xFFFFFFFFu;
        g_Graphics.whiteTexture = Texture_CreateFromPixels(1, 1, &white, 4);
    }
    return created;
}

bool Graphics_CreateDevice(int32_t width, int32_t height, uint32_t flags) {
    // No desktop compositor service here: the plain path, without the alternate sync method.
    g_Graphics.usePlainInterface = true;
    g_Graphics.alternateSync = false;
    g_Graphics.vsyncWish = (flags & kGRFlagVSync) != 0;
    g_Graphics.interpolation = (flags & kGRFlagInterpolate) != 0;
    for (bool& on : g_DrawFlags.interpolation) on = g_Graphics.interpolation;
    const bool software = (flags & kGRFlagSoftwareVP) != 0 || g_RunnerOptions.softwareVertexProcessing;
    g_Graphics.keepAspect = (flags & kGRFlagKeepAspect) != 0;
    g_pRunnerLog->Output("Create D3D9 interface\n");
    g_Graphics.texturePool = 1;
    g_pRunnerLog->Output("Enumerate Adapters\n");
    // Has to run before the full-screen size is read from the first adapter.
    Display_EnumerateAdapters();
    Display_FindMode(width, height);
    if ((flags & kGRFlagFullScreen) && g_AdapterCount > 0) {
        // Full screen takes the first display's current size in place of the requested one;
        // entries 2 and 3 of current are width and height.
        width = g_Adapters[0].current[2];
        height = g_Adapters[0].current[3];
    }
    g_pRunnerLog->Output("Selected Resolution: %dx%d\n", width, height);
    g_pRunnerLog->Output("Prepare to create device\n");
    g_Graphics.wantedMultisample = 0;
    g_Graphics.wantedSwapEffect = 3;
    if (flags & kGRFlagFullScreen) g_Graphics.fullScreen = true;
    g_pRunnerLog->Output("Creating D3D device - ARGB=32bit, D24S8, SwapEffect=Copy, %s\n",
                         software ? "Software vertex processing" : "Hardware vertex processing");
    g_Graphics.depthFormat = HostFormat_D24S8;
    g_pDevice = TryCreate(width, height, HostFormat_D24S8);
    if (g_pDevice == nullptr) {
        g_pRunnerLog->Output("Creating D3D device - ARGB=32bit, D16, SwapEffect=Discard, Software Vertex Processing\n");
        // The second and last try uses the smaller depth format, and depthFormat is rewritten to
        // match the device that may result.
        g_Graphics.depthFormat = HostFormat_D16;
        g_Graphics.wantedSwapEffect = 1;
        g_pDevice = TryCreate(width, height, HostFormat_D16);
    }
    if (g_pDevice == nullptr) {
        // No device of any kind: the process ends with exit code -1 once start-up has unwound.
        Graphics_ErrorBox(kDeviceFailure);
        g_pRunnerLog->Output("%s\n", kDeviceFailure);
        std::fprintf(stderr, "korvane-runner: %s\n", kDeviceFailure);
        Runner_SetExitCode(-1);
        return false;
    }
    g_pRunnerLog->Output("Creating screen render target\n");
    g_Graphics.backBufferWidth = width;
    g_Graphics.backBufferHeight = height;
    g_pRunnerLog->Output("Get Device Caps\n");
    HostDeviceCaps caps;
    Host_DeviceGetCaps(g_pDevice, &caps);
    std::snprintf(g_Graphics.description, sizeof g_Graphics.description, "%s", caps.description);
    // Display_DetectIntel searches the adapter's description, so the device's text has to be
    // copied there first.
    if (g_AdapterCount > 0)
        std::snprintf(g_Adapters[0].description, sizeof g_Adapters[0].description, "%s", caps.description);
    Display_DetectIntel();
    g_Graphics.maxTextureSize = Graphics_GetMaxTextureSize();
    g_Graphics.multisampleMask = Host_DeviceMultisampleMask(g_pDevice);
    // Capped at 4 because ManualClear keeps room for four targets.
    g_Graphics.simultaneousTargets = std::min(caps.simultaneousTargets, 4);
    // Reads smallVertexBuffers, which Display_DetectIntel may just have set, so it has to follow
    // that call.
    g_Batch.minimumNodeSize = g_Graphics.smallVertexBuffers ? 4096 : 16384;
    g_PendingWindowWidth = g_PendingWindowHeight = -1;
    Shader_DeviceCreated();
    g_pRunnerLog->Output("Graphics initialisation end...\n");
    return true;
}

void Display_FreeAdapters() {
    // The mode lists go first, as they can be reached only through the adapter array. A second
    // call finds a count of 0 and changes nothing.
    for (int32_t i = 0; i < g_AdapterCount; ++i) delete[] g_Adapters[i].modes;
    delete[] g_Adapters;
    g_Adapters = nullptr;
    g_AdapterCount = 0;
}

void Display_EnumerateAdapters() {
    // Dropping the old list lets the call be repeated, but entries returned earlier by
    // Display_FindMode are then no longer valid.
    Display_FreeAdapters();
    const int count = Host_DisplayCount();
    if (count <= 0) return;
    g_Adapters = new DisplayAdapter[static_cast<size_t>(count)];
    g_AdapterCount = count;
    for (int j = 0; j < count; ++j) {
        DisplayAdapter& a = g_Adapters[j];
        a.ordinal = j;
        a.adaptersInGroup = 1;
        std::snprintf(a.deviceName, sizeof a.deviceName, "%s", Host_DisplayName(j));
        HostDisplayMode m;
        if (Host_DisplayCurrentMode(j, &m)) {
            const int32_t cur[6] = {m.x, m.y, m.width, m.height, m.bitsPerPixel, m.frequency};
            std::memcpy(a.current, cur, sizeof cur);
        }
        const int n = Host_DisplayModeCount(j);
        // There is room for every mode the host reports, and for one if it reports none; modeCount
        // counts only those kept.
        a.modes = new DisplayModeEntry[static_cast<size_t>(n > 0 ? n : 1)];
        for (int i = 0; i < n; ++i) {
            HostDisplayMode mode;
            // Skipped modes leave gaps in modeNumber, which keeps the host's index: if mode 0 has
            // 8 bits and mode 1 has 32, the first entry stored has number 1.
            if (!Host_DisplayModeAt(j, i, &mode) || (mode.bitsPerPixel != 16 && mode.bitsPerPixel != 32)) continue;
            DisplayModeEntry& e = a.modes[a.modeCount++];
            e.width = static_cast<int16_t>(mode.width);
            e.height = static_cast<int16_t>(mode.height);
            e.bitsPerPixel = static_cast<uint8_t>(mode.bitsPerPixel);
            e.frequency = static_cast<uint8_t>(mode.frequency);
            e.modeNumber = static_cast<int16_t>(i);
            e.adapter = j;
        }
        // Bit 0 marks a display taller than it is wide, such as 1080 x 1920.
        if (a.current[2] < a.current[3]) a.flags |= 1;
    }
}

// Looks at the first display only. The result points into g_Adapters and must not be deleted; it
// is null when no modes are known.
const DisplayModeEntry* Display_FindMode(int32_t width, int32_t height) {
    if (g_AdapterCount <= 0 || g_Adapters[0].modeCount <= 0) return nullptr;
    const DisplayAdapter& a = g_Adapters[0];
    int64_t bestH = 999999999, bestW = 999999999;
    const DisplayModeEntry* found = nullptr;
    for (int32_t i = 0; i < a.modeCount; ++i) {
        const DisplayModeEntry& m = a.modes[i];
        const int64_t dh = int64_t(m.height) - height, dw = int64_t(m.width) - width;
        if (dh >= 0 && dh < bestH) {
            found = &m;
            if (dw >= 0 && dw < bestW) {
                bestH = dh;
                bestW = dw;
            }
        }
    }
    if (found != nullptr) return found;
    // Reached only when no mode is as tall as asked; the closest area then wins. For 800 x 600,
    // 640 x 480 is off by 0.36 and 720 x 576 by 0.136, so the latter is taken.
    const double wanted = double(width) * double(height);
    double best = 1e300;
    for (int32_t i = 0; i < a.modeCount; ++i) {
        const DisplayModeEntry& m = a.modes[i];
        const double v = wanted != 0.0 ? std::abs(1.0 - double(m.width) * m.height / wanted) : 0.0;
        if (found == nullptr || v < best) {
            best = v;
            found = &m;
        } else if (v == best) {
            // Modes of equal area fall here: 32 bits beats 16, and between two 32-bit modes the
            // one nearer 60 Hz wins, so 60 replaces 75.
            if (m.bitsPerPixel == 32 && found->bitsPerPixel != 32) {
                found = &m;
            } else if (m.bitsPerPixel == 32 && found->bitsPerPixel == 32 &&
                       std::abs(int(m.frequency) - 60) < std::abs(int(found->frequency) - 60)) {
                found = &m;
            }
        }
    }
    return found;
}

void Display_DetectIntel() {
    // The option forces both workarounds, even when vanillaGFX then skips the search of the
    // description.
    if (g_RunnerOptions.intelWorkarounds) {
        g_Graphics.manualClears = g_Graphics.smallVertexBuffers = true;
    }
    if (g_RunnerOptions.vanillaGFX || g_AdapterCount <= 0) return;
    std::string d = g_Adapters[0].description;
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char may hold.
    for (char& c : d) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (d.find("intel") != std::string::npos) {
        g_Graphics.manualClears = g_Graphics.smallVertexBuffers = true;
        g_pRunnerLog->Output("Switching to manual clears\n");
    }
}

// Without a device the answer is false, so it is meaningful only after Graphics_CreateDevice has
// succeeded.
bool Display_ShadersSupported() {
    if (g_pDevice == nullptr) return false;
    HostDeviceCaps caps;
    Host_DeviceGetCaps(g_pDevice, &caps);
    return caps.shaderModel >= 2;
}

void Graphics_SetDeviceViewport(int32_t x, int32_t y, int32_t w, int32_t h) {
    Host_DeviceSetViewport(g_pDevice, x, y, w, h, 0.0f, 1.0f);
}

void Graphics_StartupHook() {}

// The smaller side counts, with 8192 as the ceiling: 4096 x 8192 gives 4096 and 16384 x 16384
// gives 8192. Without a device or a reported limit the result is also 8192.
int32_t Graphics_GetMaxTextureSize() {
    if (g_pDevice == nullptr) return 8192;
    HostDeviceCaps caps;
    Host_DeviceGetCaps(g_pDevice, &caps);
    if (caps.maxTextureWidth == 0 || caps.maxTextureHeight == 0) return 8192;
    return std::min({caps.maxTextureWidth, caps.maxTextureHeight, 8192});
}

// The order matters: textures, surfaces and vertex buffers belong to the device, so they go before
// Graphics_ReleaseDevice.
void Graphics_Shutdown() {
    if (g_Graphics.whiteTexture >= 0) Texture_Free(g_Graphics.whiteTexture);
    g_Graphics.whiteTexture = -1;
    Surface_FreeAll();
    VertexBufferList_FreeAll();
    Graphics_ReleaseDevice();
}

void Graphics_ReleaseDevice() {
    // What was made on the device is let go before the device itself. g_pDevice is cleared
    // afterwards, so a second call skips this part.
    if (g_pDevice != nullptr) {
        DebugText_ForgetFontTexture();
        Shader_DeviceLost();
        TextureObject_FreeAll();
        Host_DeviceRelease(g_pDevice);
    }
    g_pDevice = nullptr;
    g_SavedWindowWidth = g_SavedWindowHeight = -1;
    Display_FreeAdapters();
}

// A headless run shows no box; Graphics_CreateDevice also writes its failure to the log and to
// stderr, so the message is still reported.
void Graphics_ErrorBox(const char* text) {
    if (!g_bHeadless) Host_ShowMessageBox(Host_WindowCaption(), text, false);
}
