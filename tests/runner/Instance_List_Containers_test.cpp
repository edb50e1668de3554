// The object base's pool, the instance containers (id table, depth-ordered list), the event
// recursion limit and the texts that name events.
#include "ObjectRoom_Fixture.h"
#include "data/Buffer.h"
#include "vm/Variable_List.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <vector>

TEST(ObjectBase, PooledObjectGrownForMoreSlotsStartsThemUndefinedAndNull) {
    QVObjectBase_PurgePool();
    QVObjectBase* small = QVObjectBase::Alloc(2, VALUE_REAL);
    small->m_slots[0].val = 1.5;
    QVObjectBase::Free(small);
    QVObjectBase* grown = QVObjectBase::Alloc(40, VALUE_UNDEFINED);
    ASSERT_EQ(grown, small);  // the pooled object came back
    ASSERT_GE(grown->m_slotCapacity, 40);
    for (int32_t i = 0; i < 40; ++i) {
        EXPECT_EQ(RValue_Kind(&grown->m_slots[i]), VALUE_UNDEFINED) << i;
        EXPECT_EQ(grown->m_slots[i].v64, 0) << i;
    }
    QVObjectBase::Free(grown);
    QVObjectBase_PurgePool();
}

// Slot arrays from the pool grow into blocks of the memory manager (the object runtime adds
// variables, a copy brings more slots) with their values, and a released array comes back clean.
TEST(ObjectBase, PooledSlotArraysGrowWithTheirValuesAndComeBackClean) {
    auto* o = new QVObjectBase(3, VALUE_UNSET, QVObjectBase::PooledSlots{});
    ASSERT_EQ(o->m_slotCount, 3);
    o->m_slots[0] = RValue_MakeReal(1.5);
    o->m_slots[2] = RValue_MakeReal(-4);
    RValue* grown = QVObjectBase_ResizeSlots(o, 10);
    ASSERT_EQ(grown, o->m_slots);
    EXPECT_EQ(o->m_slotCapacity, 10);
    EXPECT_EQ(o->m_jsFlags & QVObjectBase::JSF_POOLED_SLOTS, 0);
    EXPECT_DOUBLE_EQ(o->m_slots[0].val, 1.5);
    EXPECT_EQ(RValue_Kind(&o->m_slots[1]), VALUE_UNSET);
    EXPECT_DOUBLE_EQ(o->m_slots[2].val, -4);
    for (int32_t i = 3; i < 10; ++i) EXPECT_EQ(o->m_slots[i].v64, 0) << i;
    QVObjectBase_ResizeSlots(o, 12);  // a block of the memory manager grows as before
    EXPECT_DOUBLE_EQ(o->m_slots[2].val, -4);
    delete o;
    auto* a = new QVObjectBase(3, VALUE_REAL, QVObjectBase::PooledSlots{});
    a->m_slots[1] = RValue_MakeReal(7);
    delete a;
    auto* b = new QVObjectBase(3, VALUE_UNDEFINED, QVObjectBase::PooledSlots{});
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(RValue_Kind(&b->m_slots[i]), VALUE_UNDEFINED) << i;
        EXPECT_EQ(b->m_slots[i].v64, 0) << i;
    }
    delete b;
}

TEST(ObjectBase, InstancesAreNeverPooledAndLeaveTheTable) {
    const int32_t before = ObjectTable_Count();
    CInstance* i = new CInstance(1, 2, 100001, -1, true);
    EXPECT_EQ(ObjectTable_Count(), before + 1);
    EXPECT_EQ(i->m_objectType, QVObjectBase::TYPE_INSTANCE);
    EXPECT_EQ(i->objectIndex, 0);  // -1 is stored as 0
    EXPECT_EQ(i->object, nullptr);
    EXPECT_FLOAT_EQ(i->xstart, 1);
    EXPECT_FLOAT_EQ(i->yprevious, 2);
    EXPECT_EQ(i->GetAlarm(12), -1);
    Instance_Delete(i);
    EXPECT_EQ(ObjectTable_Count(), before);
}

TEST(InstanceContainers, InsertByDepthKeepsArrivalOrderAmongEquals) {
    RoomInstanceList list;
    const float depths[] = {10, 0, 10, -5};
    CInstance* made[4];
    for (int k = 0; k < 4; ++k) {
        made[k] = new CInstance(0, 0, 100001 + k, -1, false);
        made[k]->depth = depths[k];
        InstanceList_InsertByDepth(list, made[k]);
    }
    std::vector<CInstance*> order;
    for (CInstance* i = list.head; i != nullptr; i = i->next) order.push_back(i);
    EXPECT_EQ(order, (std::vector<CInstance*>{made[3], made[1], made[0], made[2]}));
    EXPECT_EQ(list.tail, made[2]);
    EXPECT_EQ(list.count, 4);
    // A changed depth keeps its place until re-sorted.
    made[1]->depth = 100;
    EXPECT_EQ(list.head->next, made[1]);
    ASSERT_TRUE(InstanceList_Remove(list, made[1]));
    InstanceList_InsertByDepth(list, made[1]);
    EXPECT_EQ(list.tail, made[1]);
    for (CInstance* i : made) Instance_Delete(i);
}

