// A large map keeps the order a game sees (buckets by CRC-32 & mask, then the order in which
// the entries arrived) through adds, deletes, re-adds, replaces and keys that share a hash,
// whatever the map uses to find its keys: the walk of ds_map_find_first/next, the text of
// ds_map_write and the JSON of json_encode all follow the order computed here from first
// principles.
#include "data/DS_TestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "builtins/Json_Convert.h"
#include "data/DS_Map.h"

using namespace dstest;

namespace {

// CRC-32 without the final inversion, bit by bit (the map's hash, written out here so the
// expected order does not lean on the code under test).
uint32_t Crc(const void* bytes, size_t length) {
    uint32_t crc = 0xFFFFFFFFu;
    const auto* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < length; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc;
}

// One entry of the model: its key as a value, and the value it holds.
struct ModelEntry {
    Arg key;
    double value;
};

// Whether a key the map answered is the model's key: same kind and same text or payload.
bool SameKey(const RValue& got, const Arg& want) {
    RValue w = MakeArg(want);
    bool same = (got.kind & 0xFFFFFFu) == (w.kind & 0xFFFFFFu);
    if (same && w.kind == VALUE_STRING) same = std::string(RValue_GetString(&got)) == RValue_GetString(&w);
    else if (same && w.kind == VALUE_INT32) same = got.v32 == w.v32;
    else if (same) same = got.v64 == w.v64;
    RValue_Release(&w);
    return same;
}

// The JSON of a map, empty when it gives none.
std::string JsonOf(int32_t map) {
    char* json = nullptr;
    Json_EncodeMap(map, &json);
    std::string text = json != nullptr ? json : "";
    MEM_FREE(json);
    return text;
}

uint32_t KeyHash(const Arg& key) {
    if (auto* s = std::get_if<const char*>(&key)) return Crc(*s, std::strlen(*s));
    RValue v = MakeArg(key);
    uint32_t h = Crc(&v.v64, 8);
    RValue_Release(&v);
    return h;
}

class DS_MapOrder : public DsFixture {
protected:
    // The model's entries in the order the map must walk them.
    std::vector<ModelEntry> Expected(uint32_t mask) const {
        std::vector<ModelEntry> order = model;
        std::stable_sort(order.begin(), order.end(), [mask](const ModelEntry& a, const ModelEntry& b) {
            return (KeyHash(a.key) & mask) < (KeyHash(b.key) & mask);
        });
        return order;
    }
    // The text of a map of one bucket filled in the given order: what a map walking its entries
    // in that order writes.
    std::string WrittenInOrder(const std::vector<ModelEntry>& order) {
        const int32_t reference = Id("ds_map_create", {1.0});
        for (const ModelEntry& e : order) Call("ds_map_add", {double(reference), e.key, e.value});
        return Call("ds_map_write", {double(reference)}).Text();
    }
    void Add(int32_t map, const Arg& key, double value) {
        EXPECT_EQ(Call("ds_map_add", {double(map), key, value}).Real(), 1);
        model.push_back({key, value});
    }
    std::vector<ModelEntry> model;
    std::vector<std::string> texts;  // storage of the string keys
};

}  // namespace

TEST_F(DS_MapOrder, HundredThousandKeysWalkWriteAndEncodeInTheBucketOrder) {
    const int32_t m = Id("ds_map_create");
    constexpr int kKeys = 100000;
    texts.reserve(kKeys);
    for (int i = 0; i < kKeys; ++i) texts.push_back("key" + std::to_string(i));
    // Strings, int32, int64 and real keys, and bool keys, which never match one another and so
    // stack up as entries of one hash.
    for (int i = 0; i < kKeys; ++i) {
        switch (i % 5) {
            case 0: Add(m, texts[i].c_str(), i); break;
            case 1: Add(m, I32{i}, i); break;
            case 2: Add(m, I64{int64_t{i} << 33}, i); break;
            case 3: Add(m, i + 0.5, i); break;
            default: Add(m, i % 1000 == 4 ? Arg(Bool{true}) : Arg(texts[i].c_str()), i); break;
        }
    }
    // Delete every third entry (bools cannot be deleted: they never match), replace the values
    // of some, add some of the deleted ones again: they go to the tail of their bucket.
    std::vector<ModelEntry> kept;
    for (size_t k = 0; k < model.size(); ++k) {
        const bool isBool = std::holds_alternative<Bool>(model[k].key);
        if (k % 3 == 0 && !isBool) {
            Call("ds_map_delete", {double(m), model[k].key});
            continue;
        }
        if (k % 7 == 0 && !isBool) {
            EXPECT_EQ(Call("ds_map_replace", {double(m), model[k].key, -1.0 * k}).Real(), 1);
            model[k].value = -1.0 * k;
        }
        kept.push_back(model[k]);
    }
    std::vector<ModelEntry> deleted;
    for (size_t k = 0; k < model.size(); k += 3)
        if (!std::holds_alternative<Bool>(model[k].key)) deleted.push_back(model[k]);
    model = kept;
    for (size_t k = 0; k < deleted.size(); k += 2) Add(m, deleted[k].key, 7.0);
    ASSERT_EQ(Call("ds_map_size", {double(m)}).Real(), static_cast<double>(model.size()));

    const std::vector<ModelEntry> order = Expected(CDS_Map::kDefaultBuckets - 1);
    // Every key is found with its value, and the walk by find_first/find_next gives the order.
    // (find_next finds no int32 or bool key, so it cannot step past one: the walk is checked
    // from every other key.)
    for (const ModelEntry& e : model) {
        if (std::holds_alternative<Bool>(e.key)) continue;
        ASSERT_EQ(Call("ds_map_find_value", {double(m), e.key}).Real(), e.value);
    }
    EXPECT_TRUE(SameKey(Call("ds_map_find_first", {double(m)}).v, order[0].key));
    for (size_t k = 0; k + 1 < order.size(); ++k) {
        if (std::holds_alternative<Bool>(order[k].key) || std::holds_alternative<I32>(order[k].key)) continue;
        ASSERT_TRUE(SameKey(Call("ds_map_find_next", {double(m), order[k].key}).v, order[k + 1].key))
            << "after entry " << k;
    }
    EXPECT_TRUE(SameKey(Call("ds_map_find_last", {double(m)}).v, order.back().key));

    // A map of one bucket walks in the order its entries arrived: filled in the expected order,
    // its text and its JSON are those the large map must give.
    const int32_t reference = Id("ds_map_create", {1.0});
    for (const ModelEntry& e : order) Call("ds_map_add", {double(reference), e.key, e.value});
    ASSERT_EQ(Call("ds_map_size", {double(reference)}).Real(), static_cast<double>(order.size()));
    EXPECT_EQ(Call("ds_map_write", {double(m)}).Text(), Call("ds_map_write", {double(reference)}).Text());
    const std::string json = JsonOf(m);
    EXPECT_GT(json.size(), 1000000u);
    EXPECT_TRUE(json == JsonOf(reference));
}

