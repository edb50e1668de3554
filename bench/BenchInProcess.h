// What the drawing benchmarks share: a built game written to a private folder, and the runner
// started on it inside the benchmark's process as its entry does, up to the main loop, on SDL's
// offscreen driver (a scene is open, frame pacing off).
#pragma once

#include "GameBuilder.h"
#include "GameDesc.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Texture.h"
#include "host/Host_Device.h"
#include "runner/Room.h"
#include "runner/Runner_CommandLine.h"
#include "runner/Runner_Globals.h"
#include "runner/Runner_MainLoop.h"
#include "runner/Runner_Startup.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace bench {

// Writes the game file as data.win of a folder named `name` in the temporary folder; answers the
// folder.
inline std::string WriteGameFolder(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string dir = std::filesystem::temp_directory_path() / name;
    std::filesystem::create_directories(dir + "/xdg");
    std::ofstream(dir + "/data.win", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                             static_cast<std::streamsize>(bytes.size()));
    return dir;
}

// True when the game's first room runs on a device; `extraArgs` follow the runner's own.
inline bool StartRunnerInProcess(const std::string& dir, const std::vector<std::string>& extraArgs = {"-noaudio"}) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("ALSOFT_DRIVERS", "null", 1);
    setenv("XDG_DATA_HOME", (dir + "/xdg").c_str(), 1);
    std::vector<std::string> args{"korvane-runner", "-game", dir + "/data.win"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    CommandLine_Parse(args);
    g_RunnerOptions.gameFile = dir + "/data.win";
    if (!Runner_InitSubsystems()) return false;
    Runner_Start();
    g_bFramePacing = false;
    return g_bRunning && Run_Room != nullptr && g_pDevice != nullptr;
}

// Builds the game of a description into a folder named `name` and starts it as above, its
// output and debug output going to out.log there. Answers the folder, or "" when the game does
// not start (a description or build error is printed).
inline std::string StartDescribedGameInProcess(const char* description, const std::string& name) {
    CGameBuilder builder;
    std::string error;
    std::vector<uint8_t> bytes;
    if (!GameDesc_Parse(description, builder, &error) || !builder.Build(bytes, &error)) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), error.c_str());
        return "";
    }
    const std::string dir = WriteGameFolder(name, bytes);
    const std::string log = dir + "/out.log";
    return StartRunnerInProcess(dir, {"-output", log, "-debugoutput", log}) ? dir : "";
}

// The baseline of the room-drawing benchmarks: n textured quads of `vertices` (six each) drawn
// straight through the device in draws of `perCall` quads, the device waited for.
inline void DrawQuadsDirect(TextureObject* page, const std::vector<Vertex24>& vertices, int n, int perCall) {
    Graphics_SetTexture(0, page);
    Host_DeviceSetVertexLayout(g_pDevice, kHostFVF_XYZ_Diffuse_Tex1, nullptr);
    for (int start = 0; start < n; start += perCall) {
        const int count = std::min(perCall, n - start);
        Host_DeviceDrawUP(g_pDevice, PR_TRIANGLELIST, count * 2, &vertices[static_cast<size_t>(start) * 6], 24);
    }
    Host_DeviceFinish(g_pDevice);
}

}  // namespace bench
