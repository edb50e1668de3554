// The profiler: where each frame's time goes, as a call tree of markers. The main loop opens and
// closes a profiled frame around every tick and the step inside it; the engine's phases, the
// built-in calls and the code entries the interpreter runs open and close markers. Every marker
// of the same id under the same parent shares one call record counting calls and microseconds.
// With -profiledump it writes a text report every interval and at exit (dump mode); under the
// remote debugger it hands its records and per-frame samples to every status reply (sample
// mode). Main thread only.
// A push or a pop only notes its id and a tick of the processor's cycle counter in a ring; the
// call tree takes the noted markers in at the end of the frame (or when the ring is full, or the
// tree is looked at), taking off each marker's measured time what the markers inside it cost
// (never below 0, nor below what the markers inside it were given).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RValue;
class CInstance;
// A built-in's quick form (as the built-in function table declares it).
typedef bool (*BuiltinQuick)(RValue* result, CInstance* self, int32_t argc, const RValue* a0, const RValue* a1,
                             const RValue* a2);

// Marker kinds (the top 4 bits of a marker id; the index takes the low 28).
constexpr uint32_t kProfilerBuiltin = 0;
constexpr uint32_t kProfilerCode = 1;
constexpr uint32_t kProfilerPhase = 6;

// The engine phases (kind 6), by their index in the phase name table.
enum ProfilerPhase : uint32_t {
    PHASE_HandleCollision = 0,
    PHASE_Collision_Instance,
    PHASE_Compute_BoundingBox,
    PHASE_PreciseCollision,
    PHASE_HandleStep,
    PHASE_HandleInstanceMovement,
    PHASE_PhysicsWorldUpdate,
    PHASE_UpdateActiveLists,
    PHASE_HandleAlarm,
    PHASE_HandleMouse,
    PHASE_HandleOther,
    PHASE_ParticleSystem_UpdateAll,
    PHASE_DrawRoom,
    PHASE_DrawTheRoom,
    PHASE_GraphicsFlush,
    PHASE_SpriteDraw,
    PHASE_SpriteDrawSimple,
    PHASE_SoundTick,
    PHASE_ProcessMessages,
    PHASE_Mainloop_Process,
    PHASE_RoomSpeedSync,
    PHASE_DoAStep,
    PHASE_RoundTrip,
    PHASE_ProfileCode,
    PHASE_TickDebugger,
    PHASE_Start_Frame,
    PHASE_End_Frame,
    PHASE_Count
};

// One call record of the tree. Times are in nanoseconds (the reports give microseconds).
struct ProfilerRecord {
    uint32_t id = 0;  // kind << 28 | index
    uint32_t reserved = 0;
    uint64_t calls = 0;
    uint64_t totalNs = 0;
    int32_t firstChild = -1;
    int32_t nextSibling = -1;
    uint64_t frameNs = 0;  // in the current frame
};
static_assert(sizeof(ProfilerRecord) == 40);

// On between the start and the end of a profiled frame: markers are pushed and popped only while
// it is on (one load and test when the profiler is off).
extern bool g_ProfilerRecording;

// The ring the markers are noted in as they come (a tick and an id each), and its end: the call
// tree takes them in later. The interpreter's calls note their markers here.
// A sampled push or a pop has span 0, or kProfilerUntimed when it is a sampled one's that was not
// timed (a push that is not sampled has a span of the profiler's own).
// The answered tries of a built-in's quick form (markers with nothing inside them) are noted
// apart, with an id of kind kProfilerTryNote: one note counts (in tick) a run of tries of the
// same form that follow one another with no other note between them but one of another form's
// tries (see NoteTry). Its span is that of its
// first try, the ticks that try lasted plus 1 when it was timed, kProfilerUntimedTry when it was
// not; the tries after the first in the run are all untimed (a timed one starts a note of its
// own). A loop of calls then takes one note in now and then rather than one a call.
struct ProfilerNote {
    uint64_t tick;
    uint32_t id;
    uint32_t span;
};
extern ProfilerNote* g_ProfilerNoteNext;
extern ProfilerNote* const g_ProfilerNoteEnd;
constexpr uint32_t kProfilerPopId = 0xFFFFFFFFu;  // no push has it: the kind takes 4 bits, 15 is unused
// The kind of a note of quick-form tries (no marker has it).
constexpr uint32_t kProfilerTryNote = 14;
// The span of a sampled push or pop that was not timed (its tick is not read).
constexpr uint32_t kProfilerUntimed = 0xFFFFFFFEu;
// The span of a quick form's try (or a step form's) that was not timed.
constexpr uint32_t kProfilerUntimedTry = 0xFFFFFFFFu;
// The draws of the sampled markers, and the stack of whether the open script calls' markers are
// timed (the innermost in bit 0).
extern uint32_t g_ProfilerDraw;
extern uint64_t g_ProfilerCodeTimed;

