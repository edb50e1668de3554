// The pass that takes the instances marked for removal out of a room's list: the same
// instances in the same order as a walk of the links, and afterwards a list (and the array that
// the walks read) holding the rest in order, however the removals change the lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runner/Instance.h"
#include "runner/Instance_List.h"
#include "runner/Room.h"

namespace {

enum class Change { None, Insert, Nested };

// What the removal callback notes and does; the callback is a plain function.
struct PassState {
    std::vector<int32_t> removed;
    std::vector<CInstance*>* made = nullptr;
    int32_t insertAt = -1;  // the removal (by count) after which two instances join the list
};
PassState s_pass;

void RemoveAndNote(RoomInstanceList& list, CInstance* i) {
    s_pass.removed.push_back(i->id);
    InstanceList_Remove(list, i);
    if (static_cast<int32_t>(s_pass.removed.size()) - 1 != s_pass.insertAt) return;
    // One unmarked and one marked instance after every other: the pass must still reach both.
    for (int32_t k = 0; k < 2; ++k) {
        CInstance* added = new CInstance(0, 0, 300000 + k, -1, false);
        added->depth = 1e6f;
        if (k == 1) Instance_SetMarked(added, 1);
        s_pass.made->push_back(added);
        InstanceList_InsertByDepth(list, added);
    }
}

std::vector<int32_t> IdsByLinks(const RoomInstanceList& list) {
    std::vector<int32_t> ids;
    for (CInstance* i = list.head; i != nullptr; i = i->next) ids.push_back(i->id);
    return ids;
}

}  // namespace

TEST(InstanceRemoveMarked, TakesTheSameInstancesAsAWalkOfTheLinksAndKeepsTheWalksArray) {
    struct Case {
        const char* name;
        int32_t count;
        int32_t every;     // marks each instance whose position is a multiple (0: none)
        int32_t firstFew;  // and the first that many
        Change change;
        int32_t insertAt;
        bool warm;         // the walks' array was read before the pass, as the motion phase does
    };
    // 40 and 100 instances go past the 32 the pass reads ahead.
    const Case cases[] = {
        {"none marked", 40, 0, 0, Change::None, -1, true},
        {"every third", 40, 3, 0, Change::None, -1, true},
        {"every third, array not read", 40, 3, 0, Change::None, -1, false},
        {"all", 100, 1, 0, Change::None, -1, true},
        {"first 33 and every seventh", 100, 7, 33, Change::None, -1, true},
        {"short list", 4, 2, 0, Change::None, -1, true},
        {"removal adds instances", 40, 3, 0, Change::Insert, 2, true},
        {"last removal adds instances", 40, 5, 0, Change::Insert, 7, true},
        {"within a walk of another list", 40, 3, 0, Change::Nested, -1, true},
    };
    for (const Case& c : cases) {
        // One pass over a fresh list, by InstanceList_RemoveMarked or along the links as the
        // room's removal did; answers the removed ids, then the list by its links, then by a walk.
        auto run = [&](bool viaPass) {
            RoomInstanceList list;
            std::vector<CInstance*> made;
            for (int32_t k = 0; k < c.count; ++k) {
                made.push_back(new CInstance(0, 0, 100001 + k, -1, false));
                InstanceList_InsertByDepth(list, made.back());
                if ((c.every > 0 && k % c.every == 0) || k < c.firstFew) Instance_SetMarked(made.back(), 1);
            }
            if (c.warm) InstanceList_Order(list);
            s_pass = PassState{{}, &made, c.insertAt};
            auto pass = [&] {
                if (viaPass) {
                    InstanceList_RemoveMarked(list, RemoveAndNote);
                    return;
                }
                for (CInstance* i = list.head; i != nullptr;) {
                    CInstance* next = i->next;
                    if (i->marked) RemoveAndNote(list, i);
                    i = next;
                }
            };
            if (c.change == Change::Nested) {
                RoomInstanceList other;
                CInstance* lone = new CInstance(0, 0, 200000, -1, false);
                made.push_back(lone);
                InstanceList_InsertByDepth(other, lone);
                InstanceList_Walk(other, [&](CInstance*) { pass(); });
                InstanceList_Remove(other, lone);
            } else {
                pass();
            }
            std::vector<std::vector<int32_t>> seen = {s_pass.removed, IdsByLinks(list), {}};
            InstanceList_Walk(list, [&](CInstance* i) { seen[2].push_back(i->id); });
            EXPECT_EQ(static_cast<size_t>(list.count), seen[1].size()) << c.name;
            for (CInstance* i : made) Instance_Delete(i);
            return seen;
        };
        const auto byLinks = run(false);
        EXPECT_EQ(run(true), byLinks) << c.name;
        EXPECT_EQ(byLinks[1], byLinks[2]) << c.name;
    }
}

