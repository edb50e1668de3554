// Grids: cells, regions, disks, statistics, searches, sorting and the limits on sizes that
// come from scripts.
#include "data/DS_TestSupport.h"

#include <cmath>
#include <limits>

#include "data/DS_Grid.h"
#include "runner/Runner_Process.h"

using namespace dstest;

// The helpers read cells back through ds_grid_get, as a script would, so checks made with them
// also pass through that built-in's id and bounds handling.
class DS_Grid : public DsFixture {
protected:
    std::string CellText(int32_t g, int x, int y) { return Call("ds_grid_get", {double(g), double(x), double(y)}).Text(); }
    double CellReal(int32_t g, int x, int y) { return Call("ds_grid_get", {double(g), double(x), double(y)}).Real(); }
};

TEST_F(DS_Grid, NewGridHoldsZeroAndCellsAreRowMajor) {
    CDS_Grid g(3, 2);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(g.Cells()[i].kind, VALUE_REAL);
        EXPECT_EQ(g.Cells()[i].val, 0.0);
    }
    // With a width of 3, cell (2,1) is at 1 * 3 + 2 = 5, the last of the six.
    EXPECT_EQ(&g.Cell(2, 1), &g.Cells()[5]);
}

// What an add does depends on the kinds: string and string are joined, a real replaces a string,
// and a string replaces undefined. Multiplying a string by a real leaves it unchanged.
TEST_F(DS_Grid, CellAddConcatenatesWithoutALimit) {
    int32_t g = Id("ds_grid_create", {2.0, 2.0});
    Call("ds_grid_set", {double(g), 0.0, 0.0, "ab"});
    Call("ds_grid_add", {double(g), 0.0, 0.0, "cd"});
    EXPECT_EQ(CellText(g, 0, 0), "abcd");
    Call("ds_grid_multiply", {double(g), 0.0, 0.0, 2.0});
    EXPECT_EQ(CellText(g, 0, 0), "abcd");
    Call("ds_grid_add", {double(g), 0.0, 0.0, 5.0});
    EXPECT_EQ(CellReal(g, 0, 0), 5);
    Call("ds_grid_set", {double(g), 1.0, 0.0, Undef{}});
    Call("ds_grid_add", {double(g), 1.0, 0.0, "x"});
    EXPECT_EQ(CellText(g, 1, 0), "x");

    // Far beyond the old 1024-byte buffer.
    std::string big(3000, 'q');
    Call("ds_grid_set", {double(g), 0.0, 1.0, big.c_str()});
    Call("ds_grid_add", {double(g), 0.0, 1.0, big.c_str()});
    EXPECT_EQ(CellText(g, 0, 1), big + big);

    // An add outside the grid uses the message for writing, with the grid's id, the position and
    // the size.
    Result r = Call("ds_grid_add", {double(g), 5.0, 0.0, 1.0});
    EXPECT_EQ(r.console, "Grid 0, index out of bounds writing [5,0] - size is [2,2]\n");
}

