// A two-dimensional array of script values, width columns by height rows; cell (x, y) is
// element x + y * width. Besides single cells, rectangles and disks of cells can be set, added
// to, multiplied, summed, searched and copied between grids.
#pragma once

#include "data/DS_Value.h"

#include <cstdint>

enum DsGridOp : int32_t { DSGRID_SET = 1, DSGRID_ADD = 2, DSGRID_MULTIPLY = 3 };

// The cell operation of the region built-ins: set, add (reals add, texts concatenate, anything
// else is set) or multiply (reals only).
void DsGrid_ApplyOp(int32_t op, RValue& cell, const RValue& value);

class CDS_Grid {
public:
    // A grid with every cell the real 0. A size SetSize refuses gives an empty grid.
    CDS_Grid(int32_t width, int32_t height);
    ~CDS_Grid();
    CDS_Grid(const CDS_Grid&) = delete;
    CDS_Grid& operator=(const CDS_Grid&) = delete;

    // True when width x height cells (both >= 0) may be allocated: at most kDsMaxCells, and
    // within the memory budget of script data.
    static bool SizeAllowed(int64_t width, int64_t height);
    // Releases every cell, then makes width x height cells of the real 0. False, with the grid
    // unchanged, when the size is negative, above kDsMaxCells or past the memory budget.
    bool SetSize(int32_t width, int32_t height);
    void Destroy() { SetSize(0, 0); }
    bool Resize(int32_t width, int32_t height);
    void Assign(const CDS_Grid* source);
    void Clear(const RValue& value);

    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    bool InGrid(int32_t x, int32_t y) const { return x >= 0 && x < m_width && y >= 0 && y < m_height; }
    RValue& Cell(int32_t x, int32_t y) { return m_cells[static_cast<int64_t>(x) + static_cast<int64_t>(y) * m_width]; }
    RValue* Cells() { return m_cells; }
    // Stores a copy of value in cell (x, y); the caller has checked the position.
    void DsGrid_SetCell(int32_t x, int32_t y, const RValue& value) { Ds_Assign(Cell(x, y), value); }

    void CellOp(int32_t gridId, int32_t op, int32_t x, int32_t y, const RValue& value);
    void RegionOp(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue& value);
    void DiskOp(int32_t op, double cx, double cy, double r, const RValue& value);
    void GridRegionOp(int32_t op, CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t xpos,
                      int32_t ypos);

    void GetSum(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void GetMean(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void GetMax(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void GetMin(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void GetDiskSum(RValue* result, double cx, double cy, double r);
    void GetDiskMean(RValue* result, double cx, double cy, double r);
    void GetDiskMax(RValue* result, double cx, double cy, double r);
    void GetDiskMin(RValue* result, double cx, double cy, double r);

    void ValueExists(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue& value);
    void ValueX(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue& value);
    void ValueY(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue& value);
    void ValueDiskExists(RValue* result, double cx, double cy, double r, const RValue& value);
    void ValueDiskX(RValue* result, double cx, double cy, double r, const RValue& value);
    void ValueDiskY(RValue* result, double cx, double cy, double r, const RValue& value);

    // direction +1 ascending, -1 descending.
    void SortColumn(int32_t column, int32_t direction);
    void Shuffle();

    void WriteText(char** out) const;
    bool ReadText(const char* text, bool legacy);

    // Takes over a cell array of width x height cells (text reading).
    void Adopt(RValue* cells, int32_t width, int32_t height);

private:
    RValue* m_cells = nullptr;
    int32_t m_width = 0;
    int32_t m_height = 0;
};
