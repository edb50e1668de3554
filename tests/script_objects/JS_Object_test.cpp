// The property operations of the object runtime on objects made in-process: the define rules
// between data and accessor properties, index names, element storage growth and [[Put]]
// through setters.
#include <gtest/gtest.h>

#include <cstring>

#include "script_objects/JS_Function.h"
#include "script_objects/JS_Object.h"
#include "script_objects/JS_Runtime.h"
#include "support/ErrorCapture.h"
#include "foundation/Console.h"
#include "foundation/Message_Pump.h"
#include "vm/VM_Settings.h"
#include "vm/Code_Error.h"
#include "vm/VM_Exception.h"
#include "vm/Variable_Access.h"

namespace {

// Runs the object runtime's property operations in-process, without a game: each test makes its
// own objects or arrays, calls the JS_ functions on them and checks the returned code together
// with the state left behind. The fixture starts the runtime around a fresh global object for
// every test and swaps the user console for a capturing one, so error reports can be read as text.
// Values are built by two helpers that put the property attributes straight into the flags of the
// value, which is how the define calls receive them.
class JsObjectTest : public ::testing::Test {
protected:
    CaptureConsole console;
    tagIConsole* savedConsole = nullptr;

    void SetUp() override {
        savedConsole = g_pUserConsole;
        g_pUserConsole = &console;
        g_bHeadless = true;
        // A fatal error calls this hook, so the test process goes on and the checks after the
        // error still run.
        g_ErrorExitProcess = RecordExitCode;
        Error_Reset();
        // The global object is made before the runtime starts, and TearDown undoes the two in
        // reverse order.
        Variable_CreateGlobalObject(0);
        JS_StartRuntime();
    }
    void TearDown() override {
        JS_StopRuntime();
        Variable_FreeGlobalObject();
        // The capturing console is a member of the fixture and dies with it, so the global pointer
        // has to go back first.
        g_pUserConsole = savedConsole;
        Error_Reset();
    }

