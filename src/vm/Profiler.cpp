#include "vm/Profiler.h"

#include "foundation/Console.h"
#include "foundation/LoadSave.h"
#include "host/Host_Clock.h"
#include "vm/Code_Entry.h"
#include "vm/Code_Function.h"
#include "vm/RValue.h"
#include "vm/VM_Context.h"
#include "vm/VM_RunGate.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

bool g_ProfilerRecording = false;
uint32_t g_ProfilerDraw = 0x9E3779B9u;
uint64_t g_ProfilerCodeTimed = 0;

namespace {

constexpr const char* kPhaseNames[PHASE_Count] = {"HandleCollision",
                                                  "Collision_Instance",
                                                  "Compute_BoundingBox",
                                                  "PreciseCollision",
                                                  "HandleStep",
                                                  "HandleInstanceMovement",
                                                  "PhysicsWorldUpdate",
                                                  "UpdateActiveLists",
                                                  "HandleAlarm",
                                                  "HandleMouse",
                                                  "HandleOther",
                                                  "ParticleSystem_UpdateAll",
                                                  "DrawRoom",
                                                  "DrawTheRoom",
                                                  "GraphicsFlush",
                                                  "SpriteDraw",
                                                  "SpriteDrawSimple",
                                                  "SoundTick",
                                                  "ProcessMessages",
                                                  "Mainloop_Process",
                                                  "RoomSpeedSync",
                                                  "DoAStep",
                                                  "RoundTrip",
                                                  "ProfileCode",
                                                  "TickDebugger",
                                                  "Start_Frame",
                                                  "End_Frame"};

constexpr uint32_t kIndexMask = (1u << 28) - 1;
constexpr size_t kSampleStart = 32768;

struct MarkerEntry {
    uint64_t id;
    uint64_t record;
    uint64_t start;     // ticks
    uint64_t own;       // the profiler's own ticks counted when it opened
    uint64_t children;  // the ticks given to the markers closed inside it
    bool timed;         // whether its push read the tick
    bool sampled;       // whether it is a sampled one (a script call's or a full built-in call's)
};

// The timed tries of quick forms (or the timed sampled markers) under one record: their ticks,
// their count and the mean (made when a timed one comes, for the many untimed ones). A sampled
// marker's own time may enter it below 0 (see CloseMarker).
struct QuickTiming {
    int64_t ticks = 0, mean = 0;
    uint64_t count = 0;
};

struct ProfilerState {
    uint64_t overhead = 0;      // the profiler's own nanoseconds in the current frame
    uint64_t lastOverhead = 0;  // the previous frame's, for the main loop's pacing
    std::vector<MarkerEntry> stack;
    std::vector<ProfilerRecord> records;
    bool initialised = false, enabled = false, suspended = false, inFrame = false;
    bool sampleMode = false, dumpMode = false;
    std::string file;
    bool fileInSaveArea = false;
    std::string gamePath;
    uint64_t lastDumpTime = 0;
    bool codeNamesMade = false;
    std::unordered_map<uint32_t, std::string> codeNames;
    int32_t dumpInterval = 0;
    uint64_t frameCount = 0;
    int32_t builtinCount = 0, codeCount = 0;
    uint64_t frameStart = 0, totalFrameNs = 0, totalFrameToFrameNs = 0;  // frameStart in ticks
    uint64_t stepStart = 0, totalStepNs = 0, frameStepNs = 0;            // stepStart in ticks
    int32_t current = 0;
    std::vector<uint32_t> samples;
    // The profiler's own ticks in the current frame, as far as the markers taken in have told
    // (each costs the calibrated cost of one, a flush what it took).
    uint64_t ownTicks = 0;
    uint64_t ownSixteenths = 0;  // and what is left below a tick of the markers' costs
    // By record, the timed tries of the quick forms noted under it; and those of every record.
    std::vector<QuickTiming> quickTimings;
    QuickTiming quickAll;
    // By record, the own times (less the children's) of the timed sampled markers closed under
    // it; and those of every record.
    std::vector<QuickTiming> selfTimings;
    QuickTiming selfAll;
};
ProfilerState s_profiler;

// The time base: a raw cycle counter where the processor has one that runs at a constant rate,
// else the process clock's nanoseconds. Times are kept in its ticks and given in nanoseconds
// (reports in microseconds); its rate is measured against the clock once, and measured again
// over the whole time since then at the end of every frame.
#if defined(__x86_64__) || defined(__i386__)
inline uint64_t ReadTick() { return __rdtsc(); }
#else
inline uint64_t ReadTick() { return static_cast<uint64_t>(Host_ClockCounter()); }
#endif
uint64_t ClockNs() { return static_cast<uint64_t>(Host_ClockCounter()); }
constexpr uint64_t kNsPerUs = 1000;

struct Timebase {
    bool made = false;
    uint64_t tick0 = 0, ns0 = 0;
    double nsPerTick = 1.0;
    // In sixteenths of a tick: what one marker (a push or a pop) costs, one sampled that was not
    // timed, and what a quick form's try costs more when it is marked (QuickMarked) than when it
    // is not, on average over the timed and the untimed tries. Each is the median of the latest
    // short measurements (CostWindow), which go on while the profiler records.
    uint64_t eventSixteenths = 0, untimedSixteenths = 0, quickSixteenths = 0;
    // The part of a timed quick try's marking that lies between its two ticks, and of a timed
    // push and pop, in ticks.
    uint64_t quickInner = 0, pairInner = 0;
};
Timebase s_time;

uint64_t NsOf(uint64_t ticks) { return static_cast<uint64_t>(static_cast<double>(ticks) * s_time.nsPerTick); }

void Retune() {
    const uint64_t ns = ClockNs() - s_time.ns0, ticks = ReadTick() - s_time.tick0;
    if (ns > 0 && ticks > 0) s_time.nsPerTick = static_cast<double>(ns) / static_cast<double>(ticks);
}

// The markers as they come: a push or a pop noted with its tick and nothing more, taken into the
// call tree (TakeMarkers) at the end of the frame, whenever the tree is looked at, and when the
// ring is full. Its storage is the program's own: noting a marker never allocates.
// Before its first note lies one that is never written, whose id is no run of tries: a try noted
// first in the ring looks at it as it looks at the last note elsewhere (and so no further back).
constexpr size_t kRingSize = 1024;
ProfilerNote s_ringStore[kRingSize + 1] = {{0, kProfilerPopId, 0}};
ProfilerNote* const s_ring = s_ringStore + 1;
// The span of a push that is not sampled (Push, Mark): it is timed, and its own time stays out of
// the mean that untimed sampled markers are given.
constexpr uint32_t kPlainPush = 0xFFFFFFFDu;
static_assert(kPlainPush != kProfilerUntimed && kPlainPush != kProfilerUntimedTry);
// Notes a push that is not sampled at tick.
inline void NotePlainPush(uint32_t id, uint64_t tick) {
    ProfilerNote* const e = g_ProfilerNoteNext;
    e->tick = tick;
    e->id = id;
    e->span = kPlainPush;
    if (__builtin_expect(++g_ProfilerNoteNext == g_ProfilerNoteEnd, 0)) Profiler::FlushNotes();
}
// The ticks the flush of a full ring took, spent between the last marker before it and the
// first after it (the ring's first).
uint64_t s_ringLeadPause = 0;

}  // namespace