// Inserts by depth find their place through the list's runs of equal depth; the order must be
// the one of a walk from the head (after every instance whose sorted depth is not greater, the
// tail taken at once when it is not greater), through inserts, removals and re-sorts in any
// order, with -0, infinities and, in the second case, NaN depths among them.
TEST(InstanceContainers, InsertByDepthMatchesAWalkOfTheList) {
    for (const bool withNaN : {false, true}) {
        RoomInstanceList list;
        std::vector<CInstance*> expected;  // the list as the walk from the head builds it
        const float inf = std::numeric_limits<float>::infinity();
        std::vector<float> depths = {0.0f, -0.0f, 10.0f, -10.0f, 5.0f, inf, -inf, 7.5f};
        if (withNaN) depths.push_back(std::numeric_limits<float>::quiet_NaN());
        uint32_t seed = 12345;
        auto next = [&seed](uint32_t n) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 8) % n;
        };
        auto insert = [&](CInstance* i) {
            InstanceList_InsertByDepth(list, i);
            size_t at = expected.size();
            if (!expected.empty() && expected.back()->sortedDepth > i->depth) {
                at = 0;
                while (at < expected.size() && !(expected[at]->sortedDepth > i->depth)) ++at;
            }
            expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(at), i);
        };
        std::vector<CInstance*> made;
        for (int32_t step = 0; step < 3000; ++step) {
            const uint32_t what = next(10);
            if (what < 5 || expected.empty()) {
                made.push_back(new CInstance(0, 0, 100001 + step, -1, false));
                // Long runs of one depth, as a room's instances come.
                made.back()->depth = depths[next(4) == 0 ? next(static_cast<uint32_t>(depths.size())) : step / 200 % 3];
                insert(made.back());
            } else {
                CInstance* i = expected[next(static_cast<uint32_t>(expected.size()))];
                ASSERT_TRUE(InstanceList_Remove(list, i));
                expected.erase(std::find(expected.begin(), expected.end(), i));
                if (what < 8) {  // a changed depth, sorted again
                    i->depth = depths[next(static_cast<uint32_t>(depths.size()))];
                    insert(i);
                }
            }
            if (step % 100 != 99 && step != 2999) continue;
            std::vector<CInstance*> order;
            for (CInstance* i = list.head; i != nullptr; i = i->next) order.push_back(i);
            ASSERT_EQ(order, expected) << (withNaN ? "with NaN, " : "") << "step " << step;
            ASSERT_EQ(list.count, static_cast<int32_t>(expected.size()));
            ASSERT_EQ(list.tail, expected.empty() ? nullptr : expected.back());
        }
        // Emptied, the list sorts by its runs again.
        while (list.head != nullptr) InstanceList_Remove(list, list.head);
        for (float d : {3.0f, 1.0f, 2.0f}) {
            made.push_back(new CInstance(0, 0, 200000, -1, false));
            made.back()->depth = d;
            InstanceList_InsertByDepth(list, made.back());
        }
        EXPECT_EQ(list.head->depth, 1.0f);
        EXPECT_EQ(list.head->next->depth, 2.0f);
        EXPECT_EQ(list.tail->depth, 3.0f);
        for (CInstance* i : made) Instance_Delete(i);
    }
}

// The object table hands out a freed slot again and never one that is taken, whatever the order
// of additions and removals; removing a slot twice frees it once.
TEST(ObjectBase, ObjectTableSlotsStayUnique) {
    const int32_t before = ObjectTable_Count();
    std::vector<QVObjectBase*> live;
    uint32_t seed = 99;
    for (int32_t step = 0; step < 2000; ++step) {
        seed = seed * 1103515245u + 12345u;
        if ((seed >> 8) % 3 != 0 || live.empty()) {
            live.push_back(new QVObjectBase(0, VALUE_UNSET));
            live.back()->m_tableIndex = ObjectTable_Add(live.back());
        } else {
            const size_t k = (seed >> 12) % live.size();
            ObjectTable_Remove(live[k]->m_tableIndex);
            if (k % 2 == 0) ObjectTable_Remove(live[k]->m_tableIndex);  // no second free slot
            delete live[k];
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(k));
        }
    }
    EXPECT_EQ(ObjectTable_Count(), before + static_cast<int32_t>(live.size()));
    for (QVObjectBase* o : live) {
        ASSERT_GE(o->m_tableIndex, 0);
        EXPECT_EQ(g_ObjectTable.items[o->m_tableIndex], o);
    }
    ObjectTable_Reserve(100000);
    EXPECT_GE(g_ObjectTable.capacity, before + static_cast<int32_t>(live.size()) + 100000);
    for (QVObjectBase* o : live) {
        EXPECT_EQ(g_ObjectTable.items[o->m_tableIndex], o);
        ObjectTable_Remove(o->m_tableIndex);
        delete o;
    }
    EXPECT_EQ(ObjectTable_Count(), before);
}