// A map's bucket table grows with its entries, a few slots at first: at every size on the way,
// with entries deleted and added again between growths, whole numbers waiting to be linked and
// a clear and a copy at the end, the walk both ways, the text and the JSON keep the bucket
// order, in a map of the default bucket count, of a count that is no power of two and of one
// bucket.
TEST_F(DS_MapOrder, GrowingMapsKeepTheBucketOrderAtEverySize) {
    constexpr int kSteps = 1200;
    texts.reserve(kSteps);
    for (int i = 0; i < kSteps; ++i) texts.push_back("k" + std::to_string(i));
    for (const int buckets : {CDS_Map::kDefaultBuckets, 100, 1}) {
        SCOPED_TRACE("buckets " + std::to_string(buckets));
        model.clear();
        const int32_t m = Id("ds_map_create", {double(buckets)});
        const uint32_t mask = static_cast<uint32_t>(buckets - 1);
        auto check = [&](int32_t map) {
            const std::vector<ModelEntry> order = Expected(mask);
            ASSERT_EQ(Call("ds_map_size", {double(map)}).Real(), static_cast<double>(order.size()));
            ASSERT_FALSE(order.empty());
            ASSERT_TRUE(SameKey(Call("ds_map_find_first", {double(map)}).v, order.front().key));
            ASSERT_TRUE(SameKey(Call("ds_map_find_last", {double(map)}).v, order.back().key));
            for (size_t k = 0; k + 1 < order.size(); ++k) {
                ASSERT_TRUE(SameKey(Call("ds_map_find_next", {double(map), order[k].key}).v, order[k + 1].key))
                    << "after entry " << k << " of " << order.size();
                ASSERT_TRUE(SameKey(Call("ds_map_find_previous", {double(map), order[k + 1].key}).v, order[k].key))
                    << "before entry " << k + 1 << " of " << order.size();
            }
            for (const ModelEntry& e : order) ASSERT_EQ(Call("ds_map_find_value", {double(map), e.key}).Real(), e.value);
            const int32_t reference = Id("ds_map_create", {1.0});
            for (const ModelEntry& e : order) Call("ds_map_add", {double(reference), e.key, e.value});
            EXPECT_EQ(Call("ds_map_write", {double(map)}).Text(), Call("ds_map_write", {double(reference)}).Text());
            EXPECT_TRUE(JsonOf(map) == JsonOf(reference));
            Call("ds_map_destroy", {double(reference)});
        };
        std::vector<ModelEntry> deleted;
        for (int step = 0; step < kSteps; ++step) {
            // Strings, reals off whole numbers, and whole numbers, which wait in their cells
            // until something walks the map.
            switch (step % 3) {
                case 0: Add(m, texts[step].c_str(), step); break;
                case 1: Add(m, step + 0.5, step); break;
                default: Add(m, double(step), step); break;
            }
            if (step % 5 == 4) {
                const size_t at = (static_cast<size_t>(step) * 7) % model.size();
                ASSERT_EQ(Call("ds_map_delete", {double(m), model[at].key}).error, "");
                deleted.push_back(model[at]);
                model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
            }
            if (step % 11 == 10 && !deleted.empty()) {
                Add(m, deleted.back().key, -step);
                deleted.pop_back();
            }
            const int n = step + 1;
            if ((n & (n - 1)) == 0 || ((n - 1) & (n - 2)) == 0 || n % 97 == 0) {
                SCOPED_TRACE("step " + std::to_string(step));
                check(m);
                if (HasFatalFailure()) return;
            }
        }
        check(m);
        const int32_t copy = Id("ds_map_create", {double(buckets)});
        Call("ds_map_copy", {double(copy), double(m)});
        check(copy);
        // Cleared, the map is filled again through the table it has.
        Call("ds_map_clear", {double(m)});
        model.clear();
        for (int i = 0; i < 40; ++i) Add(m, texts[kSteps - 1 - i].c_str(), i);
        check(m);
        if (HasFatalFailure()) return;
    }
}

// Reading a map's text back, copying it and clearing it rebuild the lookups with the entries.
TEST_F(DS_MapOrder, ReadCopyAndClearKeepLookupsInStep) {
    const int32_t m = Id("ds_map_create", {64.0});
    for (int i = 0; i < 5000; ++i) Add(m, double(i), i);
    const std::string text = Call("ds_map_write", {double(m)}).Text();
    const int32_t read = Id("ds_map_create", {64.0});
    Call("ds_map_read", {double(read), text.c_str()});
    const int32_t copy = Id("ds_map_create", {64.0});
    Call("ds_map_copy", {double(copy), double(m)});
    for (int32_t id : {read, copy}) {
        EXPECT_EQ(Call("ds_map_write", {double(id)}).Text(), text);
        for (int i = 0; i < 5000; i += 37) ASSERT_EQ(Call("ds_map_find_value", {double(id), double(i)}).Real(), i);
        EXPECT_EQ(Call("ds_map_add", {double(id), 4999.0, 0.0}).Real(), 0);
    }
    // A text may hold a key twice: lookups answer the first entry, then, once it is deleted,
    // the second.
    const int32_t one = Id("ds_map_create", {1.0}), two = Id("ds_map_create", {1.0});
    Call("ds_map_add", {double(one), "k", 1.0});
    Call("ds_map_add", {double(two), "k", 2.0});
    const std::string twice =
        Call("ds_map_write", {double(one)}).Text() + "," + Call("ds_map_write", {double(two)}).Text();
    Call("ds_map_read", {double(read), twice.c_str()});
    EXPECT_EQ(Call("ds_map_size", {double(read)}).Real(), 2);
    EXPECT_EQ(Call("ds_map_find_value", {double(read), "k"}).Real(), 1);
    Call("ds_map_delete", {double(read), "k"});
    EXPECT_EQ(Call("ds_map_find_value", {double(read), "k"}).Real(), 2);
    Call("ds_map_clear", {double(m)});
    EXPECT_TRUE(Call("ds_map_find_value", {double(m), 10.0}).IsUndefined());
    EXPECT_EQ(Call("ds_map_add", {double(m), 10.0, 3.0}).Real(), 1);
    EXPECT_EQ(Call("ds_map_find_value", {double(m), 10.0}).Real(), 3);
}

// A map whose entries outnumber its buckets finds its keys through an index made on the way:
// duplicate keys read from a text keep their order whether the index was made before or after
// them, and a cleared map finds its keys again by walking its chains.
TEST_F(DS_MapOrder, IndexMadeMidFillKeepsTheFirstOfDuplicateKeys) {
    const int32_t one = Id("ds_map_create", {1.0}), two = Id("ds_map_create", {1.0});
    Call("ds_map_add", {double(one), "k", 1.0});
    Call("ds_map_add", {double(two), "k", 2.0});
    const std::string k1 = Call("ds_map_write", {double(one)}).Text();
    const std::string k2 = Call("ds_map_write", {double(two)}).Text();
    for (int before : {0, 1, 3}) {
        std::string text = k1;
        for (int i = 0; i < before; ++i) {
            const int32_t filler = Id("ds_map_create", {1.0});
            Call("ds_map_add", {double(filler), double(i), double(i)});
            text += "," + Call("ds_map_write", {double(filler)}).Text();
        }
        text += "," + k2;
        const int32_t m = Id("ds_map_create", {2.0});
        Call("ds_map_read", {double(m), text.c_str()});
        ASSERT_EQ(Call("ds_map_size", {double(m)}).Real(), before + 2.0);
        EXPECT_EQ(Call("ds_map_find_value", {double(m), "k"}).Real(), 1) << before;
        Call("ds_map_delete", {double(m), "k"});
        EXPECT_EQ(Call("ds_map_find_value", {double(m), "k"}).Real(), 2) << before;
        Call("ds_map_clear", {double(m)});
        EXPECT_EQ(Call("ds_map_add", {double(m), "k", 3.0}).Real(), 1);
        EXPECT_EQ(Call("ds_map_add", {double(m), "k", 4.0}).Real(), 0);
        EXPECT_EQ(Call("ds_map_find_value", {double(m), "k"}).Real(), 3);
    }
}

