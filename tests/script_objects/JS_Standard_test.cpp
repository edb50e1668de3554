// The number parses of parseInt and parseFloat and the sort routine, in-process.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cmath>
#include <vector>

#include "script_objects/JS_Sort.h"
#include "script_objects/JS_Standard.h"

namespace {

TEST(JsStandard, ParseIntText) {
    const struct {
        const char* text;
        int radix;
        double expected;  // NaN: NaN expected
    } kCases[] = {
        {"  0x1F", 0, 31},        {"0x1F", 16, 31},         {"0x1F", 10, 0},       {"1f", 16, 31},
        {"7", 1, NAN},            {"7", 37, NAN},           {"-", 0, NAN},         {"", 0, NAN},
        {"4294967297", 0, 1},     {"2147483648", 0, -2147483648.0},                {"-12abc", 0, -12},
        {"+7", 0, 7},             {"\v1", 0, NAN},          {"\xC2\xA0" "5", 0, 5}, {"\xE2\x80\xA8" "6", 0, 6},
        {"z", 36, 35},            {"Z1", 36, 35 * 36 + 1},  {"12", 2, 1},          {"0x", 16, NAN},
    };
    for (const auto& c : kCases) {
        const double r = JS_ParseIntText(c.text, c.radix);
        if (std::isnan(c.expected)) EXPECT_TRUE(std::isnan(r)) << c.text << " radix " << c.radix << " gave " << r;
        else EXPECT_EQ(r, c.expected) << c.text << " radix " << c.radix;
    }
}

TEST(JsStandard, ParseFloatText) {
    const struct {
        const char* text;
        double expected;
    } kCases[] = {
        {" .5e1x", 5},
        {"1e400", NAN},
        {"Infinity", NAN},
        {"inf", NAN},
        {"nan", NAN},
        {"0x1A", 0},
        {"-2.5", -2.5},
        {"+3", 3},
        {"1e", 1},
        {"1e+", 1},
        {"1.e2", 100},
        {".", NAN},
        {"-.", NAN},
        {"1e-400", 0},
        {"\t\n 7", 7},
        {"", NAN},
        {"00012", 12},
        {"1E3", 1000},
        // Exponents at and past the edge of a long (found by fuzzing).
        {"1e9223372036854775807", NAN},
        {"1e99999999999999999999", NAN},
        {"1e-99999999999999999999", 0},
        {"0.01e-9223372036854775808", 0},
    };
    for (const auto& c : kCases) {
        const double r = JS_ParseFloatText(c.text);
        if (std::isnan(c.expected)) EXPECT_TRUE(std::isnan(r)) << c.text << " gave " << r;
        else EXPECT_EQ(r, c.expected) << c.text;
    }
}

int CompareReals(void*, const RValue* x, const RValue* y) { return x->val < y->val ? -1 : x->val > y->val ? 1 : 0; }
int CompareNothing(void*, const RValue*, const RValue*) { return 0; }
int FailThird(void* context, const RValue*, const RValue*) {
    return ++*static_cast<int*>(context) == 3 ? JS_SORT_EXCEPTION : -1;
}

std::vector<RValue> Reals(const std::vector<double>& values) {
    std::vector<RValue> out;
    for (double v : values) out.push_back(RValue_MakeReal(v));
    return out;
}

TEST(JsStandard, QuickSortPartitionsAroundTheMiddleElement) {
    std::vector<RValue> v = Reals({5, 3, 9, 1, 7, 3, 8});
    EXPECT_EQ(JS_QuickSort(v.data(), 0, 6, nullptr, CompareReals), JS_SORT_DONE);
    std::vector<double> sorted;
    for (const RValue& r : v) sorted.push_back(r.val);
    EXPECT_EQ(sorted, (std::vector<double>{1, 3, 3, 5, 7, 8, 9}));
    // A comparison that finds everything equal leaves the order the partition makes: the middle
    // element moves to the front.
    v = Reals({1, 2, 3});
    JS_QuickSort(v.data(), 0, 2, nullptr, CompareNothing);
    EXPECT_EQ(v[0].val, 2);
    EXPECT_EQ(v[1].val, 1);
    EXPECT_EQ(v[2].val, 3);
    // The first failure ends the sort with its status.
    int calls = 0;
    v = Reals({4, 3, 2, 1, 0});
    EXPECT_EQ(JS_QuickSort(v.data(), 0, 4, &calls, FailThird), JS_SORT_EXCEPTION);
    EXPECT_EQ(calls, 3);
}

// Runs f on a thread with a small machine stack.
template <typename F>
void OnSmallStack(size_t bytes, F f) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, bytes);
    pthread_t thread;
    auto trampoline = [](void* p) -> void* {
        (*static_cast<F*>(p))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, trampoline, &f), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

int CompareAlwaysLess(void*, const RValue*, const RValue*) { return -1; }

TEST(JsStandard, QuickSortOfDegeneratePartitionsKeepsTheStack) {
    // Equal values split off one element per partition above the pivot, a comparison that calls
    // everything smaller one below it: ten thousand levels either way, which a sort recursing
    // once per level cannot hold in a 256 KiB stack.
    for (JS_SortCompare compare : {CompareReals, CompareAlwaysLess}) {
        std::vector<RValue> v(10000, RValue_MakeReal(1.0));
        v[10] = RValue_MakeReal(0.0);
        int status = -1;
        OnSmallStack(256 * 1024, [&] {
            status = JS_QuickSort(v.data(), 0, static_cast<int32_t>(v.size()) - 1, nullptr, compare);
        });
        EXPECT_EQ(status, JS_SORT_DONE);
        if (compare == CompareReals) {
            EXPECT_EQ(v[0].val, 0.0);
            EXPECT_EQ(v.back().val, 1.0);
        }
    }
}

}  // namespace
