// An object's instance list: removal from either end or the middle keeps the order of the rest,
// and an instance listed in several lists leaves each of them alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "runner/Instance.h"
#include "runner/Object_Class.h"

namespace {

// Instances numbered by their ids, made on demand and kept for the test program.
CInstance* Token(uintptr_t k) {
    // Never destroyed, so the instances stay reachable until the program ends.
    static auto* made = new std::vector<CInstance*>;
    while (made->size() <= k) {
        made->push_back(new CInstance());
        made->back()->id = static_cast<int32_t>(made->size() - 1);
    }
    return (*made)[k];
}

std::vector<uintptr_t> Walk(const ObjectInstanceList& list) {
    std::vector<uintptr_t> forward, backward;
    for (ObjectInstanceNode* n = list.head; n != nullptr; n = n->next) forward.push_back(static_cast<uintptr_t>(n->instance->id));
    for (ObjectInstanceNode* n = list.tail; n != nullptr; n = n->prev) backward.insert(backward.begin(), static_cast<uintptr_t>(n->instance->id));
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

TEST(ObjectInstanceList, InstancesInSeveralListsLeaveThemInAnyOrder) {
    // Three lists as an object's own list and the all-instances lists of it and its parent hold
    // them, and a fourth holding every other instance; removals in a scattered order (k * 37 mod
    // 200) from one list leave the others whole, and a deleted instance leaves every list.
    constexpr uintptr_t kCount = 200;
    ObjectInstanceList lists[4];
    std::list<uintptr_t> model[4];
    for (uintptr_t k = 1; k <= kCount; ++k) {
        for (int l = 0; l < 3; ++l) {
            lists[l].Append(Token(k));
            model[l].push_back(k);
        }
        if (k % 2 == 0) {
            lists[3].Append(Token(k));
            model[3].push_back(k);
        }
    }
    for (uintptr_t k = 0; k < kCount; ++k) {
        const uintptr_t r = 1 + (k * 37) % kCount;
        const int l = static_cast<int>(k % 3);
        EXPECT_TRUE(lists[l].Remove(Token(r)));
        model[l].remove(r);
    }
    for (int l = 0; l < 4; ++l)
        EXPECT_EQ(Walk(lists[l]), std::vector<uintptr_t>(model[l].begin(), model[l].end())) << "list " << l;
    for (uintptr_t k = 1; k <= kCount; k += 5) {
        ObjectInstanceList_RemoveEverywhere(Token(k));
        for (std::list<uintptr_t>& m : model) m.remove(k);
        EXPECT_EQ(Token(k)->objectNodes, nullptr);
    }
    for (int l = 0; l < 4; ++l) {
        EXPECT_EQ(Walk(lists[l]), std::vector<uintptr_t>(model[l].begin(), model[l].end())) << "list " << l;
        lists[l].Clear();
    }
    for (uintptr_t k = 1; k <= kCount; ++k) EXPECT_EQ(Token(k)->objectNodes, nullptr) << k;
}
