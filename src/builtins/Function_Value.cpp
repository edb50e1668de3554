// Built-ins of the math family that look at a value's kind, convert a value to another kind,
// and read and write arrays through a value. The array built-ins work on the array record the
// first argument refers to, shared or not: a write changes every holder's array.
#include "builtins/Function_Math.h"
#include "vm/Argument_Convert.h"

namespace {

// Kinds that only the type tests name.
constexpr uint32_t VALUE_VEC3 = 4;
constexpr uint32_t VALUE_VEC4 = 8;
constexpr uint32_t VALUE_MATRIX = 9;

// The whole kind word is compared: a real carrying a nested-structure mark is not a real.
void SetKindTest(RValue* result, const RValue* args, uint32_t kind) {
    RValue_SetReal(result, args[0].kind == kind ? 1.0 : 0.0);
}

// The array record of the first argument, or null when it is not an array holding one.
RefArray* ArrayOf(const RValue* args) { return args[0].kind == VALUE_ARRAY ? args[0].pRefArray : nullptr; }

// Records a refused access as the element accesses do (no element is read or written).
void RecordIndexError(const RefArray* a, int64_t row, int64_t column) {
    ArrayIndexError.failed = 1;
    ArrayIndexError.row = static_cast<int32_t>(row);
    ArrayIndexError.column = static_cast<int32_t>(column);
    ArrayIndexError.rowCount = a->rowCount;
    ArrayIndexError.rowLength = (row >= 0 && row < a->rowCount) ? a->rows[row].length : -1;
}

// The element index row * 32000 + column, computed in 64 bits. An index outside the 32-bit
// range, or the value that means "the whole array", is refused as out of range.
bool ElementIndex(const RefArray* a, int64_t row, int64_t column, int32_t* index) {
    const int64_t k = row * ARRAY_COLUMNS_PER_ROW + column;
    if (k <= INT32_MIN || k > INT32_MAX) {
        RecordIndexError(a, row, column);
        return false;
    }
    *index = static_cast<int32_t>(k);
    return true;
}

// The element index of argument 1, or of the row and column of arguments 1 and 2.
bool IndexArgument(const RefArray* a, const RValue* args, int32_t* index) {
    const int64_t i = Argument_GetInt32(args, 1);
    return ElementIndex(a, i / ARRAY_COLUMNS_PER_ROW, i % ARRAY_COLUMNS_PER_ROW, index);
}

bool IndexArguments2D(const RefArray* a, const RValue* args, int32_t* index) {
    const int64_t i = Argument_GetInt32(args, 1), j = Argument_GetInt32(args, 2);
    return ElementIndex(a, i, j, index);
}

// How a setter answers: nothing, the new value, or the element as it was.
enum class SetAnswer { None, New, Old };

void SetElement(RValue* result, RValue* args, int32_t index, const RValue* value, SetAnswer answer) {
    if (answer == SetAnswer::Old) RValue_ArrayGet(result, &args[0], index);
    RValue_ArrayStore(&args[0], value, index);
    if (answer == SetAnswer::New) RValue_Assign(result, value);
}

// array_set and its pre and post forms: (a, i, v).
void Set1D(RValue* result, int32_t argc, RValue* args, SetAnswer answer) {
    if (argc != 3) return;
    RefArray* a = ArrayOf(args);
    int32_t index;
    if (a == nullptr) return;
    if (IndexArgument(a, args, &index)) SetElement(result, args, index, &args[2], answer);
}

// array_set_2D and its pre and post forms: (a, i, j, v).
void Set2D(RValue* result, int32_t argc, RValue* args, SetAnswer answer) {
    if (argc != 4) return;
    RefArray* a = ArrayOf(args);
    int32_t index;
    if (a == nullptr) return;
    if (IndexArguments2D(a, args, &index)) SetElement(result, args, index, &args[3], answer);
}

}  // namespace

void F_IsBool(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { SetKindTest(result, args, VALUE_BOOL); }
void F_IsReal(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { SetKindTest(result, args, VALUE_REAL); }
void F_IsString(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { SetKindTest(result, args, VALUE_STRING); }
void F_IsArray(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { SetKindTest(result, args, VALUE_ARRAY); }
void F_IsUndefined(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    SetKindTest(result, args, VALUE_UNDEFINED);
}
void F_IsInt32(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { SetKindTest(result, args, VALUE_INT32); }
void F_IsInt64(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { SetKindTest(result, args, VALUE_INT64); }
void F_IsPtr(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { SetKindTest(result, args, VALUE_PTR); }
void F_IsVec3(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { SetKindTest(result, args, VALUE_VEC3); }
void F_IsVec4(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { SetKindTest(result, args, VALUE_VEC4); }
void F_IsMatrix(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { SetKindTest(result, args, VALUE_MATRIX); }

void F_ArrayLength1D(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const RefArray* a = ArrayOf(args);
    if (a != nullptr && a->rowCount > 0) RValue_SetReal(result, a->rows[0].length);
}

void F_ArrayLength2D(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const RefArray* a = ArrayOf(args);
    if (a == nullptr) return;
    const int32_t row = Argument_GetInt32(args, 1);
    if (row >= 0 && row < a->rowCount) RValue_SetReal(result, a->rows[row].length);
}

void F_ArrayHeight2D(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc != 1) return;
    const RefArray* a = ArrayOf(args);
    if (a != nullptr) RValue_SetReal(result, a->rowCount);
}

void F_ArrayGet(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const RefArray* a = ArrayOf(args);
    int32_t index;
    if (a != nullptr && IndexArgument(a, args, &index)) RValue_ArrayGet(result, &args[0], index);
}

void F_ArraySet(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    Set1D(result, argc, args, SetAnswer::None);
}

void F_ArraySetPre(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    Set1D(result, argc, args, SetAnswer::New);
}

void F_ArraySetPost(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    Set1D(result, argc, args, SetAnswer::Old);
}

void F_ArrayGet2D(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc != 3) return;
    const RefArray* a = ArrayOf(args);
    int32_t index;
    if (a != nullptr && IndexArguments2D(a, args, &index)) RValue_ArrayGet(result, &args[0], index);
}

void F_ArraySet2D(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    Set2D(result, argc, args, SetAnswer::None);
}

void F_ArraySet2DPre(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    Set2D(result, argc, args, SetAnswer::New);
}

void F_ArraySet2DPost(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    Set2D(result, argc, args, SetAnswer::Old);
}

void F_Real(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    RValue_SetReal(result, RValue_ConvertReal(&args[0]));
}

void F_Int64(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    RValue_SetInt64(result, RValue_ConvertInt64(&args[0]));
}

void F_Ptr(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const intptr_t p = RValue_ConvertPtr(&args[0]);
    RValue_SetKind(result, VALUE_PTR);
    result->ptr = reinterpret_cast<void*>(p);
}
