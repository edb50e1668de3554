// Script values: copy and release with reference counts, string handles and concatenation,
// arrays with ownership and copy on write, equality, hash, text form, save and load.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "data/Buffer.h"
#include "data/Value_Save.h"
#include "foundation/MemoryManager.h"
#include "support/ValueMakers.h"
#include "vm/RValue.h"

namespace {

using test_values::Str;

// Renders one value through RValue_ToText and hands back an ordinary string. Starting from a null
// buffer and zero capacity leaves the allocation to RValue_ToText, so each call begins with fresh
// text.
std::string Text(const RValue& v) {
    char* base = nullptr;
    char* cursor = nullptr;
    int32_t capacity = 0;
    RValue_ToText(&cursor, &base, &capacity, &v);
    // The text is copied out before the buffer is freed. A base that is still null means nothing
    // was written, and std::string must not be built from a null pointer.
    std::string s = base ? base : "";
    MEM_FREE(base);
    return s;
}

// Counts live records before and after each test: every test must give back what it took.
class ValueTest : public ::testing::Test {
protected:
    // The counts are taken as a baseline instead of being expected to be zero, so records that
    // were already alive before the test are not reported as its leaks.
    void SetUp() override {
        strings_ = RefString_LiveCount();
        arrays_ = RefArray_LiveCount();
        g_ComparisonEpsilon = 0.00001;
    }
    void TearDown() override {
        EXPECT_EQ(RefString_LiveCount(), strings_) << "string records leaked";
        EXPECT_EQ(RefArray_LiveCount(), arrays_) << "array records leaked";
        // EqualityByKind narrows this global tolerance. Resetting it here also covers a test that
        // an ASSERT ended early, because gtest still runs TearDown.
        g_ComparisonEpsilon = 0.00001;
    }
    int32_t strings_ = 0;
    int32_t arrays_ = 0;
};

// Pins the layout: an eight-byte payload, then flags at 8 and kind at 12, which gives 8 + 4 + 4 =
// 16 bytes. Moving a field fails here first.
TEST_F(ValueTest, LayoutIsSixteenBytesWithKindAtOffsetTwelve) {
    static_assert(sizeof(RValue) == 16);
    EXPECT_EQ(offsetof(RValue, flags), 8u);
    EXPECT_EQ(offsetof(RValue, kind), 12u);
    RValue zero;
    // Memory filled with zero bytes has to read as the real number 0, so VALUE_REAL must stay the
    // kind whose masked value is zero.
    std::memset(&zero, 0, sizeof zero);
    EXPECT_EQ(RValue_Kind(&zero), VALUE_REAL);
    EXPECT_EQ(zero.val, 0.0);
}

TEST_F(ValueTest, CopyAndReleaseOfStringsCountReferences) {
    RValue a = Str("hello");
    // A borrowed pointer that adds no reference. It may be read only while a or b still holds the
    // record, so every check through r comes before the last release.
    RefString* r = a.pRefString;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->m_refCount, 1);
    EXPECT_EQ(r->m_Size, 5);
    RValue b;
    COPY_RValue(&b, &a);
    EXPECT_EQ(b.pRefString, r);
    EXPECT_EQ(r->m_refCount, 2);
    // Takes the count from 2 to 1 and also resets the value to undefined with a zero payload, so a
    // no longer points at the record that b keeps alive.
    RValue_Release(&a);
    EXPECT_EQ(a.kind, VALUE_UNDEFINED);
    EXPECT_EQ(a.v64, 0);
    EXPECT_EQ(r->m_refCount, 1);
    EXPECT_STREQ(RValue_GetString(&b), "hello");
    RValue_Release(&b);
}

TEST_F(ValueTest, NullTextRecordAndStringWithoutRecord) {
    // A null text still gets a record of its own, with size 0 and a null text pointer. That
    // differs from the second case below, where the value has string kind but no record at all.
    RValue a = Str(nullptr);
    ASSERT_NE(a.pRefString, nullptr);
    EXPECT_EQ(a.pRefString->m_pText, nullptr);
    EXPECT_EQ(a.pRefString->m_Size, 0);
    EXPECT_EQ(RValue_GetString(&a), nullptr);
    RValue none = RValue_MakeUndefined();
    none.kind = VALUE_STRING;
    none.pRefString = nullptr;
    RValue copy;
    COPY_RValue(&copy, &none);  // no record: nothing to count
    RValue_Release(&copy);
    RValue_Release(&none);
    RValue_Release(&a);
}

TEST_F(ValueTest, HandlesMapBackToRecordsAndAreReused) {
    RValue a = Str("one");
    // A handle is a number that stands for a live record. Zero is reserved for "no record", and
    // both directions of the lookup keep to that: handle 0 gives null, and null gives 0.
    uint32_t h = RefString_Handle(a.pRefString);
    EXPECT_NE(h, 0u);
    EXPECT_EQ(RefString_FromHandle(h), a.pRefString);
    EXPECT_EQ(RefString_FromHandle(0), nullptr);
    EXPECT_EQ(RefString_Handle(nullptr), 0u);
    RValue_Release(&a);
    // The last release empties the handle's slot, so looking up an old handle gives null until the
    // slot is handed out again.
    EXPECT_EQ(RefString_FromHandle(h), nullptr);
    RValue b = Str("two");
    // After this point h resolves to "two". A handle kept beyond the life of its record can
    // therefore name a different string, so holding a handle is no substitute for holding a
    // reference.
    EXPECT_EQ(RefString_Handle(b.pRefString), h) << "a freed handle is handed out again";
    RValue_Release(&b);
}