namespace {

// Find's rule written out over the model in walk order: the first entry of the key's hash
// whose key is equal (reals within the epsilon).
class ModelFinder {
public:
    explicit ModelFinder(const std::vector<ModelEntry>& order) {
        for (const ModelEntry& e : order) m_byHash[KeyHash(e.key)].push_back(&e);
    }
    const ModelEntry* Find(const Arg& key) const {
        auto it = m_byHash.find(KeyHash(key));
        if (it == m_byHash.end()) return nullptr;
        RValue k = MakeArg(key);
        const ModelEntry* found = nullptr;
        for (const ModelEntry* e : it->second) {
            RValue s = MakeArg(e->key);
            const bool equal = RValue_Equal(&s, &k);
            RValue_Release(&s);
            if (equal) {
                found = e;
                break;
            }
        }
        RValue_Release(&k);
        return found;
    }

private:
    std::unordered_map<uint32_t, std::vector<const ModelEntry*>> m_byHash;
};

// The CRC-32 of eight bytes is linear in their bits: the changes of the hash that flipping
// subsets of the 33 low mantissa bits of bits makes, reduced by elimination to rows of distinct
// leading bits (change of the hash, bits flipped). A subset that changes nothing, when one turns
// up, goes to none.
using HashRows = std::vector<std::pair<uint32_t, uint64_t>>;
HashRows HashChanges(uint64_t bits, uint64_t* none) {
    const uint32_t base = Crc(&bits, 8);
    HashRows rows;
    *none = 0;
    for (int b = 0; b < 33; ++b) {
        uint64_t flipped = bits ^ (uint64_t{1} << b);
        std::pair<uint32_t, uint64_t> row{Crc(&flipped, 8) ^ base, uint64_t{1} << b};
        for (const auto& r : rows)
            if ((row.first ^ r.first) < row.first) row = {row.first ^ r.first, row.second ^ r.second};
        if (row.first == 0) {
            if (*none == 0) *none = row.second;
            continue;
        }
        rows.push_back(row);
        std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& c) { return a.first > c.first; });
    }
    return rows;
}

double RealOfBits(uint64_t bits) {
    double x;
    std::memcpy(&x, &bits, 8);
    return x;
}

// A real that hashes like the whole number k and lies within 2^-17 of it: a subset of k's low
// mantissa bits whose flip changes nothing.
double AliasOf(double k) {
    uint64_t bits, none;
    std::memcpy(&bits, &k, 8);
    HashChanges(bits, &none);
    return RealOfBits(bits ^ none);
}

// A real within 2^-17 of near that hashes like k: the subset of near's low mantissa bits whose
// change of the hash is that from near's to k's.
double HashTwinNear(double near, double k) {
    uint64_t bits, kbits, none;
    std::memcpy(&bits, &near, 8);
    std::memcpy(&kbits, &k, 8);
    uint32_t want = Crc(&kbits, 8) ^ Crc(&bits, 8);
    uint64_t flips = 0;
    for (const auto& r : HashChanges(bits, &none)) {
        if ((want ^ r.first) < want) {
            want ^= r.first;
            flips ^= r.second;
        }
    }
    return want == 0 ? RealOfBits(bits ^ flips) : near;
}

}  // namespace

// Maps keyed by the reals 0, 1, 2, ... find them without their hash; what a game sees stays
// Find's rule and the bucket order: among whole numbers in and out of order, sparse ones, reals
// just off whole numbers, 0 and -0, int32, int64 and string keys of the same numbers, deleted,
// re-added, replaced and set again.
TEST_F(DS_MapOrder, WholeNumberKeysFindByTheRuleAndWalkInTheBucketOrder) {
    const int32_t m = Id("ds_map_create");
    constexpr int kKeys = 60000;
    for (int i = 0; i < kKeys; ++i) Add(m, double((i * 7919) % kKeys), i);
    for (int i = 0; i < 200; ++i) Add(m, 1e6 + i * 1000.0, i);
    for (int i = 0; i < 200; ++i) Add(m, i + 0.25, i);
    Add(m, -0.0, -1);
    Add(m, I32{5}, 5);
    Add(m, I64{7}, 7);
    Add(m, "9", 9);
    std::vector<ModelEntry> kept;
    std::vector<ModelEntry> deleted;
    for (size_t k = 0; k < model.size(); ++k) {
        if (k % 3 == 0) {
            Call("ds_map_delete", {double(m), model[k].key});
            deleted.push_back(model[k]);
            continue;
        }
        if (k % 7 == 0) {
            EXPECT_EQ(Call("ds_map_replace", {double(m), model[k].key, -1.0 * k}).Real(), 1);
            model[k].value = -1.0 * k;
        } else if (k % 11 == 0) {
            Call("ds_map_set", {double(m), model[k].key, -2.0 * k});
            model[k].value = -2.0 * k;
        }
        kept.push_back(model[k]);
    }
    model = kept;
    for (size_t k = 0; k < deleted.size(); k += 2) Add(m, deleted[k].key, 7.0);
    ASSERT_EQ(Call("ds_map_size", {double(m)}).Real(), static_cast<double>(model.size()));

    const std::vector<ModelEntry> order = Expected(CDS_Map::kDefaultBuckets - 1);
    std::vector<Arg> probes;
    for (const ModelEntry& e : model) probes.push_back(e.key);
    for (int i = kKeys - 5; i < kKeys + 5; ++i) probes.push_back(double(i));
    for (double x : {0.0, -0.0, 5.0, 7.0, 9.0, 3.0 + 1e-7, 1e6 + 500.0, 16777216.0, 0.25})
        probes.push_back(x);
    const ModelFinder finder(order);
    for (const Arg& key : probes) {
        const ModelEntry* want = finder.Find(key);
        Result got = Call("ds_map_find_value", {double(m), key});
        if (want == nullptr) ASSERT_EQ(got.v.kind, VALUE_UNDEFINED);
        else ASSERT_EQ(got.Real(), want->value);
    }
    for (size_t k = 0; k + 1 < order.size(); k += 97) {
        if (std::holds_alternative<I32>(order[k].key)) continue;
        ASSERT_TRUE(SameKey(Call("ds_map_find_next", {double(m), order[k].key}).v, order[k + 1].key)) << k;
        ASSERT_TRUE(SameKey(Call("ds_map_find_previous", {double(m), order[k + 1].key}).v, order[k].key)) << k;
    }
    const int32_t reference = Id("ds_map_create", {1.0});
    for (const ModelEntry& e : order) Call("ds_map_add", {double(reference), e.key, e.value});
    EXPECT_EQ(Call("ds_map_write", {double(m)}).Text(), Call("ds_map_write", {double(reference)}).Text());
    const int32_t copy = Id("ds_map_create");
    Call("ds_map_copy", {double(copy), double(m)});
    EXPECT_EQ(Call("ds_map_write", {double(copy)}).Text(), Call("ds_map_write", {double(reference)}).Text());
    EXPECT_EQ(Call("ds_map_find_value", {double(copy), double((7 * 7919) % kKeys)}).Real(),
              Call("ds_map_find_value", {double(m), double((7 * 7919) % kKeys)}).Real());
}

