/*
 * Keeps paths as editable control points and derives from them a polyline with running lengths,
 * which positions along the path are read from. Edits change m_points or a setting and then call
 * Compute, which rebuilds m_computed first and the length and time after it; PositionAt reads only
 * these derived values. The second half holds the list of paths in s_paths, which owns them and
 * addresses them by index. Deleting a path empties its slot instead of closing the gap, so the
 * other indices stay valid.
 */
#include "runner/Path_Class.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "foundation/GameFile_Reader.h"
#include "vm/Code_Error.h"

namespace {

constexpr float kPathPi = 3.1415927f;
// The depth of smoothing: deeper stored values compute as this (each level can double a leg's
// points).
constexpr int32_t kMaxPrecision = 8;

PathPoint Mid(const PathPoint& a, const PathPoint& b) {
    return {(a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f, (a.speed + b.speed) / 2.0f};
}

// Left squared to spare a root: the limit of 16 it is compared with stands for a distance of 4.
float SquaredGap(const PathPoint& a, const PathPoint& b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    return dx * dx + dy * dy;
}

}  // namespace

int32_t CPath::AddPoint(float x, float y, float speed) {
    const int32_t index = GetNumber();
    InsertPoint(index, x, y, speed);
    return index;
}

void CPath::InsertPoint(int32_t index, float x, float y, float speed) {
    // An index equal to the count is allowed and appends, which is what AddPoint relies on.
    if (index < 0 || index > GetNumber()) return;
    if (m_points.size() == m_points.capacity()) m_points.reserve(m_points.size() + 6);
    m_points.insert(m_points.begin() + index, PathPoint{x, y, speed});
    Compute();
}

void CPath::ChangePoint(int32_t index, float x, float y, float speed) {
    if (index < 0 || index >= GetNumber()) return;
    m_points[static_cast<size_t>(index)] = {x, y, speed};
    Compute();
}

void CPath::DeletePoint(int32_t index) {
    if (index < 0 || index >= GetNumber()) return;
    m_points.erase(m_points.begin() + index);
    Compute();
}

// Empties the derived data directly instead of calling Compute; kind, closed flag and precision
// stay as they were.
void CPath::Clear() {
    m_points.clear();
    m_computed.clear();
    m_length = 0.0f;
    m_time = 0.0f;
}

PathPoint CPath::GetPoint(int32_t index) const {
    if (index < 0 || index >= GetNumber()) return {0.0f, 0.0f, 1.0f};
    return m_points[static_cast<size_t>(index)];
}

void CPath::SetKind(int32_t kind) {
    // Any kind but 1 is stored as 0 here, while SetLoaded and Assign keep the number they are
    // given.
    m_kind = kind == 1 ? 1 : 0;
    Compute();
}

void CPath::SetClosed(bool closed) {
    m_closed = closed;
    Compute();
}

void CPath::SetPrecision(int32_t precision) {
    m_precision = std::clamp(precision, 0, kMaxPrecision);
    Compute();
}

void CPath::SetLoaded(int32_t kind, bool closed, int32_t precision, std::vector<PathPoint> points) {
    m_kind = kind;
    m_closed = closed;
    m_precision = precision;
    m_points = std::move(points);
    Compute();
}

void CPath::Compute() {
    m_computed.clear();
    if (m_kind == 1)
        ComputeSmooth();
    else
        ComputeLinear();
    ComputeLength();
}

void CPath::ComputeLinear() {
    for (const PathPoint& p : m_points) AddComputed(p);
    // Repeating the first point makes the closing leg an ordinary segment, so it counts in length
    // and time.
    if (m_closed && !m_points.empty()) AddComputed(m_points[0]);
}

void CPath::ComputeSmooth() {
    const int32_t n = GetNumber();
    if (n == 0) return;
    // Wraps an index around the points, negative ones too: with n = 4, -1 gives 3 and 5 gives 1.
    auto at = [&](int32_t i) -> const PathPoint& { return m_points[static_cast<size_t>(((i % n) + n) % n)]; };
    const int32_t depth = std::min(m_precision, kMaxPrecision);
    if (!m_closed) AddComputed(at(0));
    // A closed path rounds all n points, the last step being point 0 again. An open one rounds
    // only the inner points: with n = 4 these are 1 and 2, and the two ends are added unchanged
    // around the loop.
    const int32_t last = m_closed ? n : n - 2;
    // Each point is the control point of a quadratic curve running between the middles of its two
    // legs, so neighbouring curves meet there. The curve passes near the point, not through it.
    for (int32_t i = 1; i <= last; ++i) SubdivideSmooth(depth, Mid(at(i - 1), at(i)), at(i), Mid(at(i), at(i + 1)));
    if (!m_closed) {
        AddComputed(at(n - 1));
    } else if (!m_computed.empty()) {
        PathComputedPoint first = m_computed.front();
        m_computed.push_back(first);
    }
}

// Emits the points of one curve in travel order, without s and e themselves. Each level adds the
// curve's middle and splits it in two: the first half by recursion, the second by the next turn of
// the loop. At most 2^depth - 1 points result, 15 for depth 4; depth 0 or less gives none.
void CPath::SubdivideSmooth(int32_t depth, PathPoint s, PathPoint c, PathPoint e) {
    for (int32_t j = 0; j < depth; ++j) {
        // The curve's point halfway: s (0, 0), c (10, 0) and e (10, 10) give (7.5, 2.5).
        const PathPoint m = {(s.x + 2.0f * c.x + e.x) / 4.0f, (s.y + 2.0f * c.y + e.y) / 4.0f,
                             (s.speed + 2.0f * c.speed + e.speed) / 4.0f};
        // The first half must be emitted before m, or the polyline would run backwards. A half
        // whose control leg is 4 or shorter is not split further.
        if (SquaredGap(s, c) > 16.0f) SubdivideSmooth(depth - j - 1, s, Mid(s, c), m);
        AddComputed(m);
        if (SquaredGap(c, e) <= 16.0f) return;
        s = m;
        c = Mid(c, e);
    }
}

void CPath::ComputeLength() {
    m_length = 0.0f;
    m_time = 0.0f;
    if (m_computed.empty()) return;
    m_computed[0].length = 0.0f;
    for (size_t i = 1; i < m_computed.size(); ++i) {
        const PathComputedPoint& a = m_computed[i - 1];
        PathComputedPoint& b = m_computed[i];
        const float dx = b.x - a.x, dy = b.y - a.y;
        const float s = std::sqrt(dx * dx + dy * dy);
        m_length += s;
        b.length = m_length;
        // A segment takes its length divided by its mean speed over 100: length 50 between speeds
        // 100 and 300 adds 25.
        m_time += s / ((a.speed + b.speed) * 0.5f / 100.0f);
    }
}

void CPath::PositionAt(double f, float* x, float* y, float* speed) const {
    const size_t n = m_computed.size();
    if (n == 0) {
        *x = 0.0f;
        *y = 0.0f;
        *speed = 100.0f;
        return;
    }
    const PathComputedPoint* p = &m_computed[0];
    // NaN takes the first point, as does every fraction not above 0.
    if (n == 1 || m_length == 0.0f || !(f > 0.0)) {
    } else if (f >= 1.0) {
        p = &m_computed[n - 1];
    } else {
        const double target = m_length * f;
        // The first segment whose end lies beyond the target, else the last one: a binary search
        // over the lengths, which never fall along the polyline.
        const auto end = std::upper_bound(m_computed.begin() + 1, m_computed.begin() + static_cast<ptrdiff_t>(n - 1),
                                          target, [](double t, const PathComputedPoint& q) { return t < q.length; });
        const size_t i = static_cast<size_t>(end - m_computed.begin()) - 1;
        const PathComputedPoint& a = m_computed[i];
        const PathComputedPoint& b = m_computed[i + 1];
        // Points that coincide make a segment of no length; its start is taken, as t would divide
        // by zero.
        if (b.length != a.length) {
            const double t = (target - a.length) / (b.length - a.length);
            *x = static_cast<float>(a.x + (b.x - a.x) * t);
            *y = static_cast<float>(a.y + (b.y - a.y) * t);
            *speed = static_cast<float>(a.speed + (b.speed - a.speed) * t);
            return;
        }
        p = &a;
    }
    *x = p->x;
    *y = p->y;
    *speed = p->speed;
}

float CPath::GetX(double f) const {
    float x, y, s;
    PositionAt(f, &x, &y, &s);
    return x;
}

float CPath::GetY(double f) const {
    float x, y, s;
    PositionAt(f, &x, &y, &s);
    return y;
}

float CPath::GetSpeed(double f) const {
    float x, y, s;
    PositionAt(f, &x, &y, &s);
    return s;
}

void CPath::Shift(float dx, float dy) {
    for (PathPoint& p : m_points) {
        p.x += dx;
        p.y += dy;
    }
    Compute();
}

// Applies change to each point relative to the centre of the control points' bounding box, then
// moves it back, so the centre stays put. With x values 0 and 10 the centre is 5, and doubling
// gives -5 and 15. The box comes from the control points, not from the smoothed polyline.
void CPath::Transform(void (*change)(PathPoint& p, const float* args), const float* args) {
    float minX = 100000000.0f, minY = 100000000.0f, maxX = -100000000.0f, maxY = -100000000.0f;
    for (const PathPoint& p : m_points) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    const float cx = m_points.empty() ? 0.0f : (minX + maxX) / 2.0f;
    const float cy = m_points.empty() ? 0.0f : (minY + maxY) / 2.0f;
    for (PathPoint& p : m_points) {
        p.x -= cx;
        p.y -= cy;
        change(p, args);
        p.x += cx;
        p.y += cy;
    }
    Compute();
}

// At 90 degrees an offset of (1, 0) becomes (0, -1): counterclockwise where y grows downwards.
void CPath::Rotate(float degrees) {
    const float theta = degrees * kPathPi / 180.0f;
    const float args[2] = {std::cos(theta), std::sin(theta)};
    Transform(
        [](PathPoint& p, const float* a) {
            const float x = a[0] * p.x + a[1] * p.y;
            const float y = a[0] * p.y - a[1] * p.x;
            p.x = x;
            p.y = y;
        },
        args);
}

void CPath::Rescale(float sx, float sy) {
    const float args[2] = {sx, sy};
    Transform(
        [](PathPoint& p, const float* a) {
            p.x *= a[0];
            p.y *= a[1];
        },
        args);
}

void CPath::Mirror() {
    Transform([](PathPoint& p, const float*) { p.x = -p.x; }, nullptr);
}

void CPath::Flip() {
    Transform([](PathPoint& p, const float*) { p.y = -p.y; }, nullptr);
}

void CPath::Reverse() {
    // Each speed travels with its point.
    std::reverse(m_points.begin(), m_points.end());
    Compute();
}

void CPath::Append(const CPath* other) {
    if (other == nullptr || other->m_points.empty()) return;
    // A copy first: a path may be appended to itself.
    const std::vector<PathPoint> copy = other->m_points;
    m_points.insert(m_points.end(), copy.begin(), copy.end());
    Compute();
}

void CPath::Assign(const CPath* other) {
    if (other == nullptr || other == this) return;
    m_kind = other->m_kind;
    m_closed = other->m_closed;
    m_precision = other->m_precision;
    m_points = other->m_points;
    Compute();
}

// ---------------------------------------------------------------------------------------------
// The path list.

namespace {

// A null path marks an empty slot. The path is held by pointer, so its address survives growth of
// the list; the name sits in the slot itself and may move with it.
struct PathSlot {
    std::unique_ptr<CPath> path;
    std::string name;
};
std::vector<PathSlot> s_paths;

// The PATH record: name, kind, closed, precision, point count, then the points.
enum PathRecord : uint32_t { kName = 0, kKind = 4, kClosed = 8, kPrecision = 12, kCount = 16, kPoints = 20 };
constexpr uint32_t kPointSize = 12;

std::string NewName(int32_t index) { return "__newpath" + std::to_string(index); }

}  // namespace

void Path_FreeAll() { s_paths.clear(); }

// The old list is freed first and the new one is built aside, so a load that fails partway leaves
// no paths rather than some of them.
bool Path_Load(const CGameFileReader& file, const GameFileChunk& chunk) {
    Path_FreeAll();
    CChunkReader reader(file, chunk);
    uint32_t count = 0;
    if (!reader.U32(0, count, "path count")) return false;
    // Checked in 64 bits before the count sizes anything, so a huge count can neither wrap around
    // nor cause a huge allocation.
    if (!reader.Has(4, 4ull * count)) return reader.Fail(0, "path count %u does not fit the chunk", count);
    std::vector<PathSlot> slots(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = 0;
        if (!reader.U32(4 + 4 * i, offset, "path offset")) return false;
        // The slot stays empty but keeps its place, so later paths keep their indices.
        if (offset == 0) continue;
        CFileRecord r, points;
        if (!reader.Follow(reader.Payload(), 4 + 4ull * i, kPoints, "path record", r)) return false;
        const char* name = nullptr;
        if (!reader.Text(r, kName, &name, "path name")) return false;
        if (!reader.Array(r, kCount, r.At(kPoints), kPointSize, "path points", points)) return false;
        // The count is used only after the array check above has passed.
        std::vector<PathPoint> list(static_cast<size_t>(r.I32(kCount)));
        for (size_t k = 0; k < list.size(); ++k)
            list[k] = {points.F32(k * kPointSize), points.F32(k * kPointSize + 4), points.F32(k * kPointSize + 8)};
        slots[i].path = std::make_unique<CPath>();
        slots[i].path->SetLoaded(r.I32(kKind), r.I32(kClosed) != 0, r.I32(kPrecision), std::move(list));
        slots[i].name = name != nullptr ? name : "";
    }
    s_paths = std::move(slots);
    return true;
}

int32_t Path_Count() { return static_cast<int32_t>(s_paths.size()); }

bool Path_Exists(int32_t index) { return Path_Get(index) != nullptr; }

CPath* Path_Get(int32_t index) {
    if (index < 0 || index >= Path_Count()) return nullptr;
    return s_paths[static_cast<size_t>(index)].path.get();
}

// The pointer refers to the slot's own string, so it must not be kept across changes to the list.
const char* Path_GetName(int32_t index) {
    if (!Path_Exists(index)) return "<undefined>";
    return s_paths[static_cast<size_t>(index)].name.c_str();
}

// The first exact match wins. Empty slots are skipped, so their blank names are not found.
int32_t Path_Find(const char* name) {
    if (name == nullptr) return -1;
    for (size_t i = 0; i < s_paths.size(); ++i)
        if (s_paths[i].path != nullptr && s_paths[i].name == name) return static_cast<int32_t>(i);
    return -1;
}

// Appends even when earlier slots are empty: with three slots, the new path gets index 3 and the
// name "__newpath3".
int32_t Path_Add() {
    const int32_t index = Path_Count();
    s_paths.push_back({std::make_unique<CPath>(), NewName(index)});
    return index;
}

bool Path_Delete(int32_t index) {
    if (!Path_Exists(index)) return false;
    s_paths[static_cast<size_t>(index)] = PathSlot{};
    return true;
}

int32_t Path_Duplicate(int32_t index) {
    const CPath* source = Path_Get(index);
    // Tested before Path_Add, so a failed duplicate leaves no new slot behind. The copy keeps its
    // new name, not the source's.
    if (source == nullptr) return -1;
    const int32_t copy = Path_Add();
    Path_Get(copy)->Assign(Path_Get(index));
    return copy;
}

bool Path_Assign(int32_t destination, int32_t source) {
    // The destination may be an empty slot but must lie within the list; the source must hold a
    // path. An empty slot assigned to itself therefore ends here, without the error message below.
    if (!Path_Exists(source) || destination < 0 || destination >= Path_Count()) return false;
    if (destination == source) {
        Code_Error("ERROR: Can not assign a path to itself!", false);
        return false;
    }
    PathSlot& slot = s_paths[static_cast<size_t>(destination)];
    if (slot.path == nullptr) {
        // A path put into an empty slot takes the name a new path of that index would have.
        slot.path = std::make_unique<CPath>();
        slot.name = NewName(destination);
    }
    // Only the path's contents are copied; a destination that already held a path keeps its name.
    slot.path->Assign(Path_Get(source));
    return true;
}
