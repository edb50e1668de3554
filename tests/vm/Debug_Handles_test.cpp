// The debugger's handles of objects and arrays: one per live target, found while it lives, and
// nothing once it is gone, even when a new target takes its memory (objects are pooled).
#include <gtest/gtest.h>

#include "vm/Debug_Handles.h"
#include "vm/QVObjectBase.h"
#include "vm/RValue.h"

namespace {

TEST(DebugHandles, NameTheirTargetOnlyWhileItLives) {
    DebugHandle_Reset();
    QVObjectBase* object = QVObjectBase::Alloc(1, VALUE_REAL);
    const uint64_t handle = DebugHandle_OfObject(object);
    EXPECT_NE(handle, 0u);
    EXPECT_EQ(DebugHandle_OfObject(object), handle);
    EXPECT_EQ(DebugHandle_Object(handle), object);
    // The handle of an object is no array's, and numbers never given name nothing.
    EXPECT_EQ(DebugHandle_Array(handle), nullptr);
    EXPECT_EQ(DebugHandle_Object(handle + 1), nullptr);
    EXPECT_EQ(DebugHandle_Object(0), nullptr);

    // A freed object goes back to the pool: the next one may be the same memory, under a new
    // handle, and the old handle finds nothing.
    QVObjectBase::Free(object);
    EXPECT_EQ(DebugHandle_Object(handle), nullptr);
    QVObjectBase* again = QVObjectBase::Alloc(1, VALUE_REAL);
    const uint64_t second = DebugHandle_OfObject(again);
    EXPECT_NE(second, handle);
    EXPECT_EQ(DebugHandle_Object(handle), nullptr);
    EXPECT_EQ(DebugHandle_Object(second), again);
    QVObjectBase::Free(again);

    // An array's handle goes with its last reference.
    RValue array{};
    array.kind = VALUE_ARRAY;
    array.pRefArray = RefArray_Create(&array);
    const uint64_t arrayHandle = DebugHandle_OfArray(array.pRefArray);
    EXPECT_EQ(DebugHandle_Array(arrayHandle), array.pRefArray);
    RValue_Release(&array);
    EXPECT_EQ(DebugHandle_Array(arrayHandle), nullptr);
    EXPECT_EQ(g_DebugHandleCount.load(), 0);
}

}  // namespace
