// The "objects" and "rooms" blocks of a description: read line by line with every key, flag and
// event checked, then resolved by name once the whole description is known.
#include "GameDesc_Model.h"

#include "EngineNames.h"
#include "GameBuilder.h"
#include "GameDesc.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <initializer_list>
#include <set>

namespace {

// Letters two names differ by (insertions, deletions, substitutions), for "did you mean".
size_t Distance(const std::string& a, const std::string& b) {
    // A single row of the edit table is enough. Before pass i, row[j] is the cost of turning the
    // first i-1 letters of a into the first j letters of b; diagonal keeps the upper-left cell,
    // which the pass has already overwritten. "dept" against "depth" ends at 1, one insertion.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

// The first candidate within two edits wins, not the closest one, so the order of the caller's
// list decides: an unknown "z" on a view line suggests "x", the first key there. ReadOptions cuts
// the final "?)" off this text, so the ending must stay as it is.
std::string Suggestion(const std::string& word, std::initializer_list<const char*> candidates) {
    for (const char* c : candidates)
        if (Distance(word, c) <= 2) return std::string(" (did you mean ") + c + "?)";
    return std::string();
}

// key=value words and bare flags after the positional words of a line.
struct Options {
    // A key is held here once, because ReadOptions refuses a second one. A flag that is repeated
    // simply lands in the set again.
    std::map<std::string, std::string> values;
    std::set<std::string> flags;

    bool Has(const char* key) const { return values.count(key) != 0; }
    // Throws std::out_of_range when the key was not given, so callers ask Has first.
    const std::string& Value(const char* key) const { return values.at(key); }

    // An absent key counts as success and leaves out untouched, so whatever default the caller's
    // field holds survives. That lets the line readers chain these calls with || and stop at the
    // first one that fails, with its reason in why.
    bool Int(const char* key, int32_t& out, std::string& why) const {
        auto it = values.find(key);
        if (it == values.end()) return true;
        int64_t v = 0;
        if (!DescNumberOrConstant(it->second, v) || v < INT32_MIN || v > UINT32_MAX) {
            why = std::string(key) + "= needs a number or a constant's name, not " + it->second;
            return false;
        }
        // The accepted range covers both signed and unsigned 32-bit values, and the cast through
        // uint32_t keeps the bit pattern. So 0xFFFFFFFF and -1 both give -1, and a colour with its
        // top bit set can be written in hexadecimal.
        out = static_cast<int32_t>(static_cast<uint32_t>(v));
        return true;
    }
    bool Float(const char* key, float& out, std::string& why) const {
        auto it = values.find(key);
        if (it == values.end()) return true;
        char* end = nullptr;
        const double d = std::strtod(it->second.c_str(), &end);
        // strtod must have used the whole value: "1.5x" stops at the x and is refused. An empty
        // value needs its own test, since strtod then stops at the terminating zero just as it
        // does after a good number.
        if (it->second.empty() || *end != '\0') {
            why = std::string(key) + "= needs a number, not " + it->second;
            return false;
        }
        out = static_cast<float>(d);
        return true;
    }
};

// Reads the words from `from` on as options of `what`, refusing any key or flag not listed.
bool ReadOptions(const std::vector<std::string>& w, size_t from, const std::string& what,
                 std::initializer_list<const char*> keys, std::initializer_list<const char*> flags, Options& out,
                 std::string& why) {
    // Run only when a word is refused, to end the message with what the line accepts. A view line,
    // for example, lists its keys from x= to follow= and then "and the flag hidden".
    auto accepted = [&]() {
        std::string text = what + " takes";
        if (keys.size() == 0) text += " no keys";
        for (const char* k : keys) text += std::string(" ") + k + "=";
        if (flags.size() != 0) {
            text += " and the flag";
            text += flags.size() > 1 ? "s" : "";
            for (const char* f : flags) text += std::string(" ") + f;
        }
        return text;
    };
    for (size_t i = from; i < w.size(); ++i) {
        // Only the first '=' separates key from value, so a value may contain more of them:
        // caption=a=b gives the key caption and the value a=b. A word with no '=' at all can only
        // be a flag.
        const size_t eq = w[i].find('=');
        if (eq == std::string::npos) {
            if (std::find_if(flags.begin(), flags.end(), [&](const char* f) { return w[i] == f; }) == flags.end()) {
                why = "unknown flag " + w[i] + " for " + what + Suggestion(w[i], flags) + "; " + accepted();
                return false;
            }
            out.flags.insert(w[i]);
            continue;
        }
        const std::string key = w[i].substr(0, eq);
        if (std::find_if(keys.begin(), keys.end(), [&](const char* k) { return key == k; }) == keys.end()) {
            std::string hint = Suggestion(key, keys);
            // Turns " (did you mean depth?)" into " (did you mean depth=?)" by replacing the last
            // two characters, so the hint shows the key the way it has to be typed.
            if (!hint.empty()) hint = hint.substr(0, hint.size() - 2) + "=?)";
            why = "unknown key " + key + "= for " + what + hint + "; " + accepted();
            return false;
        }
        if (out.values.count(key) != 0) {
            why = key + "= is given twice";
            return false;
        }
        out.values[key] = w[i].substr(eq + 1);
    }
    return true;
}

struct SubName {
    const char* name;
    int32_t number;
};

// Mouse and other sub-events by name (the script constants without their "ev_").
const SubName kMouseEvents[] = {
    {"left_button", 0},           {"right_button", 1},           {"middle_button", 2},
    {"no_button", 3},             {"left_press", 4},             {"right_press", 5},
    {"middle_press", 6},          {"left_release", 7},           {"right_release", 8},
    {"middle_release", 9},        {"mouse_enter", 10},           {"mouse_leave", 11},
    {"global_press", 12},         {"global_release", 13},        {"joystick1_left", 16},
    {"joystick1_right", 17},      {"joystick1_up", 18},          {"joystick1_down", 19},
    {"joystick2_left", 31},       {"joystick2_right", 32},       {"joystick2_up", 33},
    {"joystick2_down", 34},       {"global_left_button", 50},    {"global_right_button", 51},
    {"global_middle_button", 52}, {"global_left_press", 53},     {"global_right_press", 54},
    {"global_middle_press", 55},  {"global_left_release", 56},   {"global_right_release", 57},
    {"global_middle_release", 58}, {"mouse_wheel_up", 60},       {"mouse_wheel_down", 61},
};
// The gaps belong to the numbered families that FindSub works out: user0 to user15 take 10 to 25,
// outside_view0 to 7 take 40 to 47 and boundary_view0 to 7 take 50 to 57. A new entry must stay
// clear of those numbers.
const SubName kOtherEvents[] = {
    {"outside", 0},         {"boundary", 1},         {"game_start", 2},      {"game_end", 3},
    {"room_start", 4},      {"room_end", 5},         {"no_more_lives", 6},   {"animation_end", 7},
    {"end_of_path", 8},     {"no_more_health", 9},   {"close_button", 30},   {"animation_update", 58},
    {"image_loaded", 60},   {"sound_loaded", 61},    {"http", 62},           {"dialog", 63},
    {"iap", 66},            {"cloud", 67},           {"networking", 68},     {"steam", 69},
    {"social", 70},         {"push_notification", 71}, {"save_load", 72},    {"audio_recording", 73},
    {"audio_playback", 74}, {"system_event", 75},
};

// Looks a word up in the table first and then in the numbered families that belong to it. out is
// written only on a match, so a failed search leaves the event's number as it was.
bool FindSub(const SubName* table, size_t count, std::string word, int32_t& out) {
    // word is a copy, so the prefix can be dropped here while the caller still reports the word as
    // it was written. ev_user3 is searched as user3.
    if (word.compare(0, 3, "ev_") == 0) word = word.substr(3);
    for (size_t i = 0; i < count; ++i)
        if (word == table[i].name) {
            out = table[i].number;
            return true;
        }
    // Numbered families: user0..user15, joystick buttons, views.
    auto numbered = [&](const char* prefix, int32_t first, int32_t last, int32_t base) {
        // The rest of the word after the prefix must be a number from first to last, and first
        // maps to base. joystick2_button3 gives 36 + 3 - 1 = 38. A bare "user" has nothing after
        // the prefix and is refused.
        const size_t n = std::char_traits<char>::length(prefix);
        if (word.compare(0, n, prefix) != 0 || word.size() == n) return false;
        int64_t v = 0;
        if (!GameDesc_Number(word.substr(n), v) || v < first || v > last) return false;
        out = static_cast<int32_t>(base + v - first);
        return true;
    };
    // The table's address tells which families apply, and anything but kOtherEvents is treated as
    // the mouse table. A third table would need a branch of its own here.
    if (table == kOtherEvents)
        return numbered("user", 0, 15, 10) || numbered("outside_view", 0, 7, 40) || numbered("boundary_view", 0, 7, 50);
    return numbered("joystick1_button", 1, 8, 21) || numbered("joystick2_button", 1, 8, 36);
}

// The position of a word is its event type number, which both EventKind and the messages rely on,
// so the order must not change. Type 11 has no word and can be written only as a number.
const char* const kEventKinds[] = {"create",   "destroy", "alarm", "step",     "collision", "keyboard",
                                   "mouse",    "other",   "draw",  "keypress", "keyrelease"};

bool EventKind(const std::string& word, int32_t& out) {
    // The bound is the length of kEventKinds and must follow it. Numbers are accepted up to 11,
    // one past the last word, so "step" and "3" mean the same kind while 11 is reachable only as a
    // number.
    for (int32_t t = 0; t < 11; ++t)
        if (word == kEventKinds[t]) {
            out = t;
            return true;
        }
    int64_t v = 0;
    if (!GameDesc_Number(word, v) || v < 0 || v > 11) return false;
    out = static_cast<int32_t>(v);
    return true;
}

// The sub-event word of an event of type `type`; false with a reason.
bool EventNumber(int32_t type, const std::string& word, DescEvent& e, std::string& why) {
    int64_t v = 0;
    const bool number = GameDesc_Number(word, v);
    // A reference into the event, so each branch below stores its result directly. Create and
    // destroy accept a 0 but store nothing, and a collision leaves the number for DescWorld_Build
    // to fill in.
    int32_t& n = e.event.number;
    switch (type) {
        case 0:
        case 1:
            if (number && v == 0) return true;
            why = std::string(kEventKinds[type]) + " events have no sub-event (" + word + ")";
            return false;
        case 2:
            if (number && v >= 0 && v <= 11) {
                n = static_cast<int32_t>(v);
                return true;
            }
            why = "alarm needs a number 0 to 11, not " + word;
            return false;
        case 3: {
            const char* const kinds[] = {"normal", "begin", "end"};
            // Each step kind has three spellings with one result: begin, ev_step_begin and 1 all
            // store 1. This is what lets ReadEvent notice the same event written in two ways.
            for (int32_t k = 0; k < 3; ++k)
                if (word == kinds[k] || word == std::string("ev_step_") + kinds[k] || (number && v == k)) {
                    n = k;
                    return true;
                }
            why = "step is normal, begin or end, not " + word;
            return false;
        }
        case 4:
            // The other object may be defined further down, so only its word and line are kept.
            // DescWorld_Build resolves the word and puts the object's index into the event's
            // number.
            e.collision.word = word;
            e.collision.line = e.line;
            return true;
        case 5:
        case 9:
        case 10: {
            double c = 0;
            if (number && v >= 0 && v <= 255) {
                n = static_cast<int32_t>(v);
            } else if (word.size() == 1 && (std::isupper(static_cast<unsigned char>(word[0])) ||
                                            std::isdigit(static_cast<unsigned char>(word[0])))) {
                // A capital letter stands for its character code, so A stores 65. Small letters do
                // not get here and are refused.
                n = word[0];
            } else if (word.compare(0, 3, "vk_") == 0 && EngineNames_Constant(word, c)) {
                // The vk_ prefix is required before the constant is looked up, so a constant of
                // another sort, such as c_white, cannot pass as a key.
                n = static_cast<int32_t>(c);
            } else {
                why = "a key is a vk_ constant (vk_left, vk_space), a letter A to Z, a digit or a key code, not " + word;
                return false;
            }
            return true;
        }
        case 6:
        case 7: {
            const bool mouse = type == 6;
            // Plain numbers are not checked against the name tables, so a sub-event without a name
            // there can still be given by its number, up to 65535.
            if (number && v >= 0 && v <= 0xFFFF) {
                n = static_cast<int32_t>(v);
                return true;
            }
            if (mouse ? FindSub(kMouseEvents, std::size(kMouseEvents), word, n)
                      : FindSub(kOtherEvents, std::size(kOtherEvents), word, n))
                return true;
            why = std::string("unknown ") + (mouse ? "mouse" : "other") + " event " + word +
                  (mouse ? " (left_button, left_press, mouse_enter, global_left_press, mouse_wheel_up, ...)"
                         : " (game_start, game_end, room_start, room_end, user0 to user15, outside, "
                           "no_more_lives, ...)");
            return false;
        }
        case 8:
            if (word == "normal") n = 0;
            else if (word == "gui" || word == "ev_gui") n = 64;
            else if (number && v >= 0 && v <= 0xFFFF) n = static_cast<int32_t>(v);
            else {
                why = "draw is normal, gui or a number, not " + word;
                return false;
            }
            return true;
        default:
            // Only type 11 arrives here, since EventKind lets through 0 to 11 and the cases above
            // cover 0 to 10.
            if (number && v >= 0) {
                n = static_cast<int32_t>(v);
                return true;
            }
            why = "sub-event needs a number, not " + word;
            return false;
    }
}

// A sub-event must be given for these kinds.
bool NeedsSub(int32_t type) { return type == 2 || type == 4 || type == 5 || type == 6 || type == 7 || type >= 9; }

// Adds an event to the object read last, which is why an object line has to come first. The event
// is appended only after its kind, sub-event, options and uniqueness have been checked; its code
// entry and any collision object stay as words until DescWorld_Build.
bool ReadEvent(DescGame& game, const std::vector<std::string>& w, int line, std::string& why) {
    if (game.objects.empty()) {
        why = "event outside an object (an object line comes first)";
        return false;
    }
    DescEvent e;
    e.line = line;
    if (w.size() < 2 || !EventKind(w[1], e.event.type)) {
        why = "event needs a kind: create destroy alarm step collision keyboard mouse other draw keypress "
              "keyrelease" + (w.size() < 2 ? std::string() : ", not " + w[1]);
        return false;
    }
    size_t next = 2;
    // The third word is the sub-event unless it contains '=', which marks it as an option already.
    // "event create code=init" therefore goes straight on to the options, while "event alarm
    // code=init" is refused because NeedsSub asks for the alarm number. Create, destroy, step and
    // draw may leave it out and keep the default number.
    if (w.size() > 2 && w[2].find('=') == std::string::npos) {
        if (!EventNumber(e.event.type, w[2], e, why)) return false;
        next = 3;
    } else if (NeedsSub(e.event.type)) {
        why = "event " + w[1] + " needs its sub-event (" +
              (e.event.type == 2 ? "the alarm number" : e.event.type == 4 ? "the other object"
               : e.event.type == 7 ? "which other event, e.g. game_start" : e.event.type == 6 ? "which mouse event"
                                                                                              : "the key") + ")";
        return false;
    }
    Options opt;
    if (!ReadOptions(w, next, "event", {"code"}, {}, opt, why)) return false;
    if (!opt.Has("code")) {
        why = "event needs code=ENTRY, the code entry it runs";
        return false;
    }
    e.code = {opt.Value("code"), line};
    // kEventKinds has no entry for type 11, so the index falls back to 0 to stay inside the array,
    // and the next statement replaces the label for that type. Other labels read like "alarm 3",
    // or "collision wall" with the object as written.
    e.label = std::string(kEventKinds[e.event.type < 11 ? e.event.type : 0]) + " " +
              (e.event.type == 4 ? e.collision.word : std::to_string(e.event.number));
    if (e.event.type == 11) e.label = "11 " + std::to_string(e.event.number);
    DescObject& o = game.objects.back();
    // Two events clash when their type and number agree, so "step begin" and "step 1" on one
    // object are refused as the same event. Collisions have no number yet at this point and are
    // compared by the written word of the other object.
    for (const DescEvent& other : o.events) {
        const bool same = other.event.type == e.event.type &&
                          (e.event.type == 4 ? other.collision.word == e.collision.word : other.event.number == e.event.number);
        if (same) {
            why = o.object.name + " already has this event (" + e.label + ") at line " + std::to_string(other.line);
            return false;
        }
    }
    o.events.push_back(e);
    return true;
}

// The physics shape of an object: shape=circle|box|polygon (or a number) and points=X,Y,X,Y...
bool ReadShape(const Options& opt, ObjectDesc& d, std::string& why) {
    // Without shape= the shape already in the ObjectDesc stays. A number is stored as given, next
    // to the three names for 0, 1 and 2.
    if (opt.Has("shape")) {
        const std::string& v = opt.Value("shape");
        int64_t n = 0;
        if (v == "circle") d.shape = 0;
        else if (v == "box") d.shape = 1;
        else if (v == "polygon") d.shape = 2;
        else if (GameDesc_Number(v, n)) d.shape = static_cast<int32_t>(n);
        else {
            why = "shape= is circle, box, polygon or a number, not " + v;
            return false;
        }
    }
    if (!opt.Has("points")) return true;
    const std::string& text = opt.Value("points");
    // The loop also runs when at equals the text's length, so a trailing comma yields one more,
    // empty part, which is refused: "1,2," splits into 1, 2 and nothing. After the last real part,
    // at is one past the length and the loop ends.
    for (size_t at = 0; at <= text.size();) {
        size_t end = text.find(',', at);
        if (end == std::string::npos) end = text.size();
        const std::string part = text.substr(at, end - at);
        char* stop = nullptr;
        const double value = std::strtod(part.c_str(), &stop);
        if (part.empty() || *stop != '\0') {
            why = "points= needs numbers separated by commas, not " + text;
            return false;
        }
        d.points.push_back(static_cast<float>(value));
        at = end + 1;
    }
    // An odd count means that a point lacks its y: "0,0,32" gives three numbers and is refused.
    if (d.points.size() % 2 != 0) {
        why = "points= needs x,y pairs";
        return false;
    }
    return true;
}

bool ReadObject(DescGame& game, const std::vector<std::string>& w, int line, std::string& why) {
    // A second word with '=' in it is an option, which means the name was left out, as in "object
    // parent=wall". Without this test the option would become the object's name.
    if (w.size() < 2 || w[1].find('=') != std::string::npos) {
        why = "object needs a name";
        return false;
    }
    for (const DescObject& o : game.objects)
        if (o.object.name == w[1]) {
            why = "object " + w[1] + " is defined twice (first at line " + std::to_string(o.line) + ")";
            return false;
        }
    DescObject o;
    o.line = line;
    o.object.name = w[1];
    Options opt;
    ObjectDesc& d = o.object;
    // The chain stops at the first failure with the reason in why, and the object is then not
    // added. Each Int and Float call leaves its field's default alone when the key is missing, so
    // only what the line states changes the ObjectDesc.
    if (!ReadOptions(w, 2, "object",
                     {"parent", "depth", "sprite", "mask", "shape", "density", "restitution", "group", "linear_damping",
                      "angular_damping", "friction", "points"},
                     {"solid", "persistent", "invisible", "physics", "sensor", "kinematic", "asleep"}, opt, why) ||
        !opt.Int("depth", d.depth, why) || !opt.Int("sprite", d.sprite, why) || !opt.Int("mask", d.mask, why) ||
        !opt.Float("density", d.density, why) || !opt.Float("restitution", d.restitution, why) ||
        !opt.Int("group", d.group, why) || !opt.Float("linear_damping", d.linearDamping, why) ||
        !opt.Float("angular_damping", d.angularDamping, why) || !opt.Float("friction", d.friction, why) ||
        !ReadShape(opt, d, why))
        return false;
    d.physics = opt.flags.count("physics") != 0;
    d.sensor = opt.flags.count("sensor") != 0;
    d.kinematic = opt.flags.count("kinematic") != 0;
    // asleep, like invisible below, names the unusual state, so the stored field is the opposite:
    // an object without these flags is awake and visible.
    d.awake = opt.flags.count("asleep") == 0;
    o.object.solid = opt.flags.count("solid") != 0;
    o.object.persistent = opt.flags.count("persistent") != 0;
    o.object.visible = opt.flags.count("invisible") == 0;
    // Kept as a word with its line, because the parent may be defined later. DescWorld_Build
    // resolves it and can still report this line.
    if (opt.Has("parent")) o.parent = {opt.Value("parent"), line};
    // The position in this list is the object's index: DescWorld_Build keeps the order and follows
    // parent indices through it. From here on, event lines go to this object until the next object
    // line.
    game.objects.push_back(o);
    return true;
}

bool ReadRoom(DescGame& game, const std::vector<std::string>& w, int line, std::string& why) {
    if (w.size() < 2 || w[1].find('=') != std::string::npos) {
        why = "room needs a name";
        return false;
    }
    for (const DescRoom& r : game.rooms)
        if (r.room.name == w[1]) {
            why = "room " + w[1] + " is defined twice (first at line " + std::to_string(r.line) + ")";
            return false;
        }
    DescRoom r;
    r.line = line;
    r.room.name = w[1];
    Options opt;
    // Every option is read before the room is added, so a refused line leaves game.rooms as it
    // was. The lines that follow (instance, view, background, tile and layer) fill the last room
    // in the list.
    if (!ReadOptions(w, 2, "room", {"width", "height", "speed", "colour", "creation", "caption", "gravity_x",
                                    "gravity_y", "scale"},
                     {"persistent", "views", "no_show_colour", "physics"}, opt, why) ||
        !opt.Int("width", r.room.width, why) || !opt.Int("height", r.room.height, why) ||
        !opt.Int("speed", r.room.speed, why) || !opt.Int("colour", r.room.colour, why) ||
        !opt.Float("gravity_x", r.room.gravityX, why) || !opt.Float("gravity_y", r.room.gravityY, why) ||
        !opt.Float("scale", r.room.pixelsToMetres, why))
        return false;
    r.room.physics = opt.flags.count("physics") != 0;
    if (opt.Has("caption")) r.room.caption = opt.Value("caption");
    if (opt.Has("creation")) r.creation = {opt.Value("creation"), line};
    r.room.persistent = opt.flags.count("persistent") != 0;
    r.room.showColour = opt.flags.count("no_show_colour") == 0;
    // Only the lowest bit is set; other bits that the RoomDesc starts with are kept.
    if (opt.flags.count("views") != 0) r.room.flags |= 1;
    game.rooms.push_back(r);
    return true;
}

bool ReadInstance(DescGame& game, const std::vector<std::string>& w, int line, std::string& why) {
    if (game.rooms.empty()) {
        why = "instance outside a room (a room line comes first)";
        return false;
    }
    DescInstance d;
    d.line = line;
    int64_t x = 0, y = 0;
    // The length is tested first, so w[2] and w[3] are read only when they exist. Both coordinates
    // must be plain numbers, which may carry a sign; constant names are not looked up here as they
    // are in the options.
    if (w.size() < 4 || !GameDesc_Number(w[2], x) || !GameDesc_Number(w[3], y)) {
        why = "instance needs an object, x and y";
        return false;
    }
    d.object = {w[1], line};
    d.instance.x = static_cast<int32_t>(x);
    d.instance.y = static_cast<int32_t>(y);
    Options opt;
    // Options::Int writes a signed value while the field is unsigned, so the colour goes through
    // this variable and back. Starting from the field's own value keeps the default when colour=
    // is missing, and the two casts preserve all 32 bits.
    int32_t colour = static_cast<int32_t>(d.instance.colour);
    if (!ReadOptions(w, 4, "instance", {"id", "creation", "xscale", "yscale", "rotation", "colour", "layer"}, {}, opt,
                     why) ||
        !opt.Int("id", d.instance.id, why) || !opt.Int("layer", d.layer, why) || !opt.Float("xscale", d.instance.xscale, why) ||
        !opt.Float("yscale", d.instance.yscale, why) || !opt.Float("rotation", d.instance.rotation, why) ||
        !opt.Int("colour", colour, why))
        return false;
    d.instance.colour = static_cast<uint32_t>(colour);
    // Records whether id= was written, so that DescWorld_Build replaces the id only when it was
    // not.
    d.idGiven = opt.Has("id");
    if (opt.Has("creation")) d.creation = {opt.Value("creation"), line};
    // The layer number is not checked yet. DescWorld_Build looks it up once the room is complete,
    // so an instance may name an instances layer that is declared further down in the same room.
    game.rooms.back().instances.push_back(d);
    return true;
}

bool ReadView(DescGame& game, const std::vector<std::string>& w, int line, std::string& why) {
    if (game.rooms.empty()) {
        why = "view outside a room (a room line comes first)";
        return false;
    }
    DescView v;
    Options opt;
    // A view has no positional words, so the options start right after the directive. Views have
    // no number of their own in the description; they are kept in the order of their lines.
    if (!ReadOptions(w, 1, "view", {"x", "y", "w", "h", "port_x", "port_y", "port_w", "port_h", "follow"}, {"hidden"},
                     opt, why) ||
        !opt.Int("x", v.view.xview, why) || !opt.Int("y", v.view.yview, why) || !opt.Int("w", v.view.wview, why) ||
        !opt.Int("h", v.view.hview, why) || !opt.Int("port_x", v.view.xport, why) ||
        !opt.Int("port_y", v.view.yport, why) || !opt.Int("port_w", v.view.wport, why) ||
        !opt.Int("port_h", v.view.hport, why))
        return false;
    if (opt.Has("follow")) v.follow = {opt.Value("follow"), line};
    v.view.visible = opt.flags.count("hidden") == 0;
    game.rooms.back().views.push_back(v);
    return true;
}

// The room's layer of that id, or null (with the reason) when it has none or one of another kind.
RoomLayerSpec* LayerOf(DescRoom& room, int32_t id, int32_t kind, std::string& why) {
    // Id and kind must both match, so a tile cannot go into an instances layer that has the right
    // id. The pointer leads into the room's vector and holds only until another layer is added.
    for (RoomLayerSpec& l : room.room.layers)
        if (l.id == id && l.kind == kind) return &l;
    why = "the room has no " + std::string(kind == 2 ? "instances" : "tiles") + " layer " + std::to_string(id) +
          " (declare it first)";
    return nullptr;
}

bool ReadBackgroundSlot(DescGame& game, const std::vector<std::string>& w, int line, std::string& why) {
    (void)line;
    if (game.rooms.empty()) {
        why = "background outside a room (a room line comes first)";
        return false;
    }
    RoomDesc& room = game.rooms.back().room;
    int64_t index = 0;
    if (w.size() < 2 || !DescNumberOrConstant(w[1], index)) {
        why = "background needs a background number";
        return false;
    }
    // Tested before the slot is added, so the eighth background line of a room passes and the
    // ninth is refused.
    if (room.backgrounds.size() >= 8) {
        why = "a room has eight background slots";
        return false;
    }
    RoomBackgroundDesc b;
    b.index = static_cast<int32_t>(index);
    Options opt;
    if (!ReadOptions(w, 2, "background", {"x", "y", "hspeed", "vspeed"},
                     {"foreground", "hidden", "no_htiled", "no_vtiled", "stretch"}, opt, why) ||
        !opt.Int("x", b.x, why) || !opt.Int("y", b.y, why) || !opt.Int("hspeed", b.hspeed, why) ||
        !opt.Int("vspeed", b.vspeed, why))
        return false;
    b.foreground = opt.flags.count("foreground") != 0;
    b.visible = opt.flags.count("hidden") == 0;
    // Tiling in both directions is on unless the line switches it off. foreground and stretch work
    // the other way round and are off unless given.
    b.htiled = opt.flags.count("no_htiled") == 0;
    b.vtiled = opt.flags.count("no_vtiled") == 0;
    b.stretch = opt.flags.count("stretch") != 0;
    room.backgrounds.push_back(b);
    return true;
}

bool ReadTile(DescGame& game, const std::vector<std::string>& w, int line, std::string& why) {
    if (game.rooms.empty()) {
        why = "tile outside a room (a room line comes first)";
        return false;
    }
    int64_t n[7] = {};
    // The seven words land in n in the order written: background, left, top, width, height, x, y.
    // The length is tested ahead of each read, so a short line is refused before any missing word
    // is touched.
    for (size_t i = 0; i < 7; ++i) {
        if (w.size() < 8 || !DescNumberOrConstant(w[i + 1], n[i])) {
            why = "tile needs a background number, left, top, width, height, x and y";
            return false;
        }
    }
    DescTile t;
    t.line = line;
    // A colour of -1 becomes 0xFFFFFFFF when it is cast to uint32_t below, and that is what a tile
    // without colour= gets.
    int32_t depth = 0, id = 0, colour = -1;
    float xscale = 1.0f, yscale = 1.0f;
    Options opt;
    if (!ReadOptions(w, 8, "tile", {"depth", "id", "xscale", "yscale", "colour", "layer"}, {}, opt, why) ||
        !opt.Int("depth", depth, why) || !opt.Int("id", id, why) || !opt.Float("xscale", xscale, why) ||
        !opt.Float("yscale", yscale, why) || !opt.Int("colour", colour, why) || !opt.Int("layer", t.layer, why))
        return false;
    // Unlike an instance, a tile needs its layer declared above it. DescWorld_Build depends on
    // this check, because it uses the layer it finds without testing for null.
    if (t.layer != -1 && LayerOf(game.rooms.back(), t.layer, 3, why) == nullptr) return false;
    t.idGiven = opt.Has("id");
    auto i32 = [&](int i) { return static_cast<int32_t>(n[i]); };
    // RoomTile_Fields takes the position first, so the order differs from the line. "tile 2 0 16
    // 32 32 64 96" passes x 64 and y 96, then background 2, left 0, top 16 and the size 32 by 32.
    t.fields = RoomTile_Fields(i32(5), i32(6), i32(0), i32(1), i32(2), i32(3), i32(4), depth, id, xscale, yscale,
                               static_cast<uint32_t>(colour));
    game.rooms.back().tiles.push_back(t);
    return true;
}

bool ReadLayer(DescGame& game, const std::vector<std::string>& w, int line, std::string& why) {
    (void)line;
    if (game.rooms.empty()) {
        why = "layer outside a room (a room line comes first)";
        return false;
    }
    int64_t id = 0, number = 0;
    const char* kinds[] = {"background", "instances", "tiles"};
    RoomLayerSpec l;
    l.kind = 0;
    // The kind is the word's position plus one: background 1, instances 2, tiles 3. The layer
    // lookups ask for 2 and 3, so the order of kinds matters. A kind left at 0 means that no word
    // matched or the line is too short, and the test below refuses both.
    for (int k = 0; k < 3 && w.size() >= 4; ++k)
        if (w[3] == kinds[k]) l.kind = k + 1;
    if (w.size() < 4 || !GameDesc_Number(w[1], id) || !GameDesc_Number(w[2], number) || l.kind == 0) {
        why = "layer needs an id, a depth number and a kind (background, instances or tiles)";
        return false;
    }
    l.id = static_cast<int32_t>(id);
    l.depthNumber = static_cast<int32_t>(number);
    int32_t colour = -1;
    Options opt;
    if (!ReadOptions(w, 4, "layer", {"background", "colour"}, {"hidden"}, opt, why) ||
        !opt.Int("background", l.background, why) || !opt.Int("colour", colour, why))
        return false;
    l.colour = static_cast<uint32_t>(colour);
    l.visible = opt.flags.count("hidden") == 0;
    game.rooms.back().room.layers.push_back(l);
    return true;
}

using LineReader = bool (*)(DescGame&, const std::vector<std::string>&, int, std::string&);

// Reads block lines up to "end", handing each to the reader of its first word.
bool ReadBlock(DescGame& game, CDescReader& reader, const char* block,
               std::initializer_list<std::pair<const char*, LineReader>> readers, std::string& error) {
    // Kept because the cursor will have moved to the end of the text by the time a missing "end"
    // is noticed; the message should point at the line that opened the block.
    const int start = reader.LineNumber();
    std::string line, why;
    std::vector<std::string> w;
    while (reader.NextLine(line)) {
        if (!GameDesc_SplitLine(line, w, &why)) {
            error = DescError(reader.LineNumber(), why);
            return false;
        }
        if (w.empty()) continue;
        if (w[0] == "end") return true;
        auto it = std::find_if(readers.begin(), readers.end(), [&](const auto& r) { return w[0] == r.first; });
        if (it == readers.end()) {
            std::string known;
            for (const auto& r : readers) known += std::string(known.empty() ? "" : ", ") + r.first;
            error = DescError(reader.LineNumber(), "unknown line " + w[0] + " in the " + block + " block (" + known +
                                                       " or end)");
            return false;
        }
        // The line readers give a bare reason and the line number is added here. Errors found in
        // DescWorld_Build have no reader to ask, which is why the references carry their own line.
        if (!it->second(game, w, reader.LineNumber(), why)) {
            error = DescError(reader.LineNumber(), why);
            return false;
        }
    }
    error = DescError(start, std::string(block) + " block without \"end\"");
    return false;
}

// A reference by name or number to one of `names` (count: how many there are, or -1 when the
// description does not define them, so any number passes).
bool Resolve(const DescName& ref, const std::map<std::string, int32_t>& names, int64_t count, const char* what,
             int32_t& out, std::string& error) {
    int64_t v = 0;
    // A number is tried before the names, so a word made of digits is always taken as an index.
    // With a count of 3, the numbers 0 to 2 pass and 3 is refused; with -1 the range is not
    // tested. Names have to be in the map whatever the count is.
    if (GameDesc_Number(ref.word, v)) {
        if (count >= 0 && (v < 0 || v >= count)) {
            error = DescError(ref.line, std::string("no ") + what + " " + ref.word + " (the description has " +
                                            std::to_string(count) + ")");
            return false;
        }
        out = static_cast<int32_t>(v);
        return true;
    }
    auto it = names.find(ref.word);
    if (it == names.end()) {
        error = DescError(ref.line, std::string("unknown ") + what + " " + ref.word);
        return false;
    }
    out = it->second;
    return true;
}

}  // namespace

bool DescWorld_ReadObjects(DescGame& game, CDescReader& reader, std::string& error) {
    // Only the first block's line is kept, and further blocks add to the same list. A value other
    // than 0 also tells DescWorld_Build that there was a block, so even an empty one has its list
    // handed to the builder.
    if (game.objectsLine == 0) game.objectsLine = reader.LineNumber();
    return ReadBlock(game, reader, "objects", {{"object", ReadObject}, {"event", ReadEvent}}, error);
}

bool DescWorld_ReadRooms(DescGame& game, CDescReader& reader, std::string& error) {
    if (game.roomsLine == 0) game.roomsLine = reader.LineNumber();
    return ReadBlock(game, reader, "rooms",
                     {{"room", ReadRoom},
                      {"instance", ReadInstance},
                      {"view", ReadView},
                      {"background", ReadBackgroundSlot},
                      {"tile", ReadTile},
                      {"layer", ReadLayer}},
                     error);
}

bool DescWorld_Build(const DescGame& game, const DescNames& names, CGameBuilder& builder, std::string& error) {
    // -1 switches off the range check in Resolve. That applies when the description has no objects
    // block, or when checkNumbers is off; otherwise valid numbers run up to the count of objects
    // read.
    const int64_t objectCount =
        game.objectsLine != 0 && names.checkNumbers ? static_cast<int64_t>(game.objects.size()) : -1;
    const int64_t entryCount = names.hasCode && names.checkNumbers ? static_cast<int64_t>(names.entries.size()) : -1;
    // An empty word means that no entry was named: it succeeds and leaves out at its default. This
    // suits creation code, which is optional for rooms and instances.
    auto code = [&](const DescName& ref, int32_t& out) {
        return ref.word.empty() || Resolve(ref, names.entries, entryCount, "code entry", out, error);
    };
    if (game.objectsLine != 0) {
        std::vector<ObjectDesc> objects;
        for (const DescObject& o : game.objects) {
            ObjectDesc d = o.object;
            // The copy's events are rebuilt below from DescObject::events with their names
            // resolved, so the list has to start empty.
            d.events.clear();
            if (!o.parent.word.empty() && !Resolve(o.parent, names.objects, objectCount, "parent object", d.parent, error))
                return false;
            for (const DescEvent& e : o.events) {
                ObjectEventDesc ev = e.event;
                if (!code(e.code, ev.codeIndex)) return false;
                // For a collision the number field carries the other object's index. It is filled
                // only here, because ReadEvent stored just the word.
                if (e.event.type == 4 && !Resolve(e.collision, names.objects, objectCount, "object", ev.number, error))
                    return false;
                d.events.push_back(ev);
            }
            objects.push_back(d);
        }
        // A parent chain that comes back to where it started would make every event lookup loop.
        for (size_t i = 0; i < objects.size(); ++i) {
            int32_t at = objects[i].parent;
            // The step limit is for a chain that runs into a loop without i in it. With parents 0
            // to 1, 1 to 2 and 2 to 1, the walk from 0 never meets 0 again and is cut off once
            // steps passes 3. A negative parent, or one beyond the list, ends the walk normally.
            for (size_t steps = 0; at >= 0 && static_cast<size_t>(at) < objects.size(); ++steps) {
                if (static_cast<size_t>(at) == i || steps > objects.size()) {
                    error = DescError(game.objects[i].line, "the parents of " + objects[i].name + " lead back to it");
                    return false;
                }
                at = objects[static_cast<size_t>(at)].parent;
            }
        }
        // The objects are handed over only after every reference has resolved and no parent chain
        // loops, so an error above adds none of them.
        GameBuilder_AddObjects(builder, objects);
    }
    if (game.roomsLine != 0) {
        std::vector<RoomDesc> rooms;
        // Both counters run on through all the rooms, so the ids made here do not start again with
        // each room. They are local copies, and the header is moved only when every room has been
        // resolved.
        int32_t nextId = builder.header.lastInstanceId;
        int32_t nextTileId = builder.header.lastTileId;
        for (const DescRoom& r : game.rooms) {
            RoomDesc d = r.room;
            auto layer = [&d](int32_t id, int32_t kind) -> RoomLayerSpec* {
                for (RoomLayerSpec& l : d.layers)
                    if (l.id == id && l.kind == kind) return &l;
                return nullptr;
            };
            if (!code(r.creation, d.creationCode)) return false;
            for (const DescInstance& i : r.instances) {
                RoomInstanceDesc inst = i.instance;
                if (!Resolve(i.object, names.objects, objectCount, "object", inst.object, error) ||
                    !code(i.creation, inst.creationCode))
                    return false;
                // Each instance takes the next id, which id= may replace; the ids made here stay
                // below the ones the runner hands out.
                ++nextId;
                // The counter advances for an instance with id= as well. After a last id of
                // 100000, three instances of which the second has id=5 get 100001, 5 and 100003.
                if (!i.idGiven) inst.id = nextId;
                // The debug-information file names each instance that has creation code.
                if (inst.creationCode >= 0 && inst.id >= 0)
                    builder.NoteInstanceName(i.object.word + "_" + std::to_string(inst.id));
                d.instances.push_back(inst);
                // An instance is stored in the room's own list in any case; a layer lists only its
                // id in addition. The id must therefore be final before this point.
                if (i.layer == -1) continue;
                RoomLayerSpec* l = layer(i.layer, 2);
                if (l == nullptr) {
                    error = DescError(i.line, "the room has no instances layer " + std::to_string(i.layer));
                    return false;
                }
                l->instanceIds.push_back(inst.id);
            }
            // Tiles take ids after the header's last tile id, as instances do.
            for (const DescTile& t : r.tiles) {
                RoomTileFields fields = t.fields;
                ++nextTileId;
                // fields[8] is where the tile's id sits. It is replaced only when the line had no
                // id=, so an explicit 0 is kept.
                if (!t.idGiven) fields[8] = nextTileId;
                // A tile goes to one place only, the room's list or its layer, whereas an instance
                // appears in both. The lookup finds the layer because ReadTile has checked it and
                // layers are only ever added to a room.
                if (t.layer == -1)
                    d.tiles.push_back(fields);
                else
                    layer(t.layer, 3)->tiles.push_back(fields);
            }
            for (const DescView& v : r.views) {
                RoomViewDesc view = v.view;
                // A view without follow= keeps the default of its RoomViewDesc; otherwise the word
                // is resolved to an object index like any other reference.
                if (!v.follow.word.empty() && !Resolve(v.follow, names.objects, objectCount, "object", view.follow, error))
                    return false;
                d.views.push_back(view);
            }
            rooms.push_back(d);
        }
        // The header moves by the number of instances read, those with id= included: three
        // instances after 100000 leave it at 100003. Without instances it stays where it was, and
        // the tile counter works the same way.
        if (nextId > builder.header.lastInstanceId) builder.header.lastInstanceId = nextId;
        if (nextTileId > builder.header.lastTileId) builder.header.lastTileId = nextTileId;
        GameBuilder_AddRooms(builder, rooms);
    }
    return true;
}