    static RValue Data(double v, uint32_t flags) {
        RValue r = RValue_MakeReal(v);
        r.flags = flags;
        return r;
    }
    static RValue Pair(uint32_t flags) {
        // Each call makes a new pair, so the accessor to accessor case replaces one pair by a
        // different one.
        RValue r = JS_ObjectValue(JS_NewAccessorPair());
        r.flags = flags;
        return r;
    }
};

// An attribute left out is denied: a property with E alone can be neither given another value nor
// deleted.
constexpr uint32_t C = PROP_CONFIGURABLE, W = PROP_WRITABLE, E = PROP_ENUMERABLE;

TEST_F(JsObjectTest, DefinesBetweenDataAndAccessorPropertiesFollowConfigurability) {
    struct Case {
        const char* what;
        bool currentIsPair;
        uint32_t currentFlags;
        bool newIsPair;
        int expected;
    } cases[] = {
        {"configurable data to accessor", false, C | W, true, JS_DEFINE_DONE},
        {"configurable accessor to data", true, C, false, JS_DEFINE_DONE},
        {"fixed data to accessor", false, W, true, JS_DEFINE_REJECTED},
        {"fixed accessor to data", true, 0, false, JS_DEFINE_REJECTED},
        {"configurable accessor to accessor", true, C, true, JS_DEFINE_DONE},
    };
    for (const Case& c : cases) {
        console.text.clear();
        QVObjectBase* o = JS_NewObject();
        RValue current = c.currentIsPair ? Pair(c.currentFlags) : Data(1, c.currentFlags);
        ASSERT_EQ(JS_DefineProperty(o, "p", &current, false), JS_DEFINE_DONE) << c.what;
        // The new value carries no attributes. When the first define is accepted, the second one
        // below repeats the same value on the property and must be accepted again.
        RValue next = c.newIsPair ? Pair(0) : Data(2, 0);
        EXPECT_EQ(JS_DefineProperty(o, "p", &next, false), c.expected) << c.what;
        // The last argument turns a refusal into a throw: a fixed data property offered a pair
        // gives JS_DEFINE_REJECTED with false and JS_DEFINE_THROW with true.
        EXPECT_EQ(JS_DefineProperty(o, "p", &next, true), c.expected == JS_DEFINE_DONE ? JS_DEFINE_DONE : JS_DEFINE_THROW)
            << c.what;
        // No fatal report on the way.
        EXPECT_EQ(console.text, "") << c.what;
        EXPECT_FALSE(g_ErrorState.reported) << c.what;
        // A refused define must leave the old kind of property in place, not half replace it.
        const bool nowPair = JS_IsAccessorPair(JS_FindOwn(o, "p"));
        EXPECT_EQ(nowPair, c.expected == JS_DEFINE_DONE ? c.newIsPair : c.currentIsPair) << c.what;
    }
}

TEST_F(JsObjectTest, FixedDataPropertiesChangeOnlyToTheSame) {
    QVObjectBase* o = JS_NewObject();
    RValue fixed = Data(5, E);
    ASSERT_EQ(JS_DefineProperty(o, "p", &fixed, false), JS_DEFINE_DONE);
    EXPECT_EQ(JS_DefineProperty(o, "p", &fixed, false), JS_DEFINE_DONE);
    // The value is still 5, so this is refused for adding W alone; the next one keeps the flags
    // and is refused for the value 6.
    RValue writable = Data(5, E | W);
    EXPECT_EQ(JS_DefineProperty(o, "p", &writable, false), JS_DEFINE_REJECTED);
    RValue other = Data(6, E);
    EXPECT_EQ(JS_DefineProperty(o, "p", &other, false), JS_DEFINE_REJECTED);
    // A property holding undefined counts as absent for [[Put]]: written, and made E C W.
    RValue undefined = RValue_MakeUndefined();
    ASSERT_EQ(JS_DefineProperty(o, "u", &undefined, false), JS_DEFINE_DONE);
    RValue seven = RValue_MakeReal(7);
    EXPECT_EQ(JS_Put(o, &seven, "u", false), JS_DONE);
    EXPECT_EQ(JS_FindOwn(o, "u")->flags, E | C | W);
}

TEST_F(JsObjectTest, IndexNamesAreDigitsUpTo2To31Minus1) {
    struct Case {
        const char* name;
        bool emptyIsZero;
        bool index;
        int32_t value;
    } cases[] = {
        {"0", false, true, 0},          {"007", false, true, 7},           {"2147483647", false, true, 2147483647},
        {"2147483648", false, false, 0}, {"99999999999", false, false, 0}, {"-1", false, false, 0},
        {"1a", false, false, 0},         {"", false, false, 0},            {"", true, true, 0},
    };
    for (const Case& c : cases) {
        // The output is compared only for accepted names. Leading zeros are accepted, so "007"
        // gives 7, while 2147483648 is one past the largest int32_t and is refused.
        int32_t v = -5;
        EXPECT_EQ(JS_ParseIndexName(c.name, c.emptyIsZero, &v), c.index) << c.name;
        if (c.index) {
            EXPECT_EQ(v, c.value) << c.name;
        }
    }
}

TEST_F(JsObjectTest, ElementStorageGrowsByHalvesAndRefusesHugeCounts) {
    QVObjectBase* a = JS_CreateArray(0);
    QVObjectBase* storage = JS_ElementStorage(a);
    ASSERT_NE(storage, nullptr);
    RValue one = Data(1, E | C | W);
    ASSERT_TRUE(JS_Array_Store(storage, 10, &one));
    EXPECT_EQ(storage->m_slotCount, 11);
    EXPECT_EQ(storage->m_slotCapacity, 11);
    // Index 11 needs 12 slots and the capacity is 11, so it grows by half: 11 + 5 = 16. The count
    // rises only to 12.
    ASSERT_TRUE(JS_Array_Store(storage, 11, &one));
    EXPECT_EQ(storage->m_slotCapacity, 16);
    EXPECT_EQ(storage->m_slotCount, 12);
    // Holes: all below the first store are undefined but the one next to it, which stays absent.
    EXPECT_EQ(RValue_Kind(&storage->m_slots[8]), VALUE_UNDEFINED);
    EXPECT_EQ(RValue_Kind(&storage->m_slots[9]), VALUE_UNSET);
    EXPECT_FALSE(JS_Array_Store(storage, JS_MAX_ELEMENTS, &one));
    // The RangeError: no handler outside a run, so it is reported.
    EXPECT_NE(console.text.find("Unable to find a handler for exception RangeError: NoMessage"), std::string::npos);
    // Clears the exception and the recorded error left by the refused store before the array is
    // used again. The count is still 12 afterwards.
    VM_ResetException();
    Error_Reset();
    EXPECT_EQ(storage->m_slotCount, 12);
    EXPECT_TRUE(JS_Array_SetLength(a, 2));
    EXPECT_EQ(storage->m_slotCount, 2);
    // Lengthening from 2 to 4 fills the new slots with undefined, the last one included, unlike a
    // store past the end, which leaves its neighbour unset.
    EXPECT_TRUE(JS_Array_SetLength(a, 4));
    EXPECT_EQ(RValue_Kind(&storage->m_slots[3]), VALUE_UNDEFINED);
}

TEST_F(JsObjectTest, DeleteOfElementsAndOfFixedProperties) {
    QVObjectBase* a = JS_CreateArray(3);
    // Starts as true so that the false expected for index 7, past the three elements, must have
    // been written by the call.
    bool deleted = true;
    EXPECT_EQ(JS_Delete(a, "7", false, &deleted), JS_DONE);
    EXPECT_FALSE(deleted);
    EXPECT_EQ(JS_Delete(a, "1", false, &deleted), JS_DONE);
    EXPECT_TRUE(deleted);
    // Deleting an element empties its slot and does not shift the later ones down.
    EXPECT_EQ(RValue_Kind(&JS_ElementStorage(a)->m_slots[1]), VALUE_UNDEFINED);
    QVObjectBase* o = JS_NewObject();
    RValue fixed = Data(1, E);
    JS_DefineProperty(o, "p", &fixed, false);
    EXPECT_EQ(JS_Delete(o, "p", false, &deleted), JS_DONE);
    EXPECT_FALSE(deleted);
    // A missing name counts as deleted, whereas a missing array index above reports false.
    EXPECT_EQ(JS_Delete(o, "absent", false, &deleted), JS_DONE);
    EXPECT_TRUE(deleted);
}

}  // namespace
