// Text forms of data structures: the exact texts, round trips, old texts, and texts from
// outside that lie about their counts and lengths.
#include "data/DS_TestSupport.h"

#include <cmath>
#include <cstring>

#include "data/DS_Grid.h"
#include "data/DS_List.h"
#include "data/DS_Map.h"
#include "data/DS_Priority.h"
#include "data/DS_Stack.h"
#include "data/DS_Text.h"

using namespace dstest;

namespace {

// Writes the four bytes lowest first, two upper-case digits each, as the stream texts do: 301 is
// 0x12D and gives "2D010000". The unsigned copy keeps the shifts defined for negative values, so
// -1 gives "FFFFFFFF".
std::string Hex32(int32_t v) {
    char b[9];
    uint32_t u = static_cast<uint32_t>(v);
    std::snprintf(b, sizeof b, "%02X%02X%02X%02X", u & 255, (u >> 8) & 255, (u >> 16) & 255, u >> 24);
    return b;
}

// Writes the eight bytes of the double lowest first, taken from its bit pattern: 1.0 is
// 0x3FF0000000000000 and gives "000000000000F03F". Copying the bits keeps the sign of -0.0, and
// memcpy avoids reading a double through an integer pointer.
std::string HexReal(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    std::string out;
    for (int i = 0; i < 8; ++i) {
        char b[3];
        std::snprintf(b, sizeof b, "%02X", static_cast<unsigned>((bits >> (8 * i)) & 255));
        out += b;
    }
    return out;
}

}  // namespace

// Works through the built-ins, so the texts pass as script strings; a few tests reach into the
// tables or classes for what scripts cannot see, such as kinds and queue indices.
class DS_Text : public DsFixture {
protected:
    // Suits the writers that need nothing but the id.
    std::string Write(const char* fn, int32_t id) { return Call(fn, {double(id)}).Text(); }
};

// Pins the texts digit by digit, because saved texts must keep reading. A stream text is a header
// word for the kind of structure, then its sizes, then the values, each led by a kind word.
TEST_F(DS_Text, ExactTextsOfTheStreamForms) {
    int32_t l = Id("ds_list_create");
    EXPECT_EQ(Write("ds_list_write", l), "2D01000000000000");
    Call("ds_list_add", {double(l), 1.0});
    // The parts are the header, count 1, kind 0 for a real, and the eight bytes of 1.0.
    EXPECT_EQ(Write("ds_list_write", l), "2D010000" "01000000" "00000000" "000000000000F03F");
    Call("ds_list_clear", {double(l)});
    Call("ds_list_add", {double(l), "ab"});
    // Kind 1 is a string: its length 2 follows, then the bytes 61 and 62 for "ab".
    EXPECT_EQ(Write("ds_list_write", l), "2D01000001000000010000000200000061" "62");

    int32_t s = Id("ds_stack_create");
    // For stack, queue and priority only the header word is compared; what follows it is covered
    // by the round trips below.
    EXPECT_EQ(Write("ds_stack_write", s).substr(0, 8), "65000000");
    int32_t q = Id("ds_queue_create");
    EXPECT_EQ(Write("ds_queue_write", q).substr(0, 8), "C9000000");
    int32_t p = Id("ds_priority_create");
    EXPECT_EQ(Write("ds_priority_write", p).substr(0, 8), "F5010000");

    int32_t g = Id("ds_grid_create", {2.0, 1.0});
    Call("ds_grid_set", {double(g), 0.0, 0.0, 1.0});
    Call("ds_grid_set", {double(g), 1.0, 0.0, 2.0});
    // A grid has width and height in place of a count, then its cells.
    EXPECT_EQ(Write("ds_grid_write", g),
              "59020000" + Hex32(2) + Hex32(1) + Hex32(0) + HexReal(1) + Hex32(0) + HexReal(2));
}

// The map form has no header. The leading digit adds 1 when the key is a string and 2 when the
// value is, so "3:" means both. Reals are written highest byte first with the zero bytes at the
// end dropped: 1.0 becomes 3FF0, 2.0 becomes 40 and 0.0 becomes nothing.
TEST_F(DS_Text, ExactTextsOfTheMapForm) {
    struct Case {
        Arg key, value;
        const char* text;
    };
    const Case cases[] = {
        {"a", 1.0, "1:61:3FF0"},
        {"a", "b", "3:61:62"},
        {1.0, "x", "2:3FF0:78"},
        {0.0, 0.0, "0::"},
        {"n", 2.0, "1:6E:40"},
        {"i", I32{2}, "1:69:40"},   // an int32 is written as the real it holds
        {"b", Bool{true}, "1:62:3FF0"},
    };
    for (const Case& c : cases) {
        // Each case gets its own map, so the text holds one entry and does not depend on the order
        // of the walk.
        int32_t m = Id("ds_map_create");
        Call("ds_map_add", {double(m), c.key, c.value});
        EXPECT_EQ(Write("ds_map_write", m), c.text);
        Call("ds_map_destroy", {double(m)});
    }
    int32_t empty = Id("ds_map_create");
    EXPECT_EQ(Write("ds_map_write", empty), "");
}

