/*
 * Keeps each time line's moments sorted by time, loads them from the game file and runs one
 * moment's script or handler with the event context set to it. The position lookups are binary
 * searches, so insertion has to keep the order. Handlers and time lines that are taken away move
 * to two retired lists instead of being destroyed, because the code that removes them may be
 * running inside them. TimeLine_FreeRetired empties those lists and so must be called only while
 * no moment is running.
 */
#include "runner/TimeLine_Class.h"

#include <string>

#include "foundation/GameFile_Reader.h"
#include "runner/Event_Class.h"
#include "runner/RunnerGameState.h"
#include "runner/Runner_MainLoop.h"
#include "vm/RValue.h"
#include "vm/Script_Main.h"

CTimeLine::CTimeLine() = default;
CTimeLine::~CTimeLine() = default;

namespace {

// Handlers and time lines taken away while code may still be running them (a moment clearing
// itself, a time line deleted from its own moment): freed after the step.
std::vector<std::unique_ptr<CEvent>> s_retiredEvents;
std::vector<std::unique_ptr<CTimeLine>> s_retiredTimelines;

// Moving the pointer out leaves the moment's event null, so retiring the same moment again does
// nothing.
void Retire(CTimeLine::Moment& m) {
    if (m.event != nullptr) s_retiredEvents.push_back(std::move(m.event));
}

}  // namespace

int32_t CTimeLine::GetMomentTime(int32_t i) const {
    const Moment* m = GetMoment(i);
    return m != nullptr ? m->time : 0;
}

const CTimeLine::Moment* CTimeLine::GetMoment(int32_t i) const {
    if (i < 0 || i >= GetMomentCount()) return nullptr;
    return &m_moments[static_cast<size_t>(i)];
}

// Compares for exact equality, so a fractional time such as 2.5 matches no moment. Returns -1 when
// none has the time.
int32_t CTimeLine::FindMoment(double time) const {
    for (int32_t i = 0; i < GetMomentCount(); ++i)
        if (m_moments[static_cast<size_t>(i)].time == time) return i;
    return -1;
}