TEST_F(DS_Grid, RegionsAndDisksAreClipped) {
    int32_t g = Id("ds_grid_create", {4.0, 4.0});
    // The corners are put in order first, so the region covers columns and rows 1 to 2: four cells
    // of 7 make 28.
    Call("ds_grid_set_region", {double(g), 2.0, 2.0, 1.0, 1.0, 7.0});  // corners swapped
    EXPECT_EQ(Call("ds_grid_get_sum", {double(g), 0.0, 0.0, 3.0, 3.0}).Real(), 28);
    // A region wholly outside must come out empty. If its columns were clamped to the edge
    // instead, column 0 would take four times 100 and the sum would be 428.
    Call("ds_grid_set_region", {double(g), -9.0, 0.0, -5.0, 3.0, 100.0});  // left of the grid
    EXPECT_EQ(Call("ds_grid_get_sum", {double(g), 0.0, 0.0, 3.0, 3.0}).Real(), 28);

    int32_t d = Id("ds_grid_create", {3.0, 3.0});
    // With radius 0 a disk reaches only a cell exactly at its centre, and no cell has the position
    // (1.5,1.5).
    Call("ds_grid_set_disk", {double(d), 1.5, 1.5, 0.0, 1.0});
    EXPECT_EQ(Call("ds_grid_get_sum", {double(d), 0.0, 0.0, 2.0, 2.0}).Real(), 0);
    // A distance equal to the radius counts as inside, so the centre and its four neighbours are
    // set. The diagonal cells, about 1.41 away, are not.
    Call("ds_grid_set_disk", {double(d), 1.0, 1.0, 1.0, 1.0});
    EXPECT_EQ(Call("ds_grid_get_sum", {double(d), 0.0, 0.0, 2.0, 2.0}).Real(), 5);
    for (auto [x, y] : {std::pair{1, 1}, {0, 1}, {2, 1}, {1, 0}, {1, 2}}) EXPECT_EQ(CellReal(d, x, y), 1);
    EXPECT_EQ(Call("ds_grid_get_disk_sum", {double(d), 1.0, 1.0, 1.0}).Real(), 5);
    Call("ds_grid_add_disk", {double(d), 1.0, 1.0, 1.0, 2.0});
    Call("ds_grid_multiply_disk", {double(d), 1.0, 1.0, 0.0, 10.0});
    // The centre went from 1 to 3 by the add and then to 30 by the multiply, whose radius of 0
    // covers that cell alone.
    EXPECT_EQ(CellReal(d, 1, 1), 30);
    // NaN and huge disks do nothing harmful.
    Call("ds_grid_set_disk", {double(d), std::nan(""), 1.0, 1.0, 9.0});
    Call("ds_grid_set_disk", {double(d), 1.0, 1.0, 1e300, 2.0});
    // The huge disk is cut down to the grid and sets all nine cells to 2, which gives the mean.
    EXPECT_EQ(Call("ds_grid_get_mean", {double(d), 0.0, 0.0, 2.0, 2.0}).Real(), 2);
}

TEST_F(DS_Grid, GridRegionCopiesReadBeforeWriting) {
    int32_t g = Id("ds_grid_create", {5.0, 1.0});
    for (int x = 0; x < 5; ++x) Call("ds_grid_set", {double(g), double(x), 0.0, double(x + 1)});
    // Source and destination are the same grid and the regions overlap by two cells. Copying cell
    // by cell from the left would read cells already written and give 1, 1, 1, 1, 5.
    Call("ds_grid_set_grid_region", {double(g), double(g), 0.0, 0.0, 2.0, 0.0, 1.0, 0.0});
    std::vector<double> row;
    for (int x = 0; x < 5; ++x) row.push_back(CellReal(g, x, 0));
    EXPECT_EQ(row, (std::vector<double>{1, 1, 2, 3, 5}));

    int32_t src = Id("ds_grid_create", {3.0, 1.0});
    int32_t dst = Id("ds_grid_create", {3.0, 1.0});
    for (int x = 0; x < 3; ++x) Call("ds_grid_set", {double(src), double(x), 0.0, double(10 + x)});
    // A destination column of -1 shifts the region left: the 10 falls outside, 11 and 12 land in
    // columns 0 and 1, and column 2 keeps its 0.
    Call("ds_grid_set_grid_region", {double(dst), double(src), 0.0, 0.0, 2.0, 0.0, -1.0, 0.0});
    EXPECT_EQ(CellReal(dst, 0, 0), 11);
    EXPECT_EQ(CellReal(dst, 1, 0), 12);
    EXPECT_EQ(CellReal(dst, 2, 0), 0);
    Call("ds_grid_add_grid_region", {double(dst), double(src), 0.0, 0.0, 2.0, 0.0, 0.0, 0.0});
    // The 11 left by the copy plus the source's 10.
    EXPECT_EQ(CellReal(dst, 0, 0), 21);
    // The destination column is the greatest 32-bit number, so stepping right from it would
    // overflow; the target lies far outside the three columns.
    Call("ds_grid_multiply_grid_region", {double(dst), double(src), 0.0, 0.0, 0.0, 0.0, 2147483647.0, 0.0});
    EXPECT_TRUE(Call("ds_grid_set_grid_region", {double(dst), 77.0, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0}).Reported(kIdError));
}