// The first of equal whole-number keys read from a text is found, then the next once it is
// deleted; a real that hashes like a whole number and lies within the epsilon of it is found in
// its place when it comes first in the bucket, and only while the epsilon holds it.
TEST_F(DS_MapOrder, WholeNumberKeysYieldToEarlierEqualKeys) {
    std::string text;
    const int32_t many = Id("ds_map_create", {1.0});
    for (int i = 0; i < 100; ++i) Call("ds_map_add", {double(many), double(i), double(i)});
    const int32_t again = Id("ds_map_create", {1.0});
    Call("ds_map_add", {double(again), 5.0, 50.0});
    text = Call("ds_map_write", {double(many)}).Text() + "," + Call("ds_map_write", {double(again)}).Text();
    const int32_t m = Id("ds_map_create", {16.0});
    ASSERT_EQ(Call("ds_map_read", {double(m), text.c_str()}).Real(), 0);
    ASSERT_EQ(Call("ds_map_size", {double(m)}).Real(), 101);
    EXPECT_EQ(Call("ds_map_find_value", {double(m), 5.0}).Real(), 5);
    Call("ds_map_delete", {double(m), 5.0});
    EXPECT_EQ(Call("ds_map_find_value", {double(m), 5.0}).Real(), 50);
    Call("ds_map_delete", {double(m), 5.0});
    EXPECT_EQ(Call("ds_map_find_value", {double(m), 5.0}).v.kind, VALUE_UNDEFINED);
    EXPECT_EQ(Call("ds_map_add", {double(m), 5.0, 51.0}).Real(), 1);
    EXPECT_EQ(Call("ds_map_find_value", {double(m), 5.0}).Real(), 51);

    const double alias = AliasOf(5.0);
    ASSERT_NE(alias, 5.0);
    ASSERT_EQ(KeyHash(alias), KeyHash(5.0));
    ASSERT_LE(std::fabs(alias - 5.0), g_ComparisonEpsilon);
    const double epsilon = g_ComparisonEpsilon;
    // Added first, the alias is 5 by Find's rule: 5 itself is refused. Added after 5, it is
    // refused.
    for (bool aliasFirst : {true, false}) {
        const int32_t a = Id("ds_map_create");
        if (aliasFirst) Call("ds_map_add", {double(a), alias, -5.0});
        for (int i = 0; i < 100; ++i) Call("ds_map_add", {double(a), double(i), double(i)});
        EXPECT_EQ(Call("ds_map_add", {double(a), alias, -5.0}).Real(), 0);
        EXPECT_EQ(Call("ds_map_add", {double(a), 42.0, -42.0}).Real(), 0);
        EXPECT_EQ(Call("ds_map_find_value", {double(a), 42.0}).Real(), 42);
        EXPECT_EQ(Call("ds_map_size", {double(a)}).Real(), 100);
        const double found = aliasFirst ? -5 : 5;
        EXPECT_EQ(Call("ds_map_find_value", {double(a), 5.0}).Real(), found) << aliasFirst;
        EXPECT_EQ(Call("ds_map_find_value", {double(a), alias}).Real(), found) << aliasFirst;
        g_ComparisonEpsilon = 0.0;
        EXPECT_EQ(Call("ds_map_exists", {double(a), 5.0}).Real(), aliasFirst ? 0 : 1) << aliasFirst;
        g_ComparisonEpsilon = 0.75;
        EXPECT_EQ(Call("ds_map_find_value", {double(a), 5.0}).Real(), found) << aliasFirst;
        g_ComparisonEpsilon = epsilon;
        if (aliasFirst) {
            Call("ds_map_delete", {double(a), alias});
            EXPECT_EQ(Call("ds_map_exists", {double(a), 5.0}).Real(), 0);
            EXPECT_EQ(Call("ds_map_add", {double(a), 5.0, 5.0}).Real(), 1);
            EXPECT_EQ(Call("ds_map_find_value", {double(a), 5.0}).Real(), 5);
        }
    }
}

// Whole-number keys reach their buckets in the order they came, whatever arrives between them
// and whatever looks at the map first: keys of other kinds, a walk, a delete, a copy, the text
// and the JSON all see the same order, in a map of few buckets and in one of the default count.
TEST_F(DS_MapOrder, WholeNumberKeysTakeTheirPlaceInTheBucketsWhateverComesBetween) {
    for (double buckets : {16.0, 4096.0}) {
        model.clear();
        const int32_t m = Id("ds_map_create", {buckets});
        auto add = [&](int from, int to, double offset) {
            for (int i = from; i < to; ++i) Add(m, i + offset, i);
        };
        auto remove = [&](double key) {
            Call("ds_map_delete", {double(m), key});
            model.erase(std::find_if(model.begin(), model.end(), [key](const ModelEntry& e) {
                const double* d = std::get_if<double>(&e.key);
                return d != nullptr && *d == key;
            }));
        };
        add(40, 140, 0.0);  // a first key past the table's first size
        Add(m, "a", 1);
        add(0, 40, 0.0);
        add(140, 200, 0.0);
        add(300, 340, 0.5);
        add(200, 300, 0.0);
        Add(m, I64{250}, 1);
        add(300, 400, 0.0);
        remove(350.0);
        remove(120.0);
        add(400, 500, 0.0);
        const std::vector<ModelEntry> early = Expected(uint32_t(buckets) - 1);
        auto at = std::find_if(early.begin(), early.end(), [](const ModelEntry& e) {
            const double* d = std::get_if<double>(&e.key);
            return d != nullptr && *d == 450.0;
        });
        ASSERT_NE(at, early.begin());
        EXPECT_TRUE(SameKey(Call("ds_map_find_previous", {double(m), 450.0}).v, (at - 1)->key)) << buckets;
        add(500, 600, 0.0);
        const int32_t copy = Id("ds_map_create", {buckets});
        Call("ds_map_copy", {double(copy), double(m)});
        add(600, 700, 0.0);
        Add(m, "b", 2);

        const std::vector<ModelEntry> order = Expected(uint32_t(buckets) - 1);
        EXPECT_EQ(Call("ds_map_write", {double(m)}).Text(), WrittenInOrder(order)) << buckets;
        EXPECT_TRUE(SameKey(Call("ds_map_find_first", {double(m)}).v, order.front().key)) << buckets;
        EXPECT_TRUE(SameKey(Call("ds_map_find_last", {double(m)}).v, order.back().key)) << buckets;
        const int32_t reference = Id("ds_map_create", {1.0});
        for (const ModelEntry& e : order) Call("ds_map_add", {double(reference), e.key, e.value});
        const std::string json = JsonOf(m);
        EXPECT_FALSE(json.empty());
        EXPECT_TRUE(json == JsonOf(reference)) << buckets;
        // The copy was taken before the last run of keys and "b".
        std::vector<ModelEntry> before;
        for (const ModelEntry& e : order) {
            const double* d = std::get_if<double>(&e.key);
            const char* const* text = std::get_if<const char*>(&e.key);
            if (!(d != nullptr && *d >= 600.0) && !(text != nullptr && std::strcmp(*text, "b") == 0)) before.push_back(e);
        }
        EXPECT_EQ(Call("ds_map_write", {double(copy)}).Text(), WrittenInOrder(before)) << buckets;
    }
}

