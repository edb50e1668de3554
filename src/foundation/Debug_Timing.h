// Frame timing marks: each frame the runner records a few coloured marks (the whole frame,
// opened first as "Total", and its main phases) that the debug overlay draws as bars; and the
// frame-rate statistics the overlay keeps and the shutdown logs. Main thread only.
#pragma once

#include <cstdint>

struct DebugTimingMark {
    uint64_t start;  // microseconds of the process clock
    uint64_t end;
    uint32_t colour;   // 0xAABBGGRR
    const char* name;  // not owned
};
static_assert(sizeof(DebugTimingMark) == 32);

constexpr int32_t kDebugTimingMaxMarks = 1024;

// The marks the runner makes.
constexpr uint32_t kMarkTotal = 0xFF000080u;
constexpr uint32_t kMarkInput = 0xFF00FF00u;
constexpr uint32_t kMarkUpdate = 0xFF0000FFu;
constexpr uint32_t kMarkDraw = 0xFF00FFFFu;
constexpr uint32_t kMarkScroll = 0xFF008080u;
constexpr uint32_t kMarkText = 0x00FFFF00u;

// The frame rate the overlay measured last, and its minimum, maximum and average (from the
// 101st frame on).
struct FrameRateStats {
    float last = 0.0f;
    int32_t frames = 0;
    int32_t minimum = 2147483647;
    int32_t maximum = -2147483647 - 1;
    int32_t average = 30;
};
extern FrameRateStats g_FrameRateStats;

// Clears the marks, notes the frame's start and opens "Total".
void DebugTiming_StartFrame();
// Opens a mark (starting a frame first when none is open); beyond 1024 marks in a frame nothing.
void DebugTiming_BeginMark(uint32_t colour, const char* name);
// Closes the innermost open mark; nothing when none is open.
void DebugTiming_EndMark();
// Whether a frame is open, and closes it (the next mark starts a new one).
bool DebugTiming_FrameOpen();
void DebugTiming_CloseFrame();
// The marks of this frame and the frame's start.
int32_t DebugTiming_MarkCount();
const DebugTimingMark* DebugTiming_Marks();
uint64_t DebugTiming_FrameStart();
// Takes one frame's rate (frames per second) into the statistics: the minimum, maximum and
// average follow it once more than 100 frames were counted.
void DebugTiming_NoteFrameRate(float rate);
// Logs the minimum, maximum and average frame rate between two lines of dashes.
void DebugTiming_PrintStats();
// Everything back to its start (a new game in the same process).
void DebugTiming_Reset();

// A mark for a scope.
class CDebugTimingMark {
public:
    CDebugTimingMark(uint32_t colour, const char* name) { DebugTiming_BeginMark(colour, name); }
    ~CDebugTimingMark() { DebugTiming_EndMark(); }
    CDebugTimingMark(const CDebugTimingMark&) = delete;
    CDebugTimingMark& operator=(const CDebugTimingMark&) = delete;
};