// The walk through the flat array visits what a walk of the links visits, also when the walk's
// own step inserts or removes instances or walks the list again inside it: in a short list, and
// in one long enough for the walk to read ahead, at a visit that reads ahead, at the last one
// that does and near the end.
TEST(InstanceContainers, ArrayWalkFollowsTheLinksWhenTheListChanges) {
    struct Case {
        const char* name;
        int32_t changeAt;  // the position whose visit changes the list; -1 none
        int32_t change;    // 0 inserts after the visited instance, 1 removes the next one, 2 walks again
    };
    const Case cases[] = {{"unchanged", -1, 0}, {"insert", 1, 0}, {"remove", 1, 1}, {"nested walk", 0, 2}};
    // Each case in a list of 4 and of 40 (the walk reads 32 ahead), changed where the case says
    // and, for 40, also at the last visit that reads ahead and near the end.
    struct Walk {
        Case c;
        int32_t count;
    };
    std::vector<Walk> walks;
    for (const Case& c : cases) {
        walks.push_back({c, 4});
        walks.push_back({c, 40});
        if (c.changeAt >= 0) {
            walks.push_back({{c.name, 40 - 33, c.change}, 40});
            walks.push_back({{c.name, 40 - 2, c.change}, 40});
        }
    }
    for (const Walk& w : walks) {
        const Case& c = w.c;
        const int32_t count = w.count, changeAt = c.changeAt;
        for (const bool nextAfter : {false, true}) {
            // Runs one walk (through the array or along the links) over a fresh list of `count`
            // instances and names the visits by id.
            auto run = [&](bool viaArray) {
                RoomInstanceList list;
                std::vector<CInstance*> made;
                for (int32_t k = 0; k < count; ++k) {
                    made.push_back(new CInstance(0, 0, 100001 + k, -1, false));
                    made.back()->depth = static_cast<float>(10 * k);
                    InstanceList_InsertByDepth(list, made.back());
                }
                RoomInstanceList other;
                CInstance* lone = new CInstance(0, 0, 200000, -1, false);
                InstanceList_InsertByDepth(other, lone);
                std::vector<int32_t> seen;
                int32_t position = 0;
                auto visit = [&](CInstance* i) {
                    seen.push_back(i->id);
                    if (position++ != changeAt) return;
                    if (c.change == 0) {
                        // Sorted right after the visited instance.
                        CInstance* added = new CInstance(0, 0, 300000, -1, false);
                        added->depth = i->depth + 5;
                        made.push_back(added);
                        InstanceList_InsertByDepth(list, added);
                    } else if (c.change == 1) {
                        InstanceList_Remove(list, i->next);
                    } else {
                        InstanceList_Walk(other, [&](CInstance* o) { seen.push_back(o->id); });
                    }
                };
                if (viaArray) {
                    if (nextAfter) InstanceList_Walk<true>(list, visit);
                    else InstanceList_Walk(list, visit);
                } else {
                    for (CInstance* i = list.head; i != nullptr;) {
                        CInstance* next = i->next;
                        visit(i);
                        i = nextAfter ? i->next : next;
                    }
                }
                for (CInstance* i : made) Instance_Delete(i);
                Instance_Delete(lone);
                return seen;
            };
            EXPECT_EQ(run(true), run(false)) << c.name << " at " << changeAt << " of " << count
                                             << (nextAfter ? ", next link read after" : "");
        }
    }
}

