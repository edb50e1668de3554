// The "entries" text of a leaderboard download over hostile entries: any persona names (any
// bytes up to their end), details and counts. json-c must parse the text, every entry must give
// back its name, score and rank, and its data must decode back to the details that were kept.
#include <json-c/json.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/Base64.h"
#include "services/Store_Stats.h"

namespace {

// Reads past the end give 0, so a short input still fills a whole download and the same bytes
// build the same one each time.
struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    int32_t Int() {
        uint32_t v = 0;
        // The first byte ends up highest: 0, 0, 1, 2 gives 258. The shifts are done unsigned, so a
        // high first byte yields a negative score or rank without signed overflow.
        for (int i = 0; i < 4; ++i) v = (v << 8) | Byte();
        return static_cast<int32_t>(v);
    }
};

// Kept at file scope because NameOf is passed a null context; it outlives a run, so each input
// clears it first.
std::vector<std::string> s_names;

const char* NameOf(void*, uint64_t user) { return user < s_names.size() ? s_names[user].c_str() : nullptr; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    Input in{data, size};
    LeaderboardDownload* d = new LeaderboardDownload();
    // Counts past the caps, and negative ones, as the library may hand them over.
    d->entryCount = static_cast<int8_t>(in.Byte()) * 2;
    s_names.clear();
    // The raw count runs from -256 to 254 and stays in the download unclamped; a byte of 0xFF
    // gives -2, so no entries are filled or expected.
    const int32_t kept = std::clamp(d->entryCount, 0, kLeaderboardMaxEntries);
    for (int32_t i = 0; i < kept; ++i) {
        std::string name;
        for (uint8_t n = in.Byte() % 24; n > 0; --n) name += static_cast<char>(in.Byte());
        // Going through c_str() cuts the name at its first NUL, which is all that a C string from
        // NameOf can carry.
        s_names.push_back(name.c_str());
        // User 1000 is beyond any index here, since at most 254 names exist, so NameOf returns
        // null and the entry's name must come out empty.
        d->entries[i].user = (in.Byte() & 0x80) != 0 ? 1000 : static_cast<uint64_t>(i);
        d->entries[i].score = in.Int();
        d->entries[i].globalRank = in.Int();
        // Slot 0 holds the claimed count, -128 to 127, left unclamped; the values start at slot 1.
        d->details[i][0] = static_cast<int8_t>(in.Byte());
        for (int32_t k = 0; k < std::clamp(d->details[i][0], 0, kLeaderboardMaxDetails); ++k)
            d->details[i][1 + k] = in.Int();
    }
    const std::string text = Leaderboard_EntriesText(*d, NameOf, nullptr);
    json_tokener* tok = json_tokener_new();
    // The length includes the closing NUL, which tells the tokener that the text is complete.
    json_object* root = json_tokener_parse_ex(tok, text.c_str(), static_cast<int>(text.size() + 1));
    if (root == nullptr || json_tokener_get_error(tok) != json_tokener_success) std::abort();
    json_tokener_free(tok);
    json_object* list = nullptr;
    if (!json_object_object_get_ex(root, "entries", &list) ||
        json_object_array_length(list) != static_cast<size_t>(kept))
        std::abort();
    for (int32_t i = 0; i < kept; ++i) {
        json_object* e = json_object_array_get_idx(list, static_cast<size_t>(i));
        json_object *name = nullptr, *score = nullptr, *rank = nullptr, *blob = nullptr;
        if (!json_object_object_get_ex(e, "name", &name) || !json_object_object_get_ex(e, "score", &score) ||
            !json_object_object_get_ex(e, "rank", &rank))
            std::abort();
        const char* expected = NameOf(nullptr, d->entries[i].user);
        // An exact byte comparison, so escaping must not alter even a name that is invalid UTF-8.
        if (std::strcmp(json_object_get_string(name), expected != nullptr ? expected : "") != 0) std::abort();
        if (json_object_get_int(score) != d->entries[i].score || json_object_get_int(rank) != d->entries[i].globalRank)
            std::abort();
        const int32_t details = std::clamp(d->details[i][0], 0, kLeaderboardMaxDetails);
        const bool hasData = json_object_object_get_ex(e, "data", &blob);
        // With a count of zero or below, the member must be absent, not empty.
        if (hasData != (details > 0)) std::abort();
        if (!hasData) continue;
        const char* b64 = json_object_get_string(blob);
        std::vector<uint8_t> bytes(static_cast<size_t>(Base64_DecodeCapacity(static_cast<int32_t>(std::strlen(b64)))));
        const int32_t n = Base64_Decode(b64, static_cast<int32_t>(bytes.size()), bytes.data(), false);
        // Three kept details must decode to exactly 12 bytes, equal to the integers as they lie in
        // memory.
        if (n != details * 4 || std::memcmp(bytes.data(), &d->details[i][1], static_cast<size_t>(n)) != 0) std::abort();
    }
    // The objects fetched above are borrowed from root, so this one put releases them all.
    json_object_put(root);
    delete d;
    return 0;
}
