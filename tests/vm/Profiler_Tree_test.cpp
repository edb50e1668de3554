// The profiler's call tree and its status block: records shared by id under one parent, the
// frame counts, the wire layout of the records and samples, and the empty block.
#include <gtest/gtest.h>

#include "vm/Profiler.h"
#include "vm/RValue.h"

#include <chrono>
#include <cstring>
#include <vector>

namespace {

struct Reader {
    const std::vector<uint8_t>& bytes;
    size_t at = 0;
    template <typename T>
    T Get() {
        T value{};
        if (at + sizeof(T) > bytes.size()) {
            ADD_FAILURE() << "read past the end at " << at;
            return value;
        }
        std::memcpy(&value, bytes.data() + at, sizeof(T));
        at += sizeof(T);
        return value;
    }
};

class ProfilerTree : public ::testing::Test {
protected:
    void SetUp() override {
        Profiler::Init(nullptr, 0);
        Profiler::SetEnabled(true);
    }
    void TearDown() override { Profiler::Shutdown(); }
    // One frame: a step whose two phases both call built-in 3, plus a sound phase.
    static void Frame() {
        Profiler::StartFrame();
        Profiler::BeginStep();
        for (uint32_t phase : {PHASE_HandleStep, PHASE_HandleCollision, PHASE_HandleStep}) {
            Profiler::Push(kProfilerPhase, phase);
            Profiler::Push(kProfilerBuiltin, 3);
            Profiler::Pop();
            Profiler::Pop();
        }
        Profiler::EndStep();
        Profiler::Push(kProfilerPhase, PHASE_SoundTick);
        Profiler::Pop();
        Profiler::EndFrame();
    }
};

TEST_F(ProfilerTree, MarkersOfOneIdUnderOneParentShareARecord) {
    Frame();
    Frame();
    const std::vector<ProfilerRecord>& r = Profiler::Records();
    // root, DoAStep, HandleStep, its built-in, HandleCollision, its built-in, SoundTick
    ASSERT_EQ(r.size(), 7u);
    EXPECT_EQ(r[1].id, kProfilerPhase << 28 | PHASE_DoAStep);
    EXPECT_EQ(r[1].calls, 2u);
    EXPECT_EQ(r[2].id, kProfilerPhase << 28 | PHASE_HandleStep);
    EXPECT_EQ(r[2].calls, 4u);
    EXPECT_EQ(r[3].id, 3u);
    EXPECT_EQ(r[3].calls, 4u);
    EXPECT_EQ(r[5].id, 3u);
    EXPECT_EQ(r[5].calls, 2u);
    // The tree: root -> DoAStep, SoundTick; DoAStep -> HandleStep, HandleCollision.
    EXPECT_EQ(r[0].firstChild, 1);
    EXPECT_EQ(r[1].nextSibling, 6);
    EXPECT_EQ(r[1].firstChild, 2);
    EXPECT_EQ(r[2].nextSibling, 4);
    EXPECT_EQ(r[2].firstChild, 3);
    EXPECT_EQ(r[4].firstChild, 5);
    EXPECT_EQ(Profiler::FrameCount(), 2u);
    EXPECT_EQ(Profiler::MarkerName(r[2].id), "[HandleStep]");
    EXPECT_EQ(Profiler::MarkerName(9u << 28 | 1), "<?>");
}

TEST_F(ProfilerTree, AStatusBlockCarriesTheRecordsAndSamplesThenStartsAgain) {
    std::vector<uint8_t> empty;
    Profiler::Serialise(empty);
    EXPECT_EQ(empty, std::vector<uint8_t>(4, 0)) << "no frame counted yet";

    Frame();
    std::vector<uint8_t> block;
    Profiler::Serialise(block);
    Reader in{block};
    EXPECT_EQ(in.Get<int32_t>(), 1);
    in.Get<float>();
    in.Get<float>();
    in.Get<float>();
    ASSERT_EQ(in.Get<int32_t>(), 7);
    const uint32_t ids[] = {0, 600021, 600004, 3, 600000, 3, 600017};
    const int32_t firstChild[] = {1, 2, 3, -1, 5, -1, -1};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(in.Get<uint32_t>(), ids[i]) << i;
        in.Get<uint32_t>();
        in.Get<uint32_t>();
        EXPECT_EQ(in.Get<int32_t>(), firstChild[i]) << i;
        in.Get<int32_t>();
    }
    ASSERT_EQ(in.Get<uint32_t>(), 1u) << "sample mode sends its samples";
    in.Get<uint32_t>();
    in.Get<uint32_t>();
    EXPECT_EQ(in.Get<uint32_t>(), 7u);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(in.Get<uint32_t>(), ids[i]);
        in.Get<uint32_t>();
        const uint32_t links = in.Get<uint32_t>();
        EXPECT_EQ(links & 0xFFFF, static_cast<uint32_t>(firstChild[i]) & 0xFFFF) << i;
    }
    EXPECT_EQ(in.at, block.size());

    // The counts started again: the next request without a frame is empty.
    std::vector<uint8_t> again;
    Profiler::Serialise(again);
    EXPECT_EQ(again.size(), 4u);
    EXPECT_EQ(Profiler::Records().size(), 1u);
}