// The drawing walks go from the highest depth to the lowest, instances of equal depth in list
// order, whether through the array (by the list's runs) or along the links (the cursor, and the
// walk once the list has no runs to go by): in lists of runs of one and of long runs, long
// enough for the walk to read ahead, with and without NaN depths. An instance that joins during
// the walk is met when its place is ahead: one of a lower depth, and one of the depth being
// walked (after the rest of its run); one of a higher depth is not.
TEST(InstanceContainers, BackToFrontWalksGoFromTheHighestDepthDown) {
    struct Case {
        const char* name;
        int32_t count;
        int32_t depths;  // instance k has depth (k * 7) % depths
        bool nan;        // one instance more with a NaN depth, placed first (no runs)
        int32_t joinAt;  // the visit at which an instance joins; -1 none
        float joinBy;    // its depth beside the visited one's
        bool met;        // whether the walk meets it
    };
    const Case cases[] = {
        {"runs of one", 50, 1000, false, -1, 0, false},
        {"long runs", 90, 3, false, -1, 0, false},
        {"one run", 40, 1, false, -1, 0, false},
        {"a NaN depth", 40, 3, true, -1, 0, false},
        {"a lower depth joins", 90, 3, false, 5, -0.5f, true},
        {"the walked depth joins", 90, 3, false, 5, 0, true},
        {"a higher depth joins", 90, 3, false, 5, 0.5f, false},
        {"a lower depth joins at the last run", 90, 3, false, 70, -0.5f, true},
        {"the walked depth joins late", 90, 3, false, 88, 0, true},
        {"a lower depth joins without runs", 40, 3, true, 5, -0.5f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool viaArray : {true, false}) {
            RoomInstanceList list;
            std::vector<CInstance*> made;
            // The NaN goes first: at the tail it would take every later instance after it.
            for (int32_t k = c.nan ? -1 : 0; k < c.count; ++k) {
                made.push_back(new CInstance(0, 0, 100001 + k, -1, false));
                made.back()->depth =
                    k < 0 ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>((k * 7) % c.depths);
                InstanceList_InsertByDepth(list, made.back());
            }
            // Back to front: the list (in increasing depth) by its runs from the last.
            std::vector<CInstance*> expected;
            for (CInstance* i = list.tail; i != nullptr;) {
                CInstance* first = i;
                while (first->prev != nullptr && (first->prev->depth == i->depth ||
                                                  (first->prev->depth != first->prev->depth && i->depth != i->depth)))
                    first = first->prev;
                for (CInstance* j = first; j != i->next; j = j->next) expected.push_back(j);
                i = first->prev;
            }
            CInstance* joined = nullptr;
            std::vector<CInstance*> seen;
            auto visit = [&](CInstance* i) {
                seen.push_back(i);
                if (static_cast<int32_t>(seen.size()) - 1 != c.joinAt) return;
                joined = new CInstance(0, 0, 300000, -1, false);
                joined->depth = i->depth + c.joinBy;
                made.push_back(joined);
                InstanceList_InsertByDepth(list, joined);
            };
            if (viaArray) {
                InstanceList_WalkBackToFront(list, visit);
            } else {
                InstanceBackToFront cursor;
                for (cursor.Start(list); cursor.at != nullptr; cursor.Next()) visit(cursor.at);
            }
            if (joined == nullptr) {
                EXPECT_EQ(seen, expected) << (viaArray ? "array" : "links");
            } else {
                const auto at = std::find(seen.begin(), seen.end(), joined);
                EXPECT_EQ(at != seen.end(), c.met) << (viaArray ? "array" : "links");
                if (at != seen.end()) {
                    // Met after everything of its own depth or higher, before everything lower.
                    for (auto other = seen.begin(); other != seen.end(); ++other) {
                        const float d = (*other)->depth;
                        if (other == at || d != d) continue;
                        if (other < at)
                            EXPECT_GE(d, joined->depth) << (viaArray ? "array" : "links");
                        else
                            EXPECT_LT(d, joined->depth) << (viaArray ? "array" : "links");
                    }
                    seen.erase(at);
                }
                EXPECT_EQ(seen, expected) << (viaArray ? "array" : "links");
            }
            for (CInstance* i : made) Instance_Delete(i);
        }
    }
}

TEST(InstanceContainers, IdTableLookups) {
    EXPECT_EQ(Instance_Lookup(-5), nullptr);
    CInstance* a = new CInstance(0, 0, 100001, -1, false);
    CInstance* b = new CInstance(0, 0, 100001 + 512, -1, false);  // same bucket
    Instance_HashInsert(a);
    Instance_HashInsert(b);
    EXPECT_EQ(Instance_Lookup(100001), a);
    EXPECT_EQ(Instance_Lookup(100513), b);
    EXPECT_TRUE(Instance_HashRemove(100001));
    EXPECT_FALSE(Instance_HashRemove(100001));
    EXPECT_EQ(Instance_Lookup(100001), nullptr);
    EXPECT_EQ(Instance_Lookup(100513), b);
    Instance_HashRemove(100513);
    Instance_Delete(a);
    Instance_Delete(b);
}