// Writes one value of each kind, reads the text into a second structure and compares both the new
// text and the single values.
TEST_F(DS_Text, EveryKindReadsBackEqual) {
    int32_t l = Id("ds_list_create");
    Call("ds_list_add", {double(l), 1.5, "text", "", -0.0, I32{-7}, I64{int64_t{1} << 40}, Bool{true}, Undef{}});
    std::string text = Write("ds_list_write", l);
    int32_t back = Id("ds_list_create");
    Call("ds_list_read", {double(back), text.c_str()});
    // Holds even for the kinds that change on the way: an int32 is written as a real, and that
    // real is written the same way again.
    EXPECT_EQ(Write("ds_list_write", back), text);
    EXPECT_EQ(Call("ds_list_find_value", {double(back), 0.0}).Real(), 1.5);
    EXPECT_EQ(Call("ds_list_find_value", {double(back), 1.0}).Text(), "text");
    EXPECT_EQ(Call("ds_list_find_value", {double(back), 2.0}).Text(), "");
    // -0.0 equals 0.0 in a comparison, so only the sign bit shows that it survived.
    EXPECT_TRUE(std::signbit(Call("ds_list_find_value", {double(back), 3.0}).Real()));
    // Int32, int64 and bool come back as reals with their value, not as 0.
    EXPECT_EQ(Call("ds_list_find_value", {double(back), 4.0}).Real(), -7);
    // A double holds 2 to the power 40 exactly, so nothing is lost by the change of kind.
    EXPECT_EQ(Call("ds_list_find_value", {double(back), 5.0}).Real(), double(int64_t{1} << 40));
    EXPECT_EQ(Call("ds_list_find_value", {double(back), 6.0}).Real(), 1);
    EXPECT_TRUE(Call("ds_list_find_value", {double(back), 7.0}).IsUndefined());

    // Stack, priority and grid round trips.
    int32_t s = Id("ds_stack_create");
    Call("ds_stack_push", {double(s), 1.0, "two", 3.0});
    int32_t s2 = Id("ds_stack_create");
    Call("ds_stack_read", {double(s2), Write("ds_stack_write", s).c_str()});
    // The last value pushed must still come off first, so the text has to keep the stack's order.
    EXPECT_EQ(Call("ds_stack_pop", {double(s2)}).Real(), 3);
    EXPECT_EQ(Call("ds_stack_pop", {double(s2)}).Text(), "two");

    int32_t p = Id("ds_priority_create");
    Call("ds_priority_add", {double(p), "low", 1.0});
    Call("ds_priority_add", {double(p), "high", 9.0});
    int32_t p2 = Id("ds_priority_create");
    Call("ds_priority_read", {double(p2), Write("ds_priority_write", p).c_str()});
    EXPECT_EQ(Call("ds_priority_find_max", {double(p2)}).Text(), "high");
    EXPECT_EQ(Call("ds_priority_find_priority", {double(p2), "low"}).Real(), 1);

    int32_t g = Id("ds_grid_create", {3.0, 2.0});
    Call("ds_grid_set", {double(g), 2.0, 1.0, "corner"});
    // The target starts as 1 x 1 and must take its size from the text, or cell (2, 1) would not
    // exist.
    int32_t g2 = Id("ds_grid_create", {1.0, 1.0});
    Call("ds_grid_read", {double(g2), Write("ds_grid_write", g).c_str()});
    EXPECT_EQ(Call("ds_grid_width", {double(g2)}).Real(), 3);
    EXPECT_EQ(Call("ds_grid_get", {double(g2), 2.0, 1.0}).Text(), "corner");

    // Maps: two entries, read twice, stay two.
    int32_t m = Id("ds_map_create");
    Call("ds_map_add", {double(m), "k", "v"});
    Call("ds_map_add", {double(m), 3.0, 4.0});
    std::string mt = Write("ds_map_write", m);
    EXPECT_NE(mt.find(','), std::string::npos);
    int32_t m2 = Id("ds_map_create");
    Call("ds_map_read", {double(m2), mt.c_str()});
    // The second read must empty the map first. The reader keeps duplicate keys, so adding to the
    // old content would give four entries.
    Call("ds_map_read", {double(m2), mt.c_str()});
    EXPECT_EQ(Call("ds_map_size", {double(m2)}).Real(), 2);
    EXPECT_EQ(Call("ds_map_find_value", {double(m2), "k"}).Text(), "v");
    EXPECT_EQ(Call("ds_map_find_value", {double(m2), 3.0}).Real(), 4);
    EXPECT_EQ(Write("ds_map_write", m2), mt);
}

