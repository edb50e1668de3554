// A large map keeps the order a game sees (buckets by CRC-32 & mask, then the order in which
// the entries arrived) through adds, deletes, re-adds, replaces and keys that share a hash,
// whatever the map uses to find its keys: the walk of ds_map_find_first/next, the text of
// ds_map_write and the JSON of json_encode all follow the order computed here from first
// principles.
#include "data/DS_TestSupport.h"

#include <algorithm>
#include <cstring>
#include <string>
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
    char* json = nullptr;
    char* referenceJson = nullptr;
    Json_EncodeMap(m, &json);
    Json_EncodeMap(reference, &referenceJson);
    ASSERT_NE(json, nullptr);
    ASSERT_NE(referenceJson, nullptr);
    EXPECT_GT(std::strlen(json), 1000000u);
    EXPECT_STREQ(json, referenceJson);
    MEM_FREE(json);
    MEM_FREE(referenceJson);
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