// The walk of the id table goes by id modulo 512, and within that in the order the entries were
// added, whatever their ids: ids far apart, a negative id, a second entry under an id. A look-up
// finds the earliest entry of its id, and the next one takes its place when it goes.
TEST(InstanceContainers, IdTableWalkOrderAndRepeatedIds) {
    struct Made {
        const char* name;
        int32_t id;
    };
    // In the order added.
    const Made made[] = {
        {"late id of group 161", 100001 + 512},
        {"group 5", 5},
        {"early id of group 161", 100001},
        {"group 511, last page", 2147483647},
        {"negative, group 505", -7},
        {"group 161, three pages on", 100001 + 3 * 4096},
        {"second entry of 100001", 100001},
        {"group 0", 4096 * 100},
    };
    const int32_t before = Instance_HashCount();
    std::vector<CInstance*> instances;
    for (const Made& m : made) {
        instances.push_back(new CInstance(0, 0, m.id, -1, false));
        Instance_HashInsert(instances.back());
    }
    EXPECT_EQ(Instance_HashCount(), before + 8);
    // The walk as indexes into instances (entries of other tests' instances left out).
    struct Walk {
        const std::vector<CInstance*>* instances;
        std::vector<int32_t> order;
    };
    auto walk = [&] {
        Walk w{&instances, {}};
        Instance_ForEach(
            [](CInstance* i, void* user) {
                auto& w = *static_cast<Walk*>(user);
                auto at = std::find(w.instances->begin(), w.instances->end(), i);
                if (at != w.instances->end()) w.order.push_back(static_cast<int32_t>(at - w.instances->begin()));
            },
            &w);
        return w.order;
    };
    // Group 0, group 5, group 161 in the order added (the later id first), group 505, group 511.
    EXPECT_EQ(walk(), (std::vector<int32_t>{7, 1, 0, 2, 5, 6, 4, 3}));
    EXPECT_EQ(Instance_Lookup(100001), instances[2]);
    EXPECT_EQ(Instance_Lookup(2147483647), instances[3]);
    EXPECT_EQ(Instance_Lookup(-7), nullptr);
    EXPECT_EQ(Instance_Lookup(100002), nullptr);
    EXPECT_EQ(Instance_Lookup(100001 + 4 * 4096), nullptr);
    EXPECT_EQ(instances[2]->idEntries, 1);

    // The first entry of 100001 goes: the second is found, and keeps its place in the walk.
    EXPECT_TRUE(Instance_HashRemoveInstance(instances[2]));
    EXPECT_EQ(instances[2]->idEntries, 0);
    EXPECT_FALSE(Instance_HashRemoveInstance(instances[2]));
    EXPECT_EQ(Instance_Lookup(100001), instances[6]);
    EXPECT_EQ(walk(), (std::vector<int32_t>{7, 1, 0, 5, 6, 4, 3}));
    // Added again, it now comes after the other entry of its id.
    Instance_HashInsert(instances[2]);
    EXPECT_EQ(Instance_Lookup(100001), instances[6]);
    EXPECT_EQ(walk(), (std::vector<int32_t>{7, 1, 0, 5, 6, 2, 4, 3}));
    // A removal by id takes the earliest entry; the negative id goes by its instance.
    EXPECT_TRUE(Instance_HashRemove(100001));
    EXPECT_EQ(Instance_Lookup(100001), instances[2]);
    EXPECT_TRUE(Instance_HashRemoveInstance(instances[4]));
    EXPECT_FALSE(Instance_HashRemove(-7));
    EXPECT_EQ(walk(), (std::vector<int32_t>{7, 1, 0, 5, 2, 3}));
    EXPECT_EQ(Instance_HashCount(), before + 6);
    for (CInstance* i : instances) {
        while (i->idEntries > 0) EXPECT_TRUE(Instance_HashRemoveInstance(i));
        Instance_Delete(i);
    }
    EXPECT_EQ(Instance_HashCount(), before);
    EXPECT_EQ(Instance_Lookup(2147483647), nullptr);
    EXPECT_EQ(Instance_Lookup(100001), nullptr);
}

