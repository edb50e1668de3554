/*
 * Holds a two-dimensional grid of script values in one row-by-row array and runs the region, disk,
 * search, sort and shuffle work on it. The region and disk methods first clip their shape to the
 * grid, then walk its cells column by column and hand each one to a small state object or to the
 * shared cell operation. SetSize is the base of the storage: construction, destruction, resizing,
 * copying and adoption go through it, and it releases the old values with the old dimensions
 * before it replaces them. A value argument may itself be a cell of the grid, so the bulk writers
 * work from a private copy. Growth can be refused by the cell limit or the memory budget, and the
 * old contents then stay.
 */
#include "data/DS_Grid.h"

#include "data/DS_Sort.h"
#include "foundation/Console.h"
#include "foundation/MemoryBudget.h"
#include "foundation/MemoryManager.h"
#include "foundation/Random.h"
#include "host/Host_Signals.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Span {
    int32_t x0, x1, y0, y1;  // inclusive; empty when x0 > x1 or y0 > y1
};

// The two corners may come in either order. With w = 10, columns 12 and 7 give 7..9, while 12 and
// 15 give x0 = 12 and x1 = 9, which is empty, so the loops do nothing.
Span RectSpan(int32_t w, int32_t h, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    Span s;
    s.x0 = std::max<int32_t>(0, std::min(x1, x2));
    s.x1 = std::min<int32_t>(w - 1, std::max(x1, x2));
    s.y0 = std::max<int32_t>(0, std::min(y1, y2));
    s.y1 = std::min<int32_t>(h - 1, std::max(y1, y2));
    return s;
}

// Clamps a double bound into the int32 range (NaN gives an empty span through the caller).
int32_t ClampBound(double d) {
    // Converting a double outside the int32 range is undefined in C++, so it is limited first. -1
    // is low enough for anything negative: as a lower bound it is raised to 0, and as an upper
    // bound it leaves the span empty.
    if (d < -1.0) return -1;
    if (d > 2147483647.0) return 2147483647;
    return static_cast<int32_t>(d);
}

// The clipped bounding box of the disk. Rounding outwards with floor and ceil may take in cells
// outside the disk but misses none inside it; InDisk then decides for each cell. The starting span
// is empty, and that is what a NaN centre or radius returns.
Span DiskSpan(int32_t w, int32_t h, double cx, double cy, double r) {
    Span s{0, -1, 0, -1};
    double a = std::floor(cx - r), b = std::ceil(cx + r), c = std::floor(cy - r), d = std::ceil(cy + r);
    if (std::isnan(a) || std::isnan(b) || std::isnan(c) || std::isnan(d)) return s;
    s.x0 = std::max<int32_t>(0, ClampBound(a));
    s.x1 = std::min<int32_t>(w - 1, ClampBound(b));
    s.y0 = std::max<int32_t>(0, ClampBound(c));
    s.y1 = std::min<int32_t>(h - 1, ClampBound(d));
    return s;
}

// Compares squares, so no root is needed, and a cell exactly on the edge counts. With centre (5,5)
// and r = 2, cell (7,5) gives 4 <= 4 and is in; (7,6) gives 5 and is out.
inline bool InDisk(int32_t x, int32_t y, double cx, double cy, double r) {
    double dx = x - cx, dy = y - cy;
    return dx * dx + dy * dy <= r * r;
}

// Visits the cells of a rectangle (x outer, y inner, ascending); f returns false to stop.
template <class F>
void VisitRect(CDS_Grid& g, int32_t x1, int32_t y1, int32_t x2, int32_t y2, F f) {
    Span s = RectSpan(g.Width(), g.Height(), x1, y1, x2, y2);
    for (int32_t x = s.x0; x <= s.x1; ++x)
        for (int32_t y = s.y0; y <= s.y1; ++y)
            if (!f(x, y, g.Cell(x, y))) return;
}

// Same order and stop rule as VisitRect. A cell outside the disk is skipped without ending the
// walk, because the && fails before f is called.
template <class F>
void VisitDisk(CDS_Grid& g, double cx, double cy, double r, F f) {
    Span s = DiskSpan(g.Width(), g.Height(), cx, cy, r);
    for (int32_t x = s.x0; x <= s.x1; ++x)
        for (int32_t y = s.y0; y <= s.y1; ++y)
            if (InDisk(x, y, cx, cy, r) && !f(x, y, g.Cell(x, y))) return;
}

