// Frame timing marks and the frame-rate statistics: a mark opens the frame's "Total" first,
// closing more marks than were opened does nothing, a frame holds at most 1024 marks, and the
// statistics follow the rate only after the first 100 frames.
#include <gtest/gtest.h>

#include "foundation/Debug_Timing.h"

#include <string>

TEST(DebugTiming, MarksOpenTheFrameAndStopAtTheTableSize) {
    DebugTiming_Reset();
    DebugTiming_BeginMark(kMarkUpdate, "Update");
    ASSERT_EQ(DebugTiming_MarkCount(), 2);
    EXPECT_EQ(std::string(DebugTiming_Marks()[0].name), "Total");
    EXPECT_EQ(DebugTiming_Marks()[0].colour, kMarkTotal);
    EXPECT_EQ(DebugTiming_Marks()[1].colour, kMarkUpdate);
    EXPECT_GE(DebugTiming_Marks()[0].start, DebugTiming_FrameStart());
    DebugTiming_EndMark();
    DebugTiming_EndMark();
    DebugTiming_EndMark();  // nothing open: nothing happens
    EXPECT_GE(DebugTiming_Marks()[0].end, DebugTiming_Marks()[1].end);
    for (int i = 0; i < 2000; ++i) DebugTiming_BeginMark(kMarkDraw, "Draw");
    EXPECT_EQ(DebugTiming_MarkCount(), kDebugTimingMaxMarks);
    for (int i = 0; i < 3000; ++i) DebugTiming_EndMark();
    // A new frame starts empty but for "Total".
    DebugTiming_CloseFrame();
    DebugTiming_BeginMark(kMarkScroll, "Scroll");
    EXPECT_EQ(DebugTiming_MarkCount(), 2);
    DebugTiming_Reset();
}

TEST(DebugTiming, StatisticsFollowTheRateAfterAHundredFrames) {
    DebugTiming_Reset();
    for (int i = 0; i < 101; ++i) DebugTiming_NoteFrameRate(500.0f);
    EXPECT_EQ(g_FrameRateStats.minimum, 2147483647);
    EXPECT_EQ(g_FrameRateStats.maximum, -2147483647 - 1);
    EXPECT_EQ(g_FrameRateStats.average, 30);
    DebugTiming_NoteFrameRate(50.9f);
    EXPECT_EQ(g_FrameRateStats.minimum, 50);
    EXPECT_EQ(g_FrameRateStats.maximum, 50);
    EXPECT_EQ(g_FrameRateStats.average, 40);
    DebugTiming_NoteFrameRate(70.0f);
    EXPECT_EQ(g_FrameRateStats.minimum, 50);
    EXPECT_EQ(g_FrameRateStats.maximum, 70);
    EXPECT_EQ(g_FrameRateStats.average, 55);
    EXPECT_FLOAT_EQ(g_FrameRateStats.last, 70.0f);
    DebugTiming_Reset();
}