TEST_F(ValueTest, ManyLiveStringsKeepDistinctHandles) {
    constexpr int kCount = 5000;  // grows the handle table several times
    std::vector<RValue> values(kCount);
    for (int i = 0; i < kCount; ++i) {
        values[i] = Str(std::to_string(i).c_str());
    }
    // The lookups start only after all strings exist, so handles given out early are checked
    // against the table after it has grown.
    for (int i = 0; i < kCount; ++i) {
        RefString* r = RefString_FromHandle(values[i].pRefString->m_handle);
        ASSERT_EQ(r, values[i].pRefString);
        ASSERT_EQ(std::string(r->m_pText), std::to_string(i));
    }
    for (auto& v : values) RValue_Release(&v);
}

TEST_F(ValueTest, ConcatenationSharedOperandsAreLeftIntact) {
    RefString* left = RefString_Create("abc");
    RefString* right = RefString_Create("de");
    // RefString_ConcatConsume gives up one reference to each operand. The extra AddRef makes each
    // count 2, so 1 is left after the call and both records can still be examined.
    left->AddRef();  // a variable still holds left
    right->AddRef();
    RefString* result = RefString_ConcatConsume(left, right);
    // Someone else still holds left, so appending in place would change that holder's text. The
    // result has to be a new record with a count of 1.
    EXPECT_NE(result, left);
    EXPECT_STREQ(result->m_pText, "abcde");
    EXPECT_EQ(result->m_Size, 5);
    EXPECT_EQ(result->m_refCount, 1);
    EXPECT_STREQ(left->m_pText, "abc");
    EXPECT_EQ(left->m_refCount, 1);
    EXPECT_EQ(right->m_refCount, 1);
    result->Release();
    left->Release();
    right->Release();
}

TEST_F(ValueTest, ConcatenationOfAnUnsharedLeftGrowsInPlaceKeepingItsHandle) {
    // With a count of 1 nobody else can see the left record, so the concatenation may extend it
    // instead of making a new one.
    RefString* acc = RefString_Create("");
    uint32_t handle = acc->m_handle;
    std::string expect;
    for (int i = 0; i < 2000; ++i) {
        RefString* tail = RefString_Create("xyz");
        // The old acc is consumed by the call and growth may move the record, so only the returned
        // pointer may be used afterwards. The handle stays the same, and the table must follow the
        // record to its new address.
        acc = RefString_ConcatConsume(acc, tail);
        expect += "xyz";
        ASSERT_EQ(acc->m_handle, handle);
        ASSERT_EQ(RefString_FromHandle(handle), acc);
    }
    EXPECT_EQ(std::string(acc->m_pText), expect);
    // 2000 rounds of three characters each make 6000.
    EXPECT_EQ(acc->m_Size, 6000);
    acc->Release();
}

TEST_F(ValueTest, ConcatenationOfARecordWithItselfAndOfMissingTexts) {
    RefString* s = RefString_Create("ab");
    s->AddRef();  // both operands are the same record
    // The call consumes one reference per operand, and here both come from the same record, hence
    // the AddRef that raises its count to 2. The text must be read completely before the record is
    // changed or freed. Afterwards only r may be used.
    RefString* r = RefString_ConcatConsume(s, s);
    EXPECT_STREQ(r->m_pText, "abab");
    r->Release();
    // A missing record and a record with null text both count as empty. The result has real, empty
    // text instead of a null pointer.
    RefString* n = RefString_ConcatConsume(nullptr, RefString_Create(nullptr));
    EXPECT_STREQ(n->m_pText, "");
    EXPECT_EQ(n->m_Size, 0);
    n->Release();
}

TEST_F(ValueTest, TrimmedPoolLeavesTheHeapAsItWas) {
    // The handle table is made by the first string ever created and never shrinks; make sure
    // it exists before taking the figure, whatever ran before this test.
    RValue warm = Str("warm");
    RValue_Release(&warm);
    // Released strings can stay in a pool, still counted as memory in use. Trimming before the
    // baseline is taken keeps blocks pooled by earlier tests out of the figure; otherwise the
    // final trim would bring the total below it.
    RefString_TrimPool();
    int64_t before = MemoryManager::BytesInUse();
    for (int i = 0; i < 100; ++i) {
        // Lengths run from 0 to 99 * 37 = 3663, so the pool sees empty, short and long texts.
        RValue v = Str(std::string(size_t(i * 37), 'q').c_str());
        RValue_Release(&v);
    }
    RefString_TrimPool();
    EXPECT_EQ(MemoryManager::BytesInUse(), before);
}