// A room deleting all of its instances takes them out of the id table, and leaves every entry
// that names another instance: those of a current room while a persistent room away is deleted,
// and one outside every room list. The table emptied whole keeps working.
TEST(InstanceContainers, RoomDeletingItsInstancesLeavesTheOtherIdEntries) {
    auto made = [](CRoom* room, int32_t id, bool listed, bool deactivated) {
        auto* i = new CInstance(0, 0, id, -1, false);
        if (deactivated)
            InstanceList_Append(room->deactivatedList, i);
        else
            InstanceList_InsertByDepth(room->active, i);
        if (listed) Instance_HashInsert(i);
        return i;
    };
    const int32_t before = Instance_HashCount();
    CRoom* away = Room_New();
    CRoom* current = Room_New();
    made(away, 100001, false, false);
    made(away, 100002, false, true);
    CInstance* a = made(current, 100003, true, false);
    CInstance* b = made(current, 100004, true, true);
    Room_Delete(away);
    EXPECT_EQ(Instance_HashCount(), before + 2);
    EXPECT_EQ(Instance_Lookup(100003), a);
    EXPECT_EQ(Instance_Lookup(100004), b);

    auto* outside = new CInstance(0, 0, 100005, -1, false);
    Instance_HashInsert(outside);
    Room_Delete(current);
    EXPECT_EQ(Instance_HashCount(), before + 1);
    EXPECT_EQ(Instance_Lookup(100003), nullptr);
    EXPECT_EQ(Instance_Lookup(100004), nullptr);
    EXPECT_EQ(Instance_Lookup(100005), outside);
    EXPECT_TRUE(Instance_HashRemoveInstance(outside));
    Instance_Delete(outside);

    if (before != 0) return;  // the whole table is emptied only when it holds one room's instances
    CRoom* room = Room_New();
    for (int32_t k = 0; k < 1000; ++k) made(room, 100010 + k, true, k % 10 == 0);
    Room_Delete(room);
    EXPECT_EQ(Instance_HashCount(), 0);
    EXPECT_EQ(Instance_Lookup(100010), nullptr);
    EXPECT_EQ(Instance_Lookup(101009), nullptr);
    auto* again = new CInstance(0, 0, 100010, -1, false);
    Instance_HashInsert(again);
    EXPECT_EQ(Instance_Lookup(100010), again);
    EXPECT_TRUE(Instance_HashRemoveInstance(again));
    Instance_Delete(again);
}

TEST(EventNames, DescriptionsAndKeyNames) {
    struct Case {
        int32_t type, number;
        const char* text;
    } cases[] = {
        {0, 0, "Create Event"},
        {2, 3, "Alarm Event for alarm 3"},
        {9, 65, "Key Press Event for A-key Key"},
        {5, 20, "Keyboard Event for <unknown> Key"},
        {5, 0x70, "Keyboard Event for F1 Key"},
        {10, 100, "Key Release Event for Keypad-4 Key"},
        {6, 53, "Mouse Event for Glob Left Pressed"},
        {7, 13, "Other Event: User Defined 3"},
        {7, 72, "Async Event: Save-Load"},
        {7, 65, "Async Event: <unknown>"},
        {8, 0, "Draw Event"},
        {12, 0, "<Unknown Event>"},
    };
    for (const Case& c : cases) EXPECT_STREQ(Event_GetDescription(c.type, c.number), c.text) << c.type << "/" << c.number;
    EXPECT_STREQ(Event_GetShortDescription(3, 1), "BeginStep");
    EXPECT_STREQ(Event_GetShortDescription(9, 32), "press <Space>");
}

TEST_F(ObjectRoomTest, RecursionStopsAtThe33rdLevelAndOuterLevelsFinish) {
    // User event 0 performs itself, then prints on the way out.
    const std::string code = R"(
.code again
    push.i 0
    conv.i.v
    call.i event_user 1
    popz.v
    push.s "out"
    conv.s.v
    call.i show_debug_message 1
    popz.v
    exit.i
)";
    ObjectDesc o;
    o.name = "o";
    o.events = {{7, 10, 0}};
    objects.push_back(o);
    RoomDesc r;
    r.name = "r";
    r.instances = {{0, 0, 0, 100001, -1, 1, 1, 0xFFFFFFFF, 0}};
    rooms.push_back(r);
    ASSERT_TRUE(Load(code));
    StartGame();
    CInstance* i = Instance_Lookup(100001);
    ASSERT_NE(i, nullptr);
    Event_Perform(i, i, EVENT_OTHER, OTHER_USER0);
    const std::string out = Out();
    EXPECT_NE(out.find("PerformEvent recursion depth failure"), std::string::npos);
    EXPECT_EQ(g_EventDepth, 0);
    // The fatal error ends the game; the 32 levels that ran come back out.
    size_t outs = 0;
    for (size_t p = out.find("out\n"); p != std::string::npos; p = out.find("out\n", p + 1)) ++outs;
    EXPECT_LE(outs, 32u);
}

TEST_F(ObjectRoomTest, PendingRoomChangeLetsOnlyPersistentInstancesRunTheirEvents) {
    ObjectDesc plain;
    plain.name = "plain";
    ObjectDesc kept = plain;
    kept.name = "kept";
    kept.persistent = true;
    objects = {plain, kept};
    RoomDesc r;
    r.name = "r";
    r.instances = {{0, 0, 0, 100001, -1, 1, 1, 0xFFFFFFFF, 0}, {0, 0, 1, 100002, -1, 1, 1, 0xFFFFFFFF, 0}};
    rooms.push_back(r);
    ASSERT_TRUE(Load(PrintCode("x", "x")));
    StartGame();
    CInstance* a = Instance_Lookup(100001);
    CInstance* b = Instance_Lookup(100002);
    RoomChangeCode = 0;
    EXPECT_FALSE(Event_AllowedNow(a, EVENT_DESTROY));
    EXPECT_TRUE(Event_AllowedNow(b, EVENT_DESTROY));
    EXPECT_TRUE(Event_AllowedNow(b, EVENT_ALARM));
    EXPECT_FALSE(Event_AllowedNow(b, EVENT_STEP));
    EXPECT_FALSE(Event_AllowedNow(b, EVENT_DRAW));
    RoomChangeCode = kRoomChangeNone;
    EXPECT_TRUE(Event_AllowedNow(a, EVENT_STEP));
}