ProfilerNote* g_ProfilerNoteNext = s_ring;
ProfilerNote* const g_ProfilerNoteEnd = s_ring + kRingSize;

namespace {

// While recording, the interpreter's calls open markers, on its quick paths too (a remembered
// callee's call and the return to its caller): a change moves the run gate, so that no walk of
// runs goes on past it.
void SetRecording(bool on) {
    if (g_ProfilerRecording == on) return;
    g_ProfilerRecording = on;
    VM_RunGateMoved();
}

uint32_t KindOf(uint32_t id) { return id >> 28; }
uint32_t IndexOf(uint32_t id) { return id & kIndexMask; }
uint32_t WireId(uint32_t id) { return KindOf(id) * 100000u + IndexOf(id); }

void AddRoot() {
    s_profiler.quickTimings.clear();
    s_profiler.selfTimings.clear();
    s_profiler.records.clear();
    s_profiler.records.push_back(ProfilerRecord{});
    s_profiler.current = 0;
}

int32_t FindOrAddRecord(uint32_t id) {
    std::vector<ProfilerRecord>& records = s_profiler.records;
    const int32_t parent = s_profiler.current;
    int32_t last = -1;
    for (int32_t child = records[static_cast<size_t>(parent)].firstChild; child >= 0;
         child = records[static_cast<size_t>(child)].nextSibling) {
        if (records[static_cast<size_t>(child)].id == id) return child;
        last = child;
    }
    if (records.size() == records.capacity()) records.reserve(records.capacity() * 2);
    const int32_t added = static_cast<int32_t>(records.size());
    ProfilerRecord record;
    record.id = id;
    records.push_back(record);
    if (last < 0)
        records[static_cast<size_t>(parent)].firstChild = added;
    else
        records[static_cast<size_t>(last)].nextSibling = added;
    return added;
}

// Opens the marker noted at tick: its record becomes current.
void OpenMarker(uint32_t id, uint64_t tick, bool timed, bool sampled) {
    ProfilerState& p = s_profiler;
    const int32_t record = FindOrAddRecord(id);
    p.current = record;
    if (p.stack.size() == p.stack.capacity()) p.stack.reserve(p.stack.capacity() + 10);
    p.stack.push_back(MarkerEntry{id, static_cast<uint64_t>(record), timed ? tick : 0, p.ownTicks, 0, timed, sampled});
}

// A record's mean is its own once it has this many samples (before, that of every record).
constexpr uint64_t kOwnMeanSamples = 8;

// Adds a timed sample to a mean. A sample that a pause of the process stretched to many times the
// mean (the record's, else that of every record) counts for itself but enters the mean at eight
// times it (and one as far below 0 at as far below), so that the untimed ones do not each take a
// share of it.
void AddSample(QuickTiming& timing, QuickTiming& all, int64_t ticks) {
    const QuickTiming& base = timing.count >= 16 ? timing : all;
    const int64_t cap = base.count >= 16 ? std::max<int64_t>(base.mean, 1) * 8 : INT64_MAX / 2;
    const int64_t sample = std::clamp<int64_t>(ticks, -cap, cap);
    timing.ticks += sample;
    timing.mean = timing.ticks / static_cast<int64_t>(++timing.count);
    all.ticks += sample;
    all.mean = all.ticks / static_cast<int64_t>(++all.count);
}

// The mean of a record's samples, else (while it has few) of every record's; never below 0.
uint64_t MeanOf(const std::vector<QuickTiming>& timings, const QuickTiming& all, size_t record) {
    const int64_t mean = record < timings.size() && (timings[record].count >= kOwnMeanSamples || all.count == 0)
                             ? timings[record].mean
                             : all.mean;
    return mean > 0 ? static_cast<uint64_t>(mean) : 0;
}

// Gives record calls closed markers (one, but for a run of quick tries) and their ticks, which
// count towards the marker they lay in.
void CountCall(size_t record, uint64_t ticks, uint64_t calls = 1) {
    ProfilerState& p = s_profiler;
    if (record < p.records.size()) {
        ProfilerRecord& r = p.records[record];
        r.calls += calls;
        const uint64_t ns = NsOf(ticks);
        r.totalNs += ns;
        r.frameNs += ns;
    }
    if (!p.stack.empty()) p.stack.back().children += ticks;
}

// Closes the innermost marker at tick (a pop that was timed when timed): a timed one's record gets
// a call and the time since it opened, less what the profiler spent in between (the markers inside
// it, what of its own two lies between their ticks, flushes of the ring). The costs taken off are
// measured ones: the time is never less than the markers inside it were given. A sampled one that
// was not timed is given what the markers inside it were and the mean own time of its record's
// timed ones. That mean takes each timed one's measured time less what the markers inside it were
// given as it is, below 0 too: those given too much (the untimed ones inside it are given means)
// then weigh against those given too little, where a floor at 0 would push the mean up.
void CloseMarker(uint64_t tick, bool timed) {
    ProfilerState& p = s_profiler;
    if (p.stack.empty()) return;
    const MarkerEntry top = p.stack.back();
    p.stack.pop_back();
    const size_t record = static_cast<size_t>(top.record);
    if (p.selfTimings.size() <= record) p.selfTimings.resize(p.records.size());
    uint64_t ticks;
    if (top.timed && timed) {
        // What the profiler spent between the two ticks: what it counted since the push (the
        // markers inside, flushes, and this pop's whole cost), less this pop's cost, plus what of
        // the push and the pop lies between their ticks.
        const uint64_t counted = p.ownTicks > top.own ? p.ownTicks - top.own : 0;
        const uint64_t pop = s_time.eventSixteenths >> 4;
        const uint64_t own = (counted > pop ? counted - pop : 0) + s_time.pairInner;
        const uint64_t spent = tick > top.start ? tick - top.start : 0;
        const uint64_t measured = spent > own ? spent - own : 0;
        ticks = std::max(measured, top.children);
        // (Only sampled markers make the mean of every record: the own time of a phase or of an
        // event's code is nothing like a call's.)
        QuickTiming ignored;
        AddSample(p.selfTimings[record], top.sampled ? p.selfAll : ignored,
                  static_cast<int64_t>(measured) - static_cast<int64_t>(top.children));
    } else {
        ticks = top.children + MeanOf(p.selfTimings, p.selfAll, record);
    }
    CountCall(record, ticks);
    p.current = p.stack.empty() ? 0 : static_cast<int32_t>(p.stack.back().record);
}

// A note of tries of a quick form (markers with nothing inside them) of built-in id: count tries,
// the first of which has the note's span. A timed one lasted span - 1 ticks, of which what of the
// marking lies inside it is not the form's (what is left enters the mean as it is, below 0 too, so
// that the mean is not pushed up by the tries that the clock's grain puts below it; the try itself
// gets at least 0); each untimed one is given the mean of the timed ones under its record (of all
// records while it has none), as it stands after the note's timed one.
void TakeQuickMarkers(uint32_t id, uint32_t span, uint64_t count) {
    ProfilerState& p = s_profiler;
    const size_t record = static_cast<size_t>(FindOrAddRecord(id));
    if (p.quickTimings.size() <= record) p.quickTimings.resize(p.records.size());
    uint64_t ticks = 0, untimed = count;
    if (span != kProfilerUntimedTry && count > 0) {
        const int64_t left = static_cast<int64_t>(span - 1) - static_cast<int64_t>(s_time.quickInner);
        AddSample(p.quickTimings[record], p.quickAll, left);
        ticks = left > 0 ? static_cast<uint64_t>(left) : 0;
        --untimed;
    }
    if (untimed > 0) ticks += MeanOf(p.quickTimings, p.quickAll, record) * untimed;
    CountCall(record, ticks, count);
}

// Counts a marker's cost (in sixteenths of a tick) as the profiler's own.
inline void AddOwn(uint64_t sixteenths) {
    ProfilerState& p = s_profiler;
    p.ownSixteenths += sixteenths;
    p.ownTicks += p.ownSixteenths >> 4;
    p.ownSixteenths &= 15;
}

// Takes the noted markers into the call tree, in their order.
void TakeMarkers() {
    ProfilerState& p = s_profiler;
    const ProfilerNote* const end = g_ProfilerNoteNext;
    g_ProfilerNoteNext = s_ring;
    if (!p.initialised) {
        s_ringLeadPause = 0;
        return;
    }
    p.ownTicks += s_ringLeadPause;
    s_ringLeadPause = 0;
    for (const ProfilerNote* e = s_ring; e < end; ++e) {
        if (KindOf(e->id) == kProfilerTryNote) {
            AddOwn(s_time.quickSixteenths * e->tick);
            TakeQuickMarkers(kProfilerBuiltin << 28 | IndexOf(e->id), e->span, e->tick);
            continue;
        }
        if (e->span == kProfilerUntimed) {
            AddOwn(s_time.untimedSixteenths);
            if (e->id == kProfilerPopId)
                CloseMarker(0, false);
            else
                OpenMarker(e->id, 0, false, true);
            continue;
        }
        AddOwn(s_time.eventSixteenths);
        if (e->span == kPlainPush)
            OpenMarker(e->id, e->tick, true, false);
        else if (e->id == kProfilerPopId)
            CloseMarker(e->tick, true);
        else
            OpenMarker(e->id, e->tick, true, true);
    }
}

// The profiler's own ticks in this frame so far, the markers still in the ring included.
uint64_t OwnTicksNow() {
    uint64_t own = s_profiler.ownTicks + s_ringLeadPause, sixteenths = s_profiler.ownSixteenths;
    for (const ProfilerNote* e = s_ring; e < g_ProfilerNoteNext; ++e)
        sixteenths += KindOf(e->id) == kProfilerTryNote ? s_time.quickSixteenths * e->tick
                      : e->span == kProfilerUntimed     ? s_time.untimedSixteenths
                                                        : s_time.eventSixteenths;
    return own + (sixteenths >> 4);
}

// A stand-in for a little of the work that lies between markers (an interpreter's step or a
// quick built-in): a call made through a pointer the compiler cannot see through, with a few
// loads and stores.
double s_calibrationCells[8];
__attribute__((noinline)) void CalibrationWork(uint32_t i) {
    double* const cell = &s_calibrationCells[i & 7];
    *cell = *cell * 0.5 + static_cast<double>(i);
    s_calibrationCells[(i + 3) & 7] += *cell;
}
void (*volatile s_calibrationWork)(uint32_t) = CalibrationWork;

// A little loop in the shape of the interpreter's script calls: steps dispatched through a table
// of labels, a call step and a return step that note a script call's markers (sampled ones as
// the interpreter's are, or timed ones) when the flag is on, out of the way of the loop as the
// interpreter's are, and a step of work between them. Makes `calls` calls; answers the ticks they
// took.
bool s_calibrationMarking = false;
template <bool kSampled>
__attribute__((noinline)) uint64_t CalibrationCalls(uint32_t calls) {
    static const void* const kStepLabels[] = {&&call, &&work, &&ret, &&next};
    static const uint8_t kProgram[] = {0, 1, 2, 3};
    const volatile bool* const marking = &s_calibrationMarking;
    double acc = 0;
    uint32_t depth = 0, n = 0, pc = 0;
    const uint64_t t0 = ReadTick();
    goto* kStepLabels[kProgram[pc]];
call:
    ++depth;
    if (__builtin_expect(*marking, 0)) {
        if constexpr (kSampled)
            Profiler::PushCode(0);
        else
            Profiler::Push(kProfilerCode, 0);
    }
    pc = 1;
    goto* kStepLabels[kProgram[pc]];
work:
    acc = acc * 0.5 + static_cast<double>(n);
    s_calibrationCells[n & 7] += acc;
    pc = 2;
    goto* kStepLabels[kProgram[pc]];
ret:
    --depth;
    if (__builtin_expect(*marking, 0)) {
        if constexpr (kSampled)
            Profiler::PopCode();
        else
            Profiler::Pop();
    }
    pc = 3;
    goto* kStepLabels[kProgram[pc]];
next:
    if (++n < calls) {
        pc = 0;
        goto* kStepLabels[kProgram[pc]];
    }
    const uint64_t ticks = ReadTick() - t0;
    s_calibrationCells[0] += static_cast<double>(depth);
    return ticks;
}

// A stand-in for a quick form (abs's shape): it reads its argument and stores a real.
bool CalibrationQuick(RValue* result, CInstance*, int32_t, const RValue* a0, const RValue*, const RValue*) {
    *result = RValue_MakeReal(a0->val < 0 ? -a0->val : a0->val);
    return true;
}
BuiltinQuick volatile s_calibrationQuick = CalibrationQuick;
// And one that does nothing: its timed tries' spans are all marking.
bool CalibrationNothing(RValue*, CInstance*, int32_t, const RValue*, const RValue*, const RValue*) { return true; }
BuiltinQuick volatile s_calibrationNothing = CalibrationNothing;

// The costs are measured in short rounds: a loop of the work with the markers around each step
// against the same loop without. A round is short, so that the profiler can take one now and
// then while it records (when it takes in a full ring, and at the end of a frame): a cost is the
// median of the latest rounds, and so follows how fast the machine runs the markers over the
// time the game runs rather than at one moment. (Before recording, a first few rounds.)
constexpr uint32_t kRoundSteps = 128;  // marker pairs or quick tries a round
static_assert(2 * kRoundSteps < kRingSize, "a round's markers fit in the ring");

// The latest rounds' measures of one cost (sixteenths of a tick, below 0 where the marked loop ran
// the faster), and their median.
struct CostWindow {
    static constexpr int kSize = 31;
    int64_t values[kSize] = {};
    int count = 0, next = 0;
    void Add(int64_t value) {
        values[next] = value;
        next = (next + 1) % kSize;
        count = std::min(count + 1, kSize);
    }
    uint64_t Median() const {
        if (count == 0) return 0;
        int64_t sorted[kSize];
        std::copy(values, values + count, sorted);
        std::nth_element(sorted, sorted + count / 2, sorted + count);
        return sorted[count / 2] > 0 ? static_cast<uint64_t>(sorted[count / 2]) : 0;
    }
};
CostWindow s_eventCosts, s_untimedCosts, s_quickCosts, s_pairInners;

// The sixteenths of a tick that each of count markers cost, from the ticks of the marked loop
// and of the bare one.
int64_t PerMarker(uint64_t marked, uint64_t bare, uint64_t count) {
    return count > 0 ? (static_cast<int64_t>(marked) - static_cast<int64_t>(bare)) * 16 / static_cast<int64_t>(count)
                     : 0;
}

// One round of each cost. A push or a pop: timed markers around each step of the work. A sampled
// marker that is not timed: a script call's pair of markers around each step, as the interpreter
// notes them (one pair in 16 timed), the timed ones' cost taken off. A quick form's marked try:
// a loop of marked tries with a little work after each against a loop of plain tries of the form.
// The markers go into the ring, which must be empty before (its markers taken in) and is empty
// after; the stack of timed script calls is left as it was.
void CostRound() {
    void (*const work)(uint32_t) = s_calibrationWork;
    const BuiltinQuick quick = s_calibrationQuick;
    const uint64_t codeTimed = g_ProfilerCodeTimed;
    g_ProfilerNoteNext = s_ring;

    s_calibrationMarking = false;
    uint64_t bare = CalibrationCalls<false>(kRoundSteps);
    s_calibrationMarking = true;
    uint64_t marked = CalibrationCalls<false>(kRoundSteps);
    g_ProfilerNoteNext = s_ring;
    s_eventCosts.Add(PerMarker(marked, bare, 2 * kRoundSteps));
    s_time.eventSixteenths = s_eventCosts.Median();
    // What of a timed push and pop lies between their ticks: the mean span of pairs with nothing
    // inside them.
    for (uint32_t i = 0; i < kRoundSteps; ++i) {
        Profiler::Push(kProfilerCode, 0);
        Profiler::Pop();
    }
    uint64_t spans = 0;
    for (const ProfilerNote* e = s_ring; e + 1 < g_ProfilerNoteNext; e += 2) spans += e[1].tick - e[0].tick;
    g_ProfilerNoteNext = s_ring;
    s_pairInners.Add(static_cast<int64_t>(spans * 16 / kRoundSteps));
    s_time.pairInner = s_pairInners.Median() >> 4;

    s_calibrationMarking = false;
    bare = CalibrationCalls<true>(kRoundSteps);
    s_calibrationMarking = true;
    marked = CalibrationCalls<true>(kRoundSteps);
    s_calibrationMarking = false;
    uint64_t timed = 0;
    for (const ProfilerNote* e = s_ring; e < g_ProfilerNoteNext; ++e) timed += e->span == 0 ? 1 : 0;
    g_ProfilerNoteNext = s_ring;
    s_untimedCosts.Add(PerMarker(marked, bare + (timed * s_time.eventSixteenths >> 4), 2 * kRoundSteps - timed));
    s_time.untimedSixteenths = s_untimedCosts.Median();

    RValue args[8];
    for (uint32_t i = 0; i < 8; ++i) args[i] = RValue_MakeReal(static_cast<double>(i) - 3.5);
    RValue result = RValue_MakeReal(0);
    uint64_t t0 = ReadTick();
    for (uint32_t i = 0; i < kRoundSteps; ++i) {
        quick(&result, nullptr, 1, &args[i & 7], nullptr, nullptr);
        work(i);
    }
    bare = ReadTick() - t0;
    t0 = ReadTick();
    for (uint32_t i = 0; i < kRoundSteps; ++i) {
        Profiler::QuickMarked(quick, 0, &result, nullptr, 1, &args[i & 7], nullptr, nullptr);
        work(i);
    }
    marked = ReadTick() - t0;
    g_ProfilerNoteNext = s_ring;
    s_quickCosts.Add(PerMarker(marked, bare, kRoundSteps));
    s_time.quickSixteenths = s_quickCosts.Median();

    g_ProfilerCodeTimed = codeTimed;
    g_ProfilerNoteNext = s_ring;
}

// The part of a timed quick try's marking that lies inside its span: the mean span of the timed
// tries of a form that does nothing, the median of a few rounds.
void MeasureQuickInner() {
    constexpr uint32_t kSteps = 1000;  // one note a try: the ring holds them all
    constexpr int kRounds = 15;
    const BuiltinQuick nothing = s_calibrationNothing;
    void (*const work)(uint32_t) = s_calibrationWork;
    const uint32_t draw = g_ProfilerDraw;
    const RValue arg = RValue_MakeReal(1);
    RValue result = RValue_MakeReal(0);
    uint64_t spans[kRounds];
    for (int round = 0; round < kRounds; ++round) {
        g_ProfilerNoteNext = s_ring;
        for (uint32_t i = 0; i < kSteps; ++i) {
            Profiler::QuickMarked(nothing, 0, &result, nullptr, 1, &arg, nullptr, nullptr);
            work(i);
        }
        uint64_t sum = 0, timed = 0;
        for (const ProfilerNote* e = s_ring; e < g_ProfilerNoteNext; ++e)
            if (e->span != kProfilerUntimedTry) {
                sum += e->span - 1;
                ++timed;
            }
        spans[round] = timed > 0 ? sum / timed : 0;
    }
    g_ProfilerNoteNext = s_ring;
    g_ProfilerDraw = draw;
    std::nth_element(spans, spans + kRounds / 2, spans + kRounds);
    s_time.quickInner = spans[kRounds / 2];
}

// How often a full ring's take-in is followed by a round of the costs (one in this many).
constexpr uint32_t kCostRoundEvery = 16;
uint32_t s_flushesToRound = kCostRoundEvery;

// The rate of the ticks against the clock and a first measure of the costs, once.
void Calibrate() {
    if (s_time.made) return;
    s_time.made = true;
    s_time.tick0 = ReadTick();
    s_time.ns0 = ClockNs();
    while (ClockNs() - s_time.ns0 < 2000000) {
    }
    Retune();
    for (int round = 0; round < CostWindow::kSize; ++round) CostRound();
    MeasureQuickInner();
}

template <typename T>
void Put(std::vector<uint8_t>& out, T value) {
    uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

void MakeCodeNames() {
    if (s_profiler.codeNamesMade) return;
    s_profiler.codeNamesMade = true;
    for (CCode* code = g_pFirstCode; code != nullptr; code = code->next)
        if (code->index >= 0 && code->index < s_profiler.codeCount && code->name != nullptr)
            s_profiler.codeNames.emplace(static_cast<uint32_t>(code->index), code->name);
}

// One line of the report: formatted into at most 1022 characters, then a line feed.
void WriteLine(FILE* f, const char* format, ...) __attribute__((format(printf, 2, 3)));
void WriteLine(FILE* f, const char* format, ...) {
    char line[1023];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fputs(line, f);
    std::fputc('\n', f);
}

}  // namespace

namespace Profiler {

void Init(const char* file, int32_t seconds, const char* gamePath) {
    ProfilerState& p = s_profiler;
    p = ProfilerState{};
    g_ProfilerNoteNext = s_ring;
    s_ringLeadPause = 0;
    g_ProfilerCodeTimed = 0;
    Calibrate();
    p.initialised = true;
    p.dumpMode = file != nullptr && *file != '\0';
    p.sampleMode = !p.dumpMode;
    p.builtinCount = g_BuiltinFunctions.count;
    p.codeCount = std::max(g_TotalCodeBlocks, g_CodeGameData.codeCount);
    p.gamePath = gamePath != nullptr ? gamePath : "";
    p.stack.reserve(10);
    p.records.reserve(128);
    SetRecording(false);
    AddRoot();
    if (p.sampleMode) p.samples.reserve(kSampleStart);
    if (p.dumpMode) {
        p.enabled = true;
        p.dumpInterval = seconds;
        p.fileInSaveArea = std::strchr(file, '/') == nullptr;
        p.file = p.fileInSaveArea ? LoadSave_ResolveSavePath(file) : std::string(file);
        if (p.file.empty()) p.file = file;
    }
}

void StartFrame() {
    ProfilerState& p = s_profiler;
    // Markers noted after the last frame's end (while suspended) are taken in first.
    TakeMarkers();
    if (!p.initialised || !p.enabled || p.suspended) {
        SetRecording(false);
        p.frameStart = 0;
        p.lastOverhead = 0;
        return;
    }
    SetRecording(true);
    p.inFrame = true;
    p.lastOverhead = p.overhead;
    p.overhead = 0;
    p.ownTicks = p.ownSixteenths = 0;
    p.stack.clear();
    g_ProfilerCodeTimed = 0;
    p.current = 0;
    const uint64_t now = ReadTick();
    if (p.frameStart != 0) p.totalFrameToFrameNs += NsOf(now - p.frameStart);
    p.frameStart = now;
}

// The ring is full: its markers go into the tree (and now and then a round of the costs is taken),
// and what that took counts as the profiler's own.
__attribute__((noinline)) void FlushNotes() {
    const uint64_t t0 = ReadTick();
    TakeMarkers();
    if (--s_flushesToRound == 0) {
        s_flushesToRound = kCostRoundEvery;
        CostRound();
    }
    s_ringLeadPause = ReadTick() - t0;
}

void Push(uint32_t kind, uint32_t index) { NotePlainPush(kind << 28 | (index & kIndexMask), TickInline()); }

void Pop() { NoteInline(kProfilerPopId); }

__attribute__((noinline)) void PushCode(uint32_t index) { PushCodeInline(index); }

__attribute__((noinline)) void PopCode() { PopCodeInline(); }

__attribute__((noinline)) bool PushBuiltin(uint32_t index) { return PushBuiltinSampled(index); }

__attribute__((noinline)) void PopBuiltin(bool timed) { PopSampled(timed); }

uint64_t Tick() { return ReadTick(); }

void Mark(uint32_t kind, uint32_t index, uint64_t start) {
    NotePlainPush(kind << 28 | (index & kIndexMask), start);
    NoteInline(kProfilerPopId);
}

__attribute__((noinline)) void NoteTimedTry(uint32_t index, uint64_t start) {
    const uint64_t span = ReadTick() - start;
    if (__builtin_expect(span >= kPlainPush - 1, 0)) {
        // Too long for one note (its span would be one of the spans that mark other notes): an
        // ordinary push and pop.
        Mark(kProfilerBuiltin, index, start);
        return;
    }
    ProfilerNote* const e = g_ProfilerNoteNext;
    e->tick = 1;
    e->id = kProfilerTryNote << 28 | (index & kIndexMask);
    e->span = static_cast<uint32_t>(span) + 1;
    if (__builtin_expect(++g_ProfilerNoteNext == g_ProfilerNoteEnd, 0)) FlushNotes();
}

void BeginStep() {
    ProfilerState& p = s_profiler;
    if (!g_ProfilerRecording) return;
    p.stepStart = ReadTick() - OwnTicksNow();
    p.frameStepNs = 0;
    Push(kProfilerPhase, PHASE_DoAStep);
}

void EndStep() {
    ProfilerState& p = s_profiler;
    if (!g_ProfilerRecording) return;
    Pop();
    const uint64_t end = ReadTick() - OwnTicksNow();
    p.frameStepNs = end > p.stepStart ? NsOf(end - p.stepStart) : 0;
    p.totalStepNs += p.frameStepNs;
}

void EndFrame() {
    ProfilerState& p = s_profiler;
    p.inFrame = false;
    if (!g_ProfilerRecording) return;
    SetRecording(false);
    const uint64_t end = ReadTick();
    TakeMarkers();
    // A round of the costs after every frame (the ring is empty now): it counts as the
    // profiler's own time, outside the frame's.
    CostRound();
    const uint64_t roundTicks = ReadTick() - end;
    Retune();
    ++p.frameCount;
    const uint64_t spent = end - p.frameStart;
    const uint64_t frameNs = spent > p.ownTicks ? NsOf(spent - p.ownTicks) : 0;
    p.overhead = NsOf(p.ownTicks + roundTicks);
    p.totalFrameNs += frameNs;
    if (p.sampleMode) {
        const size_t need = p.samples.size() + 3 * p.records.size() + 3;
        if (need > p.samples.capacity()) p.samples.reserve(std::max(need, p.samples.capacity() * 2));
        p.samples.push_back(static_cast<uint32_t>(frameNs / kNsPerUs));
        p.samples.push_back(static_cast<uint32_t>(p.frameStepNs / kNsPerUs));
        p.samples.push_back(static_cast<uint32_t>(p.records.size()));
        if (p.records.size() > 1)
            for (ProfilerRecord& r : p.records) {
                p.samples.push_back(WireId(r.id));
                p.samples.push_back(static_cast<uint32_t>(r.frameNs / kNsPerUs));
                r.frameNs = 0;
                p.samples.push_back((static_cast<uint32_t>(r.nextSibling) & 0xFFFFu) << 16 |
                                    (static_cast<uint32_t>(r.firstChild) & 0xFFFFu));
            }
    } else {
        for (ProfilerRecord& r : p.records) r.frameNs = 0;
    }
    if (p.dumpMode && p.dumpInterval > 0) {
        const uint64_t now = ClockNs();
        if (p.lastDumpTime == 0) {
            p.lastDumpTime = now;
        } else if (now - p.lastDumpTime >= static_cast<uint64_t>(p.dumpInterval) * 1000000000u) {
            Dump();
            p.lastDumpTime = ClockNs();
        }
    }
}

void Suspend(bool on) {
    s_profiler.suspended = on;
    if (on) {
        TakeMarkers();
        SetRecording(false);
    }
}

void SetEnabled(bool on) {
    s_profiler.enabled = on;
    if (!on) {
        TakeMarkers();
        SetRecording(false);
    }
}

void Serialise(std::vector<uint8_t>& reply) {
    ProfilerState& p = s_profiler;
    if (p.inFrame || p.frameCount == 0) {
        Put<int32_t>(reply, 0);
        return;
    }
    Put<int32_t>(reply, static_cast<int32_t>(p.frameCount));
    Put<float>(reply, static_cast<float>(static_cast<double>(p.totalFrameNs / kNsPerUs) / 1000.0));
    Put<float>(reply, static_cast<float>(static_cast<double>(p.totalStepNs / kNsPerUs) / 1000.0));
    Put<float>(reply, static_cast<float>(static_cast<double>(p.totalFrameToFrameNs / kNsPerUs) / 1000.0));
    Put<int32_t>(reply, static_cast<int32_t>(p.records.size()));
    if (p.records.size() > 1)
        for (const ProfilerRecord& r : p.records) {
            Put<uint32_t>(reply, WireId(r.id));
            Put<uint32_t>(reply, static_cast<uint32_t>(r.calls));
            Put<uint32_t>(reply, static_cast<uint32_t>(r.totalNs / kNsPerUs));
            Put<int32_t>(reply, r.firstChild);
            Put<int32_t>(reply, r.nextSibling);
        }
    if (p.sampleMode) {
        Put<uint32_t>(reply, 1);
        for (const uint32_t word : p.samples) Put<uint32_t>(reply, word);
        p.samples.clear();
    } else {
        Put<uint32_t>(reply, 0);
    }
    Reset();
}

void Reset() {
    ProfilerState& p = s_profiler;
    g_ProfilerNoteNext = s_ring;
    s_ringLeadPause = 0;
    p.frameCount = 0;
    p.totalFrameNs = p.totalFrameToFrameNs = p.totalStepNs = p.frameStepNs = 0;
    p.stack.clear();
    g_ProfilerCodeTimed = 0;
    AddRoot();
}

std::string MarkerName(uint32_t id) {
    const uint32_t kind = KindOf(id), index = IndexOf(id);
    if (kind == kProfilerPhase && index < PHASE_Count) return std::string("[") + kPhaseNames[index] + "]";
    if (kind == kProfilerBuiltin && index < static_cast<uint32_t>(s_profiler.builtinCount) &&
        index < static_cast<uint32_t>(g_BuiltinFunctions.count))
        return g_BuiltinFunctions.records[index].name;
    if (kind == kProfilerCode && index < static_cast<uint32_t>(s_profiler.codeCount)) {
        MakeCodeNames();
        const auto found = s_profiler.codeNames.find(index);
        if (found != s_profiler.codeNames.end()) return found->second;
    }
    return "<?>";
}

const char* PhaseName(uint32_t index) { return index < PHASE_Count ? kPhaseNames[index] : "<?>"; }

void Dump() {
    ProfilerState& p = s_profiler;
    TakeMarkers();
    // The save area is made when something is first saved: the report may be the first.
    if (p.fileInSaveArea) LoadSave_MakeSaveArea();
    FILE* f = std::fopen(p.file.c_str(), "wb");
    g_pRunnerLog->Output("Dumping profile data to %s\n", p.file.c_str());
    if (f == nullptr) {
        g_pRunnerLog->Output("...FAILED to open file\n");
        return;
    }
    MakeCodeNames();
    struct Merged {
        uint32_t id;
        uint64_t calls, us;
    };
    std::vector<Merged> merged;
    std::unordered_map<uint32_t, size_t> at;
    for (size_t i = 1; i < p.records.size(); ++i) {
        const ProfilerRecord& r = p.records[i];
        const auto [it, added] = at.emplace(r.id, merged.size());
        if (added)
            merged.push_back(Merged{r.id, r.calls, r.totalNs / kNsPerUs});
        else {
            merged[it->second].calls += r.calls;
            merged[it->second].us += r.totalNs / kNsPerUs;
        }
    }
    std::stable_sort(merged.begin(), merged.end(), [](const Merged& a, const Merged& b) { return a.us > b.us; });
    // Averages over no frames or no calls are 0, never a division by zero.
    const double frames = static_cast<double>(p.frameCount);
    const auto per = [](double value, double count) { return count > 0 ? value / count : 0.0; };
    const uint64_t totalFrameUs = p.totalFrameNs / kNsPerUs, totalStepUs = p.totalStepNs / kNsPerUs;
    const double totalMs = static_cast<double>(totalFrameUs) / 1000.0;
    WriteLine(f, "%s (%s)\n", p.gamePath.c_str(), "Win32");
    WriteLine(f, "%-30s %d", "Frame Count:", static_cast<int32_t>(p.frameCount));
    WriteLine(f, "%-30s %d", "Frame total ms:", static_cast<int32_t>(totalFrameUs / 1000));
    WriteLine(f, "%-30s %.2f", "Average frame time(ms):", per(totalMs, frames));
    WriteLine(f, "%-30s %.2f", "Average step time(ms):", per(static_cast<double>(totalStepUs) / 1000.0, frames));
    WriteLine(f, "%s", "");
    WriteLine(f, "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
    for (const Merged& m : merged) {
        const std::string name = MarkerName(m.id);
        WriteLine(f, "%-50s %-12.3f %-12.3f %.3f", name.c_str(), per(static_cast<double>(m.us) * 0.001, frames),
                  per(static_cast<double>(m.us), static_cast<double>(m.calls)) * 0.001,
                  per(static_cast<double>(m.calls), frames));
    }
    std::fclose(f);
}

void Shutdown() {
    s_profiler = ProfilerState{};
    g_ProfilerNoteNext = s_ring;
    s_ringLeadPause = 0;
    SetRecording(false);
}

ProfilerCosts Costs() {
    const auto ns = [](uint64_t ticks) { return static_cast<double>(ticks) * s_time.nsPerTick; };
    return ProfilerCosts{ns(s_time.eventSixteenths) / 16, ns(s_time.untimedSixteenths) / 16,
                         ns(s_time.quickSixteenths) / 16, ns(s_time.quickInner)};
}
bool Initialised() { return s_profiler.initialised; }
bool Enabled() { return s_profiler.enabled; }
bool DumpMode() { return s_profiler.dumpMode && !s_profiler.file.empty(); }
const std::vector<ProfilerRecord>& Records() {
    TakeMarkers();
    return s_profiler.records;
}
uint64_t FrameCount() { return s_profiler.frameCount; }

}  // namespace Profiler

int64_t Profiler_OwnTime() {
    return g_ProfilerRecording ? static_cast<int64_t>(s_profiler.lastOverhead / kNsPerUs) : 0;
}