TEST_F(ValueTest, SetStringFromSharesAndSurvivesSelfAssignment) {
    RValue a = Str("keep");
    RefString* r = a.pRefString;
    // The value holds the only reference. Releasing the old record before taking the new one would
    // free the very string being assigned, so the count has to come out as 1 with the text intact.
    RValue_SetStringFrom(&a, r);  // the value's own record
    EXPECT_EQ(a.pRefString, r);
    EXPECT_EQ(r->m_refCount, 1);
    EXPECT_STREQ(RValue_GetString(&a), "keep");
    RValue b = RValue_MakeReal(1);
    RValue_SetStringFrom(&b, r);
    EXPECT_EQ(r->m_refCount, 2);
    // Setting a new text drops b's share of the old record, from 2 back to 1, and leaves the text
    // seen through a untouched.
    EXPECT_EQ(RValue_SetString(&b, "other"), 1);
    EXPECT_EQ(r->m_refCount, 1);
    RValue_Release(&a);
    RValue_Release(&b);
    char* dup = VM_StrDup("text");
    EXPECT_STREQ(dup, "text");
    MEM_FREE(dup);
    EXPECT_EQ(VM_StrDup(nullptr), nullptr);
}

TEST_F(ValueTest, RealsCopyAndReleaseWithoutTouchingCounts) {
    RValue a = RValue_MakeReal(2.5);
    // Marks are extra bits in the kind word beside the kind itself. A copy carries the whole word
    // over, so b.kind must match including the mark.
    a.kind |= VALUE_MARK_DS_LIST;
    RValue b;
    COPY_RValue(&b, &a);
    EXPECT_EQ(b.val, 2.5);
    EXPECT_EQ(b.kind, a.kind);
    FREE_RValue(&b);  // a marked real holds nothing
    EXPECT_EQ(b.val, 2.5);
}

// Counts its own destructions through a borrowed counter, which must outlive the object.
struct Tracked : COwnedObject {
    explicit Tracked(int* counter) : counter_(counter) {}
    ~Tracked() override { ++*counter_; }
    int* counter_;
};

TEST_F(ValueTest, OwnedPointerIsDeletedOnceEvenWhenCopied) {
    int deleted = 0;
    RValue p = RValue_MakeUndefined();
    p.kind = VALUE_PTR;
    // This flag makes the value responsible for deleting the object. Copying clears it in the
    // copy, so however many copies exist, one holder deletes.
    p.flags = VALUE_FLAG_OWNED;
    p.ptr = new Tracked(&deleted);
    RValue copy;
    COPY_RValue(&copy, &p);
    EXPECT_EQ(copy.ptr, p.ptr);
    EXPECT_EQ(copy.flags & VALUE_FLAG_OWNED, 0u) << "a copy borrows the object";
    // The borrower goes first and deletes nothing. Once p is released the object is gone, and a
    // remaining copy would point at freed memory.
    RValue_Release(&copy);
    EXPECT_EQ(deleted, 0);
    RValue_Release(&p);
    EXPECT_EQ(deleted, 1);
}

// ---- arrays ----

TEST_F(ValueTest, ElementWriteIntoUndefinedMakesAnArrayPaddedWithZeros) {
    RValue a = RValue_MakeUndefined();
    RValue seven = RValue_MakeReal(7);
    // A write at index 5 turns the undefined value into an array with one row of length 6:
    // elements 0 to 4 are filled with real zeros and element 5 gets the 7.
    RValue_ArraySet(&a, &seven, 5);
    ASSERT_EQ(RValue_Kind(&a), VALUE_ARRAY);
    RefArray* rec = a.pRefArray;
    ASSERT_NE(rec, nullptr);
    // The owner is recorded as the address of the holding value, so moving that value elsewhere in
    // memory breaks the link unless it is set again.
    EXPECT_EQ(rec->owner, &a);
    EXPECT_EQ(rec->rowCount, 1);
    EXPECT_EQ(rec->rows[0].length, 6);
    for (int i = 0; i < 5; ++i) {
        RValue e = RValue_MakeUndefined();
        ASSERT_TRUE(RValue_ArrayGet(&e, &a, i));
        EXPECT_EQ(RValue_Kind(&e), VALUE_REAL);
        EXPECT_EQ(e.val, 0.0);
    }
    RValue e = RValue_MakeUndefined();
    ASSERT_TRUE(RValue_ArrayGet(&e, &a, 5));
    EXPECT_EQ(e.val, 7.0);
    RValue_Release(&a);
}