TEST(ObjectBase, SettersStoreByKindAndRespectExtensible) {
    QVObjectBase_PurgePool();
    QVObjectBase* o = QVObjectBase::Alloc(0, VALUE_UNDEFINED);
    QVObjectBase* target = QVObjectBase::Alloc(0, VALUE_UNDEFINED);
    o->AddReal("r", 2.5, PROP_ENUMERABLE);
    o->AddBool("b", true, 0);
    o->AddInt("i", -3, 0);
    o->AddString("s", "text", PROP_WRITABLE);
    o->AddNull("n", 0);
    o->AddObject("o", target, 0);
    int marker = 0;
    o->AddPointer("p", &marker, PROP_ENUMERABLE);  // a raw pointer, not owned
    o->AddString("r", "replaced", 0);  // the old value is released and replaced
    // A copy of a script value: a string gains a reference; an array without an owner takes
    // the property's slot as its owner.
    RValue text = RValue_MakeUndefined();
    RValue_InitString(&text, "shared");
    o->AddRValue("v", &text, PROP_WRITABLE);
    EXPECT_EQ(o->FindSlot("v")->pRefString, text.pRefString);
    EXPECT_EQ(text.pRefString->m_refCount, 2);
    RValue_Release(&text);
    EXPECT_STREQ(RValue_GetString(o->FindSlot("v")), "shared");
    EXPECT_EQ(o->FindSlot("v")->flags, PROP_WRITABLE);
    RValue list = RValue_MakeUndefined();
    list.kind = VALUE_ARRAY;
    list.pRefArray = RefArray_Create(nullptr);
    ASSERT_EQ(list.pRefArray->owner, nullptr);
    o->AddRValue("a", &list, 0);
    EXPECT_EQ(o->FindSlot("a")->pRefArray, list.pRefArray);
    EXPECT_EQ(list.pRefArray->owner, o->FindSlot("a"));
    RValue_Release(&list);
    EXPECT_EQ(RValue_Kind(o->FindSlot("b")), VALUE_REAL);
    EXPECT_EQ(o->FindSlot("b")->val, 1.0);
    EXPECT_EQ(o->FindSlot("i")->val, -3.0);
    EXPECT_STREQ(RValue_GetString(o->FindSlot("s")), "text");
    EXPECT_EQ(o->FindSlot("s")->flags, PROP_WRITABLE);
    EXPECT_EQ(RValue_Kind(o->FindSlot("n")), VALUE_NULL);
    EXPECT_EQ(o->FindSlot("o")->pObj, target);
    EXPECT_STREQ(RValue_GetString(o->FindSlot("r")), "replaced");
    EXPECT_EQ(RValue_Kind(o->FindSlot("p")), VALUE_PTR);
    EXPECT_EQ(o->FindSlot("p")->ptr, &marker);
    EXPECT_EQ(o->FindSlot("p")->flags, PROP_ENUMERABLE);
    // A property made by lookup starts undefined.
    EXPECT_EQ(RValue_Kind(o->FindSlot("fresh")), VALUE_UNDEFINED);
    // The object it holds is reached by marking.
    ++g_MarkPass;
    std::vector<uint8_t> marks(static_cast<size_t>(g_ObjectTable.capacity), 0);
    o->Mark(marks.data(), static_cast<int32_t>(marks.size()));
    EXPECT_EQ(marks[static_cast<size_t>(target->m_tableIndex)], 1);
    // Not extensible (an internal property, held beside the script's properties): setters do
    // nothing. A script property of that name changes nothing.
    o->AddReal("[[Extensible]]", 0, 0);
    EXPECT_TRUE(o->IsExtensible());
    o->m_jsFlags |= QVObjectBase::JSF_HAS_EXTENSIBLE;
    EXPECT_FALSE(o->IsExtensible());
    o->AddReal("late", 1, 0);
    EXPECT_EQ(o->m_properties->FindByName("late"), nullptr);
    QVObjectBase::Free(o);
    QVObjectBase::Free(target);
    // A pooled object comes back without the old properties.
    QVObjectBase* again = QVObjectBase::Alloc(1, VALUE_REAL);
    EXPECT_TRUE(again->m_properties == nullptr || again->m_properties->FindByName("r") == nullptr);
    EXPECT_TRUE(again->IsExtensible());
    QVObjectBase::Free(again);
    QVObjectBase_PurgePool();
}

