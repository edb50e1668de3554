/*
 * Parses the "paths" and "timelines" blocks of a game description and writes their records as the
 * PATH and TMLN chunks. Both parsers go through ReadBlock, which splits a block into items and
 * leaves the words of each line to two callbacks; the finished list then goes to
 * GameBuilder_AddPaths or GameBuilder_AddTimelines. These write a table of offsets first and the
 * records after it, matched by label strings, and register each present item under its slot
 * number. The directives become available once GameDesc_AddMotionDirectives has run.
 */
#include "GameBuilder_Motion.h"

#include <cstring>

#include "GameBuilder.h"
#include "GameDesc.h"

namespace {

// Gives the bit pattern, not a converted value: 1.0f becomes 0x3F800000. memcpy does this without
// breaking the aliasing rules.
uint32_t FloatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// The whole word must be used up, so "12x" is refused. The empty word needs its own test, because
// strtod stops at its terminator at once.
bool Number(const std::string& word, double& out) {
    char* end = nullptr;
    out = std::strtod(word.c_str(), &end);
    return !word.empty() && end != nullptr && *end == '\0';
}

// Reads a block of "HEAD NAME ..." lines, each followed by its item lines, up to "end".
template <typename Item, typename OnHead, typename OnLine>
bool ReadBlock(CDescReader& reader, const char* head, std::vector<Item>& items, std::string* error, OnHead onHead,
               OnLine onLine) {
    // The block's plural name, "paths" for the head "path".
    const std::string what = std::string(head) + "s";
    return GameDesc_ReadBlock(reader, what.c_str(), error, [&](const std::vector<std::string>& w, std::string& why) {
        if (w[0] == head) {
            if (w.size() < 2) {
                why = std::string(head) + " needs a name (or - for an empty slot)";
                return false;
            }
            Item item;
            // An empty slot is stored too, so that later items keep their index. The callback
            // isn't run for it.
            if (w[1] == "-") {
                item.present = false;
            } else {
                item.name = w[1];
                if (!onHead(item, w, why)) return false;
            }
            // Stored only after the head line was accepted; from here on, item lines go to this
            // item until the next head.
            items.push_back(std::move(item));
            return true;
        }
        // An item line needs a named item above it; an empty slot takes none.
        if (items.empty() || !items.back().present) {
            why = "unknown line " + w[0];
            return false;
        }
        return onLine(items.back(), w, why);
    });
}

bool PathsBlock(CGameBuilder& builder, const std::vector<std::string>&, CDescReader& reader, std::string* error) {
    std::vector<PathDesc> paths;
    const bool ok = ReadBlock(
        reader, "path", paths, error,
        [](PathDesc& p, const std::vector<std::string>& w, std::string& why) {
            // Starts at 2, after the head word and the name. The prefix tests work on short words
            // as well, because compare stops at the end of the word.
            for (size_t i = 2; i < w.size(); ++i) {
                double v = 0;
                if (w[i] == "smooth") {
                    p.kind = 1;
                } else if (w[i] == "open") {
                    p.closed = false;
                } else if (w[i].compare(0, 5, "kind=") == 0 && Number(w[i].substr(5), v)) {
                    // The fraction is cut off: "kind=1.9" gives 1.
                    p.kind = static_cast<int32_t>(v);
                } else if (w[i].compare(0, 10, "precision=") == 0 && Number(w[i].substr(10), v)) {
                    p.precision = static_cast<int32_t>(v);
                } else {
                    why = "path: unknown part " + w[i];
                    return false;
                }
            }
            return true;
        },
        [](PathDesc& p, const std::vector<std::string>& w, std::string& why) {
            // The speed stays at 100 when the line has no third number.
            double x = 0, y = 0, speed = 100;
            if (w[0] != "point" || w.size() < 3 || w.size() > 4 || !Number(w[1], x) || !Number(w[2], y) ||
                (w.size() == 4 && !Number(w[3], speed))) {
                why = "a path holds lines \"point X Y [SPEED]\"";
                return false;
            }
            p.points.push_back({static_cast<float>(x), static_cast<float>(y), static_cast<float>(speed)});
            return true;
        });
    // Nothing is added to the builder unless the whole block was read without an error.
    if (!ok) return false;
    GameBuilder_AddPaths(builder, paths);
    return true;
}

bool TimelinesBlock(CGameBuilder& builder, const std::vector<std::string>&, CDescReader& reader, std::string* error) {
    std::vector<TimelineDesc> timelines;
    const bool ok = ReadBlock(
        reader, "timeline", timelines, error,
        [](TimelineDesc&, const std::vector<std::string>& w, std::string& why) {
            if (w.size() == 2) return true;
            why = "timeline needs only a name";
            return false;
        },
        [](TimelineDesc& t, const std::vector<std::string>& w, std::string& why) {
            int64_t time = 0, code = 0;
            if (w[0] != "moment" || w.size() != 3 || !GameDesc_Number(w[1], time) || !GameDesc_Number(w[2], code)) {
                why = "a time line holds lines \"moment TIME CODE_INDEX\"";
                return false;
            }
            t.moments.push_back({static_cast<int32_t>(time), static_cast<int32_t>(code)});
            return true;
        });
    if (!ok) return false;
    GameBuilder_AddTimelines(builder, timelines);
    return true;
}

// A table of records: the count, then one offset per record (0 for an empty slot).
template <typename Item>
void OffsetTable(CChunkBuilder& c, const std::vector<Item>& items, const std::string& prefix) {
    // The prefix plus the index must match the labels that the caller sets for its present items,
    // since an absent one gets 0 and no label.
    c.U32(static_cast<uint32_t>(items.size()));
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].present)
            c.Ref(prefix + std::to_string(i));
        else
            c.U32(0);
    }
}

}  // namespace