TEST_F(ValueTest, IndexRowsAre32000ColumnsWide) {
    RValue a = RValue_MakeUndefined();
    RValue one = RValue_MakeReal(1);
    // One flat index carries both row and column: row = index / 32000, column = index % 32000. So
    // 64000 is row 2, column 0, and rows 0 and 1 come into being empty.
    RValue_ArraySet(&a, &one, 64000);
    ASSERT_EQ(a.pRefArray->rowCount, 3);
    EXPECT_EQ(a.pRefArray->rows[0].length, 0);
    EXPECT_EQ(a.pRefArray->rows[1].length, 0);
    EXPECT_EQ(a.pRefArray->rows[2].length, 1);
    RValue_Release(&a);

    RValue b = RValue_MakeUndefined();
    RValue_ArraySet(&b, &one, 0);
    // The read overwrites its target even when it fails. The string held here must be released on
    // the way, or the fixture would report a leaked record; the target must therefore be a valid
    // value beforehand.
    RValue out = Str("old");
    // ArrayIndexError is a shared record of failed accesses. It is cleared before each probe so
    // the fields below can come only from that access.
    ArrayIndexError = {};
    EXPECT_FALSE(RValue_ArrayGet(&out, &b, 32000));
    EXPECT_EQ(RValue_Kind(&out), VALUE_REAL);
    EXPECT_EQ(out.val, 0.0);
    EXPECT_EQ(ArrayIndexError.failed, 1);
    EXPECT_EQ(ArrayIndexError.row, 1);
    EXPECT_EQ(ArrayIndexError.column, 0);
    EXPECT_EQ(ArrayIndexError.rowCount, 1);
    // Index 32000 asks for row 1 of an array with one row. A length of -1 says that the row itself
    // is missing, as opposed to a row that is too short.
    EXPECT_EQ(ArrayIndexError.rowLength, -1);

    ArrayIndexError = {};
    EXPECT_FALSE(RValue_ArrayGet(&out, &b, 3));
    // Here row 0 exists but has a single element, so its true length is reported.
    EXPECT_EQ(ArrayIndexError.rowLength, 1);
    RValue_Release(&b);
}

TEST_F(ValueTest, NegativeElementWriteStoresNothing) {
    RValue a = RValue_MakeUndefined();
    RValue one = RValue_MakeReal(1);
    RValue_ArraySet(&a, &one, 0);
    ArrayIndexError = {};
    RValue_ArraySet(&a, &one, -5);
    EXPECT_EQ(ArrayIndexError.failed, 1);
    // A negative index is reported as given, in the column field, and the array keeps its one row
    // and one element.
    EXPECT_EQ(ArrayIndexError.column, -5);
    EXPECT_EQ(a.pRefArray->rowCount, 1);
    EXPECT_EQ(a.pRefArray->rows[0].length, 1);
    RValue_Release(&a);
}

TEST_F(ValueTest, WriteThroughSecondHolderClonesAndLeavesFirstUnchanged) {
    RValue first = RValue_MakeUndefined();
    RValue v1 = RValue_MakeReal(1);
    RValue_ArraySet(&first, &v1, 0);
    RValue second = RValue_MakeUndefined();
    // ARRAY_INDEX_NONE addresses the whole value instead of an element. The record gains a
    // reference, but its owner stays the first holder.
    RValue_ArraySet(&second, &first, ARRAY_INDEX_NONE);  // shared, not copied
    RefArray* shared = first.pRefArray;
    ASSERT_EQ(second.pRefArray, shared);
    EXPECT_EQ(shared->refCount, 2);
    EXPECT_EQ(shared->owner, &first);

    RValue v2 = RValue_MakeReal(2);
    // Second is not the owner, so this write clones the record first and then changes only the
    // clone.
    RValue_ArraySet(&second, &v2, 0);
    ASSERT_NE(second.pRefArray, shared);
    EXPECT_EQ(second.pRefArray->owner, &second);
    // The holder that switched to its clone gave its reference back.
    EXPECT_EQ(shared->refCount, 1);
    RValue e = RValue_MakeUndefined();
    RValue_ArrayGet(&e, &first, 0);
    EXPECT_EQ(e.val, 1.0);
    RValue_ArrayGet(&e, &second, 0);
    EXPECT_EQ(e.val, 2.0);
    RValue_Release(&first);
    RValue_Release(&second);
}

TEST_F(ValueTest, CopyOnWriteRepeatedNeverLeaks) {
    RValue first = RValue_MakeUndefined();
    RValue v = Str("s");
    RValue_ArraySet(&first, &v, 0);
    for (int i = 0; i < 100; ++i) {
        RValue other = RValue_MakeUndefined();
        RValue_ArraySet(&other, &first, ARRAY_INDEX_NONE);
        // Each pass clones the record, which adds references to "s" for both elements of the
        // clone. Releasing other must give all of them back, so after 100 passes the counts are
        // the same as after one.
        RValue_ArraySet(&other, &v, 1);  // clone
        RValue_Release(&other);
    }
    EXPECT_EQ(first.pRefArray->refCount, 1);
    EXPECT_EQ(v.pRefString->m_refCount, 2);  // v and first[0]
    RValue_Release(&first);
    RValue_Release(&v);
}

