#include "runner/Runner_MainLoop.h"

#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "foundation/Random.h"
#include "foundation/Timing.h"
#include "host/Host_Signals.h"
#include "runner/RunnerGameState.h"
#include "runner/Runner_Globals.h"
#include "runner/Input_Gamepad.h"
#include "runner/Input_VirtualButtons.h"
#include "runner/Room_Run.h"
#include "runner/Runner_Graphics.h"
#include "runner/Runner_Network.h"
#include "runner/Runner_SoundHost.h"
#include "runner/Runner_Startup.h"
#include "vm/Profiler.h"

VMGateValue<int32_t> RoomChangeCode = kRoomChangeNone;
std::atomic<bool> g_bFramePacing{true};
std::atomic<bool> g_bDebuggerPaused{false};
bool g_bDrawEventEnabled = true;
int32_t g_WindowResizeCountdown = 0;
int64_t g_LastStepTime = 0;
int64_t g_StepCounter = 0;
CFramePacer g_FramePacer;

namespace {
// The least idle time before a frame for which a frame the window holds back is shown first.
constexpr int64_t kShowHeldFrameWaitUs = 2000;

// The room speed as a divisor: a speed of 0 or less is repaired to 1 in the room itself.
int32_t CurrentSpeed() {
    int32_t* speed = Mainloop_RoomSpeedField();
    if (speed == nullptr) return 60;
    if (*speed <= 0) *speed = 1;
    return *speed;
}
}  // namespace

int32_t* (*Mainloop_RoomSpeedField)() = Room_CurrentSpeedField;

void CFramePacer::Enter(int64_t now) {
    frameReference = now;
    secondStart = now;
    fps = 0;
    frameCounter = 0;
}

void CFramePacer::BeginTick(int64_t tickStart) {
    if (tickStart < frameReference) frameReference = tickStart;
}

int64_t CFramePacer::ComputeWait(int64_t tickStart, int32_t speed, int64_t ownTime) const {
    if (speed <= 0) speed = 1;
    const int64_t elapsed = tickStart - frameReference - ownTime;
    double wait = 1000000.0 / speed - static_cast<double>(elapsed);
    if (!(wait > 0.0)) return 0;
    if (wait >= 1000000.0) return 1000000;
    return static_cast<int64_t>(wait);
}

void CFramePacer::AfterSleep(int64_t tickStart, int64_t wait) {
    frameReference = tickStart + wait;
    if (frameReference < secondStart) secondStart = frameReference;
    if (frameReference / 1000000 > secondStart / 1000000) {
        fps = frameCounter;
        frameCounter = 0;
        secondStart = frameReference;
    }
    ++frameCounter;
}

void Run_EnterMainLoop() {
    g_FramePacer.Enter(Timing_Time());
    ProcessMessages();
    g_pRunnerLog->Output("**********************************.\n");
    g_pRunnerLog->Output("Entering main loop.\n");
    g_pRunnerLog->Output("**********************************.\n");
    MemoryManager::DumpMemory();
    g_LastStepTime = Timing_Time();
}

void Run_Start() {
    // A stop signal during start-up: the game never starts.
    if (Host_StopSignal() != 0) return;
    if (!g_bRunning) {
        g_bRunning = true;
        StartGame();
    }
    // A headless run that ended after the first room creation code never enters play, nor does
    // a game stopped by a signal while its first room started.
    if (Runner_HeadlessExitReached() || Host_StopSignal() != 0) return;
    g_bRunning = true;
    g_bDebuggerPaused = false;
    Run_EnterMainLoop();
    if (g_RunnerEntry.waitingForDebugger) {
        g_bDebuggerPaused = true;
        Profiler::Init(nullptr, 0, g_RunnerOptions.gameFile.c_str());
        g_pUserConsole->Output("...Waiting for debugger to connect...\n");
    } else if (!g_RunnerOptions.profileDumpFile.empty()) {
        Profiler::Init(g_RunnerOptions.profileDumpFile.c_str(), g_RunnerOptions.profileDumpInterval,
                       g_RunnerOptions.gameFile.c_str());
    }
}

int32_t Mainloop_Process() {
    MemoryManager::FrameTick();
    Profiler::StartFrame();
    const int64_t tickStart = Timing_Time();
    g_FramePacer.BeginTick(tickStart);
    const int32_t speed = CurrentSpeed();
    const int64_t wait = g_FramePacer.ComputeWait(tickStart, speed, Profiler_OwnTime());
    // A frame the window holds back reaches the screen before any idle time (or a pause) rather
    // than when the next frame starts: showing it costs a copy, which only a busy loop skips.
    if ((g_bDebuggerPaused || (g_bFramePacing && wait >= kShowHeldFrameWaitUs)) &&
        g_RunnerGraphics.showHeldFrame != nullptr)
        g_RunnerGraphics.showHeldFrame();
    if (g_bFramePacing) {
        CProfilerScope sync(PHASE_RoomSpeedSync);
        Timing_Sleep(wait);
    }
    if (!g_bRunning) {
        Profiler::EndFrame();
        return 60;
    }
    g_FramePacer.AfterSleep(tickStart, wait);
    g_RunnerGameState.fps = g_FramePacer.fps;
    if (g_SoundHooks.tick != nullptr) {
        CProfilerScope sound(PHASE_SoundTick);
        g_SoundHooks.tick();
    }

    if (!g_bDebuggerPaused) {
        if (g_WindowResizeCountdown > 1) {
            if (g_RunnerGraphics.applyWindowSize != nullptr) g_RunnerGraphics.applyWindowSize();
            --g_WindowResizeCountdown;
        } else if (g_WindowResizeCountdown == 1) {
            if (g_RunnerGraphics.resetDevice != nullptr) g_RunnerGraphics.resetDevice();
            g_WindowResizeCountdown = 0;
        }
        if (g_RunnerGraphics.startFrame != nullptr) g_RunnerGraphics.startFrame();
        Profiler::BeginStep();
        DoAStep();
        Profiler::EndStep();
        VirtualButtons_Draw();
        // A pending change to a room index ends the frame without presenting it.
        if (g_RunnerGraphics.endFrame != nullptr)
            g_RunnerGraphics.endFrame(RoomChangeCode < 0 && g_bDrawEventEnabled);
        if (!g_RunnerEntry.switchGamePath.empty()) RoomChangeCode = kRoomChangeQuit;
        switch (RoomChangeCode) {
        case kRoomChangeNone:
            break;
        case kRoomChangeEnd:
        case kRoomChangeQuit:
            g_bRunning = false;
            // The last frame ran a step: it counts in the profile like any other.
            Profiler::EndFrame();
            return 60;
        case kRoomChangeRestart:
            Game_End();
            // A restarted game sees the random sequence of a new one.
            CRand_SetSeed(2101988);
            Gamepads_PostDiscovered();
            StartGame();
            break;
        default:
            if (RoomChangeCode >= 0) Room_Goto(RoomChangeCode);
            break;
        }
    }
    Profiler::EndFrame();
    if (g_DebuggerHooks.tick != nullptr) g_DebuggerHooks.tick();
    return CurrentSpeed();
}