// Sum and count of the plain reals (whole kind word 0) of a shape.
struct SumState {
    double sum = 0.0;
    int64_t n = 0;
    bool operator()(int32_t, int32_t, const RValue& cell) {
        // Cells of another kind add to neither the sum nor the count, so the mean of 2, "a" and 4
        // is 6 / 2 = 3.
        if (cell.kind == VALUE_REAL) {
            sum += cell.val;
            ++n;
        }
        return true;
    }
};

// Orders strings by their bytes, and a string that is a prefix of the other comes first: "ab"
// before "abc", "Z" before "a". The result is exactly -1, 0 or 1.
int CompareBytes(const RValue& a, const RValue& b) {
    int32_t la = 0, lb = 0;
    const char* ta = Ds_StringText(a, &la);
    const char* tb = Ds_StringText(b, &lb);
    int32_t n = std::min(la, lb);
    int c = (n > 0 && ta && tb) ? std::memcmp(ta, tb, static_cast<size_t>(static_cast<uint32_t>(n))) : 0;
    if (c != 0) return c < 0 ? -1 : 1;
    return la < lb ? -1 : (la > lb ? 1 : 0);
}

// Minimum or maximum: the first cell is the candidate; later cells of the same whole kind word
// replace it when strictly greater (sign 1) or smaller (sign -1).
struct ExtremeState {
    int sign;
    // Points into the grid's own cells, so the grid must not change between the walk and the copy
    // into the result.
    const RValue* best = nullptr;
    bool operator()(int32_t, int32_t, const RValue& cell) {
        if (best == nullptr) {
            best = &cell;
            return true;
        }
        // The first cell visited fixes the kind for the whole search: in a region holding "a", 5
        // and 9 in that order, the maximum is "a".
        if (cell.kind != best->kind) return true;
        if (best->kind == VALUE_REAL) {
            if (sign > 0 ? cell.val > best->val : cell.val < best->val) best = &cell;
        } else if (best->kind == VALUE_STRING) {
            // A string without text does not replace the candidate, and if it is the candidate
            // itself it stays so to the end.
            if (cell.pRefString == nullptr || best->pRefString == nullptr) return true;
            int c = CompareBytes(cell, *best);
            if (sign > 0 ? c > 0 : c < 0) best = &cell;
        }
        return true;
    }
};

struct SearchState {
    const RValue* value;
    // -1 means not found. Since x is the outer loop, a match at (1,5) is found before one at
    // (2,0).
    int32_t fx = -1, fy = -1;
    bool operator()(int32_t x, int32_t y, const RValue& cell) {
        if (DsValue_Compare(cell, *value, DsPrecision) == 0) {
            fx = x;
            fy = y;
            return false;
        }
        return true;
    }
};

// Rank of a sort key in ascending order: other kinds, strings without text, texts, reals, NaN.
int SortClass(const RValue& v) {
    // NaN needs a rank of its own: it compares neither less nor greater than any number, so among
    // the reals it would count as equal to all of them and the order would contradict itself.
    if (v.kind == VALUE_REAL) return std::isnan(v.val) ? 4 : 3;
    if (v.kind == VALUE_STRING) return v.pRefString == nullptr ? 1 : 2;
    return 0;
}

// A total order of sort keys: -1, 0 or 1.
int SortKeyCompare(const RValue& a, const RValue& b) {
    int ca = SortClass(a), cb = SortClass(b);
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 3) return a.val < b.val ? -1 : (a.val > b.val ? 1 : 0);
    if (ca == 2) return CompareBytes(a, b);
    // Two keys of rank 0, 1 or 4 count as equal.
    return 0;
}

}  // namespace

