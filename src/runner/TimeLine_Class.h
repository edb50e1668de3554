// Time lines: lists of moments, each a step number with an action (an event handler of the game
// file, or a script) run on the instance that runs the time line; kept in ascending order of
// time. The time-line list with its names, the TMLN chunk and the prepare pass.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class CEvent;
class CInstance;
class CGameFileReader;
struct GameFileChunk;

class CTimeLine {
public:
    struct Moment {
        int32_t time = 0;
        std::unique_ptr<CEvent> event;  // the handler run, or null
        int32_t script = -1;            // a script run instead, when 0 or more
    };

    CTimeLine();
    ~CTimeLine();
    CTimeLine(const CTimeLine&) = delete;
    CTimeLine& operator=(const CTimeLine&) = delete;

    int32_t GetMomentCount() const { return static_cast<int32_t>(m_moments.size()); }
    // Time of moment i; 0 outside the moments.
    int32_t GetMomentTime(int32_t i) const;
    const Moment* GetMoment(int32_t i) const;
    int32_t FindMoment(double time) const;
    // The first moment at or after the position (the count when past the last).
    int32_t FirstMomentFrom(double position) const;
    // The last moment at or before the position; -1 when none.
    int32_t LastMomentUpTo(double position) const;
    // Adds a moment running the script (in time order) when no moment has the time, else
    // replaces that moment's action.
    void AddMomentScript(int32_t time, int32_t script);
    void SetMomentScript(int32_t time, int32_t script);
    // Removes the moment of that time (later moments move down). Handlers that go are kept until
    // TimeLine_FreeRetired.
    void ClearMoment(int32_t time);
    void Clear();
    bool Prepare(int32_t index);

private:
    friend bool TimeLine_Load(const CGameFileReader& file, const GameFileChunk& chunk);
    std::vector<Moment> m_moments;
};

void TimeLine_Init();
bool TimeLine_Load(const CGameFileReader& file, const GameFileChunk& chunk);
// The prepare pass: every time line's moments in index order; false at the first failure.
bool TimeLine_Prepare();
void TimeLine_FreeAll();
int32_t TimeLine_Count();
bool TimeLine_Exists(int32_t index);
CTimeLine* TimeLine_Get(int32_t index);
const char* TimeLine_GetName(int32_t index);
int32_t TimeLine_Find(const char* name);
// A new, empty time line named "__newtimeline<index>"; answers the index.
int32_t TimeLine_Add();
// Deletes the time line; its slot stays empty and later time lines keep their indices. The
// record goes at once for every lookup and is freed by TimeLine_FreeRetired.
bool TimeLine_Delete(int32_t index);
// Frees the time lines and moment handlers taken away since the last call (a moment that is
// cleared, replaced or deleted may be running): the end of each step, and game end.
void TimeLine_FreeRetired();
// Runs moment i of a time line on self (nothing while a room change is pending).
void TimeLine_PerformMoment(CInstance* self, CInstance* other, int32_t timeline, int32_t moment);