TEST_F(ProfilerTree, InsideAFrameOrWhileSuspendedNothingIsCounted) {
    Profiler::StartFrame();
    std::vector<uint8_t> inFrame;
    Profiler::Serialise(inFrame);
    EXPECT_EQ(inFrame.size(), 4u);
    Profiler::EndFrame();

    Profiler::Suspend(true);
    EXPECT_FALSE(g_ProfilerRecording);
    Frame();
    Profiler::Suspend(false);
    EXPECT_EQ(Profiler::FrameCount(), 1u);
}

TEST_F(ProfilerTree, APopWithNothingOpenChangesNothing) {
    Profiler::StartFrame();
    Profiler::Pop();
    Profiler::Push(kProfilerPhase, PHASE_DrawRoom);
    Profiler::Pop();
    Profiler::Pop();
    Profiler::EndFrame();
    const std::vector<ProfilerRecord>& r = Profiler::Records();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].calls, 0u);
    EXPECT_EQ(r[1].calls, 1u);
}

// Quick forms that stand in for a built-in's: one that answers with the absolute value, one that
// declines.
bool AbsForm(RValue* result, CInstance*, int32_t, const RValue* a0, const RValue*, const RValue*) {
    *result = RValue_MakeReal(a0->val < 0 ? -a0->val : a0->val);
    return true;
}
bool DecliningForm(RValue*, CInstance*, int32_t, const RValue*, const RValue*, const RValue*) { return false; }

// The children of record i, by their links.
std::vector<int32_t> ChildrenOf(const std::vector<ProfilerRecord>& r, int32_t i) {
    std::vector<int32_t> children;
    for (int32_t c = r[static_cast<size_t>(i)].firstChild; c >= 0; c = r[static_cast<size_t>(c)].nextSibling)
        children.push_back(c);
    return children;
}

// A quick form's try while recording counts one call of the built-in under the open marker when
// it answers (more of them than the ring holds in one frame) and nothing when it declines.
TEST_F(ProfilerTree, AQuickFormThatAnswersCountsOneCallUnderTheOpenMarker) {
    Profiler::StartFrame();
    Profiler::Push(kProfilerPhase, PHASE_HandleStep);
    double sum = 0;
    for (int i = 0; i < 3000; ++i) {
        const RValue arg = RValue_MakeReal(-i);
        RValue result = RValue_MakeReal(0);
        ASSERT_TRUE(Profiler::QuickMarked(AbsForm, 5, &result, nullptr, 1, &arg, nullptr, nullptr));
        sum += result.val;
        EXPECT_FALSE(Profiler::QuickMarked(DecliningForm, 6, &result, nullptr, 1, &arg, nullptr, nullptr));
    }
    Profiler::Pop();
    Profiler::EndFrame();
    EXPECT_EQ(sum, 2999.0 * 3000.0 / 2);
    const std::vector<ProfilerRecord>& r = Profiler::Records();
    ASSERT_EQ(r.size(), 3u) << "root, the phase and the built-in that answered";
    EXPECT_EQ(r[1].id, kProfilerPhase << 28 | PHASE_HandleStep);
    EXPECT_EQ(r[1].calls, 1u);
    EXPECT_EQ(r[2].id, 5u);
    EXPECT_EQ(r[2].calls, 3000u);
    EXPECT_EQ(ChildrenOf(r, 1), std::vector<int32_t>{2});
}