TEST_F(ValueTest, WriteThroughOwnerWhileSharedChangesTheRecordInPlace) {
    RValue first = RValue_MakeUndefined();
    RValue v1 = RValue_MakeReal(1);
    RValue_ArraySet(&first, &v1, 0);
    RValue second = RValue_MakeUndefined();
    RValue_ArraySet(&second, &first, ARRAY_INDEX_NONE);
    RValue v9 = RValue_MakeReal(9);
    // Copying is decided by ownership and not by the reference count: the owner writes in place
    // although the count is 2, and second sees the 9.
    RValue_ArraySet(&first, &v9, 0);
    EXPECT_EQ(first.pRefArray, second.pRefArray);
    RValue e = RValue_MakeUndefined();
    RValue_ArrayGet(&e, &second, 0);
    EXPECT_EQ(e.val, 9.0);
    // Releasing the owner clears the owner link; the next reader becomes the owner.
    RValue_Release(&first);
    EXPECT_EQ(second.pRefArray->owner, nullptr);
    RValue_ArrayGet(&e, &second, 0);
    EXPECT_EQ(second.pRefArray->owner, &second);
    RValue_Release(&second);
}

TEST_F(ValueTest, StoringAnElementOfTheSameArrayWhileItGrows) {
    RValue a = RValue_MakeUndefined();
    RValue s = Str("x");
    RValue_ArraySet(&a, &s, 0);
    // Leaves element 0 as the only holder of "x", so the string's survival depends on the store
    // handling its source correctly.
    RValue_Release(&s);
    // The stored value lives inside the row that the store reallocates.
    RValue_ArraySet(&a, &a.pRefArray->rows[0].items[0], 1000);
    RValue e = RValue_MakeUndefined();
    ASSERT_TRUE(RValue_ArrayGet(&e, &a, 1000));
    EXPECT_STREQ(RValue_GetString(&e), "x");
    RValue_Release(&e);
    RValue_Release(&a);
}

TEST_F(ValueTest, WholeValueReadOfAPlainValueCopiesIt) {
    RValue a = RValue_MakeReal(3);
    RValue out = RValue_MakeUndefined();
    // With ARRAY_INDEX_NONE the source need not be an array: the read succeeds and copies the
    // plain value.
    EXPECT_TRUE(RValue_ArrayGet(&out, &a, ARRAY_INDEX_NONE));
    EXPECT_EQ(out.val, 3.0);
}

TEST_F(ValueTest, ElementWalkVisitsEveryElementForTheCollector) {
    RValue a = RValue_MakeUndefined();
    // The indices fill three elements of row 0 and two of row 1 without gaps, so no padding adds
    // to the count and the walk has to cross from one row to the next.
    for (int i : {0, 1, 2, 32000, 32001}) {
        RValue v = RValue_MakeReal(i);
        RValue_ArraySet(&a, &v, i);
    }
    double sum = 0;
    int count = 0;
    a.pRefArray->ForEachElement([&](RValue& e) {
        sum += e.val;
        ++count;
    });
    EXPECT_EQ(count, 5);
    EXPECT_EQ(sum, 0 + 1 + 2 + 32000 + 32001);
    int viaC = 0;
    // The plain function form has no captures, so its state travels through the user pointer. A
    // null array, tried next, must cause no calls at all.
    RefArray_ForEach(a.pRefArray, [](RValue*, void* user) { ++*static_cast<int*>(user); }, &viaC);
    EXPECT_EQ(viaC, 5);
    RefArray_ForEach(nullptr, [](RValue*, void*) { FAIL(); }, nullptr);
    RValue_Release(&a);
}

// Releasing one call level per nested array would need 100000 stack frames here, so the release
// has to work through the nesting iteratively.
TEST_F(ValueTest, DeeplyNestedArraysReleaseWithoutRecursion) {
    RValue outer = RValue_MakeUndefined();
    RValue zero = RValue_MakeReal(0);
    RValue_ArraySet(&outer, &zero, 0);
    for (int i = 0; i < 100000; ++i) {
        RValue next = RValue_MakeUndefined();
        RValue_ArraySet(&next, &outer, 0);
        // The element inside next already holds a reference, so this gives back outer's own and
        // leaves the nested element as the sole holder.
        RValue_Release(&outer);
        // Plain assignment moves the bits without counting. The reference passes from next to
        // outer, which is why next is never released.
        outer = next;
        // The record still names next as its owner, a local that ends with this pass. The link has
        // to follow the value to its new address.
        if (outer.pRefArray->owner == &next) outer.pRefArray->owner = &outer;
    }
    RValue_Release(&outer);
}

TEST_F(ValueTest, CloneSharesStringsAndNestedArrays) {
    RValue a = RValue_MakeUndefined();
    RValue s = Str("shared");
    RValue_ArraySet(&a, &s, 0);
    RefArray* clone = RefArray_Clone(a.pRefArray, nullptr);
    EXPECT_EQ(clone->rows[0].items[0].pRefString, s.pRefString);
    // The three references are s, element 0 of a, and element 0 of the clone: cloning copies the
    // rows but shares the string records.
    EXPECT_EQ(s.pRefString->m_refCount, 3);
    EXPECT_EQ(RefArray_Clone(nullptr, nullptr), nullptr);
    RValue holder = RValue_MakeUndefined();
    // A bare record is given back by wrapping it in a value, whose release then frees the elements
    // as well.
    holder.kind = VALUE_ARRAY;
    holder.pRefArray = clone;
    RValue_Release(&holder);
    RValue_Release(&a);
    RValue_Release(&s);
}