void GameBuilder_AddPaths(CGameBuilder& builder, const std::vector<PathDesc>& paths) {
    CChunkBuilder& c = builder.AddChunk("PATH");
    OffsetTable(c, paths, "pathrec");
    for (size_t i = 0; i < paths.size(); ++i) {
        const PathDesc& p = paths[i];
        if (!p.present) continue;
        builder.NameResource(p.name, "path", static_cast<int32_t>(i));
        c.Label("pathrec" + std::to_string(i)).Text(p.name).I32(p.kind).I32(p.closed ? 1 : 0).I32(p.precision);
        c.I32(static_cast<int32_t>(p.points.size()));
        // Three 32-bit words for each point, 12 bytes, holding the floats' bits.
        for (const PathDesc::Point& pt : p.points) c.U32(FloatBits(pt.x)).U32(FloatBits(pt.y)).U32(FloatBits(pt.speed));
    }
}

void GameBuilder_AddTimelines(CGameBuilder& builder, const std::vector<TimelineDesc>& timelines) {
    CChunkBuilder& c = builder.AddChunk("TMLN");
    OffsetTable(c, timelines, "tmlnrec");
    for (size_t i = 0; i < timelines.size(); ++i) {
        const TimelineDesc& t = timelines[i];
        if (!t.present) continue;
        builder.NameResource(t.name, "time line", static_cast<int32_t>(i));
        const std::string tag = "tmlnrec" + std::to_string(i);
        c.Label(tag).Text(t.name).I32(static_cast<int32_t>(t.moments.size()));
        // The pairs of time and reference stay together right after the count, so the event
        // records need a second loop.
        for (size_t k = 0; k < t.moments.size(); ++k) c.I32(t.moments[k].time).Ref(tag + "m" + std::to_string(k));
        // Each moment's event record: one action whose code index is at byte 32.
        for (size_t k = 0; k < t.moments.size(); ++k) {
            const std::string m = tag + "m" + std::to_string(k);
            c.Label(m).U32(1).Ref(m + "a");
            // The action record is 32 + 4 + 28 = 64 bytes, zero except for the code index.
            c.Label(m + "a").Zeros(32).I32(t.moments[k].codeIndex).Zeros(28);
        }
    }
}

// A second call does nothing, so several callers may ask for the directives.
void GameDesc_AddMotionDirectives() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    GameDesc_AddDirective("paths", PathsBlock);
    GameDesc_AddDirective("timelines", TimelinesBlock);
}
