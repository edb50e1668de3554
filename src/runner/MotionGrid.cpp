/*
 * Keeps grids of free and blocked cells laid over the room and finds shortest routes through them.
 * Grids live in one table, and scripts hold the index as id. Cells are blocked or freed singly, by
 * rectangle or from an instance's bounding box. MotionGrid_Path then floods outwards from the
 * start cell, writing step numbers into those same cells, walks the numbers back from the goal to
 * build the path, and wipes them before it returns. The search queue is shared by all grids, so
 * one search has to finish before another begins.
 */
#include "runner/MotionGrid.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "data/DS_Functions.h"
#include "data/DS_Grid.h"
#include "runner/Instance.h"
#include "runner/Instance_Collision.h"
#include "runner/Path_Class.h"
#include "vm/Code_Error.h"

MotionGridDrawHooks g_MotionGridDraw = {nullptr};

namespace {

// A cell holds 0 when free and this when blocked. Positive values are step numbers and exist only
// while MotionGrid_Path runs.
constexpr int32_t kBlocked = -1;

struct CGrid {
    int32_t left, top, cellWidth, cellHeight, hcells, vcells;
    std::vector<int32_t> cells;  // column by column: (cx, cy) at cx * vcells + cy

    bool InCells(int64_t cx, int64_t cy) const { return cx >= 0 && cy >= 0 && cx < hcells && cy < vcells; }
    // Does no range check; callers test InCells or clamp with Span first. With vcells 10, cell (2,
    // 3) is at 23.
    int32_t& At(int64_t cx, int64_t cy) { return cells[static_cast<size_t>(cx * vcells + cy)]; }
    // The cell of a room point, when the point lies inside the grid.
    bool CellOf(int64_t x, int64_t y, int64_t* cx, int64_t* cy) const {
        // The right and bottom edges are outside: with left 0 and ten cells of width 32, x 319 is
        // in column 9 and x 320 in none. The 64-bit products keep large grids from overflowing.
        if (x < left || y < top || x >= left + int64_t(cellWidth) * hcells || y >= top + int64_t(cellHeight) * vcells)
            return false;
        *cx = (x - left) / cellWidth;
        *cy = (y - top) / cellHeight;
        return true;
    }
    // Columns or rows from a lower to an upper room coordinate, clamped into the grid.
    void Span(int64_t lo, int64_t hi, int32_t origin, int32_t side, int32_t count, int64_t* from, int64_t* to) const {
        *from = std::max<int64_t>((lo - origin) / side, 0);
        *to = std::min<int64_t>((hi - origin) / side, int64_t(count) - 1);
    }
    // Takes the corners in either order and fills each cell the rectangle reaches, both ends
    // included. With left 0 and width 32, x from 40 to 100 covers columns 1 to 3. A rectangle past
    // the right or bottom end gives an empty range, so nothing is written.
    void Fill(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int32_t value) {
        int64_t c0, c1, r0, r1;
        Span(std::min(x1, x2), std::max(x1, x2), left, cellWidth, hcells, &c0, &c1);
        Span(std::min(y1, y2), std::max(y1, y2), top, cellHeight, vcells, &r0, &r1);
        for (int64_t cx = c0; cx <= c1; ++cx)
            for (int64_t cy = r0; cy <= r1; ++cy) At(cx, cy) = value;
    }
};

// A null entry is a destroyed grid whose id is free to be handed out again.
std::vector<std::unique_ptr<CGrid>> s_grids;

// The search queue shared by every grid: a ring of cell indexes whose capacity is a power of
// two, made at the first push and doubled when full.
struct SearchQueue {
    // The power-of-two size lets a mask do the wrapping of head and tail.
    std::vector<int32_t> ring;
    size_t head = 0, tail = 0;