TEST_F(DS_Grid, StatisticsAndSearches) {
    int32_t g = Id("ds_grid_create", {3.0, 2.0});
    Call("ds_grid_set", {double(g), 0.0, 0.0, 1.0});
    Call("ds_grid_set", {double(g), 1.0, 0.0, "a"});
    Call("ds_grid_set", {double(g), 2.0, 0.0, 2.0});
    EXPECT_EQ(Call("ds_grid_get_sum", {double(g), 0.0, 0.0, 2.0, 0.0}).Real(), 3);
    // The string counts neither in the sum nor in the number of cells: 3 / 2 is 1.5, where three
    // cells would give 1.
    EXPECT_EQ(Call("ds_grid_get_mean", {double(g), 0.0, 0.0, 2.0, 0.0}).Real(), 1.5);
    EXPECT_EQ(Call("ds_grid_get_max", {double(g), 0.0, 0.0, 2.0, 0.0}).Real(), 2);
    // This region takes in row 1 as well, whose cells still hold the 0 they were created with.
    EXPECT_EQ(Call("ds_grid_get_min", {double(g), 0.0, 0.0, 2.0, 1.0}).Real(), 0);
    // A string first cell makes the greatest string the answer; an undefined one answers undefined.
    Call("ds_grid_set", {double(g), 0.0, 1.0, "b"});
    Call("ds_grid_set", {double(g), 1.0, 1.0, "z"});
    EXPECT_EQ(Call("ds_grid_get_max", {double(g), 0.0, 1.0, 2.0, 1.0}).Text(), "z");
    Call("ds_grid_set", {double(g), 0.0, 1.0, Undef{}});
    EXPECT_TRUE(Call("ds_grid_get_max", {double(g), 0.0, 1.0, 2.0, 1.0}).IsUndefined());

    int32_t s = Id("ds_grid_create", {3.0, 2.0});
    Call("ds_grid_set", {double(s), 2.0, 0.0, 9.0});
    Call("ds_grid_set", {double(s), 0.0, 1.0, 9.0});
    // The 9 stands at (2,0) and (0,1). Finding (0,1) first shows that the search goes down each
    // column before moving right; going row by row would have answered (2,0).
    EXPECT_EQ(Call("ds_grid_value_x", {double(s), 0.0, 0.0, 2.0, 1.0, 9.0}).Real(), 0);
    EXPECT_EQ(Call("ds_grid_value_y", {double(s), 0.0, 0.0, 2.0, 1.0, 9.0}).Real(), 1);
    EXPECT_EQ(Call("ds_grid_value_exists", {double(s), 0.0, 0.0, 2.0, 1.0, 4.0}).Real(), 0);
    // When nothing is found the position is -1, which is never a column of a grid.
    EXPECT_EQ(Call("ds_grid_value_x", {double(s), 0.0, 0.0, 2.0, 1.0, 4.0}).Real(), -1);
    // A radius of 0.5 around a whole-number position covers that one cell only.
    EXPECT_EQ(Call("ds_grid_value_disk_exists", {double(s), 2.0, 0.0, 0.5, 9.0}).Real(), 1);
    EXPECT_EQ(Call("ds_grid_value_disk_x", {double(s), 2.0, 0.0, 0.5, 9.0}).Real(), 2);
    EXPECT_EQ(Call("ds_grid_value_disk_y", {double(s), 2.0, 0.0, 0.5, 9.0}).Real(), 0);
    EXPECT_EQ(Call("ds_grid_get_disk_max", {double(s), 0.0, 1.0, 0.0}).Real(), 9);
    // With radius 1 the disk also reaches (0,0) and (1,1), which hold 0.
    EXPECT_EQ(Call("ds_grid_get_disk_min", {double(s), 0.0, 1.0, 1.0}).Real(), 0);
    EXPECT_EQ(Call("ds_grid_get_disk_mean", {double(s), 0.0, 1.0, 0.0}).Real(), 9);
}