// The record an instance writes into a game save, as bytes.
static std::vector<uint8_t> SavedRecord(CInstance& instance) {
    const int32_t id = Buffer_Create(64, 1, 1);  // grow
    IBuffer* buffer = Buffer_Get(id);
    EXPECT_TRUE(instance.Save(buffer));
    const int32_t written = buffer->Seek(1, 0);
    std::vector<uint8_t> bytes(buffer->m_pData, buffer->m_pData + written);
    Buffer_Delete(id);
    return bytes;
}

TEST(InstanceSave, AlarmsAndNamedVariablesMadeOnDemandReadCopyAndSaveAsAlwaysThere) {
    // A new instance holds neither alarms nor a named list, and reads as holding all -1 and none.
    CInstance fresh(4, 5, 100011, -1, false);
    EXPECT_EQ(fresh.alarmBlock, nullptr);
    EXPECT_EQ(fresh.Variables(), nullptr);
    for (int32_t a = -1; a <= INSTANCE_ALARM_COUNT; ++a) EXPECT_EQ(fresh.GetAlarm(a), -1);
    fresh.SetAlarm(2, -1);
    EXPECT_EQ(fresh.alarmBlock, nullptr);
    // One that made both and holds the same: the same record, byte for byte.
    CInstance made(4, 5, 100011, -1, false);
    made.SetAlarm(0, 7);
    made.SetAlarm(0, -1);
    ASSERT_NE(made.alarmBlock, nullptr);
    ASSERT_NE(QVObjectBase_ListToWrite(&made), nullptr);
    EXPECT_EQ(SavedRecord(fresh), SavedRecord(made));

    // Copy takes the alarms and named variables, or their absence.
    CInstance source(0, 0, 100012, -1, false);
    source.SetAlarm(11, 9);
    const RValue five = RValue_MakeReal(5);
    QVObjectBase_ListToWrite(&source)->SetValueById(100003, ARRAY_INDEX_NONE, &five);
    CInstance target(0, 0, 100013, -1, false);
    target.Copy(&source, false);
    EXPECT_EQ(target.GetAlarm(11), 9);
    EXPECT_EQ(target.GetAlarm(10), -1);
    ASSERT_NE(target.Variables(), nullptr);
    EXPECT_TRUE(target.Variables()->ContainsId(100003));
    source.Copy(&fresh, false);
    EXPECT_EQ(source.GetAlarm(11), -1);
    EXPECT_EQ(source.alarmBlock, nullptr);
    EXPECT_EQ(source.Variables()->Count(), 0);
    for (CInstance* i : {&fresh, &made, &source, &target}) ObjectTable_Remove(i->m_tableIndex);
}

TEST(InstanceSave, RecordRoundTripsAndAShortBufferFails) {
    CInstance a(12.5f, -3, 100007, -1, false);
    a.SetAlarm(3, 44);
    a.imageBlend = 0x123456;
    a.depth = -9;
    a.pathPosition = 0.25f;
    a.timelineLoop = 1;
    a.persistent = 1;
    const int32_t id = Buffer_Create(64, 1, 1);  // grow
    IBuffer* buffer = Buffer_Get(id);
    ASSERT_NE(buffer, nullptr);
    ASSERT_TRUE(a.Save(buffer));
    const int32_t written = buffer->Seek(1, 0);
    buffer->Seek(0, 0);
    CInstance b(0, 0, 1, -1, false);
    ASSERT_TRUE(b.Load(buffer, false));
    EXPECT_EQ(b.id, 100007);
    EXPECT_FLOAT_EQ(b.x, 12.5f);
    EXPECT_FLOAT_EQ(b.y, -3);
    EXPECT_EQ(b.GetAlarm(3), 44);
    EXPECT_EQ(b.imageBlend, 0x123456);
    EXPECT_FLOAT_EQ(b.depth, -9);
    EXPECT_FLOAT_EQ(b.pathPosition, 0.25f);
    EXPECT_EQ(b.timelineLoop, 1);
    EXPECT_EQ(b.persistent, 1);
    // The same record cut short.
    buffer->Seek(0, 0);
    buffer->Resize(written / 2);
    CInstance c(0, 0, 1, -1, false);
    EXPECT_FALSE(c.Load(buffer, false));
    ObjectTable_Remove(a.m_tableIndex);
    ObjectTable_Remove(b.m_tableIndex);
    ObjectTable_Remove(c.m_tableIndex);
    Buffer_Delete(id);
}
