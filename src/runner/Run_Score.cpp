/*
 * Keeps the high score table in memory, ordered as scores are added, and stores it in a small
 * binary file. HighScore_Start fills the table with placeholder entries and then lets the file
 * overwrite as many as it can supply. HighScore_Add raises a changed flag, and HighScore_Save
 * writes only while that flag is up. Encoding and decoding share one layout, so a change to either
 * must be made in both.
 */
#include "runner/Run_Score.h"

#include "foundation/Console.h"
#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"

#include <cstring>

HighScoreSettings g_HighScoreSettings;

namespace {

struct Entry {
    std::string name;
    // Tells an entry without a name from one whose name is merely blank; the score alone cannot
    // show the difference.
    bool hasName = false;
    int32_t score = 0;
};

Entry s_table[kHighScorePlaces];
// An index from 0, unlike the places taken by HighScore_Set and the getters, which count from 1.
int32_t s_lastAdded = 0;
bool s_changed = false;

constexpr const char* kFileName = "hiscore.dat";
constexpr int32_t kLongestName = 256;

void PutInt32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// A name as the file keeps it: at most the longest length the reading takes, cut before a
// character that would not fit whole (a longer name would end the reading of the table there).
size_t StoredLength(const std::string& name) {
    // The loop steps back while the first byte cut off is a UTF-8 continuation byte. If a two-byte
    // character fills bytes 255 and 256, the cut moves from 256 to 255 and drops it whole.
    if (name.size() <= static_cast<size_t>(kLongestName)) return name.size();
    size_t n = kLongestName;
    while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
    return n;
}
uint32_t GetUint32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

}  // namespace

void HighScore_Clear() {
    for (Entry& e : s_table) e = Entry{g_HighScoreSettings.nobody, true, 0};
}

void HighScore_Add(const char* name, int32_t score) {
    // An equal score ranks below the earlier one: adding 200 to 300, 200, 100 lands at index 2. A
    // score that does not beat the last place leaves the table and the flag untouched.
    int32_t at = 0;
    while (at < kHighScorePlaces && s_table[at].score >= score) ++at;
    if (at == kHighScorePlaces) return;
    // Runs from the bottom up so each entry is moved before its slot is overwritten; the last one
    // falls off the table.
    for (int32_t i = kHighScorePlaces - 1; i > at; --i) s_table[i] = std::move(s_table[i - 1]);
    s_table[at] = Entry{name != nullptr ? name : "", name != nullptr, score};
    s_lastAdded = at;
    s_changed = true;
}

void HighScore_Set(int32_t place, const char* name, int32_t score) {
    if (place < 1 || place > kHighScorePlaces) return;
    s_table[place - 1] = Entry{name != nullptr ? name : "", true, score};
}

int32_t HighScore_GetValue(int32_t place) {
    return place >= 1 && place <= kHighScorePlaces ? s_table[place - 1].score : 0;
}

const char* HighScore_GetName(int32_t place) {
    return place >= 1 && place <= kHighScorePlaces ? s_table[place - 1].name.c_str() : "";
}

bool HighScore_HasName(int32_t place) {
    return place >= 1 && place <= kHighScorePlaces && s_table[place - 1].hasName;
}

int32_t HighScore_LastAdded() { return s_lastAdded; }
bool HighScore_Changed() { return s_changed; }

// After the 8-byte header each entry is a length, the name bytes, padding to a multiple of 4 and
// the score, all little-endian. A 5-byte name takes 4 + 5 + 3 + 4 = 16 bytes.
std::vector<uint8_t> HighScore_Encode() {
    std::vector<uint8_t> out = {'H', 'I', 'S', 'C'};
    PutInt32(out, 0);  // the total length, written once known
    for (const Entry& e : s_table) {
        const size_t n = e.hasName ? StoredLength(e.name) : 0;
        PutInt32(out, static_cast<uint32_t>(n));
        out.insert(out.end(), e.name.begin(), e.name.begin() + static_cast<std::ptrdiff_t>(n));
        while (out.size() % 4 != 0) out.push_back(0xF0);
        PutInt32(out, static_cast<uint32_t>(e.score));
    }
    const uint32_t total = static_cast<uint32_t>(out.size());
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(total >> (8 * i));
    return out;
}

void HighScore_Decode(const uint8_t* data, size_t size) {
    if (data == nullptr || size < 8 || std::memcmp(data, "HISC", 4) != 0) return;
    // Data shorter than its stated length is refused whole, before any entry changes; extra bytes
    // at the end are accepted.
    if (size < GetUint32(data + 4)) return;
    size_t at = 8;
    for (Entry& e : s_table) {
        if (size - at < 4) return;
        const int32_t n = static_cast<int32_t>(GetUint32(data + at));
        at += 4;
        if (n < 0 || n > kLongestName) return;  // a foreign length ends the reading
        if (static_cast<size_t>(n) > size - at) return;
        Entry read;
        if (n > 0) {
            read.name.assign(reinterpret_cast<const char*>(data + at), static_cast<size_t>(n));
            read.hasName = true;
            // Skips the padding by rounding up to a multiple of 4, so 5 becomes 8. The check after
            // it keeps at within size, without which the unsigned size - at would wrap.
            at += (static_cast<size_t>(n) + 3) & ~size_t(3);
            if (at > size) return;
        }
        if (size - at < 4) return;
        read.score = static_cast<int32_t>(GetUint32(data + at));
        at += 4;
        // An entry is replaced only once its record is complete, so when reading stops early the
        // remaining places keep what they had.
        e = std::move(read);
    }
}

void HighScore_Load() {
    int64_t size = 0;
    void* data = LoadSave_ReadSaveFile(kFileName, &size);
    if (data != nullptr) {
        HighScore_Decode(static_cast<const uint8_t*>(data), static_cast<size_t>(size));
        MemoryManager::Free(data);
    }
    s_changed = false;
}

void HighScore_Start() {
    // Must come before the load, which may find no file or fill only some of the places.
    HighScore_Clear();
    HighScore_Load();
}

void HighScore_Save() {
    if (!s_changed) return;
    s_changed = false;
    const std::vector<uint8_t> bytes = HighScore_Encode();
    // The writer replaces the file only once every byte is down, and logs its own failure.
    LoadSave_WriteSaveFile(kFileName, bytes.data(), bytes.size());
}