// The text carries the start, end and length of the array, not just the waiting values. Twenty
// dequeues leave the start at 20, which is not above 40 / 2, so the used cells are still there to
// be written.
TEST_F(DS_Text, QueueKeepsItsWholeArray) {
    CDS_Queue q;
    for (int i = 0; i < 40; ++i) q.Enqueue(RValue_MakeReal(i));
    for (int i = 0; i < 20; ++i) q.Dequeue();
    // WriteText allocates the text, and the caller frees it with MEM_FREE.
    char* text = nullptr;
    q.WriteText(&text);
    CDS_Queue back;
    ASSERT_TRUE(back.ReadText(text, false));
    EXPECT_EQ(back.Start(), q.Start());
    EXPECT_EQ(back.End(), q.End());
    EXPECT_EQ(back.Length(), q.Length());
    EXPECT_EQ(back.Head()->val, 20);
    // A stack text given to the queue reader is refused and the queue keeps its values.
    CDS_Stack s;
    s.Push(RValue_MakeReal(1));
    char* stackText = nullptr;
    s.WriteText(&stackText);
    EXPECT_FALSE(back.ReadText(stackText, false));
    // Checks that refusing the text left the 20 values in place.
    EXPECT_EQ(back.Size(), 20);
    MEM_FREE(text);
    MEM_FREE(stackText);
}

TEST_F(DS_Text, MarksAreNeverRestoredFromText) {
    // A list owning map 1; map 0 is unrelated.
    int32_t unrelated = Id("ds_map_create");
    int32_t owned = Id("ds_map_create");
    int32_t l = Id("ds_list_create");
    Call("ds_list_add", {double(l), double(owned)});
    // The mark makes the list the owner of the map whose id sits in cell 0; without it the cell is
    // just a number.
    Call("ds_list_mark_as_map", {double(l), 0.0});
    std::string text = Write("ds_list_write", l);
    EXPECT_EQ(text, "2D010000" + Hex32(1) + Hex32(0) + HexReal(owned));  // a plain real

    int32_t copy = Id("ds_list_create");
    Call("ds_list_read", {double(copy), text.c_str()});
    EXPECT_EQ(Call("ds_list_find_value", {double(copy), 0.0}).Real(), owned);
    // The copy holds the id as a plain number, so clearing it must destroy neither map.
    Call("ds_list_clear", {double(copy)});
    EXPECT_TRUE(g_DsMaps.Exists(unrelated));
    EXPECT_TRUE(g_DsMaps.Exists(owned));

    // An old text holding a marked value (its kind word alone) reads as an unmarked 0.
    std::string old = "2D010000" + Hex32(1) + Hex32(static_cast<int32_t>(VALUE_MARK_DS_MAP));
    Call("ds_list_read", {double(copy), old.c_str()});
    EXPECT_EQ(g_DsLists.Get(copy)->At(0)->kind, VALUE_REAL);
    Call("ds_list_clear", {double(copy)});
    // The value read is 0, which is also the id of the unrelated map: had the mark been restored,
    // the clear would have destroyed that map.
    EXPECT_TRUE(g_DsMaps.Exists(unrelated));

    // Reading into a list clears it first, destroying what its marks own.
    Call("ds_list_read", {double(l), "2D01000000000000"});
    EXPECT_FALSE(g_DsMaps.Exists(owned));
}