// Tries of quick forms in runs, as a loop makes them: every try is counted once under the marker
// open at it, where a run of one form's tries is broken by a marker between them (a nested call),
// by the tries of other forms (two forms by turns, three), by a timed try, or by the ring being
// taken in (when it is full, and when the tree is looked at in the middle of a run).
TEST_F(ProfilerTree, RunsOfQuickTriesAreCountedOnceEachUnderTheirOwnMarker) {
    const RValue arg = RValue_MakeReal(-3);
    RValue result = RValue_MakeReal(0);
    const auto tries = [&](uint32_t index, int count) {
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(Profiler::QuickMarked(AbsForm, index, &result, nullptr, 1, &arg, nullptr, nullptr));
    };
    Profiler::StartFrame();
    Profiler::Push(kProfilerPhase, PHASE_HandleStep);
    tries(5, 100);
    Profiler::Push(kProfilerCode, 2);
    tries(5, 7);
    Profiler::Pop();
    tries(5, 50);
    for (int i = 0; i < 40; ++i) {
        tries(5, 1);
        tries(6, 2);
    }
    for (int i = 0; i < 20; ++i) {
        tries(6, 1);
        tries(7, 1);
        tries(5, 1);
    }
    // A run that the tree's look takes in half-way, and one across a full ring's take-in.
    tries(5, 30);
    EXPECT_EQ(Profiler::Records().size(), 7u);
    tries(5, 30);
    // The ring filled to its last note, which the run's first try takes.
    uint64_t moreOf6 = 0;
    while (g_ProfilerNoteEnd - g_ProfilerNoteNext > 1) {
        if (g_ProfilerNoteEnd - g_ProfilerNoteNext == 2) {
            tries(6, 1);
            ++moreOf6;
            continue;
        }
        Profiler::Push(kProfilerCode, 3);
        Profiler::Pop();
    }
    tries(5, 200);
    Profiler::Pop();
    Profiler::EndFrame();

    const std::vector<ProfilerRecord>& r = Profiler::Records();
    // root, the phase, built-in 5 under it, code 2, built-in 5 under code 2, built-ins 6 and 7,
    // code 3
    ASSERT_EQ(r.size(), 8u);
    EXPECT_EQ(r[2].id, 5u);
    EXPECT_EQ(r[2].calls, 100u + 50 + 40 + 20 + 30 + 30 + 200);
    EXPECT_EQ(r[3].id, kProfilerCode << 28 | 2);
    EXPECT_EQ(r[4].id, 5u);
    EXPECT_EQ(r[4].calls, 7u);
    EXPECT_EQ(ChildrenOf(r, 3), std::vector<int32_t>{4});
    EXPECT_EQ(r[5].id, 6u);
    EXPECT_EQ(r[5].calls, 80u + 20 + moreOf6);
    EXPECT_EQ(r[6].id, 7u);
    EXPECT_EQ(r[6].calls, 20u);
    EXPECT_EQ(r[7].id, kProfilerCode << 28 | 3);
    EXPECT_EQ(ChildrenOf(r, 1), (std::vector<int32_t>{2, 3, 5, 6, 7}));
}

// A form that takes at least a microsecond: the untimed tries of a run, counted together, are each
// given the mean time of the timed ones.
bool SlowForm(RValue* result, CInstance*, int32_t, const RValue*, const RValue*, const RValue*) {
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::microseconds(1)) {
    }
    *result = RValue_MakeReal(1);
    return true;
}

TEST_F(ProfilerTree, TheUntimedTriesOfARunAreEachGivenTheMeanTime) {
    constexpr int kTries = 2000;
    const RValue arg = RValue_MakeReal(1);
    RValue result = RValue_MakeReal(0);
    Profiler::StartFrame();
    for (int i = 0; i < kTries; ++i) Profiler::QuickMarked(SlowForm, 8, &result, nullptr, 1, &arg, nullptr, nullptr);
    Profiler::EndFrame();
    const std::vector<ProfilerRecord>& r = Profiler::Records();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[1].calls, static_cast<uint64_t>(kTries));
    EXPECT_GE(r[1].totalNs, 800u * kTries) << "each try took at least 1 us";
}

// The profiler's measured costs are taken off the times of the markers around them: markers with
// next to nothing inside them, nested, and quick forms' markers among them, still get times that
// never wrap below 0, and every marker's total is at least the sum of its children's.
TEST_F(ProfilerTree, TimesWithTheProfilersCostsTakenOffStayOrdered) {
    const RValue arg = RValue_MakeReal(-2);
    RValue result = RValue_MakeReal(0);
    for (int frame = 0; frame < 3; ++frame) {
        Profiler::StartFrame();
        Profiler::BeginStep();
        for (int i = 0; i < 700; ++i) {
            Profiler::Push(kProfilerCode, 1);
            Profiler::Push(kProfilerCode, 2);
            Profiler::Push(kProfilerBuiltin, 3);
            Profiler::Pop();
            Profiler::QuickMarked(AbsForm, 4, &result, nullptr, 1, &arg, nullptr, nullptr);
            Profiler::Pop();
            Profiler::QuickMarked(AbsForm, 4, &result, nullptr, 1, &arg, nullptr, nullptr);
            Profiler::Pop();
        }
        Profiler::EndStep();
        Profiler::EndFrame();
    }
    const std::vector<ProfilerRecord>& r = Profiler::Records();
    // root, DoAStep, code 1, code 2, built-in 3, built-in 4 under code 2, built-in 4 under code 1
    ASSERT_EQ(r.size(), 7u);
    for (int32_t i = 1; i < static_cast<int32_t>(r.size()); ++i) {
        EXPECT_LT(r[static_cast<size_t>(i)].totalNs, 1000000000u) << "record " << i << " wrapped below 0";
        uint64_t children = 0;
        for (const int32_t c : ChildrenOf(r, i)) children += r[static_cast<size_t>(c)].totalNs;
        EXPECT_GE(r[static_cast<size_t>(i)].totalNs, children) << "record " << i;
    }
    EXPECT_EQ(r[2].calls, 2100u);
    EXPECT_EQ(r[5].calls, 2100u);
    EXPECT_EQ(r[6].calls, 2100u);
}