// The width changes from 3 to 2, so kept cells move in the row-major storage: (1,1) goes from
// index 4 to index 3. Each cell holds a distinct number, so one moved to the wrong place would
// show.
TEST_F(DS_Grid, ResizeKeepsTheOverlap) {
    int32_t g = Id("ds_grid_create", {3.0, 3.0});
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y) Call("ds_grid_set", {double(g), double(x), double(y), double(10 * x + y + 1)});
    Call("ds_grid_resize", {double(g), 2.0, 4.0});
    EXPECT_EQ(Call("ds_grid_width", {double(g)}).Real(), 2);
    EXPECT_EQ(Call("ds_grid_height", {double(g)}).Real(), 4);
    for (int x = 0; x < 2; ++x) {
        for (int y = 0; y < 3; ++y) EXPECT_EQ(CellReal(g, x, y), 10 * x + y + 1);
        // Row 3 is new and must hold 0, like the cells of a new grid.
        EXPECT_EQ(CellReal(g, x, 3), 0);
    }
}

TEST_F(DS_Grid, SizesFromScriptsAreRefused) {
    // 65536 x 65536 overflows 32 bits; it must neither wrap nor allocate.
    Result r = Call("ds_grid_create", {65536.0, 65536.0});
    EXPECT_TRUE(r.Reported("Error: Can not create a grid of size [65536,65536]"));
    EXPECT_FALSE(r.fatal);
    EXPECT_EQ(r.Real(), -1);
    // A refused create must leave no grid behind in the table.
    for (int32_t i = 0; i < g_DsGrids.count; ++i) EXPECT_EQ(g_DsGrids.items[i], nullptr);
    // The product of the two negative sizes is a positive 6, so a check of the cell count alone
    // would let them through.
    EXPECT_TRUE(Call("ds_grid_create", {-2.0, -3.0}).Reported("Can not create a grid"));
    // This product wraps to the positive 1410065408 in 32 bits, so looking for a negative or zero
    // result would not catch it.
    EXPECT_TRUE(Call("ds_grid_create", {100000.0, 100000.0}).Reported("Can not create a grid"));
    // A create accepts a width of 0, but a resize to 0 below is refused, and fatally.
    int32_t empty = Id("ds_grid_create", {0.0, 5.0});
    EXPECT_EQ(Call("ds_grid_width", {double(empty)}).Real(), 0);

    int32_t g = Id("ds_grid_create", {2.0, 2.0});
    // A refused resize must leave the grid as it was, which the width of 2 confirms.
    Result huge = Call("ds_grid_resize", {double(g), 70000.0, 70000.0});
    EXPECT_TRUE(huge.Reported("Can not resize a grid"));
    EXPECT_EQ(Call("ds_grid_width", {double(g)}).Real(), 2);
    Result zero = Call("ds_grid_resize", {double(g), 0.0, 5.0});
    EXPECT_TRUE(zero.Reported("Error: Can not resize a grid with a dimension of <=0\n"));
    EXPECT_TRUE(zero.fatal);
    EXPECT_EQ(Call("ds_grid_height", {double(g)}).Real(), 2);
    Result bad = Call("ds_grid_width", {55.0});
    EXPECT_TRUE(bad.Reported(kIdError));
    EXPECT_EQ(bad.Real(), 0);
}

