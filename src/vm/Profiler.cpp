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
};

// The timed tries of quick forms (or the timed sampled markers) under one record: their ticks,
// their count and the mean (made when a timed one comes, for the many untimed ones).
struct QuickTiming {
    uint64_t ticks = 0, count = 0, mean = 0;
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
    uint64_t ownSixteenths = 0;  // and what is left below a tick of the untimed markers' costs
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
    uint64_t eventTicks = 0;         // what one marker (a push or a pop) costs, in ticks
    uint64_t untimedSixteenths = 0;  // and one sampled that was not timed, in sixteenths of a tick
    // What a quick form's try costs more when it is marked (QuickMarked) than when it is not, on
    // average over the timed and the untimed tries, and the part of a timed try's marking that
    // lies between its two ticks.
    uint64_t quickTicks = 0, quickInner = 0;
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
constexpr size_t kRingSize = 1024;
// The span of a quick form's note that was not timed (a timed one's is its ticks plus 1, below it).
constexpr uint32_t kUntimedSpan = 0xFFFFFFFFu;
// A quick form's try while recording is timed one time in 16, drawn at random (so that no pattern
// of calls in a loop keeps a built-in from being timed): the others only count their call, at a
// small part of the cost, and are given the mean time of the timed ones.
constexpr uint32_t kQuickTimedMask = 15;
uint32_t s_quickDraw = 0x9E3779B9u;
ProfilerNote s_ring[kRingSize];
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
void OpenMarker(uint32_t id, uint64_t tick, bool timed) {
    ProfilerState& p = s_profiler;
    const int32_t record = FindOrAddRecord(id);
    p.current = record;
    if (p.stack.size() == p.stack.capacity()) p.stack.reserve(p.stack.capacity() + 10);
    p.stack.push_back(MarkerEntry{id, static_cast<uint64_t>(record), timed ? tick : 0, p.ownTicks, 0, timed});
}

// A record's mean is its own once it has this many samples (before, that of every record).
constexpr uint64_t kOwnMeanSamples = 8;

// Adds a timed sample to a mean. A sample that a pause of the process stretched to many times the
// mean (the record's, else that of every record) counts for itself but enters the mean at eight
// times it, so that the untimed ones do not each take a share of it.
void AddSample(QuickTiming& timing, QuickTiming& all, uint64_t ticks) {
    const uint64_t cap = timing.count >= 16 ? timing.mean * 8 : all.count >= 16 ? all.mean * 8 : ~uint64_t{0};
    const uint64_t sample = std::min(ticks, cap);
    timing.ticks += sample;
    timing.mean = timing.ticks / ++timing.count;
    all.ticks += sample;
    all.mean = all.ticks / ++all.count;
}

// The mean of a record's samples, else (while it has few) of every record's.
uint64_t MeanOf(const std::vector<QuickTiming>& timings, const QuickTiming& all, size_t record) {
    if (record < timings.size() && (timings[record].count >= kOwnMeanSamples || all.count == 0))
        return timings[record].mean;
    return all.mean;
}

// Gives a closed marker of record its call and its ticks, which count towards the marker it lay
// in.
void CountCall(size_t record, uint64_t ticks) {
    ProfilerState& p = s_profiler;
    if (record < p.records.size()) {
        ProfilerRecord& r = p.records[record];
        ++r.calls;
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
// timed ones.
void CloseMarker(uint64_t tick, bool timed) {
    ProfilerState& p = s_profiler;
    if (p.stack.empty()) return;
    const MarkerEntry top = p.stack.back();
    p.stack.pop_back();
    const size_t record = static_cast<size_t>(top.record);
    if (p.selfTimings.size() <= record) p.selfTimings.resize(p.records.size());
    uint64_t ticks;
    if (top.timed && timed) {
        const uint64_t own = p.ownTicks > top.own ? p.ownTicks - top.own : 0;
        const uint64_t spent = tick > top.start ? tick - top.start : 0;
        ticks = std::max(spent > own ? spent - own : 0, top.children);
        // (Only the kinds that are sampled make the mean of every record: a phase's own time is
        // nothing like a call's.)
        QuickTiming ignored;
        const uint32_t kind = KindOf(static_cast<uint32_t>(top.id));
        AddSample(p.selfTimings[record], kind == kProfilerCode || kind == kProfilerBuiltin ? p.selfAll : ignored,
                  ticks - top.children);
    } else {
        ticks = top.children + MeanOf(p.selfTimings, p.selfAll, record);
    }
    CountCall(record, ticks);
    p.current = p.stack.empty() ? 0 : static_cast<int32_t>(p.stack.back().record);
}

// A quick form's marker, with nothing inside it, noted as one (span is the note's). A timed one
// lasted span - 1 ticks, of which what of the marking lies inside it is not the form's; an untimed
// one is given the mean of the timed ones under its record (of all records while it has none).
void TakeQuickMarker(uint32_t id, uint32_t span) {
    ProfilerState& p = s_profiler;
    const size_t record = static_cast<size_t>(FindOrAddRecord(id));
    if (p.quickTimings.size() <= record) p.quickTimings.resize(p.records.size());
    uint64_t ticks;
    if (span != kUntimedSpan) {
        ticks = span - 1 > s_time.quickInner ? span - 1 - s_time.quickInner : 0;
        AddSample(p.quickTimings[record], p.quickAll, ticks);
    } else {
        ticks = MeanOf(p.quickTimings, p.quickAll, record);
    }
    CountCall(record, ticks);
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
        if (e->span == kProfilerUntimed) {
            p.ownSixteenths += s_time.untimedSixteenths;
            p.ownTicks += p.ownSixteenths >> 4;
            p.ownSixteenths &= 15;
            if (e->id == kProfilerPopId)
                CloseMarker(0, false);
            else
                OpenMarker(e->id, 0, false);
            continue;
        }
        if (e->span != 0) {
            p.ownTicks += s_time.quickTicks;
            TakeQuickMarker(e->id, e->span);
            continue;
        }
        p.ownTicks += s_time.eventTicks;
        if (e->id == kProfilerPopId)
            CloseMarker(e->tick, true);
        else
            OpenMarker(e->id, e->tick, true);
    }
}

// The profiler's own ticks in this frame so far, the markers still in the ring included.
uint64_t OwnTicksNow() {
    uint64_t own = s_profiler.ownTicks + s_ringLeadPause, sixteenths = s_profiler.ownSixteenths;
    for (const ProfilerNote* e = s_ring; e < g_ProfilerNoteNext; ++e)
        if (e->span == kProfilerUntimed)
            sixteenths += s_time.untimedSixteenths;
        else
            own += e->span != 0 ? s_time.quickTicks : s_time.eventTicks;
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

// A stand-in for a quick form (abs's shape): it reads its argument and stores a real.
bool CalibrationQuick(RValue* result, CInstance*, int32_t, const RValue* a0, const RValue*, const RValue*) {
    *result = RValue_MakeReal(a0->val < 0 ? -a0->val : a0->val);
    return true;
}
BuiltinQuick volatile s_calibrationQuick = CalibrationQuick;
// And one that does nothing: its timed tries' spans are all marking.
bool CalibrationNothing(RValue*, CInstance*, int32_t, const RValue*, const RValue*, const RValue*) { return true; }
BuiltinQuick volatile s_calibrationNothing = CalibrationNothing;

// What a sampled marker that is not timed costs, push or pop: a loop of the work with a script
// call's pair of markers around each step (as the interpreter notes them, one pair in 16 timed)
// against the same loop without; the timed ones' cost (measured before) taken off, the rest is the
// untimed ones'. The median of a few rounds taken in turns.
void CalibrateUntimed() {
    constexpr uint32_t kSteps = 500;  // marker pairs a round: the ring holds them all
    constexpr int kRounds = 15;
    void (*const work)(uint32_t) = s_calibrationWork;
    const uint32_t draw = g_ProfilerDraw;
    uint64_t costs[kRounds];
    for (int round = 0; round < kRounds; ++round) {
        uint64_t t0 = ReadTick();
        for (uint32_t i = 0; i < kSteps; ++i) work(i);
        const uint64_t bare = ReadTick() - t0;
        g_ProfilerNoteNext = s_ring;
        t0 = ReadTick();
        for (uint32_t i = 0; i < kSteps; ++i) {
            Profiler::PushCode(0);
            work(i);
            Profiler::PopCode();
        }
        const uint64_t marked = ReadTick() - t0;
        uint64_t timed = 0;
        for (const ProfilerNote* e = s_ring; e < g_ProfilerNoteNext; ++e) timed += e->span == 0 ? 1 : 0;
        g_ProfilerNoteNext = s_ring;
        const uint64_t extra = marked > bare ? marked - bare : 0, timedCost = timed * s_time.eventTicks;
        costs[round] = extra > timedCost ? (extra - timedCost) * 16 / (2 * kSteps - timed) : 0;
    }
    g_ProfilerDraw = draw;
    std::nth_element(costs, costs + kRounds / 2, costs + kRounds);
    s_time.untimedSixteenths = costs[kRounds / 2];
}

// What a quick form's try costs more through QuickMarked than through a plain call of it, as
// the difference of two loops of tries with a little work after each, and the part of that inside
// the spans of the timed tries, as the mean span of a form that does nothing: each the median of a
// few rounds taken in turns.
void CalibrateQuick() {
    constexpr uint32_t kSteps = 1000;  // one note a try: the ring holds them all
    constexpr int kRounds = 15;
    const BuiltinQuick quick = s_calibrationQuick, nothing = s_calibrationNothing;
    void (*const work)(uint32_t) = s_calibrationWork;
    RValue args[8];
    for (uint32_t i = 0; i < 8; ++i) args[i] = RValue_MakeReal(static_cast<double>(i) - 3.5);
    RValue result = RValue_MakeReal(0);
    uint64_t bare[kRounds], marked[kRounds], spans[kRounds];
    for (int round = 0; round < kRounds; ++round) {
        uint64_t t0 = ReadTick();
        for (uint32_t i = 0; i < kSteps; ++i) {
            quick(&result, nullptr, 1, &args[i & 7], nullptr, nullptr);
            work(i);
        }
        bare[round] = ReadTick() - t0;
        g_ProfilerNoteNext = s_ring;
        t0 = ReadTick();
        for (uint32_t i = 0; i < kSteps; ++i) {
            Profiler::QuickMarked(quick, 0, &result, nullptr, 1, &args[i & 7], nullptr, nullptr);
            work(i);
        }
        marked[round] = ReadTick() - t0;
        g_ProfilerNoteNext = s_ring;
        for (uint32_t i = 0; i < kSteps; ++i) {
            Profiler::QuickMarked(nothing, 0, &result, nullptr, 1, &args[i & 7], nullptr, nullptr);
            work(i);
        }
        uint64_t sum = 0, timed = 0;
        for (const ProfilerNote* e = s_ring; e < g_ProfilerNoteNext; ++e)
            if (e->span != kUntimedSpan) {
                sum += e->span - 1;
                ++timed;
            }
        // The mean span of a timed try, over as many tries as a round has.
        spans[round] = timed > 0 ? sum * kSteps / timed : 0;
        g_ProfilerNoteNext = s_ring;
    }
    const auto median = [](uint64_t* values) {
        std::nth_element(values, values + kRounds / 2, values + kRounds);
        return values[kRounds / 2];
    };
    const uint64_t bareTicks = median(bare), markedTicks = median(marked), spanTicks = median(spans);
    s_time.quickTicks = markedTicks > bareTicks ? (markedTicks - bareTicks) / kSteps : 0;
    s_time.quickInner = spanTicks / kSteps;
}

// The rate of the ticks against the clock and the cost of one marker, measured once. A marker's
// cost inside running code is less than a row of markers shows (the processor runs the tick read
// and the store beside the work around them): it is measured as the difference between a loop of
// the work with a pair of markers around each step and the same loop without, the least of a few
// rounds of each taken in turns.
void Calibrate() {
    if (s_time.made) return;
    s_time.made = true;
    s_time.tick0 = ReadTick();
    s_time.ns0 = ClockNs();
    while (ClockNs() - s_time.ns0 < 2000000) {
    }
    Retune();
    constexpr uint32_t kSteps = 256;  // marker pairs a round: the ring holds them all
    void (*const work)(uint32_t) = s_calibrationWork;
    uint64_t bare = ~uint64_t{0}, marked = ~uint64_t{0};
    for (int round = 0; round < 16; ++round) {
        uint64_t t0 = ReadTick();
        for (uint32_t i = 0; i < kSteps; ++i) work(i);
        bare = std::min(bare, ReadTick() - t0);
        g_ProfilerNoteNext = s_ring;
        t0 = ReadTick();
        for (uint32_t i = 0; i < kSteps; ++i) {
            Profiler::Push(kProfilerBuiltin, 0);
            work(i);
            Profiler::Pop();
        }
        marked = std::min(marked, ReadTick() - t0);
    }
    g_ProfilerNoteNext = s_ring;
    s_time.eventTicks = marked > bare ? (marked - bare) / (2 * kSteps) : 0;
    CalibrateUntimed();
    CalibrateQuick();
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

// The ring is full: its markers go into the tree, and what that took counts as the profiler's own.
__attribute__((noinline)) void FlushNotes() {
    const uint64_t t0 = ReadTick();
    TakeMarkers();
    s_ringLeadPause = ReadTick() - t0;
}

void Push(uint32_t kind, uint32_t index) { NoteInline(kind << 28 | (index & kIndexMask)); }

void Pop() { NoteInline(kProfilerPopId); }

__attribute__((noinline)) void PushCode(uint32_t index) { PushCodeInline(index); }

__attribute__((noinline)) void PopCode() { PopCodeInline(); }

__attribute__((noinline)) bool PushBuiltin(uint32_t index) { return PushBuiltinSampled(index); }

__attribute__((noinline)) void PopBuiltin(bool timed) { PopSampled(timed); }

uint64_t Tick() { return ReadTick(); }

void Mark(uint32_t kind, uint32_t index, uint64_t start) {
    NoteAt(kind << 28 | (index & kIndexMask), start);
    NoteInline(kProfilerPopId);
}

__attribute__((noinline)) bool QuickMarked(BuiltinQuick quick, uint32_t index, RValue* result, CInstance* self,
                                           int32_t argc, const RValue* a0, const RValue* a1, const RValue* a2) {
    // The draw of whether this try is timed: the next number of a xorshift sequence.
    uint32_t draw = s_quickDraw;
    draw ^= draw << 13;
    draw ^= draw >> 17;
    draw ^= draw << 5;
    s_quickDraw = draw;
    const uint32_t id = kProfilerBuiltin << 28 | (index & kIndexMask);
    if (__builtin_expect((draw & kQuickTimedMask) != 0, 1)) {
        if (!quick(result, self, argc, a0, a1, a2)) return false;
        ProfilerNote* const e = g_ProfilerNoteNext;
        e->id = id;
        e->span = kUntimedSpan;
        if (__builtin_expect(++g_ProfilerNoteNext == g_ProfilerNoteEnd, 0)) FlushNotes();
        return true;
    }
    const uint64_t start = ReadTick();
    if (!quick(result, self, argc, a0, a1, a2)) return false;
    const uint64_t span = ReadTick() - start;
    if (__builtin_expect(span >= kUntimedSpan - 1, 0)) {
        // Too long for one note: an ordinary push and pop.
        Mark(kProfilerBuiltin, index, start);
        return true;
    }
    ProfilerNote* const e = g_ProfilerNoteNext;
    e->tick = start;
    e->id = id;
    e->span = static_cast<uint32_t>(span) + 1;
    if (__builtin_expect(++g_ProfilerNoteNext == g_ProfilerNoteEnd, 0)) FlushNotes();
    return true;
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
    Retune();
    ++p.frameCount;
    const uint64_t spent = end - p.frameStart;
    const uint64_t frameNs = spent > p.ownTicks ? NsOf(spent - p.ownTicks) : 0;
    p.overhead = NsOf(p.ownTicks);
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
    return ProfilerCosts{ns(s_time.eventTicks), ns(s_time.untimedSixteenths) / 16, ns(s_time.quickTicks),
                         ns(s_time.quickInner)};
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
