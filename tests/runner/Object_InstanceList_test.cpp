// An object's instance list: removal from either end or the middle keeps the order of the rest.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runner/Object_Class.h"

namespace {

// The list only stores and compares the pointers: tokens stand in for instances.
CInstance* Token(uintptr_t k) { return reinterpret_cast<CInstance*>(k * 64); }

std::vector<uintptr_t> Walk(const ObjectInstanceList& list) {
    std::vector<uintptr_t> forward, backward;
    for (ObjectInstanceNode* n = list.head; n != nullptr; n = n->next) forward.push_back(reinterpret_cast<uintptr_t>(n->instance) / 64);
    for (ObjectInstanceNode* n = list.tail; n != nullptr; n = n->prev) backward.insert(backward.begin(), reinterpret_cast<uintptr_t>(n->instance) / 64);
    EXPECT_EQ(forward, backward) << "the links disagree";
    EXPECT_EQ(static_cast<size_t>(list.count), forward.size());
    return forward;
}

}  // namespace

TEST(ObjectInstanceList, RemovalKeepsTheOrderOfTheRestWhereverTheInstanceLies) {
    struct Case {
        int32_t length;
        std::vector<uintptr_t> removals;  // a token absent from the list changes nothing
        std::vector<uintptr_t> left;
    };
    const Case cases[] = {
        {1, {1}, {}},
        {2, {2, 1}, {}},
        {5, {1, 2, 3}, {4, 5}},
        {5, {5, 4, 3}, {1, 2}},
        {5, {3}, {1, 2, 4, 5}},
        {6, {4, 3}, {1, 2, 5, 6}},
        {6, {9, 2, 5}, {1, 3, 4, 6}},
        {0, {1}, {}},
    };
    for (const Case& c : cases) {
        ObjectInstanceList list;
        for (int32_t k = 1; k <= c.length; ++k) list.Append(Token(static_cast<uintptr_t>(k)));
        for (uintptr_t r : c.removals) list.Remove(Token(r));
        EXPECT_EQ(Walk(list), c.left) << "length " << c.length;
        list.Clear();
    }
}

TEST(ObjectInstanceList, RemoveAnswersWhetherTheInstanceWasListed) {
    ObjectInstanceList list;
    for (uintptr_t k = 1; k <= 4; ++k) list.Append(Token(k));
    EXPECT_FALSE(list.Remove(Token(7)));
    EXPECT_TRUE(list.Remove(Token(3)));
    EXPECT_FALSE(list.Remove(Token(3)));
    EXPECT_EQ(Walk(list), (std::vector<uintptr_t>{1, 2, 4}));
    list.Clear();
}
