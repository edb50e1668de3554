/*
 * Records the nested time marks of one frame and keeps running frame-rate figures. Marks sit in
 * start order in a fixed array, while a stack of indices remembers those still open, so ending a
 * mark closes the newest open one. Starting a frame drops the previous frame's marks, so a reader
 * has to fetch them before then. The rate statistics are separate state and last across frames
 * until the reset.
 */
#include "foundation/Debug_Timing.h"

#include "foundation/Console.h"
#include "foundation/Timing.h"

FrameRateStats g_FrameRateStats;

namespace {

struct TimingState {
    DebugTimingMark marks[kDebugTimingMaxMarks];
    int32_t count = 0;
    int32_t open[kDebugTimingMaxMarks];
    int32_t openCount = 0;
    uint64_t frameStart = 0;
    bool frameOpen = false;
};
TimingState s_timing;

uint64_t Now() { return static_cast<uint64_t>(Timing_Time()); }

}  // namespace

void DebugTiming_StartFrame() {
    s_timing.count = 0;
    s_timing.openCount = 0;
    s_timing.frameStart = Now();
    // Set before "Total" is opened: DebugTiming_BeginMark starts a frame when none is open, so the
    // two would otherwise call each other without end.
    s_timing.frameOpen = true;
    DebugTiming_BeginMark(kMarkTotal, "Total");
}

void DebugTiming_BeginMark(uint32_t colour, const char* name) {
    if (!s_timing.frameOpen) DebugTiming_StartFrame();
    if (s_timing.count >= kDebugTimingMaxMarks) return;
    const uint64_t now = Now();
    // End equals start until the mark is closed, so one never closed has zero length.
    s_timing.marks[s_timing.count] = DebugTimingMark{now, now, colour, name};
    // Both counts rise together here, so the stack is never deeper than the marks stored and needs
    // no bound check of its own.
    s_timing.open[s_timing.openCount++] = s_timing.count++;
}

void DebugTiming_EndMark() {
    if (s_timing.openCount <= 0) return;
    s_timing.marks[s_timing.open[--s_timing.openCount]].end = Now();
}

bool DebugTiming_FrameOpen() { return s_timing.frameOpen; }
void DebugTiming_CloseFrame() { s_timing.frameOpen = false; }
int32_t DebugTiming_MarkCount() { return s_timing.count; }
const DebugTimingMark* DebugTiming_Marks() { return s_timing.marks; }
uint64_t DebugTiming_FrameStart() { return s_timing.frameStart; }

void DebugTiming_NoteFrameRate(float rate) {
    FrameRateStats& s = g_FrameRateStats;
    const int32_t whole = static_cast<int32_t>(rate);
    // Tested before the count is raised: the first 101 calls only count and set the last rate.
    if (s.frames > 100) {
        if (whole < s.minimum) s.minimum = whole;
        if (whole > s.maximum) s.maximum = whole;
        // Halving weights recent frames most: from 30, a rate of 60 gives 45 and another 60 gives
        // 52. The 64-bit sum cannot overflow.
        s.average = static_cast<int32_t>((static_cast<int64_t>(whole) + s.average) / 2);
    }
    ++s.frames;
    s.last = rate;
}

void DebugTiming_PrintStats() {
    static const char kDashes[] = "---------------------------------------------------------------\n";
    static_assert(sizeof kDashes == 63 + 2);
    g_pRunnerLog->Output("%s", kDashes);
    g_pRunnerLog->Output("minFPS, maxFPS, avgFPS\n");
    g_pRunnerLog->Output("%d, %d, %d\n", g_FrameRateStats.minimum, g_FrameRateStats.maximum, g_FrameRateStats.average);
    g_pRunnerLog->Output("%s", kDashes);
}

void DebugTiming_Reset() {
    s_timing.count = s_timing.openCount = 0;
    s_timing.frameOpen = false;
    g_FrameRateStats = FrameRateStats{};
}