    void Clear() { head = tail = 0; }
    bool Empty() const { return head == tail; }
    void Push(int32_t cell) {
        if (ring.empty()) ring.resize(4096);
        // One slot stays unused, because a completely full ring would have head equal to tail and
        // look empty. The first 4096 slots therefore hold 4095 cells.
        if (((tail + 1) & (ring.size() - 1)) == head) {
            std::vector<int32_t> bigger(ring.size() * 2);
            size_t n = 0;
            // Copies from head to tail in queue order, so the entries that had wrapped round
            // become contiguous and the order of the search is kept.
            for (size_t k = head; k != tail; k = (k + 1) & (ring.size() - 1)) bigger[n++] = ring[k];
            ring.swap(bigger);
            head = 0;
            tail = n;
        }
        ring[tail] = cell;
        tail = (tail + 1) & (ring.size() - 1);
    }
    // The caller checks Empty first; popping an empty queue would move head past tail.
    int32_t Pop() {
        const int32_t cell = ring[head];
        head = (head + 1) & (ring.size() - 1);
        return cell;
    }
} s_queue;

// Null stands for an id out of range as well as for a destroyed grid, and the functions below rely
// on that one test.
CGrid* GridOf(int32_t id) {
    if (id < 0 || static_cast<size_t>(id) >= s_grids.size()) return nullptr;
    return s_grids[static_cast<size_t>(id)].get();
}

}  // namespace

int32_t MotionGrid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth,
                          int32_t cellHeight) {
    // Multiplied in 64 bits and limited to the int32 range, because the search stores cell indexes
    // as int32_t. Zero cell sizes are refused since room points are divided by them.
    const int64_t count = int64_t(hcells) * vcells;
    if (cellWidth == 0 || cellHeight == 0 || hcells < 0 || vcells < 0 || count > 2147483647) {
        Code_Error("mp_grid_create: invalid grid size", false);
        return -1;
    }
    auto grid = std::make_unique<CGrid>();
    *grid = {left, top, cellWidth, cellHeight, hcells, vcells, std::vector<int32_t>(static_cast<size_t>(count), 0)};
    // The lowest free id is reused before the table grows, so an id kept after its grid was
    // destroyed may later name a different grid.
    for (size_t id = 0; id < s_grids.size(); ++id)
        if (s_grids[id] == nullptr) {
            s_grids[id] = std::move(grid);
            return static_cast<int32_t>(id);
        }
    s_grids.push_back(std::move(grid));
    return static_cast<int32_t>(s_grids.size() - 1);
}

void MotionGrid_Destroy(int32_t id) {
    if (GridOf(id) != nullptr) s_grids[static_cast<size_t>(id)].reset();
}

void MotionGrid_ClearAll(int32_t id) {
    if (CGrid* g = GridOf(id)) std::fill(g->cells.begin(), g->cells.end(), 0);
}

void MotionGrid_ClearCell(int32_t id, int32_t cx, int32_t cy) {
    CGrid* g = GridOf(id);
    if (g != nullptr && g->InCells(cx, cy)) g->At(cx, cy) = 0;
}

void MotionGrid_AddCell(int32_t id, int32_t cx, int32_t cy) {
    CGrid* g = GridOf(id);
    if (g != nullptr && g->InCells(cx, cy)) g->At(cx, cy) = kBlocked;
}

// Outside the grid, or without one, the answer is blocked, so a script probing past the edge sees
// a wall.
int32_t MotionGrid_GetCell(int32_t id, int32_t cx, int32_t cy) {
    CGrid* g = GridOf(id);
    return (g != nullptr && g->InCells(cx, cy)) ? g->At(cx, cy) : kBlocked;
}

void MotionGrid_ClearRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (CGrid* g = GridOf(id)) g->Fill(x1, y1, x2, y2, 0);
}

void MotionGrid_AddRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (CGrid* g = GridOf(id)) g->Fill(x1, y1, x2, y2, kBlocked);
}