// Applies one operation to one cell. Adding works for two reals or two strings; for any other pair
// the value replaces the cell, so 2 plus "x" becomes "x". Multiplying changes the cell only when
// both are reals.
void DsGrid_ApplyOp(int32_t op, RValue& cell, const RValue& value) {
    switch (op) {
        case DSGRID_SET: Ds_Assign(cell, value); break;
        case DSGRID_ADD:
            if (cell.kind == VALUE_REAL && value.kind == VALUE_REAL) {
                cell.val += value.val;
            } else if (cell.kind == VALUE_STRING && value.kind == VALUE_STRING) {
                // Concatenation without a length limit; a string without text counts as empty.
                int32_t la = 0, lb = 0;
                const char* ta = Ds_StringText(cell, &la);
                const char* tb = Ds_StringText(value, &lb);
                // Summed as size_t, because two long strings can together exceed the int32 range.
                size_t total = static_cast<size_t>(la) + static_cast<size_t>(lb);
                char* joined = static_cast<char*>(std::malloc(total + 1));
                if (joined == nullptr) MemoryManager::OutOfMemory(static_cast<int64_t>(total + 1));
                if (la) std::memcpy(joined, ta, static_cast<size_t>(la));
                if (lb) std::memcpy(joined + la, tb, static_cast<size_t>(lb));
                joined[total] = '\0';
                // The cell is replaced only after both texts have been read, so value may be the
                // cell itself.
                RValue_SetString(&cell, joined);
                std::free(joined);
            } else {
                Ds_Assign(cell, value);
            }
            break;
        case DSGRID_MULTIPLY:
            if (cell.kind == VALUE_REAL && value.kind == VALUE_REAL) cell.val *= value.val;
            break;
        default: break;
    }
}

// SetSize reads the old size and cell pointer, so these members must hold their empty values
// before this body runs. If the size is refused, the grid stays empty.
CDS_Grid::CDS_Grid(int32_t width, int32_t height) { SetSize(width, height); }

CDS_Grid::~CDS_Grid() { SetSize(0, 0); }

// Tests a size without allocating, against both the cell limit and the memory budget.
bool CDS_Grid::SizeAllowed(int64_t width, int64_t height) {
    if (width < 0 || height < 0) return false;
    return width * height <= kDsMaxCells &&
           MemoryBudget_Fits(width * height * static_cast<int64_t>(sizeof(RValue)));
}

// Does not keep the contents: old values are released and the new cells start out zeroed. On false
// the grid is unchanged.
bool CDS_Grid::SetSize(int32_t width, int32_t height) {
    // Widened before multiplying: 65536 * 65536 would not fit in int32 and could slip past the
    // limit.
    if (width < 0 || height < 0 || static_cast<int64_t>(width) * height > kDsMaxCells) return false;
    // The new cells first: past the memory budget the grid stays as it was.
    int64_t n = static_cast<int64_t>(width) * height;
    RValue* cells = nullptr;
    if (n > 0) {
        cells = static_cast<RValue*>(MEM_ALLOCZ_BUDGETED(static_cast<size_t>(n) * sizeof(RValue)));
        if (cells == nullptr) return false;
    }
    int64_t old = static_cast<int64_t>(m_width) * m_height;
    // Must run before the size fields change, as the count comes from the old dimensions.
    for (int64_t i = 0; i < old; ++i) Ds_Release(m_cells[i]);
    MEM_FREE(m_cells);
    m_cells = cells;
    m_width = width;
    m_height = height;
    return true;
}

// Takes ownership of the array. It must hold width * height cells and come from the allocator that
// MEM_FREE serves, because a later SetSize releases and frees it. It must not be this grid's
// current array, which is freed first.
void CDS_Grid::Adopt(RValue* cells, int32_t width, int32_t height) {
    SetSize(0, 0);
    m_cells = cells;
    m_width = width;
    m_height = height;
}

bool CDS_Grid::Resize(int32_t width, int32_t height) {
    if (!SizeAllowed(width, height)) return false;
    RValue* oldCells = m_cells;
    int32_t ow = m_width, oh = m_height;
    // Detached so that SetSize finds nothing to release and the old values survive until they are
    // copied. Both arrays exist at once during a resize.
    m_cells = nullptr;
    m_width = m_height = 0;
    if (!SetSize(width, height)) {  // past the memory budget: keep the old cells
        m_cells = oldCells;
        m_width = ow;
        m_height = oh;
        return false;
    }
    // Copies the overlap cell by cell because the row length changes: cell (1,2) is at index 7 in
    // a grid 3 wide, but at 5 in one 2 wide. Going from 3x2 to 2x4 keeps columns 0..1 of rows
    // 0..1.
    for (int32_t y = 0; y < height && y < oh; ++y)
        for (int32_t x = 0; x < width && x < ow; ++x)
            DsGrid_SetCell(x, y, oldCells[static_cast<int64_t>(x) + static_cast<int64_t>(y) * ow]);
    int64_t n = static_cast<int64_t>(ow) * oh;
    for (int64_t i = 0; i < n; ++i) Ds_Release(oldCells[i]);
    MEM_FREE(oldCells);
    return true;
}

