// A built game run inside the test process in a window on SDL's offscreen driver, its ticks
// driven one by one: the runner's entry cut at its ticks, so that a test can push window events
// between them or read the device back.
#pragma once

#include <gtest/gtest.h>

#include "support/GameCode.h"
#include "support/RunnerLaunch.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Device.h"
#include "host/Host_Device.h"
#include "host/Host_Window.h"
#include "runner/IO_Input.h"
#include "runner/Room_Run.h"
#include "runner/Runner_CommandLine.h"
#include "runner/Runner_Globals.h"
#include "runner/Runner_MainLoop.h"
#include "runner/Runner_Startup.h"
#include "vm/VM_Context.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace runner_test {

// Start makes the window and device and starts the game, Tick pumps the events pushed since
// the last tick and runs one tick, Output ends the game as the entry does and gives its -output
// log.
class InProcessGame {
public:
    // `args` go on the command line after the game and the logs (e.g. "-record", a file).
    explicit InProcessGame(const GameFolder& folder, std::vector<std::string> args = {})
        : m_folder(folder), m_args(std::move(args)) {}

    ~InProcessGame() {
        Output();
        // The folders named here go with the test's folder.
        for (const auto& [name, value] : m_savedEnv)
            if (value.empty())
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), value.c_str(), 1);
    }

    bool Start() {
        for (const char* name : {"XDG_DATA_HOME", "TMPDIR", "XDG_CACHE_HOME"}) {
            const char* value = std::getenv(name);
            m_savedEnv.emplace_back(name, value != nullptr ? value : "");
        }
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("ALSOFT_DRIVERS", "null", 1);
        setenv("XDG_DATA_HOME", m_folder.Data().c_str(), 1);
        setenv("TMPDIR", m_folder.Temp().c_str(), 1);
        setenv("XDG_CACHE_HOME", m_folder.Cache().c_str(), 1);
        std::vector<std::string> line{"korvane-runner", "-game",       m_folder.Game(), "-output", m_folder.OutputLog(),
                                      "-debugoutput",   m_folder.DebugLog()};
        line.insert(line.end(), m_args.begin(), m_args.end());
        // A run starts as in a fresh process, whatever an earlier run of this one set.
        Runner_ResetRunState(RunReset::Process);
        // A run in a window unless asked otherwise, whatever an earlier run of the process was.
        g_bHeadless = std::find(m_args.begin(), m_args.end(), "-headless") != m_args.end();
        CommandLine_Parse(line);
        g_RunnerOptions.gameFile = m_folder.Game();
        if (!Runner_InitSubsystems()) return false;
        Runner_Start();
        g_bFramePacing = false;
        return g_bRunning;
    }

    void Tick() {
        ProcessMessages();
        IO_SnapshotTouch();
        Mainloop_Process();
    }

    std::string Output() {
        if (!m_ended) {
            m_ended = true;
            Game_End();
            Profiler_DumpAtExit();
            Host_PostQuit();
            Runner_Shutdown();
            Run_FreeState();
        }
        return m_folder.Output();
    }

    // Ticks until the output holds `text` (at most `ticks` ticks); everything printed meanwhile.
    std::string TickUntil(const std::string& text, int ticks) {
        std::string seen;
        for (int i = 0; i < ticks && seen.find(text) == std::string::npos; ++i) {
            Tick();
            seen += NewOutput();
        }
        return seen;
    }

    // The lines printed since the last call that begin with one of the prefixes (all when none
    // is given).
    std::string NewOutput(std::initializer_list<const char*> prefixes = {}) {
        const std::string all = m_folder.Output();
        const std::string fresh = all.substr(std::min(m_seen, all.size()));
        m_seen = all.size();
        std::string kept;
        for (const std::string& line : e2e::Lines(fresh)) {
            bool keep = prefixes.size() == 0;
            for (const char* p : prefixes) keep = keep || line.rfind(p, 0) == 0;
            if (keep) kept += line + "\n";
        }
        return kept;
    }

private:
    const GameFolder& m_folder;
    std::vector<std::string> m_args;
    size_t m_seen = 0;
    bool m_ended = false;
    std::vector<std::pair<std::string, std::string>> m_savedEnv;
};

// The -output log of a game run in process for `ticks` ticks with a debugger attached, so that
// every run of code takes the debugger's loop: beside a headless run, the same game in both loops.
inline std::string OutputInDebuggerLoop(const std::string& description, int ticks) {
    GameFolder folder(description);
    InProcessGame game(folder);
    if (!game.Start()) {
        ADD_FAILURE() << "the game did not start";
        return "";
    }
    g_VMDebuggerAttached = true;
    for (int t = 0; t < ticks; ++t) game.Tick();
    g_VMDebuggerAttached = false;
    return game.Output();
}

// The back buffer's pixel at (x, y) of the running game's device (0xAARRGGBB, rows from the top).
inline uint32_t BackBufferPixel(int32_t x, int32_t y) {
    GraphicsFlush();
    uint8_t bgra[4] = {};
    EXPECT_TRUE(Host_DeviceReadPixels(g_pDevice, Host_DeviceBackBuffer(g_pDevice), x, y, 1, 1, bgra));
    return uint32_t(bgra[0]) | uint32_t(bgra[1]) << 8 | uint32_t(bgra[2]) << 16 | uint32_t(bgra[3]) << 24;
}

}  // namespace runner_test