int32_t CTimeLine::FirstMomentFrom(double position) const {
    // Binary search over the ascending times: the first time >= position.
    int32_t lo = 0, hi = GetMomentCount();
    // With times 10, 20, 30 and position 20 the range shrinks to index 1; position 31 ends at 3,
    // the count.
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (m_moments[static_cast<size_t>(mid)].time < position)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

int32_t CTimeLine::LastMomentUpTo(double position) const {
    // The first time > position, less one.
    int32_t lo = 0, hi = GetMomentCount();
    // With times 10, 20, 30 and position 25, lo ends at 2 and the answer is 1; position 5 leaves
    // lo at 0 and gives -1.
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (m_moments[static_cast<size_t>(mid)].time <= position)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo - 1;
}

void CTimeLine::AddMomentScript(int32_t time, int32_t script) {
    if (FindMoment(time) >= 0) {
        SetMomentScript(time, script);
        return;
    }
    // With times 10 and 30, a new time 20 gives 0 + 1, so it goes between them. An empty list
    // gives -1 + 1, the front.
    const int32_t at = LastMomentUpTo(time) + 1;
    Moment m;
    m.time = time;
    m.script = script;
    m_moments.insert(m_moments.begin() + at, std::move(m));
}

void CTimeLine::SetMomentScript(int32_t time, int32_t script) {
    const int32_t i = FindMoment(time);
    if (i < 0) return;
    Moment& m = m_moments[static_cast<size_t>(i)];
    // The old handler has to go, or a negative script number would let it run again. Without
    // either, the moment stays in the list but does nothing.
    Retire(m);
    m.script = script;
}

void CTimeLine::ClearMoment(int32_t time) {
    const int32_t i = FindMoment(time);
    if (i < 0) return;
    // The handler is moved out first because erase destroys whatever the moment still owns.
    Retire(m_moments[static_cast<size_t>(i)]);
    m_moments.erase(m_moments.begin() + i);
}

void CTimeLine::Clear() {
    for (Moment& m : m_moments) Retire(m);
    m_moments.clear();
}

bool CTimeLine::Prepare(int32_t) {
    RunnerGameState& s = g_RunnerGameState;
    s.eventType = EVENT_TYPE_TIMELINE;
    for (Moment& m : m_moments) {
        // The event context names the moment whose handler is being compiled.
        s.eventNumber = m.time;
        if (m.event != nullptr && !m.event->Compile()) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// The time-line list.

namespace {

// A null timeline marks an empty slot, left by a deletion or by a zero offset in the file.
struct TimeLineSlot {
    std::unique_ptr<CTimeLine> timeline;
    std::string name;
};
std::vector<TimeLineSlot> s_timelines;

// The TMLN entry: name, moment count, then (time, event record offset) per moment.
enum TimeLineRecord : uint32_t { kName = 0, kCount = 4, kMoments = 8 };
constexpr uint32_t kMomentSize = 8;

}  // namespace

void TimeLine_Init() { s_timelines.clear(); }
void TimeLine_FreeAll() {
    s_timelines.clear();
    TimeLine_FreeRetired();
}

void TimeLine_FreeRetired() {
    s_retiredTimelines.clear();
    s_retiredEvents.clear();
}

bool TimeLine_Load(const CGameFileReader& file, const GameFileChunk& chunk) {
    // The old list goes before anything is read, so a failed load leaves no time lines at all.
    TimeLine_FreeAll();
    CChunkReader reader(file, chunk);
    uint32_t count = 0;
    if (!reader.U32(0, count, "time line count")) return false;
    // The 64-bit product cannot wrap: a count of 0x40000000 would give 0 in 32 bits and pass the
    // check.
    if (!reader.Has(4, 4ull * count)) return reader.Fail(0, "time line count %u does not fit the chunk", count);
    std::vector<TimeLineSlot> slots(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = 0;
        if (!reader.U32(4 + 4 * i, offset, "time line offset")) return false;
        // The slot stays empty but is still counted, so later time lines keep the index they have
        // in the file.
        if (offset == 0) continue;
        CFileRecord r, moments;
        if (!reader.Follow(reader.Payload(), 4 + 4ull * i, kMoments, "time line record", r)) return false;
        const char* name = nullptr;
        if (!reader.Text(r, kName, &name, "time line name")) return false;
        if (!reader.Array(r, kCount, r.At(kMoments), kMomentSize, "time line moments", moments)) return false;
        auto timeline = std::make_unique<CTimeLine>();
        const size_t n = static_cast<size_t>(r.I32(kCount));
        timeline->m_moments.resize(n);
        for (size_t k = 0; k < n; ++k) {
            CTimeLine::Moment& m = timeline->m_moments[k];
            // Moments are stored in file order, and the binary searches need those times to be
            // ascending.
            m.time = moments.I32(k * kMomentSize);
            CFileRecord eventRecord;
            if (!reader.Follow(moments, k * kMomentSize + 4, 4, "moment event record", eventRecord)) return false;
            m.event = std::make_unique<CEvent>();
            if (!m.event->Load(reader, eventRecord.Offset())) return false;
        }
        slots[i].timeline = std::move(timeline);
        slots[i].name = name != nullptr ? name : "";
    }
    // Reached only when every record was read, so a half-loaded list is never published.
    s_timelines = std::move(slots);
    return true;
}

bool TimeLine_Prepare() {
    for (int32_t i = 0; i < TimeLine_Count(); ++i) {
        CTimeLine* t = TimeLine_Get(i);
        if (t != nullptr && !t->Prepare(i)) return false;
    }
    return true;
}

int32_t TimeLine_Count() { return static_cast<int32_t>(s_timelines.size()); }
bool TimeLine_Exists(int32_t index) { return TimeLine_Get(index) != nullptr; }

CTimeLine* TimeLine_Get(int32_t index) {
    if (index < 0 || index >= TimeLine_Count()) return nullptr;
    return s_timelines[static_cast<size_t>(index)].timeline.get();
}

const char* TimeLine_GetName(int32_t index) {
    if (!TimeLine_Exists(index)) return "<undefined>";
    return s_timelines[static_cast<size_t>(index)].name.c_str();
}

int32_t TimeLine_Find(const char* name) {
    if (name == nullptr) return -1;
    // Empty slots are skipped, and the lowest index wins when names repeat.
    for (size_t i = 0; i < s_timelines.size(); ++i)
        if (s_timelines[i].timeline != nullptr && s_timelines[i].name == name) return static_cast<int32_t>(i);
    return -1;
}

int32_t TimeLine_Add() {
    const int32_t index = TimeLine_Count();
    s_timelines.push_back({std::make_unique<CTimeLine>(), "__newtimeline" + std::to_string(index)});
    return index;
}

bool TimeLine_Delete(int32_t index) {
    if (!TimeLine_Exists(index)) return false;
    s_retiredTimelines.push_back(std::move(s_timelines[static_cast<size_t>(index)].timeline));
    s_timelines[static_cast<size_t>(index)] = TimeLineSlot{};
    return true;
}

void TimeLine_PerformMoment(CInstance* self, CInstance* other, int32_t timeline, int32_t moment) {
    if (RoomChangeCode != kRoomChangeNone) return;
    const CTimeLine* t = TimeLine_Get(timeline);
    const CTimeLine::Moment* m = t != nullptr ? t->GetMoment(moment) : nullptr;
    if (m == nullptr || (m->event == nullptr && m->script < 0)) return;
    RunnerGameState& s = g_RunnerGameState;
    // Code run by the moment may start other events, so the caller's context is saved here and put
    // back at the end.
    const int32_t savedType = s.eventType, savedNumber = s.eventNumber, savedObject = s.eventObject;
    s.eventType = EVENT_TYPE_TIMELINE;
    s.eventNumber = m->time;
    s.eventObject = timeline;
    // A script takes precedence over a handler. After either call the moment is not touched again,
    // since the code may have removed it or moved its neighbours.
    if (m->script >= 0) {
        RValue result;
        RValue_InitReal(&result, 0.0);
        Script_Perform(m->script, self, other, 0, &result, nullptr);
        RValue_Release(&result);
    } else {
        m->event->Execute(self, other);
    }
    s.eventType = savedType;
    s.eventNumber = savedNumber;
    s.eventObject = savedObject;
}