void CDS_Grid::Assign(const CDS_Grid* source) {
    // Copying a grid onto itself would release the cells in SetSize before they could be read.
    if (source == this || source == nullptr) return;
    // If the size is refused, this grid keeps its old contents and the caller is not told.
    if (!SetSize(source->m_width, source->m_height)) return;
    int64_t n = static_cast<int64_t>(m_width) * m_height;
    for (int64_t i = 0; i < n; ++i) COPY_RValue(&m_cells[i], &source->m_cells[i]);
}

void CDS_Grid::Clear(const RValue& value) {
    // Copy first: value may be one of the cells.
    RValue v;
    Ds_Zero(v);
    COPY_RValue(&v, &value);
    int64_t n = static_cast<int64_t>(m_width) * m_height;
    for (int64_t i = 0; i < n; ++i) Ds_Assign(m_cells[i], v);
    Ds_Release(v);
}

// gridId serves only the console message. A cell outside the grid is reported and nothing is
// written.
void CDS_Grid::CellOp(int32_t gridId, int32_t op, int32_t x, int32_t y, const RValue& value) {
    if (!InGrid(x, y)) {
        g_pUserConsole->Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", gridId, x, y,
                               m_width, m_height);
        return;
    }
    DsGrid_ApplyOp(op, Cell(x, y), value);
}

void CDS_Grid::RegionOp(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue& value) {
    RValue v;
    Ds_Zero(v);
    // Without the copy, adding cell (0,0) = 2 to a region that contains it would turn that cell
    // into 4, and the cells after it would then gain 4 instead of 2.
    COPY_RValue(&v, &value);
    VisitRect(*this, x1, y1, x2, y2, [&](int32_t, int32_t, RValue& cell) {
        DsGrid_ApplyOp(op, cell, v);
        return true;
    });
    Ds_Release(v);
}

void CDS_Grid::DiskOp(int32_t op, double cx, double cy, double r, const RValue& value) {
    RValue v;
    Ds_Zero(v);
    COPY_RValue(&v, &value);
    VisitDisk(*this, cx, cy, r, [&](int32_t, int32_t, RValue& cell) {
        DsGrid_ApplyOp(op, cell, v);
        return true;
    });
    Ds_Release(v);
}

// Applies a rectangle of the source to this grid, cell by cell. The source rectangle is clipped
// first, and it is the corner of the clipped part that lands on (xpos, ypos). The sums are in
// int64 so that extreme positions cannot overflow.
void CDS_Grid::GridRegionOp(int32_t op, CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                            int32_t xpos, int32_t ypos) {
    if (source == nullptr) return;
    int64_t sx0 = std::max<int32_t>(0, std::min(x1, x2));
    int64_t sx1 = std::min<int32_t>(source->m_width - 1, std::max(x1, x2));
    int64_t sy0 = std::max<int32_t>(0, std::min(y1, y2));
    int64_t sy1 = std::min<int32_t>(source->m_height - 1, std::max(y1, y2));
    int64_t dx = xpos, dy = ypos;
    // Columns and rows that would land left of or above the grid are skipped.
    if (dx < 0) {
        // With xpos = -2 and sx0 = 0, the copy starts at source column 2 and target column 0.
        sx0 -= dx;
        dx = 0;
    }
    if (dy < 0) {
        sy0 -= dy;
        dy = 0;
    }
    // Cuts off what would pass the right or lower edge: with a width of 10, dx = 8 and sx0 = 2,
    // sx1 is at most 3, so two columns land in 8 and 9.
    sx1 = std::min<int64_t>(sx1, m_width - 1 - dx + sx0);
    sy1 = std::min<int64_t>(sy1, m_height - 1 - dy + sy0);
    if (sx0 > sx1 || sy0 > sy1) return;
    // Within one grid, every cell is read before it is overwritten.
    bool xDown = sx0 < dx, yDown = sy0 < dy;
    int64_t nx = sx1 - sx0 + 1, ny = sy1 - sy0 + 1;
    for (int64_t i = 0; i < nx; ++i) {
        int64_t sx = xDown ? sx1 - i : sx0 + i;
        for (int64_t j = 0; j < ny; ++j) {
            int64_t sy = yDown ? sy1 - j : sy0 + j;
            int64_t tx = dx + sx - sx0, ty = dy + sy - sy0;
            if (tx < 0 || tx >= m_width || ty < 0 || ty >= m_height) continue;
            if (sx < 0 || sx >= source->m_width || sy < 0 || sy >= source->m_height) continue;
            RValue& src = source->Cell(static_cast<int32_t>(sx), static_cast<int32_t>(sy));
            RValue& dst = Cell(static_cast<int32_t>(tx), static_cast<int32_t>(ty));
            // Happens when a region is applied to itself in place, for instance to double it by
            // adding. The copy keeps the operand apart from the cell being changed.
            if (&src == &dst) {
                RValue copy;
                Ds_Zero(copy);
                COPY_RValue(&copy, &src);
                DsGrid_ApplyOp(op, dst, copy);
                Ds_Release(copy);
            } else {
                DsGrid_ApplyOp(op, dst, src);
            }
        }
    }
}

