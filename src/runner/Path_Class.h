// Paths: control points with a speed factor each, computed into a polyline (straight, or smoothed
// into quadratic curves) with its length and travel time; the path list with its names; the
// PATH chunk of the game file. Every change of kind, closed flag, precision or points recomputes
// the polyline, so readers never see a stale one.
#pragma once

#include <cstdint>
#include <vector>

class CGameFileReader;
struct GameFileChunk;

struct PathPoint {
    float x, y, speed;
};
struct PathComputedPoint {
    float x, y, speed, length;
};

class CPath {
public:
    CPath() = default;

    int32_t AddPoint(float x, float y, float speed);
    void InsertPoint(int32_t index, float x, float y, float speed);
    void ChangePoint(int32_t index, float x, float y, float speed);
    void DeletePoint(int32_t index);
    void Clear();
    // The control point; outside the points a fixed point (0, 0) with speed 1.
    PathPoint GetPoint(int32_t index) const;
    int32_t GetNumber() const { return static_cast<int32_t>(m_points.size()); }
    int32_t GetKind() const { return m_kind; }
    bool GetClosed() const { return m_closed; }
    int32_t GetPrecision() const { return m_precision; }
    void SetKind(int32_t kind);
    void SetClosed(bool closed);
    // Clamped to 0..8.
    void SetPrecision(int32_t precision);
    float GetLength() const { return m_length; }
    float GetTime() const { return m_time; }
    // x, y and speed at fraction f of the length (clamped to the ends).
    void PositionAt(double f, float* x, float* y, float* speed) const;
    float GetX(double f) const;
    float GetY(double f) const;
    float GetSpeed(double f) const;
    void Shift(float dx, float dy);
    void Rotate(float degrees);
    void Rescale(float sx, float sy);
    void Mirror();
    void Flip();
    void Reverse();
    void Append(const CPath* other);
    void Assign(const CPath* other);
    // Stored values, for the loader: kind and precision as stored (computed as straight or up
    // to 8 levels), then the polyline.
    void SetLoaded(int32_t kind, bool closed, int32_t precision, std::vector<PathPoint> points);

    const std::vector<PathComputedPoint>& Computed() const { return m_computed; }

private:
    void Compute();
    void ComputeLinear();
    void ComputeSmooth();
    void SubdivideSmooth(int32_t depth, PathPoint s, PathPoint c, PathPoint e);
    void ComputeLength();
    void AddComputed(const PathPoint& p) { m_computed.push_back({p.x, p.y, p.speed, 0.0f}); }
    void Transform(void (*change)(PathPoint& p, const float* args), const float* args);

    std::vector<PathPoint> m_points;
    std::vector<PathComputedPoint> m_computed;
    int32_t m_kind = 0;
    bool m_closed = true;
    int32_t m_precision = 4;
    float m_length = 0.0f;
    float m_time = 0.0f;
};

// The PATH chunk: a count and one file offset per path (0: an empty slot).
bool Path_Load(const CGameFileReader& file, const GameFileChunk& chunk);
void Path_FreeAll();
int32_t Path_Count();
bool Path_Exists(int32_t index);
CPath* Path_Get(int32_t index);
// The name, or "<undefined>" for an empty slot or an index out of range.
const char* Path_GetName(int32_t index);
int32_t Path_Find(const char* name);
// A new path in a new slot named "__newpath<index>"; answers the index.
int32_t Path_Add();
bool Path_Delete(int32_t index);
int32_t Path_Duplicate(int32_t index);
bool Path_Assign(int32_t destination, int32_t source);
