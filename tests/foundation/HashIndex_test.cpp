// The index kept beside fixed-size chained tables: nodes of one key come back in the order of
// their chain (added at its tail or at its head), through removals anywhere in a run of full
// slots and through growth, checked against a plain list of (key, node) pairs.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "foundation/HashIndex.h"

namespace {

struct Node {
    uint32_t key;
    int serial;
};

// The nodes of key in index order.
std::vector<const Node*> NodesOf(const CHashIndex<Node>& index, uint32_t key) {
    std::vector<const Node*> found;
    index.Find(key, [&](const Node* n) {
        found.push_back(n);
        return false;
    });
    return found;
}

}  // namespace

TEST(HashIndex, EqualKeysKeepTheirOrderThroughRemovalsAndGrowth) {
    // Few keys, many nodes each, with keys chosen to share home slots: long runs of full slots
    // that wrap around the end of the slot array. Keys in sequence share their groups of four
    // slots (stride 1), or straddle them (stride 3), or take one slot of each group (stride 4).
    struct Case {
        uint32_t keys;
        uint32_t stride;
        bool atHead;  // nodes go before the others of their key
    } cases[] = {{7, 1, false},   {50, 0x10000, false}, {3000, 1, false}, {7, 1, true},    {50, 0x10000, true},
                 {3000, 1, true}, {2000, 3, false},     {2000, 4, true},  {6000, 1, false}};
    for (const Case& c : cases) {
        std::mt19937 random(c.keys);
        std::vector<Node> pool(20000);
        std::vector<Node*> model;  // in chain order
        CHashIndex<Node> index;
        int serial = 0;
        for (int round = 0; round < 20000; ++round) {
            if (model.empty() || random() % 3 != 0) {
                Node* n = &pool[static_cast<size_t>(serial)];
                n->key = (random() % c.keys) * c.stride;
                n->serial = serial++;
                if (c.atHead) {
                    index.AddFirst(n->key, n);
                    model.insert(model.begin(), n);
                } else {
                    index.Add(n->key, n);
                    model.push_back(n);
                }
            } else {
                const size_t at = random() % model.size();
                index.Remove(model[at]->key, model[at]);
                model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
            }
            if (serial >= static_cast<int>(pool.size())) break;
        }
        ASSERT_EQ(index.Count(), static_cast<int32_t>(model.size()));
        EXPECT_LE(index.Count() * 4, index.Capacity() * 3);
        for (uint32_t k = 0; k < c.keys; ++k) {
            const uint32_t key = k * c.stride;
            std::vector<const Node*> expected;
            for (const Node* n : model)
                if (n->key == key) expected.push_back(n);
            ASSERT_EQ(NodesOf(index, key), expected) << "key " << key << " of " << c.keys << (c.atHead ? " at head" : "");
        }
        // The match picks among the nodes of a key; other keys are never offered.
        const Node* last = model.back();
        EXPECT_EQ(index.Find(last->key, [&](const Node* n) { return n->serial == last->serial; }), last);
        EXPECT_EQ(index.Find(c.keys * c.stride + 1, [](const Node*) { return true; }), nullptr);
        index.Reset();
        EXPECT_EQ(index.Find(last->key, [](const Node*) { return true; }), nullptr);
        EXPECT_EQ(index.Bytes(), 0);
    }
}