void CDS_Grid::GetSum(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    SumState s;
    // The lambda captures s by reference because VisitRect takes its visitor by value; passing s
    // itself would leave the totals in a copy.
    VisitRect(*this, x1, y1, x2, y2, [&](int32_t x, int32_t y, RValue& c) { return s(x, y, c); });
    Ds_SetReal(*result, s.sum);
}

void CDS_Grid::GetMean(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    SumState s;
    VisitRect(*this, x1, y1, x2, y2, [&](int32_t x, int32_t y, RValue& c) { return s(x, y, c); });
    // A region without reals gives 0 instead of a division by zero.
    Ds_SetReal(*result, s.n > 0 ? s.sum / static_cast<double>(s.n) : 0.0);
}

void CDS_Grid::GetDiskSum(RValue* result, double cx, double cy, double r) {
    SumState s;
    VisitDisk(*this, cx, cy, r, [&](int32_t x, int32_t y, RValue& c) { return s(x, y, c); });
    Ds_SetReal(*result, s.sum);
}

void CDS_Grid::GetDiskMean(RValue* result, double cx, double cy, double r) {
    SumState s;
    VisitDisk(*this, cx, cy, r, [&](int32_t x, int32_t y, RValue& c) { return s(x, y, c); });
    Ds_SetReal(*result, s.n > 0 ? s.sum / static_cast<double>(s.n) : 0.0);
}

void CDS_Grid::GetMax(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    ExtremeState e{1};
    VisitRect(*this, x1, y1, x2, y2, [&](int32_t x, int32_t y, RValue& c) { return e(x, y, c); });
    // If the clipped region has no cells, result is left as the caller set it; the other minimum
    // and maximum methods do the same.
    if (e.best) Ds_Assign(*result, *e.best);
}

void CDS_Grid::GetMin(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    ExtremeState e{-1};
    VisitRect(*this, x1, y1, x2, y2, [&](int32_t x, int32_t y, RValue& c) { return e(x, y, c); });
    if (e.best) Ds_Assign(*result, *e.best);
}

void CDS_Grid::GetDiskMax(RValue* result, double cx, double cy, double r) {
    ExtremeState e{1};
    VisitDisk(*this, cx, cy, r, [&](int32_t x, int32_t y, RValue& c) { return e(x, y, c); });
    if (e.best) Ds_Assign(*result, *e.best);
}

void CDS_Grid::GetDiskMin(RValue* result, double cx, double cy, double r) {
    ExtremeState e{-1};
    VisitDisk(*this, cx, cy, r, [&](int32_t x, int32_t y, RValue& c) { return e(x, y, c); });
    if (e.best) Ds_Assign(*result, *e.best);
}

void CDS_Grid::ValueExists(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue& value) {
    SearchState s{&value};
    VisitRect(*this, x1, y1, x2, y2, [&](int32_t x, int32_t y, RValue& c) { return s(x, y, c); });
    // Grid columns start at 0, so a column of 0 or more is enough to show a match.
    Ds_SetReal(*result, s.fx >= 0 ? 1.0 : 0.0);
}

// Answers the column of the first match, or -1. ValueY repeats the same walk, so the two together
// name one cell as long as the grid is unchanged between the calls.
void CDS_Grid::ValueX(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue& value) {
    SearchState s{&value};
    VisitRect(*this, x1, y1, x2, y2, [&](int32_t x, int32_t y, RValue& c) { return s(x, y, c); });
    Ds_SetReal(*result, s.fx);
}

void CDS_Grid::ValueY(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue& value) {
    SearchState s{&value};
    VisitRect(*this, x1, y1, x2, y2, [&](int32_t x, int32_t y, RValue& c) { return s(x, y, c); });
    Ds_SetReal(*result, s.fy);
}