TEST_F(DS_Grid, CheckedAndReleaseModeAccessors) {
    int32_t g = Id("ds_grid_create", {3.0, 2.0});
    // Column 3 is the first one past a width of 3. The result is undefined, and the message goes
    // to the console.
    Result get = Call("ds_grid_get", {double(g), 3.0, 0.0});
    EXPECT_EQ(get.console, "Grid 0, index out of bounds reading [3,0] - size is [3,2]\n");
    EXPECT_TRUE(get.IsUndefined());
    Result set = Call("ds_grid_set", {double(g), -1.0, 0.0, 5.0});
    EXPECT_EQ(set.console, "Grid 0, index out of bounds writing [-1,0] - size is [3,2]\n");
    // All cells are still 0, so the refused write did not land in any of them.
    EXPECT_EQ(Call("ds_grid_get_sum", {double(g), 0.0, 0.0, 2.0, 1.0}).Real(), 0);
    EXPECT_TRUE(Call("ds_grid_get", {9.0, 0.0, 0.0}).Reported(kIdError));

    // Release mode: quiet, but still checked; nothing outside the grid is touched.
    SetGridAccessChecking(false);
    // Computed blindly, (3,0) is index 3, which is cell (0,1) in row-major order. The write would
    // stay within the storage but hit the wrong cell, and the sum below would be 5.
    Result qs = Call("ds_grid_set", {double(g), 3.0, 0.0, 5.0});
    EXPECT_EQ(qs.console, "");
    EXPECT_EQ(qs.error, "");
    Call("ds_grid_set", {double(g), 0.0, -1.0, 5.0});
    Call("ds_grid_set", {double(g), 1e12, 1e12, 5.0});
    // In this mode a missing grid is passed over as well, whereas the checked read above reports
    // its id.
    Call("ds_grid_set", {42.0, 0.0, 0.0, 5.0});
    EXPECT_EQ(Call("ds_grid_get_sum", {double(g), 0.0, 0.0, 2.0, 1.0}).Real(), 0);
    Result qg = Call("ds_grid_get", {double(g), 0.0, 7.0});
    EXPECT_TRUE(qg.IsUndefined());
    EXPECT_EQ(qg.console + qg.error, "");
    EXPECT_TRUE(Call("ds_grid_get", {42.0, 0.0, 0.0}).IsUndefined());
    // A position inside the grid is still written in this mode.
    Call("ds_grid_set", {double(g), 2.0, 1.0, 5.0});
    EXPECT_EQ(CellReal(g, 2, 1), 5);
    // Checking has to be on again here, as the last call of this test expects its message.
    SetGridAccessChecking(true);

    EXPECT_EQ(Call("ds_grid_set_pre", {double(g), 0.0, 0.0, 3.0}).Real(), 3);
    // The post form stores 4 but answers the 3 that the pre form has just written.
    EXPECT_EQ(Call("ds_grid_set_post", {double(g), 0.0, 0.0, 4.0}).Real(), 3);
    EXPECT_EQ(Call("ds_grid_set_post", {double(g), 0.0, 9.0, 4.0}).console,
              "Grid 0, index out of bounds writing [0,9] - size is [3,2]\n");
}

// The process's release-mode switch (ztl_release_mode) keeps its setting and takes the grid
// accessors with it.
TEST_F(DS_Grid, ReleaseModeSwitchTakesTheGridAccessorsWithIt) {
    int32_t g = Id("ds_grid_create", {3.0, 2.0});
    // This holds only while tests run earlier in the same process put the switch back after
    // changing it.
    EXPECT_TRUE(Code_GetReleaseModeChecking()) << "checked at process start";
    // Despite the name, the argument says whether checking is on: false silences the accessors and
    // true brings the messages back.
    Code_SetReleaseMode(false);
    EXPECT_FALSE(Code_GetReleaseModeChecking());
    Result quiet = Call("ds_grid_get", {double(g), 0.0, 7.0});
    EXPECT_TRUE(quiet.IsUndefined());
    EXPECT_EQ(quiet.console + quiet.error, "");
    // The setting belongs to the process and not to the fixture, so it is turned on again for
    // whatever runs next.
    Code_SetReleaseMode(true);
    EXPECT_TRUE(Code_GetReleaseModeChecking());
    EXPECT_NE(Call("ds_grid_get", {double(g), 0.0, 7.0}).console, "");
}