// Whole numbers added in order after a few other keys take the map past as many entries as
// buckets without a node each; whatever comes first after them (a lookup, a delete, an add of
// another kind, a walk, a copy) finds, walks and writes the map by the rule, and so does all
// that follows.
TEST_F(DS_MapOrder, WholeNumberKeysPastTheBucketCountFollowTheRuleWhateverComesNext) {
    const char* const firsts[] = {"find", "delete", "add", "walk", "next", "copy"};
    for (double buckets : {16.0, 4096.0}) {
        for (const char* first : firsts) {
            SCOPED_TRACE(std::string(first) + " in " + std::to_string(int(buckets)) + " buckets");
            model.clear();
            const int32_t m = Id("ds_map_create", {buckets});
            const char* const texts[] = {"s0", "s1", "s2", "s3", "s4", "s5"};
            for (int i = 0; i < 6; ++i) Add(m, texts[i], 1000 + i);
            Add(m, 0.5, -1);
            const int whole = int(buckets) * 3 + 40;
            for (int k = 0; k < whole; ++k) Add(m, double(k), k);
            auto erase = [&](const char* text) {
                model.erase(std::find_if(model.begin(), model.end(), [text](const ModelEntry& e) {
                    const char* const* t = std::get_if<const char*>(&e.key);
                    return t != nullptr && std::strcmp(*t, text) == 0;
                }));
            };
            const std::string step = first;
            int32_t copy = -1;
            if (step == "find") {
                EXPECT_EQ(Call("ds_map_find_value", {double(m), "s4"}).Real(), 1004);
            } else if (step == "delete") {
                Call("ds_map_delete", {double(m), "s3"});
                erase("s3");
            } else if (step == "add") {
                Add(m, "t", 7);
            } else if (step == "walk") {
                EXPECT_TRUE(
                    SameKey(Call("ds_map_find_first", {double(m)}).v, Expected(uint32_t(buckets) - 1).front().key));
            } else if (step == "next") {
                const std::vector<ModelEntry> order = Expected(uint32_t(buckets) - 1);
                auto at = std::find_if(order.begin(), order.end(), [](const ModelEntry& e) {
                    const char* const* t = std::get_if<const char*>(&e.key);
                    return t != nullptr && std::strcmp(*t, "s2") == 0;
                });
                ASSERT_NE(at + 1, order.end());
                EXPECT_TRUE(SameKey(Call("ds_map_find_next", {double(m), "s2"}).v, (at + 1)->key));
            } else {
                copy = Id("ds_map_create", {buckets});
                Call("ds_map_copy", {double(copy), double(m)});
            }
            // Then everything else, the map's own index made on the way.
            Call("ds_map_delete", {double(m), "s1"});
            erase("s1");
            Add(m, "u", 8);
            Add(m, 0.25, -2);
            for (int k = whole; k < whole + 20; ++k) Add(m, double(k), k);
            const std::vector<ModelEntry> order = Expected(uint32_t(buckets) - 1);
            const ModelFinder finder(order);
            std::vector<Arg> probes = {"s0", "s1", "s2", "s3", "s4", "s5", "t", "u", "v", 0.5, 0.25, 0.75, -0.0};
            for (int k = 0; k < whole + 30; k += 3) probes.push_back(double(k));
            for (const Arg& key : probes) {
                const ModelEntry* want = finder.Find(key);
                Result got = Call("ds_map_find_value", {double(m), key});
                if (want == nullptr)
                    ASSERT_EQ(got.v.kind, VALUE_UNDEFINED);
                else
                    ASSERT_EQ(got.Real(), want->value);
            }
            EXPECT_EQ(Call("ds_map_size", {double(m)}).Real(), double(order.size()));
            EXPECT_EQ(Call("ds_map_write", {double(m)}).Text(), WrittenInOrder(order));
            ASSERT_TRUE(SameKey(Call("ds_map_find_first", {double(m)}).v, order.front().key));
            for (size_t i = 0; i + 1 < order.size(); ++i)
                ASSERT_TRUE(SameKey(Call("ds_map_find_next", {double(m), order[i].key}).v, order[i + 1].key)) << i;
            EXPECT_EQ(Call("ds_map_find_next", {double(m), order.back().key}).v.kind, VALUE_UNDEFINED);
            if (copy >= 0) {
                EXPECT_EQ(Call("ds_map_find_value", {double(copy), double(whole - 1)}).Real(), whole - 1);
                EXPECT_EQ(Call("ds_map_find_value", {double(copy), "s1"}).Real(), 1001);
            }
        }
    }
}

// A map made where a destroyed one was takes its memory back: keys arriving in order with gaps,
// across the chunks its cells are readied in and then past them, find their own values and the
// numbers never added find nothing, whatever the old map held there.
TEST_F(DS_MapOrder, WholeNumberKeysOfAMapInADestroyedOnesMemoryFindOnlyTheirOwn) {
    const int32_t old = Id("ds_map_create");
    for (int k = 0; k < 3000; ++k) Call("ds_map_add", {double(old), double(k), 1000.0 + k});
    Call("ds_map_destroy", {double(old)});
    const int32_t m = Id("ds_map_create");
    ASSERT_EQ(m, old);
    for (int k = 0; k < 1300; ++k)
        if (k % 7 != 3) Add(m, double(k), -k);
    for (int k = 1700; k < 1800; ++k) Add(m, double(k), -k);
    const std::vector<ModelEntry> order = Expected(CDS_Map::kDefaultBuckets - 1);
    const ModelFinder finder(order);
    for (int k = 0; k < 3010; ++k) {
        const ModelEntry* want = finder.Find(double(k));
        Result got = Call("ds_map_find_value", {double(m), double(k)});
        if (want == nullptr)
            ASSERT_EQ(got.v.kind, VALUE_UNDEFINED) << k;
        else
            ASSERT_EQ(got.Real(), want->value) << k;
    }
    EXPECT_EQ(Call("ds_map_size", {double(m)}).Real(), double(order.size()));
    EXPECT_EQ(Call("ds_map_write", {double(m)}).Text(), WrittenInOrder(order));
}

// A map whose only keys are whole numbers still destroys the map it holds under a mark when it
// is destroyed, and a cleared one finds nothing and takes keys again.
TEST_F(DS_MapOrder, MapOfWholeNumberKeysOwnsItsMarkedValues) {
    const int32_t m = Id("ds_map_create");
    const int32_t child = Id("ds_map_create");
    for (int i = 0; i < 10; ++i) Call("ds_map_add", {double(m), double(i), double(i)});
    EXPECT_EQ(Call("ds_map_add_map", {double(m), 10.0, double(child)}).Real(), 1);
    for (int i = 11; i < 20; ++i) Call("ds_map_add", {double(m), double(i), double(i)});
    Call("ds_map_clear", {double(m)});
    EXPECT_EQ(Call("ds_exists", {double(child), 1.0}).Real(), 0);
    EXPECT_EQ(Call("ds_map_find_value", {double(m), 3.0}).v.kind, VALUE_UNDEFINED);
    EXPECT_EQ(Call("ds_map_find_first", {double(m)}).v.kind, VALUE_UNDEFINED);
    EXPECT_EQ(Call("ds_map_add", {double(m), 3.0, 30.0}).Real(), 1);
    EXPECT_EQ(Call("ds_map_find_value", {double(m), 3.0}).Real(), 30);
    EXPECT_EQ(Call("ds_map_find_first", {double(m)}).Real(), 3);
}

namespace {

// The value of key k in the kinds test below: every kind a map entry can hold, an array among
// them.
Arg ValueOfKind(int k, std::vector<std::string>& texts, const RValue& array) {
    switch (k % 6) {
        case 0: return texts[static_cast<size_t>(k)].c_str();
        case 1: return I64{int64_t{k} << 33};
        case 2: return Bool{k % 4 == 2};
        case 3: return Undef{};
        case 4: return Raw{array};
        default: return -0.5 * k;
    }
}

}  // namespace

