// Frame pacing with explicit times (no real clock).
#include <gtest/gtest.h>

#include "runner/Runner_Globals.h"
#include "runner/Room_Run.h"
#include "runner/Runner_MainLoop.h"

TEST(FramePacer, WaitFollowsTheRoomSpeed) {
    struct Case {
        int32_t speed;
        int64_t spent;  // microseconds since the frame reference
        int64_t wait;
    };
    const Case cases[] = {
        {60, 5000, 11666},        // 1,000,000 / 60 - 5,000, truncated
        {60, 0, 16666},
        {1, 0, 1000000},          // at most one second
        {0, 0, 1000000},          // a speed of 0 counts as 1
        {30, 40000, 0},           // an overrun frame does not wait
        {1000000, 0, 1},
        {2000000, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        CFramePacer p;
        p.Enter(1000);
        EXPECT_EQ(p.ComputeWait(1000 + c.spent, c.speed), c.wait);
    }
}

TEST(FramePacer, ScheduleFollowsTheFrameReference) {
    CFramePacer p;
    p.Enter(0);
    // A frame that overran: the next frame starts at once and nothing is run twice.
    int64_t t = 50000;
    int64_t wait = p.ComputeWait(t, 60);
    EXPECT_EQ(wait, 0);
    p.AfterSleep(t, wait);
    EXPECT_EQ(p.frameReference, 50000);
    // The next tick 1 ms later waits the rest of its slot.
    EXPECT_EQ(p.ComputeWait(51000, 60), 15666);
}

TEST(FramePacer, ClockGoingBackIsAbsorbed) {
    CFramePacer p;
    p.Enter(5000000);
    p.BeginTick(4000000);
    EXPECT_EQ(p.frameReference, 4000000);
    EXPECT_EQ(p.ComputeWait(4000000, 60), 16666);
    p.AfterSleep(4000000, 16666);
    EXPECT_EQ(p.secondStart, 4016666) << "the second start follows the clock back";
}

TEST(FramePacer, FpsChangesOnlyWhenTheWholeSecondChanges) {
    CFramePacer p;
    p.Enter(0);
    int64_t t = 0;
    for (int i = 0; i < 60; ++i) {
        const int64_t wait = p.ComputeWait(t, 60);
        p.AfterSleep(t, wait);
        t = p.frameReference;
        EXPECT_EQ(p.fps, 0) << "still inside the first second at frame " << i;
    }
    // The 60 frames were due at 16,666 us steps up to 999,960; the next one is due in second 1.
    EXPECT_EQ(t, 999960);
    p.AfterSleep(t, p.ComputeWait(t, 60));
    EXPECT_EQ(p.fps, 60);
    EXPECT_EQ(p.frameCounter, 1);
}

namespace {
int32_t s_speed = 0;
int32_t* TestRoomSpeed() { return &s_speed; }
}  // namespace

TEST(MainLoop, RoomChangeCodesEndTheLoop) {
    const bool wasPacing = g_bFramePacing;
    g_bFramePacing = false;
    Mainloop_RoomSpeedField = TestRoomSpeed;
    s_speed = 0;
    g_bRunning = true;
    g_bDebuggerPaused = false;
    RoomChangeCode = kRoomChangeNone;
    EXPECT_EQ(Mainloop_Process(), 1) << "a room speed of 0 is repaired to 1";
    EXPECT_EQ(s_speed, 1);
    EXPECT_TRUE(g_bRunning);

    for (int32_t code : {kRoomChangeEnd, kRoomChangeQuit}) {
        g_bRunning = true;
        RoomChangeCode = code;
        // The step itself does not clear the code; the tick acts on it after the step.
        EXPECT_EQ(Mainloop_Process(), 60);
        EXPECT_FALSE(g_bRunning);
    }

    // A requested game switch forces the quit code.
    g_bRunning = true;
    RoomChangeCode = kRoomChangeNone;
    g_RunnerEntry.switchGamePath = "/games/other.win";
    Mainloop_Process();
    EXPECT_FALSE(g_bRunning);
    EXPECT_EQ(RoomChangeCode, kRoomChangeQuit);
    g_RunnerEntry.switchGamePath.clear();

    // Paused by the debugger: no step, no room change.
    const int64_t steps = g_StepCounter;
    g_bRunning = true;
    g_bDebuggerPaused = true;
    RoomChangeCode = kRoomChangeEnd;
    Mainloop_Process();
    EXPECT_TRUE(g_bRunning);
    EXPECT_EQ(g_StepCounter, steps);

    g_bDebuggerPaused = false;
    RoomChangeCode = kRoomChangeNone;
    Mainloop_RoomSpeedField = Room_CurrentSpeedField;
    g_bFramePacing = wasPacing;
    g_bRunning = true;
}