// The sampled markers (script calls and full built-in calls, as the interpreter notes them: most
// of them untimed) in a recursion deeper than the stack of their draws holds, over many ring
// flushes: every call is counted under its own parent, every record's total is at least its
// children's and never wraps, and the untimed calls are given time (the leaves' records are far
// from empty).
void Recurse(int depth) {
    Profiler::PushCode(7);
    if (depth > 1) {
        Recurse(depth - 1);
    } else {
        for (int i = 0; i < 4; ++i) {
            const bool timed = Profiler::PushBuiltinSampled(9);
            volatile double work = 0;
            for (int k = 0; k < 50; ++k) work = work + k;
            Profiler::PopSampled(timed);
        }
    }
    Profiler::PopCode();
}

TEST_F(ProfilerTree, SampledMarkersCountEveryCallAndKeepTimesOrdered) {
    constexpr int kDepth = 70, kRuns = 300;
    for (int frame = 0; frame < 2; ++frame) {
        Profiler::StartFrame();
        Profiler::Push(kProfilerPhase, PHASE_HandleStep);
        for (int run = 0; run < kRuns / 2; ++run) Recurse(kDepth);
        Profiler::Pop();
        Profiler::EndFrame();
    }
    const std::vector<ProfilerRecord>& r = Profiler::Records();
    // root, the phase, one record a level of the recursion, the built-in under the deepest
    ASSERT_EQ(r.size(), static_cast<size_t>(kDepth + 3));
    EXPECT_EQ(r[1].calls, 2u);
    for (int32_t i = 2; i < kDepth + 2; ++i) {
        EXPECT_EQ(r[static_cast<size_t>(i)].id, kProfilerCode << 28 | 7) << "record " << i;
        EXPECT_EQ(r[static_cast<size_t>(i)].calls, static_cast<uint64_t>(kRuns)) << "record " << i;
        EXPECT_EQ(ChildrenOf(r, i), std::vector<int32_t>{i + 1}) << "record " << i;
    }
    EXPECT_EQ(r[kDepth + 2].id, 9u);
    EXPECT_EQ(r[kDepth + 2].calls, 4u * kRuns);
    EXPECT_GT(r[kDepth + 2].totalNs, 0u);
    for (int32_t i = 1; i < static_cast<int32_t>(r.size()); ++i) {
        EXPECT_LT(r[static_cast<size_t>(i)].totalNs, 1000000000u) << "record " << i << " wrapped below 0";
        uint64_t children = 0;
        for (const int32_t c : ChildrenOf(r, i)) children += r[static_cast<size_t>(c)].totalNs;
        EXPECT_GE(r[static_cast<size_t>(i)].totalNs, children) << "record " << i;
    }
}

// The untimed calls of a sampled marker whose record has few timed ones yet are given the mean own
// time of the timed sampled markers: the own time of a long marker that is not sampled (an
// event's code) stays out of that mean, so a few short calls inside a long event are not given
// the event's time (nor does the event's total grow by it).
TEST_F(ProfilerTree, FewSampledCallsInALongEventAreNotGivenTheEventsTime) {
    constexpr int kFrames = 6, kCalls = 4;
    for (int frame = 0; frame < kFrames; ++frame) {
        Profiler::StartFrame();
        Profiler::Push(kProfilerCode, 1);
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(2)) {
        }
        for (int i = 0; i < kCalls; ++i) {
            const bool timed = Profiler::PushBuiltinSampled(9);
            Profiler::PopSampled(timed);
        }
        Profiler::Pop();
        Profiler::EndFrame();
    }
    const std::vector<ProfilerRecord>& r = Profiler::Records();
    ASSERT_EQ(r.size(), 3u) << "root, the event's code and the built-in";
    EXPECT_EQ(r[1].calls, static_cast<uint64_t>(kFrames));
    EXPECT_EQ(r[2].calls, static_cast<uint64_t>(kFrames * kCalls));
    EXPECT_GE(r[1].totalNs, 1500000u * kFrames) << "about 2 ms a frame";
    EXPECT_LT(r[2].totalNs * 20, r[1].totalNs) << "the calls were given the event's own time";
}

}  // namespace