// ---- equality and hash ----

TEST_F(ValueTest, EqualityByKind) {
    RValue u1 = RValue_MakeUndefined(), u2 = RValue_MakeUndefined();
    EXPECT_TRUE(RValue_Equal(&u1, &u2));
    RValue b1 = RValue_MakeReal(1), b2 = RValue_MakeReal(1);
    b1.kind = b2.kind = VALUE_BOOL;
    EXPECT_FALSE(RValue_Equal(&b1, &b2)) << "two bools never compare equal";
    // The two differ by about 0.000001. That is inside the tolerance of 0.00001, so they are
    // equal, and outside the 0.0000001 set next, so they are not.
    RValue r1 = RValue_MakeReal(0.1), r2 = RValue_MakeReal(0.100001);
    EXPECT_TRUE(RValue_Equal(&r1, &r2));
    g_ComparisonEpsilon = 0.0000001;
    EXPECT_FALSE(RValue_Equal(&r1, &r2));
    RValue nan = RValue_MakeReal(NAN);
    EXPECT_FALSE(RValue_Equal(&nan, &nan));
    RValue s1 = Str("abc"), s2 = Str("abc"), s3 = Str("abd");
    EXPECT_TRUE(RValue_Equal(&s1, &s2));
    EXPECT_FALSE(RValue_Equal(&s1, &s3));
    EXPECT_FALSE(RValue_Equal(&s1, &r1)) << "different kinds";
    RValue i1 = RValue_MakeUndefined(), i2 = RValue_MakeUndefined();
    // Both numbers have the high word 256, while the low words are 0 and 1, so comparing the high
    // word alone would call them equal.
    RValue_SetInt64(&i1, 1LL << 40);
    RValue_SetInt64(&i2, (1LL << 40) + 1);
    EXPECT_FALSE(RValue_Equal(&i1, &i2)) << "both payload words compared";
    RValue n1 = RValue_MakeUndefined(), n2 = RValue_MakeUndefined();
    n1.kind = n2.kind = VALUE_NULL;
    EXPECT_FALSE(RValue_Equal(&n1, &n2));
    RValue_Release(&s1);
    RValue_Release(&s2);
    RValue_Release(&s3);
}

TEST_F(ValueTest, HashByKind) {
    RValue r = RValue_MakeReal(-7.9);
    // The fraction is cut off toward zero, giving -7 where rounding down would give -8. Numbers
    // that do not fit in 32 bits, and NaN, share the one result INT32_MIN.
    EXPECT_EQ(RValue_Hash(&r), -7);
    RValue big = RValue_MakeReal(1e12);
    EXPECT_EQ(RValue_Hash(&big), INT32_MIN);
    RValue nan = RValue_MakeReal(NAN);
    EXPECT_EQ(RValue_Hash(&nan), INT32_MIN);
    RValue s1 = Str("key"), s2 = Str("key");
    // Two separate records with the same text must hash alike, so the hash comes from the
    // characters and not from the record's address.
    EXPECT_EQ(RValue_Hash(&s1), RValue_Hash(&s2));
    RValue none = RValue_MakeUndefined();
    EXPECT_EQ(RValue_Hash(&none), 0);
    RValue_Release(&s1);
    RValue_Release(&s2);
}

// ---- text form ----

TEST_F(ValueTest, TextFormTable) {
    struct Case {
        RValue value;
        const char* text;
    };
    RValue b = RValue_MakeReal(1);
    b.kind = VALUE_BOOL;
    RValue i32 = RValue_MakeUndefined();
    RValue_SetInt32(&i32, -12);
    RValue i64 = RValue_MakeUndefined();
    RValue_SetInt64(&i64, 1LL << 40);
    RValue noRecord = RValue_MakeUndefined();
    noRecord.kind = VALUE_ARRAY;
    RValue nullObject = RValue_MakeUndefined();
    nullObject.kind = VALUE_OBJECT;
    RValue pointer = RValue_MakeUndefined();
    pointer.kind = VALUE_PTR;
    pointer.ptr = reinterpret_cast<void*>(static_cast<uintptr_t>(0x7F00ABCD1234ull));
    // Whole reals print without a fraction, as 3 and 1e15 show, and others get two decimals, so
    // 2.5 becomes 2.50. The value 1e20 lies beyond the 64-bit integer range and takes the
    // two-decimal form although it is whole. Negative zero loses its sign.
    const Case cases[] = {
        {RValue_MakeReal(3), "3"},
        {RValue_MakeReal(2.5), "2.50"},
        {RValue_MakeReal(0.1), "0.10"},
        {RValue_MakeReal(1e15), "1000000000000000"},
        {RValue_MakeReal(1e20), "100000000000000000000.00"},
        {RValue_MakeReal(-0.0), "0"},
        {RValue_MakeReal(NAN), "NaN"},
        {b, "1"},
        {i32, "-12"},
        {i64, "1099511627776"},
        {RValue_MakeUndefined(), "undefined"},
        {noRecord, "{  }"},
        {nullObject, "null"},
        {pointer, "ABCD1234"},  // eight hex digits, never a whole 64-bit address
    };
    for (const Case& c : cases) EXPECT_EQ(Text(c.value), c.text) << c.text;
}

