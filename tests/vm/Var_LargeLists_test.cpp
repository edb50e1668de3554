// Named-variable lists far larger than their 64 buckets: ids, names and values are found
// however long the chains, a name added twice answers its newest node, removals leave the rest
// reachable, and a walk still goes bucket by bucket, newest node first within a bucket.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/CRC32.h"
#include "vm/Variable_List.h"

namespace {

struct Added {
    CVariableListNode* node;
    int32_t hash;
};

// The walk the list must give: bucket by bucket, within a bucket the newest node first.
std::vector<CVariableListNode*> ExpectedWalk(const std::vector<Added>& added) {
    std::vector<CVariableListNode*> walk;
    for (int32_t b = 0; b < VARIABLE_LIST_BUCKETS; ++b)
        for (auto it = added.rbegin(); it != added.rend(); ++it)
            if ((it->hash & (VARIABLE_LIST_BUCKETS - 1)) == b) walk.push_back(it->node);
    return walk;
}

std::vector<CVariableListNode*> Walk(const CVariableList& list) {
    std::vector<CVariableListNode*> walk;
    for (CVariableListIterator it(&list); !it.Done(); it.Next()) walk.push_back(it.Node());
    return walk;
}

}  // namespace

TEST(VarLargeLists, LookupsWalkAndRemovalAtThousandsOfNodes) {
    CVariableList list;
    std::vector<Added> added;
    std::vector<std::string> names;
    for (int32_t k = 0; k < 3000; ++k) names.push_back("var_" + std::to_string(k));
    for (int32_t k = 0; k < 3000; ++k) {
        RValue v = RValue_MakeReal(k);
        list.SetValueById(100000 + k, ARRAY_INDEX_NONE, &v);
        added.push_back({list.FindById(100000 + k), 100000 + k});
        CVariableListNode* named = CVariableList::NewNameNode(names[static_cast<size_t>(k)].c_str());
        named->value.val = -k;
        list.InsertNode(named);
        added.push_back({named, static_cast<int32_t>(CRC32_String(names[static_cast<size_t>(k)].c_str()))});
    }
    // A name held twice (as a loaded save may hold it): the newer node answers.
    CVariableListNode* again = CVariableList::NewNameNode("var_9");
    list.InsertNode(again);
    added.push_back({again, static_cast<int32_t>(CRC32_String("var_9"))});
    ASSERT_EQ(list.Count(), 6001);
    EXPECT_EQ(list.FindByName("var_9"), again);
    RValue key = RValue_MakeUndefined();
    RValue_SetInt32(&key, 100123);
    EXPECT_EQ(list.FindByValue(&key), list.FindById(100123));
    EXPECT_EQ(Walk(list), ExpectedWalk(added));

    // Remove every third node; the others stay reachable, the removed ones and strangers not.
    std::vector<Added> kept;
    for (size_t k = 0; k < added.size(); ++k) {
        if (k % 3 == 0 && added[k].node != again) list.Remove(added[k].node);
        else kept.push_back(added[k]);
    }
    CVariableListNode* stranger = CVariableList::NewNameNode("var_8");
    list.Remove(stranger);  // not in the list: nothing happens
    CVariableList other;
    other.InsertNode(stranger);
    EXPECT_EQ(list.Count(), static_cast<int32_t>(kept.size()));
    EXPECT_EQ(Walk(list), ExpectedWalk(kept));
    for (int32_t k = 0; k < 3000; ++k) {
        const bool idKept = (2 * k) % 3 != 0, nameKept = (2 * k + 1) % 3 != 0;
        CVariableListNode* byId = list.FindById(100000 + k);
        ASSERT_EQ(byId != nullptr, idKept) << k;
        if (idKept) {
            EXPECT_EQ(byId->value.val, k);
        }
        if (k == 9) continue;
        CVariableListNode* byName = list.FindByName(names[static_cast<size_t>(k)].c_str());
        ASSERT_EQ(byName != nullptr, nameKept) << names[static_cast<size_t>(k)];
        if (nameKept) {
            EXPECT_EQ(byName->value.val, -k);
        }
    }
    // The older "var_9" is found again once the newer one goes.
    list.Remove(again);
    ASSERT_NE(list.FindByName("var_9"), nullptr);
    EXPECT_EQ(list.FindByName("var_9")->value.val, -9);

    CVariableList copy;
    copy.CopyFrom(&list);
    EXPECT_EQ(copy.Count(), list.Count());
    EXPECT_EQ(copy.FindByName("var_2999")->value.val, -2999);
    list.Clear();
    EXPECT_EQ(list.FindById(100001), nullptr);
    EXPECT_TRUE(Walk(list).empty());
}

TEST(VarLargeLists, AListWithADeferredIndexFindsEveryNodeBeforeAndAfterTheIndexComes) {
    // Lookups, the newest of a twice-held name and removals agree while the chains serve
    // alone (below 64 + 150 nodes) and once the index has been built past that.
    CVariableList list;
    list.DeferIndex(150);
    std::vector<CVariableListNode*> nodes;
    auto name = [](int32_t k) { return "p" + std::to_string(k); };
    auto check = [&](int32_t upTo) {
        for (int32_t k = 0; k < upTo; ++k) ASSERT_EQ(list.FindByName(name(k).c_str()), nodes[static_cast<size_t>(k)]) << k;
    };
    for (int32_t k = 0; k < 600; ++k) {
        nodes.push_back(list.InsertNode(CVariableList::NewNameNode(name(k).c_str())));
        if (k == 200) check(k + 1);
    }
    check(600);
    CVariableListNode* again = list.InsertNode(CVariableList::NewNameNode("p7"));
    EXPECT_EQ(list.FindByName("p7"), again);
    list.Remove(again);
    list.Remove(nodes[8]);
    EXPECT_EQ(list.FindByName("p7"), nodes[7]);
    EXPECT_EQ(list.FindByName("p8"), nullptr);
    EXPECT_EQ(list.Count(), 599);
}