namespace Profiler {

// Sets the profiler up. With a file (dump mode) it records at once and reports to the file every
// `seconds` (0: only at exit); a name without a folder goes into the save area. Without one
// (sample mode) it waits for the debugger to enable it. `gamePath` heads the report.
void Init(const char* file, int32_t seconds, const char* gamePath = "");
void StartFrame();
void EndFrame();
void BeginStep();
void EndStep();
// The tick markers are noted with.
uint64_t Tick();
void Push(uint32_t kind, uint32_t index);
void Pop();
// Takes the full ring of noted markers into the call tree.
void FlushNotes();
// Push and Pop made inline: a read of the tick counter and a store (the quick call paths).
__attribute__((always_inline)) inline uint64_t TickInline() {
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_ia32_rdtsc();
#else
    return Tick();
#endif
}
__attribute__((always_inline)) inline void NoteAt(uint32_t id, uint64_t tick) {
    ProfilerNote* const e = g_ProfilerNoteNext;
    e->tick = tick;
    e->id = id;
    e->span = 0;
    if (__builtin_expect(++g_ProfilerNoteNext == g_ProfilerNoteEnd, 0)) FlushNotes();
}
__attribute__((always_inline)) inline void NoteInline(uint32_t id) { NoteAt(id, TickInline()); }
// Script calls and the full calls of built-ins are sampled: one marker in 16, drawn at random (so
// that no pattern of calls, a recursion's either, keeps a marker from being timed), is timed, its
// push and pop reading the tick; the others note only their id (span kProfilerUntimed), at a small
// part of the cost, and are given what the markers inside them were given plus the mean own time
// (time less its children's) of the timed ones under their record. A marker is timed when its push
// and its pop both were.
__attribute__((always_inline)) inline bool DrawTimed() {
    // The next number of a xorshift sequence.
    uint32_t draw = g_ProfilerDraw;
    draw ^= draw << 13;
    draw ^= draw >> 17;
    draw ^= draw << 5;
    g_ProfilerDraw = draw;
    return (draw & 15) == 0;
}
__attribute__((always_inline)) inline void NoteUntimed(uint32_t id) {
    ProfilerNote* const e = g_ProfilerNoteNext;
    e->id = id;
    e->span = kProfilerUntimed;
    if (__builtin_expect(++g_ProfilerNoteNext == g_ProfilerNoteEnd, 0)) FlushNotes();
}
__attribute__((always_inline)) inline void NoteSampled(uint32_t id, bool timed) {
    if (timed)
        NoteInline(id);
    else
        NoteUntimed(id);
}
// A full built-in call's marker: the push answers whether it is timed, for its pop.
__attribute__((always_inline)) inline bool PushBuiltinSampled(uint32_t index) {
    const bool timed = DrawTimed();
    NoteSampled(kProfilerBuiltin << 28 | (index & ((1u << 28) - 1)), timed);
    return timed;
}
__attribute__((always_inline)) inline void PopSampled(bool timed) { NoteSampled(kProfilerPopId, timed); }
// A script call's marker, opened by the call and closed by the return: whether it is timed goes on
// a stack of bits, one a call deep (past 64 calls deep the outermost calls' bits are lost, and
// their markers count as untimed).
__attribute__((always_inline)) inline void PushCodeInline(uint32_t index) {
    const bool timed = DrawTimed();
    g_ProfilerCodeTimed = g_ProfilerCodeTimed << 1 | static_cast<uint64_t>(timed);
    NoteSampled(kProfilerCode << 28 | (index & ((1u << 28) - 1)), timed);
}
__attribute__((always_inline)) inline void PopCodeInline() {
    const bool timed = (g_ProfilerCodeTimed & 1) != 0;
    g_ProfilerCodeTimed >>= 1;
    PopSampled(timed);
}
// The same out of line (the interpreter's calls and returns: its loop stays as it is while the
// profiler is off).
void PushCode(uint32_t index);
void PopCode();
bool PushBuiltin(uint32_t index);
void PopBuiltin(bool timed);
// A marker opened at tick start that closes now with nothing inside it.
void Mark(uint32_t kind, uint32_t index, uint64_t start);
// The tries of built-ins' quick forms and the steps of their step forms while recording (the
// interpreter's quick paths, in line there as they are when the profiler is off): one that
// answers is noted as a call of the built-in's marker, with nothing inside it. One try in 16,
// drawn at random, is timed; the others are given the mean time of the timed ones. What the
// marking costs beside a plain try of the form is measured as the cost of a marker pair is, and
// taken off the times of the markers around it.
// A try's start: whether it is timed, and then its tick.
struct ProfilerTry {
    bool timed;
    uint64_t start;
};
__attribute__((always_inline)) inline ProfilerTry StartTry() {
    const bool timed = DrawTimed();
    return ProfilerTry{timed, timed ? TickInline() : 0};
}
// The note of a timed try that answered (out of line: one in 16).
void NoteTimedTry(uint32_t index, uint64_t start);
// Notes the try of built-in index's form that answered: an untimed one is counted in the last
// note when that is a run of the same form's tries, or in the one before when that is and the
// last is a run of another form's (a loop that calls two forms by turns; the tries lie under the
// same marker), else starts a run. (The ring has a note before its first that is no run.)
__attribute__((always_inline)) inline void NoteTry(uint32_t index, ProfilerTry at) {
    if (__builtin_expect(at.timed, 0)) {
        NoteTimedTry(index, at.start);
        return;
    }
    const uint32_t id = kProfilerTryNote << 28 | (index & ((1u << 28) - 1));
    ProfilerNote* const e = g_ProfilerNoteNext;
    if (__builtin_expect(e[-1].id == id, 1)) {
        ++e[-1].tick;
        return;
    }
    if (e[-1].id >> 28 == kProfilerTryNote && e[-2].id == id) {
        ++e[-2].tick;
        return;
    }
    e->tick = 1;
    e->id = id;
    e->span = kProfilerUntimedTry;
    if (__builtin_expect(++g_ProfilerNoteNext == g_ProfilerNoteEnd, 0)) FlushNotes();
}
// The try of built-in index's quick form, noted when it answers.
__attribute__((always_inline)) inline bool QuickMarked(BuiltinQuick quick, uint32_t index, RValue* result,
                                                       CInstance* self, int32_t argc, const RValue* a0,
                                                       const RValue* a1, const RValue* a2) {
    const ProfilerTry at = StartTry();
    if (!quick(result, self, argc, a0, a1, a2)) return false;
    NoteTry(index, at);
    return true;
}
void Suspend(bool on);
void SetEnabled(bool on);
// Appends the profiler block of a status reply (little-endian), then resets the counts.
void Serialise(std::vector<uint8_t>& reply);
void Reset();
void Dump();
void Shutdown();

// What the profiler takes off the times for its own work, as measured so far (first at the first
// Init, then again now and then while it records): a push or a pop, an untimed sampled one, and a
// quick form's marked try (of which inner lies inside the built-in's own time).
struct ProfilerCosts {
    double markerNs, untimedNs, quickNs, quickInnerNs;
};
ProfilerCosts Costs();
bool Initialised();
bool Enabled();
// Whether a report file was given (dump mode).
bool DumpMode();
// The records of the call tree (record 0 is the root, the markers noted so far taken in) and the
// frames counted since the last reset.
const std::vector<ProfilerRecord>& Records();
uint64_t FrameCount();
// The name the report gives a marker id ("[phase]", the built-in's or the code entry's name, else
// "<?>").
std::string MarkerName(uint32_t id);
// The phase table's names.
const char* PhaseName(uint32_t index);

}  // namespace Profiler

// The microseconds that the profiler spent on itself in the previous frame (0 when it is off):
// the main loop takes them off the measured frame time.
int64_t Profiler_OwnTime();

// A marker for a scope: pushed when the profiler records, popped at the scope's end.
class CProfilerScope {
public:
    CProfilerScope(uint32_t kind, uint32_t index) : m_pushed(g_ProfilerRecording) {
        if (m_pushed) Profiler::Push(kind, index);
    }
    explicit CProfilerScope(ProfilerPhase phase) : CProfilerScope(kProfilerPhase, phase) {}
    ~CProfilerScope() {
        if (m_pushed) Profiler::Pop();
    }
    CProfilerScope(const CProfilerScope&) = delete;
    CProfilerScope& operator=(const CProfilerScope&) = delete;

private:
    bool m_pushed;
};