// Whole-number keys hold values of every kind, strings, arrays and marked structures among them,
// through the table's growth, keys in and out of order, replaces and sets of other kinds, and
// walks between: each value is found as stored, the JSON walks the bucket order with the values
// in place, and the map's end releases every string and array and destroys what it owns.
TEST_F(DS_MapOrder, WholeNumberKeysHoldValuesOfEveryKind) {
    const int32_t strings = RefString_LiveCount();
    const int32_t arrays = RefArray_LiveCount();
    for (double buckets : {16.0, 4096.0}) {
        SCOPED_TRACE(testing::Message() << buckets << " buckets");
        texts.clear();
        for (int k = 0; k < 400; ++k) texts.push_back("text " + std::to_string(k));
        RValue array = RValue_MakeUndefined();
        array.kind = VALUE_ARRAY;
        array.pRefArray = RefArray_Create(nullptr);
        const int32_t m = Id("ds_map_create", {buckets});
        const int32_t list = Id("ds_list_create");
        const int32_t inner = Id("ds_map_create");
        std::vector<int> keys;
        for (int k = 0; k < 250; ++k) keys.push_back(k);
        for (int k = 399; k >= 250; k -= 3) keys.push_back(k);
        for (int k : keys) EXPECT_EQ(Call("ds_map_add", {double(m), double(k), ValueOfKind(k, texts, array)}).Real(), 1);
        EXPECT_EQ(Call("ds_map_add_list", {double(m), 400.0, double(list)}).Real(), 1);
        EXPECT_EQ(Call("ds_map_add_map", {double(m), 401.0, double(inner)}).Real(), 1);
        EXPECT_EQ(Call("ds_map_add", {double(m), 12.0, 0.0}).Real(), 0);
        EXPECT_EQ(Call("ds_map_exists", {double(m), 3.0}).Real(), 1);
        Result s = Call("ds_map_find_value", {double(m), 6.0});
        EXPECT_EQ(s.Text(), "text 6");
        EXPECT_EQ(Call("ds_map_find_value", {double(m), 7.0}).v.v64, int64_t{7} << 33);
        EXPECT_EQ(Call("ds_map_find_value", {double(m), 8.0}).Kind(), VALUE_BOOL);
        EXPECT_EQ(Call("ds_map_find_value", {double(m), 9.0}).Kind(), VALUE_UNDEFINED);
        Result a = Call("ds_map_find_value", {double(m), 10.0});
        EXPECT_EQ(a.Kind(), VALUE_ARRAY);
        EXPECT_EQ(a.v.pRefArray, array.pRefArray);
        EXPECT_EQ(Call("ds_map_find_value", {double(m), 400.0}).Kind(), VALUE_REAL);  // the mark is not shown
        // Values changed in place, to and from every kind; set_pre and set_post answer the new
        // and the old value.
        EXPECT_EQ(Call("ds_map_replace", {double(m), 11.0, "eleven"}).Real(), 1);
        EXPECT_EQ(Call("ds_map_set_post", {double(m), 12.0, Raw{array}}).Text(), "text 12");
        EXPECT_EQ(Call("ds_map_set_pre", {double(m), 13.0, "thirteen"}).Text(), "thirteen");
        EXPECT_EQ(Call("ds_map_set_post", {double(m), 16.0, 1.5}).Kind(), VALUE_ARRAY);
        Call("ds_map_set", {double(m), 18.0, I64{18}});
        std::vector<std::pair<int, Arg>> values;
        for (int k : keys) values.push_back({k, ValueOfKind(k, texts, array)});
        for (auto& [k, v] : values) {
            if (k == 11) v = "eleven";
            if (k == 13) v = "thirteen";
            if (k == 12) v = Raw{array};
            if (k == 16) v = 1.5;
            if (k == 18) v = I64{18};
        }
        // A walk between changes: every entry reaches its bucket; later adds come after.
        EXPECT_EQ(Call("ds_map_find_first", {double(m)}).Kind(), VALUE_REAL);
        for (int k = 402; k < 420; ++k) {
            EXPECT_EQ(Call("ds_map_add", {double(m), double(k), texts[static_cast<size_t>(k - 400)].c_str()}).Real(), 1);
            values.push_back({k, texts[static_cast<size_t>(k - 400)].c_str()});
        }
        Call("ds_map_delete", {double(m), 17.0});
        values.erase(std::find_if(values.begin(), values.end(), [](const auto& e) { return e.first == 17; }));

        model.clear();
        for (const auto& [k, v] : values) {
            if (k == 402) {
                model.push_back({400.0, 400.0});
                model.push_back({401.0, 401.0});
            }
            model.push_back({double(k), double(k)});
        }
        const std::vector<ModelEntry> order = Expected(uint32_t(buckets) - 1);
        const int32_t reference = Id("ds_map_create", {1.0});
        const int32_t list2 = Id("ds_list_create"), inner2 = Id("ds_map_create");
        for (const ModelEntry& e : order) {
            const double k = std::get<double>(e.key);
            if (k == 400.0) Call("ds_map_add_list", {double(reference), k, double(list2)});
            else if (k == 401.0) Call("ds_map_add_map", {double(reference), k, double(inner2)});
            else
                Call("ds_map_add", {double(reference), k, std::find_if(values.begin(), values.end(), [k](const auto& v) {
                                                              return v.first == k;
                                                          })->second});
        }
        const std::string json = JsonOf(m);
        EXPECT_FALSE(json.empty());
        EXPECT_TRUE(json == JsonOf(reference));
        Call("ds_map_destroy", {double(reference)});
        Call("ds_map_destroy", {double(m)});
        EXPECT_EQ(Call("ds_exists", {double(list), 2.0}).Real(), 0);
        EXPECT_EQ(Call("ds_exists", {double(inner), 1.0}).Real(), 0);
        RValue_Release(&array);
        for (RValue& r : results) RValue_Release(&r);
        results.clear();
        EXPECT_EQ(RefString_LiveCount(), strings);
        EXPECT_EQ(RefArray_LiveCount(), arrays);
    }
}

// Whole-number keys coming backwards, or too far past those waiting in their cells, send those
// to their buckets first: the walk, the text and the JSON keep the order the keys came, also
// after deletes and a walk between.
TEST_F(DS_MapOrder, WholeNumberKeysKeepTheirOrderComingBackwardsOrFarApart) {
    for (double buckets : {16.0, 4096.0}) {
        model.clear();
        const int32_t m = Id("ds_map_create", {buckets});
        for (int k = 0; k < 2000; ++k) Add(m, double(k), k);
        EXPECT_EQ(Call("ds_map_find_first", {double(m)}).Kind(), VALUE_REAL);
        for (int k = 1000; k < 2000; ++k) Call("ds_map_delete", {double(m), double(k)});
        model.resize(1000);
        for (int k : {1100, 1500, 1900, 1200, 1199, 1198, 1001, 1002, 1003, 1070, 1071, 1950})
            Add(m, double(k), -k);
        for (int k = 1999; k >= 1960; --k) Add(m, double(k), k);
        Add(m, "text", 1);
        for (int k = 1300; k < 1400; ++k) Add(m, double(k), k);

        const std::vector<ModelEntry> order = Expected(uint32_t(buckets) - 1);
        EXPECT_EQ(Call("ds_map_write", {double(m)}).Text(), WrittenInOrder(order)) << buckets;
        EXPECT_TRUE(SameKey(Call("ds_map_find_last", {double(m)}).v, order.back().key)) << buckets;
        const int32_t reference = Id("ds_map_create", {1.0});
        for (const ModelEntry& e : order) Call("ds_map_add", {double(reference), e.key, e.value});
        EXPECT_TRUE(JsonOf(m) == JsonOf(reference)) << buckets;
        const ModelFinder finder(order);
        for (const ModelEntry& e : model) ASSERT_EQ(Call("ds_map_find_value", {double(m), e.key}).Real(), finder.Find(e.key)->value);
    }
}

