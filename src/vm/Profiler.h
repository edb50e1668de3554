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
// tree takes them in later. The interpreter's quick call paths note their markers here inline.
// A marker with nothing inside it (a built-in's quick form) is one note: its span is the ticks it
// lasted plus 1 when it was timed from tick, 0xFFFFFFFF when it was not; a push or a pop has span 0.
struct ProfilerNote {
    uint64_t tick;
    uint32_t id;
    uint32_t span;
};
extern ProfilerNote* g_ProfilerNoteNext;
extern ProfilerNote* const g_ProfilerNoteEnd;
constexpr uint32_t kProfilerPopId = 0xFFFFFFFFu;  // no push has it: the kind takes 4 bits, 15 is unused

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
__attribute__((always_inline)) inline void PushInline(uint32_t kind, uint32_t index) {
    NoteInline(kind << 28 | (index & ((1u << 28) - 1)));
}
__attribute__((always_inline)) inline void PopInline() { NoteInline(kProfilerPopId); }
// A marker opened at tick start that closes now with nothing inside it.
void Mark(uint32_t kind, uint32_t index, uint64_t start);
// The try of built-in index's quick form while recording (the interpreter's quick paths): one
// that answers is noted as a call of the built-in's marker. One try in 16, drawn at random, is
// timed; the others are given the mean time of the timed ones. What this way costs beside a plain
// try of the form is measured once, as the cost of a marker pair is, and taken off the times of
// the markers around it.
bool QuickMarked(BuiltinQuick quick, uint32_t index, RValue* result, CInstance* self, int32_t argc, const RValue* a0,
                 const RValue* a1, const RValue* a2);
void Suspend(bool on);
void SetEnabled(bool on);
// Appends the profiler block of a status reply (little-endian), then resets the counts.
void Serialise(std::vector<uint8_t>& reply);
void Reset();
void Dump();
void Shutdown();

// What the profiler takes off the times for its own work, as measured at the first Init: a push
// or a pop, and a quick form's marked try (of which inner lies inside the built-in's own time).
struct ProfilerCosts {
    double markerNs, quickNs, quickInnerNs;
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