// Without precise, each cell under the bounding box is blocked. With it, the box only picks the
// candidates and a cell is blocked when the instance's collision test meets its rectangle.
void MotionGrid_AddInstances(int32_t id, CInstance* instance, bool precise) {
    CGrid* g = GridOf(id);
    if (g == nullptr || instance == nullptr) return;
    if (instance->bboxDirty) instance->Compute_BoundingBox();
    int64_t c0, c1, r0, r1;
    g->Span(instance->bboxLeft, instance->bboxRight, g->left, g->cellWidth, g->hcells, &c0, &c1);
    g->Span(instance->bboxTop, instance->bboxBottom, g->top, g->cellHeight, g->vcells, &r0, &r1);
    for (int64_t cx = c0; cx <= c1; ++cx)
        for (int64_t cy = r0; cy <= r1; ++cy) {
            int32_t& cell = g->At(cx, cy);
            if (!precise) {
                cell = kBlocked;
                continue;
            }
            if (cell == kBlocked) continue;
            const float x1 = float(g->left + cx * g->cellWidth), y1 = float(g->top + cy * g->cellHeight);
            // The last pixel of the cell, not the first of the next: column 2 with left 0 and
            // width 32 is tested from 64 to 95.
            const float x2 = float(g->left + (cx + 1) * g->cellWidth - 1);
            const float y2 = float(g->top + (cy + 1) * g->cellHeight - 1);
            if (Instance_CollisionRectangle(instance, x1, y1, x2, y2, true)) cell = kBlocked;
        }
}