// Reals at and past the edges of the whole-number table's range, and keys of other kinds equal
// to numbers inside it, are found, refused and replaced by the rule whether the table holds
// the numbers inline in its cells or as nodes, and the walk's text keeps the bucket order.
TEST_F(DS_MapOrder, EdgeRealsAndOtherKindsBesideTheWholeNumberTableFollowTheRule) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Arg> edges = {-1.0,         -2147483648.0, 2147483647.0, 2147483648.0, 4294967299.0,
                                    1e300,        -inf,          inf,          nan,          -0.0,
                                    511.5,        1023.0,        1024.0,       16777216.0,   I64{3},
                                    I32{4},       "5",           Bool{true},   0.5};
    for (bool inCells : {true, false}) {
        SCOPED_TRACE(inCells ? "values in cells" : "values in nodes");
        model.clear();
        const int32_t m = Id("ds_map_create");
        // A string value keeps every whole-number key in a node of its own.
        for (int k = 0; k < 1000; ++k) {
            if (inCells) {
                Add(m, double(k), k);
            } else {
                EXPECT_EQ(Call("ds_map_add", {double(m), double(k), "v"}).Real(), 1);
                model.push_back({double(k), -1.0});
            }
        }
        for (const Arg& e : edges) Add(m, e, double(model.size()));
        // Each key again is refused (NaN, the infinities and a bool equal nothing, themselves
        // included: they would be added again); a replace changes the value in place.
        for (const Arg& e : edges) {
            const bool selfEqual = !std::holds_alternative<Bool>(e) &&
                                   !(std::holds_alternative<double>(e) && !std::isfinite(std::get<double>(e)));
            if (selfEqual) {
                EXPECT_EQ(Call("ds_map_add", {double(m), e, 0.0}).Real(), 0);
            }
        }
        EXPECT_EQ(Call("ds_map_replace", {double(m), 1024.0, -7.0}).Real(), 1);
        EXPECT_EQ(Call("ds_map_replace", {double(m), I64{3}, -8.0}).Real(), 1);
        for (ModelEntry& e : model) {
            if (std::holds_alternative<double>(e.key) && std::get<double>(e.key) == 1024.0) e.value = -7.0;
            if (std::holds_alternative<I64>(e.key)) e.value = -8.0;
        }
        const std::vector<ModelEntry> order = Expected(CDS_Map::kDefaultBuckets - 1);
        const ModelFinder finder(order);
        std::vector<Arg> probes = edges;
        for (double x : {0.0, 3.0, 4.0, 5.0, 1.0, 999.0, 1000.0, -2.0, 2147483646.0, 1e-300, 511.0})
            probes.push_back(x);
        for (const Arg& key : probes) {
            const ModelEntry* want = finder.Find(key);
            Result got = Call("ds_map_find_value", {double(m), key});
            const bool exists = Call("ds_map_exists", {double(m), key}).Real() != 0;
            EXPECT_EQ(exists, want != nullptr);
            if (want == nullptr) {
                EXPECT_EQ(got.v.kind, VALUE_UNDEFINED);
            } else if (want->value == -1.0) {
                EXPECT_EQ(got.Text(), "v");
            } else {
                EXPECT_EQ(got.Real(), want->value);
            }
        }
        if (!inCells) continue;
        // The text form, written from a map of one bucket filled in the expected order.
        EXPECT_EQ(Call("ds_map_write", {double(m)}).Text(), WrittenInOrder(order));
    }
}

// The whole-number table grows ahead of the keys that fill it: numbers arriving past those it
// holds, at the ends of what it has made ready, far past them, out of order, beside keys of
// other kinds with the same numbers, while an alias or a wide epsilon keeps the table from
// being trusted, after deletes, re-adds and a clear, are found, refused and walked by the rule
// at every number around them.
TEST_F(DS_MapOrder, WholeNumberKeysPastTheFilledCellsFollowTheRule) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double epsilon = g_ComparisonEpsilon;
    const int32_t m = Id("ds_map_create");
    auto check = [&](const char* stage, int upTo) {
        SCOPED_TRACE(stage);
        const std::vector<ModelEntry> order = Expected(CDS_Map::kDefaultBuckets - 1);
        const ModelFinder finder(order);
        std::vector<Arg> probes = {-0.0, -1.0, nan, 64.5, 127.75, 1e9, I64{200}, "201"};
        for (int k = 0; k < upTo; ++k) probes.push_back(double(k));
        for (const Arg& key : probes) {
            const ModelEntry* want = finder.Find(key);
            Result got = Call("ds_map_find_value", {double(m), key});
            ASSERT_EQ(Call("ds_map_exists", {double(m), key}).Real() != 0, want != nullptr);
            if (want == nullptr) {
                ASSERT_EQ(got.v.kind, VALUE_UNDEFINED);
            } else {
                ASSERT_EQ(got.Real(), want->value);
            }
        }
        EXPECT_EQ(Call("ds_map_write", {double(m)}).Text(), WrittenInOrder(order));
        if (!order.empty()) {
            EXPECT_TRUE(SameKey(Call("ds_map_find_last", {double(m)}).v, order.back().key));
        }
    };
    auto remove = [&](double key) {
        EXPECT_EQ(Call("ds_map_exists", {double(m), key}).Real(), 1) << key;
        Call("ds_map_delete", {double(m), key});
        model.erase(std::find_if(model.begin(), model.end(), [key](const ModelEntry& e) {
            const double* d = std::get_if<double>(&e.key);
            return d != nullptr && *d == key;
        }));
    };

    for (int k = 0; k < 130; ++k) Add(m, double(k), k);
    check("in order", 300);
    // Far past the last, then back into the stretch it made ready, then other kinds of the
    // same numbers, and a real just off one.
    for (int k : {250, 200, 193, 255, 192, 191, 131}) Add(m, double(k), -k);
    Add(m, I64{240}, 1);
    Add(m, "241", 2);
    Add(m, 242.25, 3);
    EXPECT_EQ(Call("ds_map_add", {double(m), 200.0, 0.0}).Real(), 0);
    EXPECT_EQ(Call("ds_map_add", {double(m), 240.0, 4.0}).Real(), 1);
    model.push_back({240.0, 4.0});
    check("far past and back", 300);
    // Past the table while too few keys fill it, until enough do and it is made again.
    for (int k = 256; k < 700; ++k) Add(m, double(k), k);
    remove(300.0);
    remove(511.0);
    remove(650.0);
    Add(m, 650.0, 6.5);
    check("grown past", 1100);
    // An alias of a number the table has not reached, then numbers up to and past it.
    const double alias = AliasOf(900.0);
    ASSERT_NE(alias, 900.0);
    Add(m, alias, -9);
    for (int k = 700; k < 1030; k += 3) Add(m, double(k), k);
    check("beside an alias", 1100);
    remove(alias);
    for (int k = 701; k < 1030; k += 3) Add(m, double(k), k);
    check("alias gone", 1100);
    // An epsilon too wide for the table to answer alone.
    g_ComparisonEpsilon = 0.75;
    for (int k = 1030; k < 1100; ++k) Add(m, double(k), k);
    check("wide epsilon", 1200);
    g_ComparisonEpsilon = epsilon;
    check("epsilon back", 1200);
    // Emptied, the map starts again from keys far apart and backwards.
    Call("ds_map_clear", {double(m)});
    model.clear();
    check("cleared", 200);
    Add(m, 5000.0, 1);
    for (int k = 190; k >= 0; k -= 2) Add(m, double(k), k);
    for (int k = 191; k < 400; k += 2) Add(m, double(k), k);
    check("again", 600);
}