TEST_F(DS_Text, OldTextsStillRead) {
    // Int32 written by older runners as its kind word alone.
    std::string oldInt = "2D010000" + Hex32(1) + Hex32(VALUE_INT32);
    int32_t l = Id("ds_list_create");
    Call("ds_list_read", {double(l), oldInt.c_str()});
    // No number follows the kind word, so the value keeps its kind and reads as 0.
    EXPECT_EQ(g_DsLists.Get(l)->At(0)->kind, VALUE_INT32);
    EXPECT_EQ(g_DsLists.Get(l)->At(0)->v32, 0);

    // The legacy form: kind, number and text for every value.
    std::string legacy = "2D010000" + Hex32(2) + Hex32(0) + HexReal(4.5) + Hex32(0) + Hex32(1) + HexReal(0) +
                         Hex32(2) + "6869";
    // The third argument selects the legacy form, where each value has a number and a text
    // whatever its kind: 4.5 comes with a text of length 0, and "hi" with the number 0.
    Call("ds_list_read", {double(l), legacy.c_str(), 1.0});
    EXPECT_EQ(Call("ds_list_find_value", {double(l), 0.0}).Real(), 4.5);
    EXPECT_EQ(Call("ds_list_find_value", {double(l), 1.0}).Text(), "hi");
    // Lower-case hex reads too.
    int32_t s = Id("ds_stack_create");
    Call("ds_stack_read", {double(s), "65000000" "01000000" "00000000" "000000000000f03f"});
    EXPECT_EQ(Call("ds_stack_top", {double(s)}).Real(), 1);
    // Old map texts: duplicate keys are kept, Find answers the first.
    int32_t m = Id("ds_map_create");
    Call("ds_map_read", {double(m), "1:61:3FF0,1:61:40"});
    EXPECT_EQ(Call("ds_map_size", {double(m)}).Real(), 2);
    // 3FF0 is 1 and 40 is 2, so the answer 1 is the entry that stands first in the text.
    EXPECT_EQ(Call("ds_map_find_value", {double(m), "a"}).Real(), 1);
}

TEST_F(DS_Text, GridsWithoutCellsWriteAtOnce) {
    // As wide or as tall as an int with no cells at all: the text is the header alone and it
    // reads back.
    const int32_t sizes[][2] = {{2147483647, 0}, {0, 2147483647}, {0, 0}};
    // Both sides are tried at the largest int, since a writer or reader that loops over the long
    // side would take two billion steps for nothing.
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size[0]) + " x " + std::to_string(size[1]));
        int32_t g = Id("ds_grid_create", {double(size[0]), double(size[1])});
        const std::string header = "59020000" + Hex32(size[0]) + Hex32(size[1]);
        EXPECT_EQ(Write("ds_grid_write", g), header);
        int32_t back = Id("ds_grid_create", {1.0, 1.0});
        Call("ds_grid_read", {double(back), header.c_str()});
        // The 1 x 1 target must take the size from the header even though no cell follows.
        EXPECT_EQ(Call("ds_grid_width", {double(back)}).Real(), size[0]);
        EXPECT_EQ(Write("ds_grid_write", back), header);
    }
}

