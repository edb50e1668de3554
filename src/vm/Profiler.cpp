#include "vm/Profiler.h"

#include "foundation/Console.h"
#include "foundation/LoadSave.h"
#include "host/Host_Clock.h"
#include "vm/Code_Entry.h"
#include "vm/Code_Function.h"
#include "vm/VM_RunGate.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unordered_map>

bool g_ProfilerRecording = false;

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
    uint64_t start;
};

struct ProfilerState {
    uint64_t overhead = 0;      // nanoseconds, as every time below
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
    uint64_t frameStart = 0, totalFrameNs = 0, totalFrameToFrameNs = 0;
    uint64_t stepStart = 0, totalStepNs = 0, frameStepNs = 0;
    int32_t current = 0;
    std::vector<uint32_t> samples;
};
ProfilerState s_profiler;

// Nanoseconds of the process clock, read straight from its counter: a marker pair reads it three
// times. The profiler keeps its times in nanoseconds, so that the push's own time, mostly well
// under a microsecond, is taken off what it measures; reports give microseconds.
uint64_t Now() { return static_cast<uint64_t>(Host_ClockCounter()); }
constexpr uint64_t kNsPerUs = 1000;

// Recording sends the interpreter's runs to the loop that opens markers: a change moves the
// run gate, so that no walk of runs goes on past it in the plain loop.
void SetRecording(bool on) {
    if (g_ProfilerRecording == on) return;
    g_ProfilerRecording = on;
    VM_RunGateMoved();
}

uint32_t KindOf(uint32_t id) { return id >> 28; }
uint32_t IndexOf(uint32_t id) { return id & kIndexMask; }
uint32_t WireId(uint32_t id) { return KindOf(id) * 100000u + IndexOf(id); }

void AddRoot() {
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
    p.stack.clear();
    p.current = 0;
    const uint64_t now = Now();
    if (p.frameStart != 0) p.totalFrameToFrameNs += now - p.frameStart;
    p.frameStart = now;
}

void Push(uint32_t kind, uint32_t index) {
    ProfilerState& p = s_profiler;
    const uint64_t t0 = Now();
    const int32_t record = FindOrAddRecord(kind << 28 | (index & kIndexMask));
    p.current = record;
    if (p.stack.size() == p.stack.capacity()) p.stack.reserve(p.stack.capacity() + 10);
    p.stack.push_back(MarkerEntry{kind << 28 | (index & kIndexMask), static_cast<uint64_t>(record), 0});
    const uint64_t t1 = Now();
    p.overhead += t1 - t0;
    p.stack.back().start = t1 - p.overhead;
}

void Pop() {
    ProfilerState& p = s_profiler;
    if (p.stack.empty()) return;
    const MarkerEntry top = p.stack.back();
    p.stack.pop_back();
    if (top.record < p.records.size()) {
        ProfilerRecord& r = p.records[top.record];
        ++r.calls;
        const uint64_t now = Now();
        const uint64_t begun = p.overhead + top.start;
        const uint64_t elapsed = now > begun ? now - begun : 0;
        r.totalNs += elapsed;
        r.frameNs += elapsed;
    }
    p.current = p.stack.empty() ? 0 : static_cast<int32_t>(p.stack.back().record);
}

void BeginStep() {
    ProfilerState& p = s_profiler;
    if (!g_ProfilerRecording) return;
    p.stepStart = Now() - p.overhead;
    p.frameStepNs = 0;
    Push(kProfilerPhase, PHASE_DoAStep);
}

void EndStep() {
    ProfilerState& p = s_profiler;
    if (!g_ProfilerRecording) return;
    Pop();
    const uint64_t end = Now() - p.overhead;
    p.frameStepNs = end > p.stepStart ? end - p.stepStart : 0;
    p.totalStepNs += p.frameStepNs;
}

void EndFrame() {
    ProfilerState& p = s_profiler;
    p.inFrame = false;
    if (!g_ProfilerRecording) return;
    SetRecording(false);
    ++p.frameCount;
    const uint64_t now = Now();
    const uint64_t spent = now - p.frameStart;
    const uint64_t frameNs = spent > p.overhead ? spent - p.overhead : 0;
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
        if (p.lastDumpTime == 0) {
            p.lastDumpTime = now;
        } else if (now - p.lastDumpTime >= static_cast<uint64_t>(p.dumpInterval) * 1000000000u) {
            Dump();
            p.lastDumpTime = Now();
        }
    }
}

void Suspend(bool on) {
    s_profiler.suspended = on;
    if (on) SetRecording(false);
}

void SetEnabled(bool on) {
    s_profiler.enabled = on;
    if (!on) SetRecording(false);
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
    p.frameCount = 0;
    p.totalFrameNs = p.totalFrameToFrameNs = p.totalStepNs = p.frameStepNs = 0;
    p.stack.clear();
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
    SetRecording(false);
}

bool Initialised() { return s_profiler.initialised; }
bool Enabled() { return s_profiler.enabled; }
bool DumpMode() { return s_profiler.dumpMode && !s_profiler.file.empty(); }
const std::vector<ProfilerRecord>& Records() { return s_profiler.records; }
uint64_t FrameCount() { return s_profiler.frameCount; }

}  // namespace Profiler

int64_t Profiler_OwnTime() {
    return g_ProfilerRecording ? static_cast<int64_t>(s_profiler.lastOverhead / kNsPerUs) : 0;
}