// The whole-number table grows in steps that double it, and readies its cells a stretch at a
// time: keys arriving in order, backwards, in strides that come back for the gaps, far ahead of
// the rest, and around deletes at every doubling and at every stretch's end are found, refused
// and walked by the rule at each number around those edges.
TEST_F(DS_MapOrder, WholeNumberKeysAcrossEveryDoublingFollowTheRule) {
    constexpr int kKeys = 4200;
    // Each doubling of the table from 64 cells, and the ends of the stretches readied.
    std::vector<int> edges;
    for (int e = 64; e <= 8192; e *= 2) edges.push_back(e);
    for (int e = 256; e < kKeys; e += 256) edges.push_back(e);
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    auto check = [&](int32_t m, const char* stage) {
        SCOPED_TRACE(stage);
        const std::vector<ModelEntry> order = Expected(CDS_Map::kDefaultBuckets - 1);
        const ModelFinder finder(order);
        std::vector<Arg> probes;
        for (const ModelEntry& e : model) probes.push_back(e.key);
        for (int e : edges)
            for (int d = -2; d <= 2; ++d) probes.push_back(double(e + d));
        for (const Arg& key : probes) {
            const ModelEntry* want = finder.Find(key);
            Result got = Call("ds_map_find_value", {double(m), key});
            ASSERT_EQ(Call("ds_map_exists", {double(m), key}).Real() != 0, want != nullptr);
            if (want == nullptr) ASSERT_EQ(got.v.kind, VALUE_UNDEFINED);
            else ASSERT_EQ(got.Real(), want->value);
        }
        ASSERT_EQ(Call("ds_map_size", {double(m)}).Real(), double(model.size()));
        EXPECT_EQ(Call("ds_map_write", {double(m)}).Text(), WrittenInOrder(order));
    };
    auto remove = [&](int32_t m, int key) {
        Call("ds_map_delete", {double(m), double(key)});
        model.erase(std::find_if(model.begin(), model.end(), [key](const ModelEntry& e) {
            const double* d = std::get_if<double>(&e.key);
            return d != nullptr && *d == key;
        }));
    };
    struct Fill {
        const char* name;
        std::vector<int> keys;
    };
    std::vector<Fill> fills(4);
    fills[0].name = "in order";
    fills[1].name = "backwards";
    fills[2].name = "strides, then the gaps";
    fills[3].name = "one far ahead, then in order";
    fills[3].keys.push_back(3000);
    for (int k = 0; k < kKeys; ++k) {
        fills[0].keys.push_back(k);
        fills[1].keys.push_back(kKeys - 1 - k);
        fills[3].keys.push_back(k);
    }
    for (int start : {0, 1, 2})
        for (int k = start; k < kKeys; k += 3) fills[2].keys.push_back(k);
    for (const Fill& fill : fills) {
        SCOPED_TRACE(fill.name);
        model.clear();
        const int32_t m = Id("ds_map_create");
        for (int k : fill.keys) {
            const bool known = std::any_of(model.begin(), model.end(), [k](const ModelEntry& e) {
                return std::get<double>(e.key) == k;
            });
            if (known) EXPECT_EQ(Call("ds_map_add", {double(m), double(k), -1.0}).Real(), 0);
            else Add(m, double(k), k);
        }
        check(m, "filled");
        // Every key about each edge deleted, then added again after the others.
        for (int e : edges)
            for (int d = -2; d <= 2; ++d)
                if (e + d < kKeys) remove(m, e + d);
        check(m, "deleted about the edges");
        for (int e : edges)
            for (int d = -2; d <= 2; ++d)
                if (e + d < kKeys) Add(m, double(e + d), -(e + d));
        check(m, "added again");
        Call("ds_map_destroy", {double(m)});
    }
}

// Maps destroyed while another grows hand their ids and their memory on to the next ones made:
// neither the growing map nor the new ones see anything of the others' keys; and an epsilon
// that keeps the table from answering alone, set between adds and lookups, finds by the rule.
TEST_F(DS_MapOrder, WholeNumberKeysOfMapsMadeAndDestroyedInTurnAndUnderAWideEpsilon) {
    constexpr int kKeys = 20000;
    const int32_t growing = Id("ds_map_create");
    int32_t other = -1;
    int otherKeys = 0;
    for (int k = 0; k < kKeys; ++k) {
        Add(growing, double(k), k);
        if (k % 2500 == 0) {
            if (other >= 0) Call("ds_map_destroy", {double(other)});
            other = Id("ds_map_create");
            EXPECT_EQ(other, growing + 1);
            otherKeys = 0;
        }
        if (k % 2 == 0) {
            // The other map's keys trail the growing one's, with values of their own.
            EXPECT_EQ(Call("ds_map_add", {double(other), double(otherKeys), -1.0 - otherKeys}).Real(), 1);
            ++otherKeys;
        }
    }
    for (int k = 0; k < kKeys; ++k) ASSERT_EQ(Call("ds_map_find_value", {double(growing), double(k)}).Real(), k);
    for (int k = 0; k < otherKeys; ++k) ASSERT_EQ(Call("ds_map_find_value", {double(other), double(k)}).Real(), -1.0 - k);
    EXPECT_EQ(Call("ds_map_find_value", {double(other), double(otherKeys)}).v.kind, VALUE_UNDEFINED);
    EXPECT_EQ(Call("ds_map_size", {double(other)}).Real(), otherKeys);

    // Lookups under a wide epsilon, adds under it, and in-order adds again once it is back.
    const double epsilon = g_ComparisonEpsilon;
    const double alias = AliasOf(kKeys + 100.0);
    ASSERT_NE(alias, kKeys + 100.0);
    auto check = [&](const char* stage) {
        SCOPED_TRACE(stage);
        const std::vector<ModelEntry> order = Expected(CDS_Map::kDefaultBuckets - 1);
        const ModelFinder finder(order);
        std::vector<Arg> probes = {alias, kKeys + 99.5, 0.25, 4095.75};
        for (int k = 0; k < kKeys + 300; k += 7) probes.push_back(double(k));
        for (const Arg& key : probes) {
            const ModelEntry* want = finder.Find(key);
            Result got = Call("ds_map_find_value", {double(growing), key});
            if (want == nullptr) ASSERT_EQ(got.v.kind, VALUE_UNDEFINED);
            else ASSERT_EQ(got.Real(), want->value);
        }
    };
    Add(growing, alias, -2);
    for (double wide : {0.5, 0.4999999, 0.5000001, 0.0, 0.75}) {
        g_ComparisonEpsilon = wide;
        check(("epsilon " + std::to_string(wide)).c_str());
    }
    for (int k = kKeys; k < kKeys + 100; ++k) Add(growing, double(k), k);
    check("added under a wide epsilon");
    g_ComparisonEpsilon = epsilon;
    check("epsilon back");
    for (int k = kKeys + 100; k < kKeys + 300; ++k) Add(growing, double(k), k);
    check("added again in order");
    EXPECT_EQ(Call("ds_map_write", {double(growing)}).Text(), WrittenInOrder(Expected(CDS_Map::kDefaultBuckets - 1)));
}

// A real that hashes like a whole number k and lies nearer another but within a wide epsilon of
// k comes before k in its bucket: k then finds it while the epsilon is wide enough to make them
// equal, and itself otherwise, whatever the whole-number table holds.
TEST_F(DS_MapOrder, AnEpsilonOfAHalfOrMoreFindsTheEarlierRealThatEqualsAWholeNumber) {
    const double twin = HashTwinNear(49.4, 50.0);
    ASSERT_NE(twin, 49.4);
    ASSERT_LT(std::fabs(twin - 49.4), 1e-3);
    const int32_t m = Id("ds_map_create");
    for (int k = 0; k < 200; ++k) {
        if (k == 50) Add(m, twin, -1);
        Add(m, double(k), k);
    }
    const double epsilon = g_ComparisonEpsilon;
    for (double e : {0.75, 0.61, 0.5, 0.4999999, 0.0, epsilon}) {
        SCOPED_TRACE(e);
        g_ComparisonEpsilon = e;
        const std::vector<ModelEntry> order = Expected(CDS_Map::kDefaultBuckets - 1);
        const ModelFinder finder(order);
        for (int k = 0; k < 210; ++k) {
            const ModelEntry* want = finder.Find(double(k));
            Result got = Call("ds_map_find_value", {double(m), double(k)});
            if (want == nullptr) ASSERT_EQ(got.v.kind, VALUE_UNDEFINED);
            else ASSERT_EQ(got.Real(), want->value);
        }
        EXPECT_EQ(Call("ds_map_find_value", {double(m), 50.0}).Real(), e > 0.6 ? -1 : 50);
    }
    g_ComparisonEpsilon = epsilon;
}