// The disk searches visit cells in the same column-first order, so the first match is not
// necessarily the one nearest the centre.
void CDS_Grid::ValueDiskExists(RValue* result, double cx, double cy, double r, const RValue& value) {
    SearchState s{&value};
    VisitDisk(*this, cx, cy, r, [&](int32_t x, int32_t y, RValue& c) { return s(x, y, c); });
    Ds_SetReal(*result, s.fx >= 0 ? 1.0 : 0.0);
}

void CDS_Grid::ValueDiskX(RValue* result, double cx, double cy, double r, const RValue& value) {
    SearchState s{&value};
    VisitDisk(*this, cx, cy, r, [&](int32_t x, int32_t y, RValue& c) { return s(x, y, c); });
    Ds_SetReal(*result, s.fx);
}

void CDS_Grid::ValueDiskY(RValue* result, double cx, double cy, double r, const RValue& value) {
    SearchState s{&value};
    VisitDisk(*this, cx, cy, r, [&](int32_t x, int32_t y, RValue& c) { return s(x, y, c); });
    Ds_SetReal(*result, s.fy);
}

void CDS_Grid::SortColumn(int32_t column, int32_t direction) {
    if (column < 0 || column >= m_width || m_height < 2) return;
    // Row numbers are sorted instead of rows, so the cells stay put and can be read by the
    // comparison until the order is known. Keys 3, 1, 2 give rows 1, 2, 0 ascending and 0, 2, 1
    // descending.
    std::vector<int32_t> rows(static_cast<size_t>(m_height));
    for (int32_t i = 0; i < m_height; ++i) rows[static_cast<size_t>(i)] = i;
    // Non-reals before texts before reals (NaN last) when ascending; the reverse when
    // descending. A total order, so the sort is well defined for every grid.
    int32_t dir = direction >= 0 ? 1 : -1;
    Ds_StableSort(rows.data(), m_height, [&](int32_t a, int32_t b) {
        // True when row a belongs after row b. Equal keys give false both ways, so those rows keep
        // their order in both directions.
        return SortKeyCompare(Cell(column, a), Cell(column, b)) * dir > 0;
    });
    // Rebuild the rows in sorted order by moving cells (no reference count changes).
    size_t rowBytes = sizeof(RValue) * static_cast<size_t>(m_width);
    // A scratch copy of the whole grid: writing rows straight into place would destroy others that
    // still have to be moved.
    std::vector<unsigned char> moved(rowBytes * static_cast<size_t>(m_height));
    for (int32_t i = 0; i < m_height; ++i)
        std::memcpy(moved.data() + rowBytes * static_cast<size_t>(i),
                    static_cast<void*>(&m_cells[static_cast<int64_t>(rows[static_cast<size_t>(i)]) * m_width]), rowBytes);
    std::memcpy(static_cast<void*>(m_cells), moved.data(), moved.size());
    int64_t n = static_cast<int64_t>(m_width) * m_height;
    // Has to come after the copy back, since the raw byte moves have put the values at new
    // addresses.
    Ds_FixOwners(m_cells, n, m_cells, n);
}

void CDS_Grid::Shuffle() {
    // Eight random swaps are tried per cell, so a 10x10 grid takes 800 steps and an empty one
    // takes none.
    int64_t steps = 8 * static_cast<int64_t>(m_width) * m_height;
    for (int64_t s = 0; s < steps; ++s) {
        // A huge grid takes minutes: a stop signal leaves it half shuffled.
        if ((s & 0xFFFF) == 0 && Host_StopPending()) break;
        int32_t xa = static_cast<int32_t>(Random_IRandom(m_width));
        int32_t xb = static_cast<int32_t>(Random_IRandom(m_width));
        int32_t ya = static_cast<int32_t>(Random_IRandom(m_height));
        int32_t yb = static_cast<int32_t>(Random_IRandom(m_height));
        // A draw outside the grid, or the same cell drawn twice, uses up its step without a swap.
        if (!InGrid(xa, ya) || !InGrid(xb, yb)) continue;
        if (xa == xb && ya == yb) continue;
        // Swaps through a counted copy, so each value stays held while its cell is overwritten.
        // The stop test falls between swaps, so an early end loses and duplicates nothing.
        RValue kept;
        Ds_Zero(kept);
        COPY_RValue(&kept, &Cell(xa, ya));
        DsGrid_SetCell(xa, ya, Cell(xb, yb));
        DsGrid_SetCell(xb, yb, kept);
        Ds_Release(kept);
    }
}