TEST_F(DS_Grid, SortRanksEveryKindConsistently) {
    // Column 0 holds reals, texts, NaN, undefined and a string without record; column 1 the
    // original row number.
    RValue noText = RValue_MakeUndefined();
    // This value has the string kind but no record behind it, so the sort must rank it without
    // reading any text.
    noText.kind = VALUE_STRING;
    noText.pRefString = nullptr;
    const Arg keys[] = {3.0, "b", std::numeric_limits<double>::quiet_NaN(), Undef{}, 1.0, "a", Raw{noText}, 2.0,
                        std::numeric_limits<double>::quiet_NaN(), 1.0};
    const int n = sizeof keys / sizeof keys[0];
    int32_t g = Id("ds_grid_create", {2.0, double(n)});
    for (int y = 0; y < n; ++y) {
        Call("ds_grid_set", {double(g), 0.0, double(y), keys[y]});
        Call("ds_grid_set", {double(g), 1.0, double(y), double(y)});
    }
    // Sorting by column 0 moves whole rows, so column 1 shows where each original row went.
    Call("ds_grid_sort", {double(g), 0.0, Bool{true}});
    std::vector<double> ascending;
    for (int y = 0; y < n; ++y) ascending.push_back(CellReal(g, 1, y));
    // Undefined, the record-less string, texts in byte order, reals, then NaN; ties keep order.
    EXPECT_EQ(ascending, (std::vector<double>{3, 6, 5, 1, 4, 9, 7, 0, 2, 8}));
    Call("ds_grid_sort", {double(g), 0.0, Bool{false}});
    std::vector<double> descending;
    for (int y = 0; y < n; ++y) descending.push_back(CellReal(g, 1, y));
    // This is not simply the ascending order reversed: the kinds and values are, but equal keys
    // keep their current order, so 4 still comes before 9 and 2 before 8.
    EXPECT_EQ(descending, (std::vector<double>{2, 8, 0, 7, 4, 9, 1, 5, 6, 3}));
    Call("ds_grid_sort", {double(g), 5.0, Bool{true}});  // column outside: nothing
    Call("ds_grid_sort", {double(g), -1.0, Bool{true}});
    // Row 2 is still on top after the descending sort, so the two calls with a column outside the
    // grid moved nothing.
    EXPECT_EQ(CellReal(g, 1, 0), 2);

    // A large grid of random-looking keys sorts into order.
    int32_t big = Id("ds_grid_create", {1.0, 2000.0});
    // 2003 is prime and does not divide 7919, so the 2000 keys are all different and far from
    // sorted.
    for (int y = 0; y < 2000; ++y) Call("ds_grid_set", {double(big), 0.0, double(y), double((y * 7919) % 2003)});
    Call("ds_grid_sort", {double(big), 0.0, Bool{true}});
    for (int y = 1; y < 2000; ++y) ASSERT_LE(CellReal(big, 0, y - 1), CellReal(big, 0, y));
}

TEST_F(DS_Grid, ShuffleAndClearKeepTheGridWhole) {
    int32_t g = Id("ds_grid_create", {4.0, 3.0});
    for (int i = 0; i < 12; ++i) Call("ds_grid_set", {double(g), double(i % 4), double(i / 4), double(i)});
    Call("ds_grid_shuffle", {double(g)});
    // The cells held 0 to 11, which add up to 66. A shuffle may move values but not lose or repeat
    // them.
    EXPECT_EQ(Call("ds_grid_get_sum", {double(g), 0.0, 0.0, 3.0, 2.0}).Real(), 66);
    Call("ds_grid_clear", {double(g), "s"});
    EXPECT_EQ(CellText(g, 3, 2), "s");
    int32_t copy = Id("ds_grid_create", {1.0, 1.0});
    // The copy takes over the size along with the cells: the 1 by 1 target becomes 4 wide, and
    // (1,1) now exists in it.
    Call("ds_grid_copy", {double(copy), double(g)});
    EXPECT_EQ(Call("ds_grid_width", {double(copy)}).Real(), 4);
    EXPECT_EQ(CellText(copy, 1, 1), "s");
    Call("ds_grid_destroy", {double(g)});
    // For grids a second destroy is an error, because the first one has removed the id.
    EXPECT_TRUE(Call("ds_grid_destroy", {double(g)}).Reported(kIdError));
}