// Instances joining a list whose walks' array was just read: at the tail (after the deepest, or
// level with the last), in the middle, into an empty list, and at the tail while a walk of the
// list is open. Every walk after each insert sees the list as its links give it.
TEST(InstanceRemoveMarked, InsertsAfterAWalkLeaveTheWalksSeeingTheLinks) {
    struct Case {
        const char* name;
        int32_t count;                // instances first, at depths 0, 10, 20, ...
        std::vector<float> inserted;  // the depths of the instances inserted one by one
        bool duringWalk;              // inserted from within a walk of the list
    };
    const Case cases[] = {
        {"tail", 40, {1e6f, 1e6f, 2e6f}, false},
        {"level with the last", 40, {390.0f, 390.0f}, false},
        {"middle then tail", 40, {15.0f, 1e6f, -5.0f, 1e6f}, false},
        {"into an empty list", 0, {3.0f, 3.0f, 1.0f, 4.0f}, false},
        {"tail during a walk", 40, {1e6f, 2e6f}, true},
    };
    for (const Case& c : cases) {
        RoomInstanceList list;
        std::vector<CInstance*> made;
        for (int32_t k = 0; k < c.count; ++k) {
            made.push_back(new CInstance(0, 0, 100001 + k, -1, false));
            made.back()->depth = static_cast<float>(10 * k);
            InstanceList_InsertByDepth(list, made.back());
        }
        auto walkIds = [&] {
            std::vector<int32_t> ids;
            InstanceList_Walk(list, [&](CInstance* i) { ids.push_back(i->id); });
            return ids;
        };
        walkIds();
        int32_t nextId = 300000;
        for (float depth : c.inserted) {
            CInstance* added = new CInstance(0, 0, nextId++, -1, false);
            added->depth = depth;
            made.push_back(added);
            if (c.duringWalk) {
                bool once = false;
                InstanceList_Walk(list, [&](CInstance*) {
                    if (!once) InstanceList_InsertByDepth(list, added);
                    once = true;
                });
            } else {
                InstanceList_InsertByDepth(list, added);
            }
            EXPECT_EQ(walkIds(), IdsByLinks(list)) << c.name << ", depth " << depth;
        }
        for (CInstance* i : made) Instance_Delete(i);
    }
}

// Rounds on one list, as a game's steps are: instances join, some spread over the whole list are
// marked, a pass takes them. After the first pass the marks are found through the notes taken as
// they were made, also once the list has grown past what the last pass left; a marked instance of
// another list, noted with them, stays in its list and is taken once it joins this one.
TEST(InstanceRemoveMarked, RoundsOnOneListTakeExactlyTheMarked) {
    RoomInstanceList list, other;
    std::vector<CInstance*> made;
    std::vector<int32_t> expected;  // the list's ids in order, as a model
    int32_t nextId = 400001;
    auto join = [&](RoomInstanceList& into, int32_t n) {
        for (int32_t k = 0; k < n; ++k) {
            made.push_back(new CInstance(0, 0, nextId++, -1, false));
            InstanceList_InsertByDepth(into, made.back());
            if (&into == &list) expected.push_back(made.back()->id);
        }
    };
    CInstance* away = nullptr;
    join(other, 1);
    away = made.back();
    for (int32_t round = 0; round < 5; ++round) {
        join(list, round == 0 ? 40 : 300);
        // Every seventh of a spread over the list, at most a tenth of it.
        std::vector<CInstance*> order;
        for (CInstance* i = list.head; i != nullptr; i = i->next) order.push_back(i);
        const int32_t n = static_cast<int32_t>(order.size());
        std::vector<int32_t> marked;
        for (int32_t k = 0; k < n / 10; ++k) {
            CInstance* i = order[static_cast<size_t>((k * 7919 + round) % n)];
            if (i->marked) continue;
            Instance_SetMarked(i, 1);
            marked.push_back(i->id);
        }
        if (round == 1) Instance_SetMarked(away, 1);
        if (round == 3) {
            // The marked instance of the other list joins this one, which takes it.
            InstanceList_Remove(other, away);
            InstanceList_InsertByDepth(list, away);
            marked.push_back(away->id);
        }
        InstanceList_Order(list);
        s_pass = PassState{{}, &made, -1};
        InstanceList_RemoveMarked(list, RemoveAndNote);
        std::erase_if(expected,
                      [&](int32_t id) { return std::find(marked.begin(), marked.end(), id) != marked.end(); });
        std::vector<int32_t> removed = s_pass.removed;
        std::sort(removed.begin(), removed.end());
        std::sort(marked.begin(), marked.end());
        EXPECT_EQ(removed, marked) << "round " << round;
        EXPECT_EQ(IdsByLinks(list), expected) << "round " << round;
        std::vector<int32_t> walked;
        InstanceList_Walk(list, [&](CInstance* i) { walked.push_back(i->id); });
        EXPECT_EQ(walked, expected) << "round " << round;
        if (round >= 1 && round < 3) {
            EXPECT_EQ(other.head, away) << "round " << round;
        }
    }
    while (list.head != nullptr) InstanceList_Remove(list, list.head);
    for (CInstance* i : made) Instance_Delete(i);
}
