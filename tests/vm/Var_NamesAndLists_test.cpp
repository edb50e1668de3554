// Variable name tables, code locals from the function chunk, and the named-variable lists with
// their game-save form.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Var_Fixture.h"
#include "data/Buffer.h"
#include "data/Save_Block.h"
#include "data/Value_Save.h"
#include "vm/Code_Entry.h"
#include "vm/Code_Variable.h"
#include "vm/VM_Settings.h"
#include "vm/Variable_List.h"
#include "vm/Variable_State.h"

namespace {

// Checks how variable ids and names map to each other, and how lists of named values behave in
// memory and through a save. SetUp builds small name tables for data version 15, and tests of the
// older format switch to 14 themselves. An id is 100000 plus a slot, so "mana" in slot 1 is
// 100001. The save tests fill a list, write it with SavedList and load it into a second list;
// loading matches entries by name against the tables in force at that moment, so those tables must
// be set up before Load.
class VarNamesTest : public VarFixture {
public:
    void SetUp() override {
        VarFixture::SetUp();
        savedVersion_ = g_CodeGameData.version;
        g_CodeGameData.version = 15;
        Variable_FreeNameTables();
        Variable_InitNameTables(2, 3, 0);
        // Type -5 files the name under the globals and -1 under the instance variables, each with
        // slots of its own: slot 0 is used in both.
        Variable_SetName("score_total", -5, 0);
        Variable_SetName("hp", -1, 0);
        Variable_SetName("mana", -1, 1);
        Variable_SetName("speed_bonus", -1, 2);
    }
    void TearDown() override {
        Variable_FreeNameTables();
        g_CodeGameData.version = savedVersion_;
        // One list test switches this global on and leaves it on, so it is reset here for the
        // tests that follow.
        g_VMSettings.game.unsetVariableFails = false;
        VarFixture::TearDown();
    }
    int32_t savedVersion_ = 15;
};

TEST_F(VarNamesTest, NamesDependOnTheInstanceType) {
    EXPECT_STREQ(Variable_GetNameInContext(nullptr, -5, 100000), "score_total");
    // Type -2 finds no name with version 15 tables; the version 14 test below does get one for it.
    EXPECT_STREQ(Variable_GetNameInContext(nullptr, -2, 100000), "<unknown variable>");
    EXPECT_STREQ(Variable_GetNameInContext(nullptr, -1, 100001), "mana");
    // An instance id given as the type reads the same table as -1: 100002 is slot 2.
    EXPECT_STREQ(Variable_GetNameInContext(nullptr, 100005, 100002), "speed_bonus");
    // Three slots end at 100002, so 100003 is one past the table, and 99999 lies just below the
    // first id.
    EXPECT_STREQ(Variable_GetNameInContext(nullptr, -1, 100003), "<unknown variable>");
    EXPECT_STREQ(Variable_GetNameInContext(nullptr, -1, 99999), "<unknown variable>");
    EXPECT_STREQ(Variable_GetName(nullptr, -1, 0), "x");
    // Type -6 looks the name up among the built-ins: "x" has id 0, and a miss gives -1.
    EXPECT_EQ(Variable_SetName("x", -6, 0), 0);
    EXPECT_EQ(Variable_SetName("no_such_builtin", -6, 0), -1);
    EXPECT_EQ(Variable_SetName("late", -1, 50), 100050);  // outside the table: id, no name
    EXPECT_EQ(Variable_FindInstanceSlot("late"), -1);
    EXPECT_EQ(Variable_FindGlobalSlot("score_total"), 0);
    EXPECT_EQ(Variable_FindInstanceSlot("mana"), 1);
    // Counts from a damaged variable chunk are refused before anything is allocated.
    EXPECT_FALSE(Variable_InitNameTables(-1, 3, 0));
    EXPECT_FALSE(Variable_InitNameTables(2, INT32_MAX, 0));
    // A refused call leaves no tables at all, not the ones SetUp built. TearDown then frees tables
    // that are already empty.
    EXPECT_EQ(Variable_GlobalNameCount(), 0);
    EXPECT_EQ(Variable_InstanceNameCount(), 0);
}

TEST_F(VarNamesTest, OldFormatTableGrowsByName) {
    g_CodeGameData.version = 14;
    int32_t a = Variable_FindOrAddName("foo");
    EXPECT_EQ(Variable_FindOrAddName("foo"), a);
    // The count is 1 although SetUp named three instance variables, so version 14 keeps its names
    // apart from those.
    EXPECT_EQ(Variable_InstanceNameCount(), 1);
    EXPECT_EQ(Variable_FindOrAddName("y"), 1);  // built-in
    EXPECT_STREQ(Variable_GetNameInContext(nullptr, -2, a), "foo");
}

// A fake game file holding names and a locals section.
struct LocalsImage {
    std::vector<uint8_t> bytes;
    // Appends the text with its terminator and returns the offset where it starts, the form in
    // which records refer to names.
    uint32_t Text(const char* t) {
        uint32_t at = static_cast<uint32_t>(bytes.size());
        bytes.insert(bytes.end(), t, t + std::strlen(t) + 1);
        return at;
    }
    void U32(uint32_t v) {
        uint8_t b[4];
        std::memcpy(b, &v, 4);
        bytes.insert(bytes.end(), b, b + 4);
    }
};

TEST_F(VarNamesTest, LocalsComeFromTheCodeEntrysOwnRecord) {
    LocalsImage img;
    img.bytes.push_back(0);  // offset 0 means "none"
    uint32_t code = img.Text("ztl_Script_move"), i = img.Text("i"), dx = img.Text("dx"), j = img.Text("j");
    uint32_t section = static_cast<uint32_t>(img.bytes.size());
    img.U32(2);
    // A record is its local count, the offset of the code entry's name, then a slot and a name
    // offset for each local. This one has two locals, "i" in slot 0 and "dx" in slot 1.
    img.U32(2), img.U32(code), img.U32(0), img.U32(i), img.U32(1), img.U32(dx);
    img.U32(1), img.U32(code), img.U32(0), img.U32(j);  // same name: never reached
    // Eleven words after the section start, so 44 bytes: one for the record count, six for the
    // first record and four for the second.
    uint32_t size = static_cast<uint32_t>(img.bytes.size()) - section;
    ASSERT_TRUE(Code_LoadLocals(img.bytes.data(), static_cast<uint32_t>(img.bytes.size()), section, size));
    EXPECT_EQ(Variable_LocalsRecordCount(), 2);
    EXPECT_STREQ(Variable_GetNameInContext("ztl_Script_move", -7, 100001), "dx");
    // The first record has two locals, so slot 2 has no name, and the second record of the same
    // name does not supply one.
    EXPECT_STREQ(Variable_GetNameInContext("ztl_Script_move", -7, 100002), "<unknown variable>");
    EXPECT_STREQ(Variable_GetNameInContext("other", -7, 100000), "<unknown variable>");

    // Counts and offsets that do not fit the data are refused and leave no table.
    std::vector<uint8_t> bad = img.bytes;
    // Even at 4 bytes a record this comes to 2^32, which wraps to 0 in 32 bits, so a size check
    // must not rely on a plain 32-bit product.
    uint32_t huge = 0x40000000;
    std::memcpy(bad.data() + section, &huge, 4);
    EXPECT_FALSE(Code_LoadLocals(bad.data(), static_cast<uint32_t>(bad.size()), section, size));
    EXPECT_EQ(Variable_LocalsRecordCount(), 0);
    bad = img.bytes;
    uint32_t outside = 0x7FFFFFF0;
    // Offset 16 skips the record count, the local count, the code name and the first slot, 4 bytes
    // each.
    std::memcpy(bad.data() + section + 16, &outside, 4);  // first local's name offset
    EXPECT_FALSE(Code_LoadLocals(bad.data(), static_cast<uint32_t>(bad.size()), section, size));
    // The section ends exactly where the image ends, so 100 more bytes reach past the data.
    EXPECT_FALSE(Code_LoadLocals(img.bytes.data(), static_cast<uint32_t>(img.bytes.size()), section, size + 100));
}

// ---- lists ----

TEST_F(VarNamesTest, ListWritesAddOneNodeAndReplaceInPlace) {
    CVariableList list;
    RValue v = RValue_MakeReal(5);
    list.SetValueById(100001, ARRAY_INDEX_NONE, &v);
    EXPECT_EQ(list.Count(), 1);
    v.val = 6;
    list.SetValueById(100001, ARRAY_INDEX_NONE, &v);
    EXPECT_EQ(list.Count(), 1);
    RValue out = RValue_MakeUndefined();
    EXPECT_TRUE(list.GetValueById(100001, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(out.val, 6);
    // Absent ids: 0 and success, or the marker value and failure when unset reads fail.
    EXPECT_TRUE(list.GetValueById(100002, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(out.val, 0);
    g_VMSettings.game.unsetVariableFails = true;
    EXPECT_FALSE(list.GetValueById(100002, ARRAY_INDEX_NONE, &out));
    // The output is written even though the call fails.
    EXPECT_EQ(out.val, 12345678.9);
    RValue_Release(&out);
}

TEST_F(VarNamesTest, RemovingFromTheMiddleOfAChainKeepsTheRest) {
    CVariableList list;
    RValue v = RValue_MakeReal(1);
    // Ids 64 apart share a bucket.
    for (int32_t k = 0; k < 3; ++k) {
        // The ids are 100000, 100064 and 100128, all in bucket 32 (id modulo 64). New nodes go to
        // the front, so 100064 sits between the other two.
        v.val = k;
        list.SetValueById(100000 + 64 * k, ARRAY_INDEX_NONE, &v);
    }
    list.Remove(list.FindById(100064));
    EXPECT_EQ(list.Count(), 2);
    EXPECT_NE(list.FindById(100000), nullptr);
    EXPECT_NE(list.FindById(100128), nullptr);
    EXPECT_EQ(list.FindById(100064), nullptr);
    CVariableListNode* named = CVariableList::NewNameNode("label");
    EXPECT_EQ(RValue_Kind(&named->value), VALUE_REAL);
    EXPECT_EQ(named->value.val, 0);
    list.InsertNode(named);
    EXPECT_EQ(list.FindByName("label"), named);
    EXPECT_EQ(list.FindByName("Label"), nullptr);
    CVariableList copy;
    copy.CopyFrom(&list);
    EXPECT_EQ(copy.Count(), 3);
    CVariableList empty;
    // Copying replaces the contents, so an empty source leaves the copy empty.
    copy.CopyFrom(&empty);
    EXPECT_EQ(copy.Count(), 0);
}

int32_t g_savedLength = 0;

// Returns the list's saved form, rewound for reading; the caller deletes the buffer. The length is
// noted before the rewind, since the position is lost with it.
IBuffer* SavedList(CVariableList& list) {
    auto* buffer = new IBuffer(64, buffer_grow, 1);
    EXPECT_TRUE(SaveBlock_WriteTo(buffer, [&list](CSaveBlock& out) { return list.Save(out); }));
    g_savedLength = buffer->m_Position;
    buffer->Seek(0, 0);
    return buffer;
}

TEST_F(VarNamesTest, SaveAndLoadRoundTripThroughTheSameNameTable) {
    CVariableList list;
    RValue v = RValue_MakeUndefined();
    RValue_SetString(&v, "sword");
    list.SetValueById(100002, ARRAY_INDEX_NONE, &v);  // speed_bonus
    // Released before the list is saved, so "sword" survives only if the list has its own hold on
    // it.
    RValue_Release(&v);
    v = RValue_MakeReal(42);
    list.SetValueById(100000, ARRAY_INDEX_NONE, &v);  // hp
    list.SetValueById(100001, 3, &v);                 // mana, an array
    IBuffer* buffer = SavedList(list);

    CVariableList loaded;
    ASSERT_TRUE(loaded.Load(buffer));
    EXPECT_EQ(loaded.Count(), 3);
    RValue out = RValue_MakeUndefined();
    ASSERT_TRUE(loaded.GetValueById(100002, ARRAY_INDEX_NONE, &out));
    EXPECT_STREQ(RValue_GetString(&out), "sword");
    ASSERT_TRUE(loaded.GetValueById(100001, 3, &out));
    EXPECT_EQ(out.val, 42);
    RValue_Release(&out);
    EXPECT_EQ(log_.text.find("WARNING"), std::string::npos) << log_.text;
    delete buffer;
}

TEST_F(VarNamesTest, UnknownNamesAreSkippedWithTheWarning) {
    CVariableList list;
    RValue v = RValue_MakeReal(1);
    list.SetValueById(100000, ARRAY_INDEX_NONE, &v);
    list.SetValueById(100001, ARRAY_INDEX_NONE, &v);
    IBuffer* buffer = SavedList(list);
    // The game changed: "hp" is gone.
    Variable_InitNameTables(2, 3, 0);
    // "mana" keeps slot 1 while slot 0 stays unnamed, so the value for "hp" has nowhere to go. The
    // load still succeeds with the other one.
    Variable_SetName("mana", -1, 1);
    CVariableList loaded;
    ASSERT_TRUE(loaded.Load(buffer));
    EXPECT_EQ(loaded.Count(), 1);
    EXPECT_TRUE(loaded.ContainsId(100001));
    EXPECT_NE(log_.text.find("WARNING: Load game failed to find variable \"hp\"\n"), std::string::npos);
    delete buffer;
}

TEST_F(VarNamesTest, BadCountsFailTheLoadAndKeepTheList) {
    CVariableList list;
    RValue v = RValue_MakeReal(9);
    list.SetValueById(100000, ARRAY_INDEX_NONE, &v);
    IBuffer* good = SavedList(list);
    // The saved list holds one entry: -1 is below the range, 2 is one more than the data has, and
    // the others are far beyond it.
    const int32_t counts[] = {-1, 2, 1000000, INT32_MAX};
    for (int32_t count : counts) {
        SCOPED_TRACE(count);
        std::vector<uint8_t> bytes(good->m_pData, good->m_pData + g_savedLength);
        // The save begins with its entry count, so only these 4 bytes change and the rest stays
        // valid.
        std::memcpy(bytes.data(), &count, 4);
        IBuffer bad(bytes.data(), static_cast<int32_t>(bytes.size()), buffer_fixed, 1, false);
        CVariableList target;
        RValue keep = RValue_MakeReal(1);
        target.SetValueById(100002, ARRAY_INDEX_NONE, &keep);
        EXPECT_FALSE(target.Load(&bad));
        EXPECT_EQ(target.Count(), 1);
        EXPECT_TRUE(target.ContainsId(100002));
    }
    // Cut short inside a value.
    std::vector<uint8_t> bytes(good->m_pData, good->m_pData + g_savedLength - 3);
    IBuffer cut(bytes.data(), static_cast<int32_t>(bytes.size()), buffer_fixed, 1, false);
    CVariableList target;
    EXPECT_FALSE(target.Load(&cut));
    // The count of 1 is right here, but the value lacks its last 3 bytes; no half-read entry may
    // stay in the list.
    EXPECT_EQ(target.Count(), 0);
    delete good;
}

TEST_F(VarNamesTest, OldFormatGamesSaveAndLoadThroughTheOldTable) {
    g_CodeGameData.version = 14;
    // SetUp's tables do not hold "gold", so the round trip works only if saving and loading both
    // use the version 14 names.
    int32_t gold = Variable_FindOrAddInstance("gold");
    CVariableList list;
    RValue v = RValue_MakeReal(250);
    list.SetValueById(gold, ARRAY_INDEX_NONE, &v);
    IBuffer* buffer = SavedList(list);
    CVariableList loaded;
    ASSERT_TRUE(loaded.Load(buffer));
    RValue out = RValue_MakeUndefined();
    ASSERT_TRUE(loaded.GetValueById(gold, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(out.val, 250);
    RValue_Release(&out);
    delete buffer;
}

TEST_F(VarNamesTest, PrintShowsNamesAndValues) {
    CVariableList list;
    RValue v = RValue_MakeReal(2.5);
    list.SetValueById(100001, ARRAY_INDEX_NONE, &v);
    CaptureConsole out;
    list.Print(&out);
    EXPECT_EQ(out.text, "mana(100001) = 2.500000\n");
    RValue arr = RValue_MakeUndefined();
    RValue one = RValue_MakeReal(1);
    // One value in the first column of each of 31 rows, one row more than the printer shows.
    for (int32_t r = 0; r < 31; ++r) RValue_ArraySet(&arr, &one, r * ARRAY_COLUMNS_PER_ROW);
    out.text.clear();
    Console_PrintValue(&out, &arr);
    // 2 for the opening, 30 rows of 7 characters, 5 for " ... " and 2 to close: 219 in all.
    EXPECT_EQ(out.text.size(), std::string("{ ").size() + 30 * std::string("{ 1},  ").size() + 5 + 2);
    EXPECT_NE(out.text.find("},   ... "), std::string::npos);
    RValue_Release(&arr);
}

}  // namespace
