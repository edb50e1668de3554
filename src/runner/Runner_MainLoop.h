// One tick of the main loop: frame pacing to the room speed, frames-per-second counting, one
// game step and the pending room change. Also the start of play.
#pragma once

#include <atomic>
#include <cstdint>

#include "vm/VM_RunGate.h"

// Room-change codes: -1 none, a room index, or one of these.
constexpr int32_t kRoomChangeNone = -1;
constexpr int32_t kRoomChangeEnd = -100;
constexpr int32_t kRoomChangeRestart = -200;
constexpr int32_t kRoomChangeQuit = -400;

// The pending room change. Every write moves the run gate: a dispatch's walk hands over no
// instance past a pending change without a look at it (Event_AllowedNow).
extern VMGateValue<int32_t> RoomChangeCode;
extern std::atomic<bool> g_bFramePacing;     // cleared only by the remote debugger: no sleeping
extern std::atomic<bool> g_bDebuggerPaused;  // ticks run no step and draw no frame
extern bool g_bDrawEventEnabled;     // draw_enable_drawevent
extern int32_t g_WindowResizeCountdown;
extern int64_t g_LastStepTime;
extern int64_t g_StepCounter;

// The pacing state. All times are microseconds of the process clock.
struct CFramePacer {
    int64_t frameReference = 0;  // when the current frame was due to start
    int64_t secondStart = 0;
    int32_t frameCounter = 0;
    int32_t fps = 0;

    // Loop entry: everything starts from now.
    void Enter(int64_t now);
    // The start of a tick: a clock that went back moves the frame reference back to it.
    void BeginTick(int64_t tickStart);
    // The wait before the frame: 1,000,000 / speed less the time already spent since the frame
    // reference (less `ownTime`), clamped to 0 .. 1,000,000 whole microseconds.
    int64_t ComputeWait(int64_t tickStart, int32_t speed, int64_t ownTime = 0) const;
    // After the sleep: the next frame is due at tickStart + wait; counts the frame and rolls the
    // frames-per-second count over when the whole second changes.
    void AfterSleep(int64_t tickStart, int64_t wait);
};
extern CFramePacer g_FramePacer;

// The current room's speed field, or null without a current room: Room_CurrentSpeedField, a
// test seam (a test puts its own in place and puts it back after).
extern int32_t* (*Mainloop_RoomSpeedField)();

// Runs one tick; returns the current room's speed (60 without a room).
int32_t Mainloop_Process();
// Starts play: starts the game when it is not running yet and enters the loop.
void Run_Start();
void Run_EnterMainLoop();

// One step of the game.
void DoAStep();
// What the step remembers of the last room it ran (no running time line, every instance at
// rest) is forgotten: a game starts or starts again.
void Step_ForgetProofs();

// The room and game operations the tick calls (the room module provides them).
void StartGame();
void Game_End();
void Room_Goto(int32_t room);
void Run_InitState();