// A breadth-first search, so the first time the goal is popped its number is the smallest possible
// under the stepping rules. A diagonal step counts as one, like a straight one. When no route is
// found the path is left untouched.
bool MotionGrid_Path(int32_t id, int32_t pathIndex, int32_t xStart, int32_t yStart, int32_t xGoal, int32_t yGoal,
                     bool diagonal) {
    CGrid* g = GridOf(id);
    CPath* path = Path_Get(pathIndex);
    if (g == nullptr || path == nullptr) return false;
    // A search that reached its goal leaves entries behind, so the queue is emptied at the start.
    s_queue.Clear();
    int64_t sx, sy, gx, gy;
    if (!g->CellOf(xStart, yStart, &sx, &sy) || !g->CellOf(xGoal, yGoal, &gx, &gy)) return false;
    if (g->At(sx, sy) == kBlocked || g->At(gx, gy) == kBlocked) return false;

    const int32_t H = g->hcells, V = g->vcells;
    int32_t* cells = g->cells.data();
    const int32_t goal = int32_t(gx * V + gy);
    // Free means exactly 0, which also shuts out cells already numbered, so no cell is queued
    // twice.
    auto freeAt = [&](int32_t cx, int32_t cy) { return cx >= 0 && cy >= 0 && cx < H && cy < V && cells[cx * V + cy] == 0; };
    // Numbering starts at 1 because 0 means unvisited.
    cells[sx * V + sy] = 1;
    s_queue.Push(int32_t(sx * V + sy));
    bool found = false;
    while (!s_queue.Empty()) {
        const int32_t cell = s_queue.Pop();
        if (cell == goal) {
            found = true;
            break;
        }
        const int32_t cx = cell / V, cy = cell % V, next = cells[cell] + 1;
        // All eight neighbours are judged before any is numbered. Numbering the straight ones
        // first would make them look taken and rule out the diagonals.
        const bool l = freeAt(cx - 1, cy), r = freeAt(cx + 1, cy), u = freeAt(cx, cy - 1), d = freeAt(cx, cy + 1);
        // A diagonal step needs both straight neighbours beside it to be free as well, so the
        // search does not squeeze past a blocked corner.
        const bool dl = diagonal && l && d && freeAt(cx - 1, cy + 1), ul = diagonal && u && l && freeAt(cx - 1, cy - 1);
        const bool dr = diagonal && d && r && freeAt(cx + 1, cy + 1), ur = diagonal && u && r && freeAt(cx + 1, cy - 1);
        auto reach = [&](int32_t index) {
            cells[index] = next;
            s_queue.Push(index);
        };
        // A column is V cells long, so subtracting or adding V moves one column left or right and
        // 1 moves one row.
        if (l) reach(cell - V);
        if (r) reach(cell + V);
        if (u) reach(cell - 1);
        if (d) reach(cell + 1);
        if (dl) reach(cell - V + 1);
        if (ul) reach(cell - V - 1);
        if (dr) reach(cell + V + 1);
        if (ur) reach(cell + V - 1);
    }
    if (found) {
        path->Clear();
        path->SetKind(0);
        path->SetClosed(false);
        // The route is built backwards from the goal, with the exact goal and start points at its
        // ends and cell centres in between.
        path->AddPoint(float(xGoal), float(yGoal), 100.0f);
        int32_t cx = int32_t(gx), cy = int32_t(gy);
        // Straight moves stand in the first four places, so they win ties, and without diagonal
        // only those four are tried.
        static const int kOrder[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
        // Each move goes to a neighbour numbered one lower. For a row numbered 1, 2, 3 with the
        // goal at 3, only the centre of cell 2 is added. When start and goal share a cell the loop
        // is skipped and the path has just two points.
        while (cells[cx * V + cy] > 1) {
            const int32_t want = cells[cx * V + cy] - 1;
            bool moved = false;
            for (int k = 0; k < (diagonal ? 8 : 4) && !moved; ++k) {
                const int32_t nx = cx + kOrder[k][0], ny = cy + kOrder[k][1];
                if (nx >= 0 && ny >= 0 && nx < H && ny < V && cells[nx * V + ny] == want) {
                    cx = nx;
                    cy = ny;
                    moved = true;
                }
            }
            if (!moved) break;
            // The start cell's centre is left out, as the exact start point stands for it.
            if (cells[cx * V + cy] == 1) break;
            path->AddPoint(float(g->left + int64_t(cx) * g->cellWidth + g->cellWidth / 2),
                           float(g->top + int64_t(cy) * g->cellHeight + g->cellHeight / 2), 100.0f);
        }
        path->AddPoint(float(xStart), float(yStart), 100.0f);
        path->Reverse();
    }
    // Step numbers go back to 0 whether or not the goal was found; otherwise the next search would
    // take those cells for occupied. Blocked cells are negative and stay.
    for (int32_t& c : g->cells)
        if (c > 0) c = 0;
    return found;
}

void MotionGrid_Draw(int32_t id) {
    CGrid* g = GridOf(id);
    if (g == nullptr || g_MotionGridDraw.rectangleColour == nullptr) return;
    for (int64_t cx = 0; cx < g->hcells; ++cx)
        for (int64_t cy = 0; cy < g->vcells; ++cy) {
            const int32_t colour = g->At(cx, cy) == kBlocked ? 255 : 0x8000;
            // Each rectangle runs to the first pixel of the next cell, so neighbouring rectangles
            // share their edges.
            g_MotionGridDraw.rectangleColour(float(g->left + cx * g->cellWidth), float(g->top + cy * g->cellHeight),
                                             float(g->left + (cx + 1) * g->cellWidth),
                                             float(g->top + (cy + 1) * g->cellHeight), colour, colour, colour, colour,
                                             false);
        }
}

void MotionGrid_ToDsGrid(int32_t id, int32_t dsGrid) {
    CGrid* g = GridOf(id);
    int32_t count = 0;
    CDS_Grid** table = DsGrid_GetTable(&count);
    CDS_Grid* ds = (dsGrid >= 0 && dsGrid < count && table != nullptr) ? table[dsGrid] : nullptr;
    if (g == nullptr || ds == nullptr) {
        Code_Error("Invalid source or destination grid", false);
        return;
    }
    // The copy is cell for cell without scaling, so both sizes have to agree exactly.
    if (ds->Width() != g->hcells || ds->Height() != g->vcells) {
        Code_Error("Error, grid sizes do not match (mp_grid_to_ds_grid) ", false);
        return;
    }
    RValue value;
    RValue_InitReal(&value, 0.0);
    for (int32_t cy = 0; cy < g->vcells; ++cy)
        for (int32_t cx = 0; cx < g->hcells; ++cx) {
            // The destination receives the raw cell values, 0 for free and -1 for blocked.
            RValue_InitReal(&value, g->At(cx, cy));
            ds->DsGrid_SetCell(cx, cy, value);
        }
}

// Empties the table itself, so ids start again from 0.
void MotionGrid_FreeAll() { s_grids.clear(); }