// Every reader must check a whole text before it touches the structure. Each case fills a
// structure with one value, offers it a bad text, and expects the same content afterwards with no
// error reported.
TEST_F(DS_Text, LyingTextsAreRefusedWithoutChange) {
    // One complete real value, used to build texts that have too few or misplaced values.
    const std::string kind0 = Hex32(0) + HexReal(1);
    struct Case {
        const char* reader;
        std::string text;
        const char* why;
    };
    // Some sizes are chosen for their product: 65536 x 65536 is 2 to the power 32, which wraps to
    // 0 in 32 bits and would pass for a grid without cells, and -1 x -1 gives 1.
    const Case cases[] = {
        {"ds_list_read", "2D010000" + Hex32(1000000), "count beyond the text"},
        {"ds_list_read", "2D010000" + Hex32(-1), "negative count"},
        {"ds_list_read", "2D010000" + Hex32(2) + kind0, "one value missing"},
        {"ds_list_read", "2D010000" + Hex32(1) + Hex32(0) + "0000", "real cut short"},
        {"ds_list_read", "2D010000" + Hex32(1) + Hex32(1) + Hex32(0x7FFFFFFF) + "41", "string length beyond"},
        {"ds_list_read", "2D010000" + Hex32(1) + Hex32(1) + Hex32(-5), "negative string length"},
        {"ds_list_read", "2D010000" + Hex32(1) + Hex32(2) + Hex32(0x10000000), "array rows beyond"},
        {"ds_list_read", "2D010000" + Hex32(1) + Hex32(2) + Hex32(1) + Hex32(0x20000000), "array row beyond"},
        {"ds_list_read", "2D010000" + Hex32(1) + Hex32(0x1234), "unknown kind"},
        {"ds_list_read", "2D010000" + Hex32(0) + "Z0", "not hex"},
        {"ds_list_read", "2D01000000000000" "0", "odd length"},
        {"ds_list_read", "", "empty"},
        {"ds_stack_read", "65000000" + Hex32(3) + kind0, "stack count"},
        {"ds_queue_read", "C9000000" + Hex32(2) + Hex32(3) + Hex32(4) + kind0 + kind0 + kind0 + kind0, "start > end"},
        {"ds_queue_read", "C9000000" + Hex32(0) + Hex32(0) + Hex32(100000000), "queue length"},
        {"ds_priority_read", "F5010000" + Hex32(1) + kind0, "priority without value"},
        {"ds_grid_read", "59020000" + Hex32(65536) + Hex32(65536), "grid size overflows"},
        {"ds_grid_read", "59020000" + Hex32(-1) + Hex32(-1), "negative size"},
        {"ds_grid_read", "59020000" + Hex32(2) + Hex32(2) + kind0, "grid cells missing"},
        {"ds_map_read", "1:61", "map entry without value"},
        {"ds_map_read", "1:6:3FF0", "odd string hex"},
        {"ds_map_read", "0:00112233445566778899:00", "real longer than 8 bytes"},
        {"ds_map_read", "7:61:62", "bad kind digit"},
        {"ds_map_read", "1:61:3FG0", "not hex"},
        {"ds_map_read", "1:61:3FF0:", "extra field"},
    };
    for (const Case& c : cases) {
        // Skips "ds_" and cuts at the next underscore, so "ds_list_read" gives "list", from which
        // the create and write names are built.
        std::string kind(c.reader + 3);
        kind = kind.substr(0, kind.find('_'));
        std::string create = "ds_" + kind + "_create";
        std::string write = "ds_" + kind + "_write";
        int32_t id = kind == "grid" ? Id("ds_grid_create", {2.0, 1.0}) : Id(create.c_str());
        // The value put in beforehand matters: with an empty structure, a reader that clears
        // before it refuses would go unnoticed.
        if (kind == "map") Call("ds_map_add", {double(id), "keep", 1.0});
        else if (kind == "grid") Call("ds_grid_set", {double(id), 1.0, 0.0, 7.0});
        else if (kind == "priority") Call("ds_priority_add", {double(id), 7.0, 1.0});
        else if (kind == "stack") Call("ds_stack_push", {double(id), 7.0});
        else if (kind == "queue") Call("ds_queue_enqueue", {double(id), 7.0});
        else Call("ds_list_add", {double(id), 7.0});
        // The written text stands for the whole content, so one comparison serves every kind.
        std::string before = Write(write.c_str(), id);
        Result r = Call(c.reader, {double(id), c.text.c_str()});
        EXPECT_EQ(r.error, "") << c.why;
        EXPECT_EQ(Write(write.c_str(), id), before) << c.why;
    }
}

TEST_F(DS_Text, NestedArraysRoundTripAndDepthIsBounded) {
    // A list holding the array [[1, "x"], []].
    std::string arrayText = "2D010000" + Hex32(1) + Hex32(2) + Hex32(2) + Hex32(2) + Hex32(0) + HexReal(1) +
                            Hex32(1) + Hex32(1) + "78" + Hex32(0);
    int32_t l = Id("ds_list_create");
    Call("ds_list_read", {double(l), arrayText.c_str()});
    RValue* v = g_DsLists.Get(l)->At(0);
    // The checks that end the test come in order of access: the cell, then its kind, then the row
    // count, before the rows are read.
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->kind, VALUE_ARRAY);
    ASSERT_EQ(v->pRefArray->rowCount, 2);
    EXPECT_EQ(v->pRefArray->rows[0].length, 2);
    EXPECT_EQ(v->pRefArray->rows[0].items[0].val, 1);
    EXPECT_STREQ(RValue_GetString(&v->pRefArray->rows[0].items[1]), "x");
    // An empty row must stay a row of length 0 and not vanish from the array.
    EXPECT_EQ(v->pRefArray->rows[1].length, 0);
    EXPECT_EQ(Write("ds_list_write", l), arrayText);

    // Arrays nested deeper than the readers accept are refused.
    std::string deep = "2D010000" + Hex32(1);
    // Each level is an array of one row with one item, 200 deep around a single real. The text is
    // otherwise well formed, so depth alone is the reason to refuse it.
    for (int i = 0; i < 200; ++i) deep += Hex32(2) + Hex32(1) + Hex32(1);
    deep += Hex32(0) + HexReal(1);
    int32_t d = Id("ds_list_create");
    Call("ds_list_read", {double(d), deep.c_str()});
    // The refused text must leave the new list empty, with no partly built array in it.
    EXPECT_EQ(Call("ds_list_size", {double(d)}).Real(), 0);
}