TEST_F(ValueTest, TextFormOfArraysAndOfAnArrayMetTwice) {
    RValue a = RValue_MakeUndefined();
    for (int i = 0; i < 3; ++i) {
        RValue v = RValue_MakeReal(i + 1);
        RValue_ArraySet(&a, &v, i);
    }
    // The outer braces belong to the array and the inner ones to its row. Each row is followed by
    // a comma and a space, which explains the two spaces before the last brace.
    EXPECT_EQ(Text(a), "{ { 1,2,3 },  }");
    // An array holding itself: met again within the pass it shows only its braces.
    RValue_ArraySet(&a, &a, 3);
    EXPECT_EQ(Text(a), "{ { 1,2,3,{  } },  }");
    // A new pass shows it again.
    EXPECT_EQ(Text(a), "{ { 1,2,3,{  } },  }");
    // Break the cycle so the record can go.
    RValue zero = RValue_MakeReal(0);
    RValue_ArraySet(&a, &zero, 3);
    RValue_Release(&a);
}

TEST_F(ValueTest, TextAppendGrowsTheBuffer) {
    char* base = nullptr;
    char* cursor = nullptr;
    int32_t capacity = 0;
    std::string expect;
    for (int i = 0; i < 200; ++i) {
        // Growth may move the buffer, so the call updates base, cursor and capacity together, and
        // pointers saved between calls must not be reused.
        TextAppend(&cursor, &base, &capacity, "0123456789");
        expect += "0123456789";
    }
    EXPECT_EQ(std::string(base), expect);
    EXPECT_EQ(cursor - base, 2000);
    // 200 pieces of ten characters make 2000, plus one byte for the terminator. The cursor stops
    // on that terminator, ready for the next append.
    EXPECT_GE(capacity, 2001);
    MEM_FREE(base);
}

// ---- save and load ----

TEST_F(ValueTest, SaveAndLoadRoundTripOfAnArrayOfStringsAndReals) {
    RValue a = RValue_MakeUndefined();
    RValue s = Str("text");
    RValue r = RValue_MakeReal(1.25);
    r.kind |= VALUE_MARK_DS_MAP;  // a marked real keeps its number
    RValue_ArraySet(&a, &s, 0);
    RValue_ArraySet(&a, &r, 1);
    // Index 32002 is row 1, column 2. Columns 0 and 1 are padded with zeros, so the loaded row has
    // length 3 and index 32001 reads back as 0.
    RValue_ArraySet(&a, &s, 32002);
    Buffer_Standard buffer(64, buffer_grow, 1);
    ASSERT_TRUE(RValue_Save(&a, &buffer));
    // Saving leaves the position behind the last byte written, so the buffer is rewound before
    // loading.
    buffer.Seek(0, 0);
    RValue loaded;
    ASSERT_TRUE(RValue_Load(&loaded, &buffer));
    ASSERT_EQ(RValue_Kind(&loaded), VALUE_ARRAY);
    // A loaded array is owned by the value it was loaded into, so later writes through that value
    // need no clone.
    EXPECT_EQ(loaded.pRefArray->owner, &loaded);
    ASSERT_EQ(loaded.pRefArray->rowCount, 2);
    EXPECT_EQ(loaded.pRefArray->rows[0].length, 2);
    EXPECT_EQ(loaded.pRefArray->rows[1].length, 3);
    RValue e = RValue_MakeUndefined();
    RValue_ArrayGet(&e, &loaded, 0);
    EXPECT_STREQ(RValue_GetString(&e), "text");
    RValue_ArrayGet(&e, &loaded, 1);
    EXPECT_EQ(e.kind, VALUE_REAL | VALUE_MARK_DS_MAP);
    EXPECT_EQ(e.val, 1.25);
    RValue_ArrayGet(&e, &loaded, 32001);
    EXPECT_EQ(e.val, 0.0);
    RValue_ArrayGet(&e, &loaded, 32002);
    EXPECT_STREQ(RValue_GetString(&e), "text");
    // The reads above reuse e, and each one replaces what it held. The last left it holding a
    // reference to "text", which has to go back separately.
    RValue_Release(&e);
    RValue_Release(&loaded);
    RValue_Release(&a);
    RValue_Release(&s);
}

