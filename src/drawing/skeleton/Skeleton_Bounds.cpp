// The bounding polygons of a posed skeleton and the point and segment tests on them.
#include "drawing/skeleton/Skeleton.h"

#include <algorithm>

namespace {

// Twice the signed area of (a, b, c): its sign says on which side of ab the point c lies.
double Cross(double ax, double ay, double bx, double by, double cx, double cy) {
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

// Takes a and b in either order, and both ends count as within.
bool Within(double a, double b, double v) { return v >= std::min(a, b) && v <= std::max(a, b); }

}  // namespace

// Each d is the side of one segment's line on which an end of the other lies. Opposite signs in
// both pairs mean a proper crossing: (0,0)-(2,2) against (0,2)-(2,0) gives d1 = -4, d2 = 4, d3 =
// 4, d4 = -4. A zero puts the end on the line, and the Within tests then decide whether it is on
// the segment itself, which also catches collinear overlap.
bool Skel_SegmentsMeet(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4) {
    const double d1 = Cross(x3, y3, x4, y4, x1, y1), d2 = Cross(x3, y3, x4, y4, x2, y2);
    const double d3 = Cross(x1, y1, x2, y2, x3, y3), d4 = Cross(x1, y1, x2, y2, x4, y4);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
    // Touching: an end point on the other segment.
    if (d1 == 0 && Within(x3, x4, x1) && Within(y3, y4, y1)) return true;
    if (d2 == 0 && Within(x3, x4, x2) && Within(y3, y4, y2)) return true;
    if (d3 == 0 && Within(x1, x2, x3) && Within(y1, y2, y3)) return true;
    if (d4 == 0 && Within(x1, x2, x4) && Within(y1, y2, y4)) return true;
    return false;
}

// Polygons past m_count are left from an earlier pose and kept for reuse, so readers must stop at
// m_count, not at the vector's size.
void CSkelBounds::Update(const CSkeleton& skeleton) {
    m_count = 0;
    minX = minY = 0;
    maxX = maxY = 0;
    bool first = true;
    for (size_t i = 0; i < skeleton.slots.size(); ++i) {
        const SkelAttachment* a = skeleton.slots[i].attachment;
        if (a == nullptr || a->kind != SKEL_BOUNDING_BOX) continue;
        if (static_cast<size_t>(m_count) >= m_polygons.size()) m_polygons.emplace_back();
        std::vector<float>& poly = m_polygons[static_cast<size_t>(m_count++)];
        poly.resize(static_cast<size_t>(a->vertexCount) * 2);
        skeleton.ComputeWorldVertices(static_cast<int32_t>(i), *a, poly.data());
        for (size_t k = 0; k < poly.size(); k += 2) {
            // The first vertex seeds the box. Starting from the zeros above would stretch it to
            // the origin.
            if (first) {
                minX = maxX = poly[k];
                minY = maxY = poly[k + 1];
                first = false;
            }
            minX = std::min(minX, poly[k]);
            maxX = std::max(maxX, poly[k]);
            minY = std::min(minY, poly[k + 1]);
            maxY = std::max(maxY, poly[k + 1]);
        }
    }
}

bool CSkelBounds::ContainsPoint(float px, float py) const {
    for (int32_t p = 0; p < m_count; ++p) {
        const std::vector<float>& v = m_polygons[static_cast<size_t>(p)];
        const size_t n = v.size() / 2;
        bool inside = false;
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
            const float xi = v[2 * i], yi = v[2 * i + 1], xj = v[2 * j], yj = v[2 * j + 1];
            // Even-odd rule: each edge crossed to the right of the point flips inside. The unequal
            // comparison counts a shared vertex once and skips level edges, so yj - yi is not zero
            // in the division.
            if ((yi > py) != (yj > py) &&
                px < static_cast<double>(xj - xi) * (py - yi) / static_cast<double>(yj - yi) + xi)
                inside = !inside;
        }
        if (inside) return true;
    }
    return false;
}

// Tests the outlines, closing each with the edge from last vertex to first. A segment wholly
// inside a polygon touches no edge and gives false.
bool CSkelBounds::IntersectsSegment(float x1, float y1, float x2, float y2) const {
    for (int32_t p = 0; p < m_count; ++p) {
        const std::vector<float>& v = m_polygons[static_cast<size_t>(p)];
        const size_t n = v.size() / 2;
        for (size_t i = 0, j = n - 1; i < n; j = i++)
            if (Skel_SegmentsMeet(x1, y1, x2, y2, v[2 * j], v[2 * j + 1], v[2 * i], v[2 * i + 1])) return true;
    }
    return false;
}