// Arrays nest in a save no deeper than a load accepts: an array that holds itself, or one
// nested deeper, is refused instead of written without end; an array without a record still
// writes its row count, so the values after it read back.
TEST_F(ValueTest, SaveRefusesWhatLoadRefusesAndKeepsEmptyArraysReadable) {
    // Wraps the number 7 in the given number of one-element arrays. Each round passes the only
    // remaining reference to the inner array on to its new parent.
    auto nested = [](int levels) {
        RValue v = RValue_MakeReal(7);
        for (int i = 0; i < levels; ++i) {
            RValue outer = RValue_MakeUndefined();
            RValue_ArraySet(&outer, &v, 0);
            RValue_Release(&v);
            v = outer;
            // The array was made through outer, which ends with this round, so ownership is moved
            // to v, the value that now holds it.
            v.pRefArray->owner = &v;
        }
        return v;
    };
    // Tests both sides of the limit: 256 nested arrays save and load again, while 257 are refused
    // at the save.
    for (int levels : {256, 257}) {
        RValue v = nested(levels);
        Buffer_Standard buffer(64, buffer_grow, 1);
        bool saved = RValue_Save(&v, &buffer);
        EXPECT_EQ(saved, levels <= 256) << levels;
        if (saved) {
            buffer.Seek(0, 0);
            RValue loaded;
            EXPECT_TRUE(RValue_Load(&loaded, &buffer));
            RValue_Release(&loaded);
        }
        RValue_Release(&v);
    }

    RValue self = RValue_MakeUndefined();
    RValue one = RValue_MakeReal(1);
    RValue_ArraySet(&self, &one, 0);
    RValue copy;
    // A second holder of the same record. Storing it back through self, the owner, writes in place
    // and makes the array contain itself, where a write by a non-owner would have cloned it.
    COPY_RValue(&copy, &self);
    RValue_ArraySet(&self, &copy, 1);
    RValue_Release(&copy);
    Buffer_Standard cyclic(64, buffer_grow, 1);
    EXPECT_FALSE(RValue_Save(&self, &cyclic));
    RValue undef = RValue_MakeUndefined();
    // Overwriting the element drops the record's reference to itself. Without that the count could
    // not reach zero and the record would stay alive.
    RValue_ArraySet(&self, &undef, 1);  // break the cycle before the release
    RValue_Release(&self);

    RValue empty = RValue_MakeUndefined();
    empty.kind = VALUE_ARRAY;
    empty.pRefArray = nullptr;
    RValue seven = RValue_MakeReal(7);
    Buffer_Standard buffer(64, buffer_grow, 1);
    ASSERT_TRUE(RValue_Save(&empty, &buffer));
    // The real follows the empty array directly. Without a row count written for the array, the
    // load would take the real's bytes for that count and misread everything after it.
    ASSERT_TRUE(RValue_Save(&seven, &buffer));
    buffer.Seek(0, 0);
    RValue first, second;
    ASSERT_TRUE(RValue_Load(&first, &buffer));
    EXPECT_EQ(RValue_Kind(&first), VALUE_ARRAY);
    ASSERT_TRUE(RValue_Load(&second, &buffer));
    EXPECT_EQ(RValue_Kind(&second), VALUE_REAL);
    EXPECT_EQ(second.val, 7);
    RValue_Release(&first);
}

TEST_F(ValueTest, LoadRefusesImpossibleCountsAndTruncatedInput) {
    // kind 2, a row count far beyond the bytes that follow.
    {
        Buffer_Standard buffer(64, buffer_grow, 1);
        RValue k = RValue_MakeReal(2), n = RValue_MakeReal(1000000000);
        // The buffer ends up holding two 32-bit integers, so no bytes are left to back the billion
        // rows being claimed.
        buffer.Write(buffer_s32, &k);
        buffer.Write(buffer_s32, &n);
        buffer.Seek(0, 0);
        RValue v;
        EXPECT_FALSE(RValue_Load(&v, &buffer));
        EXPECT_EQ(RValue_Kind(&v), VALUE_ARRAY);
        // The refused value keeps its array kind but has no record, a state that needs no cleanup
        // here.
        EXPECT_EQ(v.pRefArray, nullptr);
    }
    // A saved array cut short in every possible place.
    RValue a = RValue_MakeUndefined();
    for (int i = 0; i < 4; ++i) {
        RValue v = RValue_MakeReal(i);
        RValue_ArraySet(&a, &v, i);
    }
    Buffer_Standard full(64, buffer_grow, 1);
    ASSERT_TRUE(RValue_Save(&a, &full));
    int32_t size = full.m_Position;  // bytes written
    // The figure agrees with four bytes each for kind, row count and row length, plus four
    // elements of 12 bytes (a kind and an eight-byte number): 12 + 48 = 60.
    ASSERT_EQ(size, 60);
    for (int32_t cut = 0; cut < size; ++cut) {
        // The fixed buffer is exactly as long as the cut, so a read past the end has nothing to
        // return. Every prefix from 0 to 59 bytes must be refused.
        Buffer_Standard part(cut, buffer_fixed, 1);
        if (cut > 0) std::memcpy(part.m_pData, full.m_pData, size_t(cut));
        RValue v;
        EXPECT_FALSE(RValue_Load(&v, &part)) << "cut at " << cut;
        // A failed load may already have built part of the array. The value is still fit to be
        // released, and the fixture's counts show whether everything came back.
        RValue_Release(&v);
    }
    RValue_Release(&a);
}

}  // namespace
