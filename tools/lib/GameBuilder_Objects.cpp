#include "GameBuilder_Objects.h"

#include <cstdlib>
#include <cstring>
#include <map>

#include "GameBuilder.h"
#include "GameDesc.h"

namespace {

uint32_t FloatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

}  // namespace

void GameBuilder_AddObjects(CGameBuilder& builder, const std::vector<ObjectDesc>& objects) {
    CChunkBuilder& c = builder.AddChunk("OBJT");
    const uint8_t version = builder.header.version;
    c.U32(static_cast<uint32_t>(objects.size()));
    for (size_t i = 0; i < objects.size(); ++i) {
        if (objects[i].present)
            c.Ref("obj" + std::to_string(i));
        else
            c.U32(0);
    }
    for (size_t i = 0; i < objects.size(); ++i) {
        const ObjectDesc& o = objects[i];
        if (!o.present) continue;
        const std::string tag = "obj" + std::to_string(i);
        c.Label(tag);
        if (o.name.empty())
            c.U32(0);
        else
            c.Text(o.name);
        c.I32(o.sprite).I32(o.visible).I32(o.solid).I32(o.depth).I32(o.persistent).I32(o.parent).I32(o.mask);
        if (version >= 6) {
            // Physics off, no shape points.
            c.I32(0).I32(0).I32(1).U32(FloatBits(0.5f)).U32(FloatBits(0.1f)).I32(0).U32(FloatBits(0.1f));
            c.U32(FloatBits(0.1f)).I32(0);
            if (version >= 9) c.U32(FloatBits(0.2f)).I32(1).I32(0);
        }
        c.I32(12);
        for (int32_t t = 0; t < 12; ++t) c.Ref(tag + "t" + std::to_string(t));
        for (int32_t t = 0; t < 12; ++t) {
            c.Label(tag + "t" + std::to_string(t));
            std::vector<const ObjectEventDesc*> list;
            for (const ObjectEventDesc& e : o.events)
                if (e.type == t) list.push_back(&e);
            c.U32(static_cast<uint32_t>(list.size()));
            for (size_t k = 0; k < list.size(); ++k) c.Ref(tag + "t" + std::to_string(t) + "e" + std::to_string(k));
            for (size_t k = 0; k < list.size(); ++k) {
                const std::string e = tag + "t" + std::to_string(t) + "e" + std::to_string(k);
                // Sub-event number, then the event record: one action whose code index is at 32.
                c.Label(e).I32(list[k]->number).U32(1).Ref(e + "a");
                c.Label(e + "a").Zeros(32).I32(list[k]->codeIndex).Zeros(28);
            }
        }
    }
}

void GameBuilder_AddRooms(CGameBuilder& builder, const std::vector<RoomDesc>& rooms) {
    CChunkBuilder& c = builder.AddChunk("ROOM");
    c.U32(static_cast<uint32_t>(rooms.size()));
    for (size_t i = 0; i < rooms.size(); ++i) {
        if (rooms[i].present)
            c.Ref("room" + std::to_string(i));
        else
            c.U32(0);
    }
    for (size_t i = 0; i < rooms.size(); ++i) {
        const RoomDesc& r = rooms[i];
        if (!r.present) continue;
        const std::string tag = "room" + std::to_string(i);
        c.Label(tag).Text(r.name);
        if (r.caption.empty())
            c.U32(0);
        else
            c.Text(r.caption);
        c.I32(r.width).I32(r.height).I32(r.speed).I32(r.persistent).I32(r.colour).I32(r.showColour);
        c.I32(r.creationCode).U16(r.flags).U16(r.layers.empty() ? 1 : 2);
        c.Ref(tag + "bg").Ref(tag + "views").Ref(tag + "inst").Ref(tag + "tiles");
        c.I32(0).Zeros(16).U32(FloatBits(0.0f)).U32(FloatBits(10.0f)).U32(FloatBits(0.1f));
        if (r.layers.empty())
            c.U32(0);
        else
            c.Ref(tag + "layers");
        c.Label(tag + "bg").U32(0);
        c.Label(tag + "views").U32(static_cast<uint32_t>(r.views.size()));
        for (size_t k = 0; k < r.views.size(); ++k) c.Ref(tag + "v" + std::to_string(k));
        for (size_t k = 0; k < r.views.size(); ++k) {
            const RoomViewDesc& v = r.views[k];
            c.Label(tag + "v" + std::to_string(k));
            c.I32(v.visible).I32(v.xview).I32(v.yview).I32(v.wview).I32(v.hview).I32(v.xport).I32(v.yport);
            c.I32(v.wport).I32(v.hport).I32(v.hborder).I32(v.vborder).I32(v.hspeed).I32(v.vspeed).I32(v.follow);
        }
        c.Label(tag + "inst").U32(static_cast<uint32_t>(r.instances.size()));
        for (size_t k = 0; k < r.instances.size(); ++k) c.Ref(tag + "i" + std::to_string(k));
        for (size_t k = 0; k < r.instances.size(); ++k) {
            const RoomInstanceDesc& e = r.instances[k];
            c.Label(tag + "i" + std::to_string(k));
            c.I32(e.x).I32(e.y).I32(e.object).I32(e.id).I32(e.creationCode).U32(FloatBits(e.xscale));
            c.U32(FloatBits(e.yscale)).U32(e.colour).U32(FloatBits(e.rotation));
        }
        c.Label(tag + "tiles").U32(0);
        if (r.layers.empty()) continue;
        c.Label(tag + "layers").U32(static_cast<uint32_t>(r.layers.size()));
        for (size_t k = 0; k < r.layers.size(); ++k) c.Ref(tag + "l" + std::to_string(k));
        for (size_t k = 0; k < r.layers.size(); ++k) {
            const RoomLayerSpec& l = r.layers[k];
            const std::string lt = tag + "l" + std::to_string(k);
            c.Label(lt).I32(l.id).I32(l.kind).I32(l.depthNumber);
            if (l.kind == 1) {
                c.I32(l.visible).I32(0).I32(l.background).I32(0).I32(0).I32(1).I32(1).I32(0).I32(0).I32(0).U32(l.colour);
            } else if (l.kind == 2) {
                c.I32(static_cast<int32_t>(l.instanceIds.size()));
                for (int32_t id : l.instanceIds) c.I32(id);
            } else if (l.kind == 3) {
                c.Ref(lt + "t");
                c.Label(lt + "t").U32(static_cast<uint32_t>(l.tiles.size()));
                for (size_t t = 0; t < l.tiles.size(); ++t) c.Ref(lt + "t" + std::to_string(t));
                for (size_t t = 0; t < l.tiles.size(); ++t) {
                    c.Label(lt + "t" + std::to_string(t));
                    for (size_t f = 0; f < 12; ++f) c.I32(f < l.tiles[t].size() ? l.tiles[t][f] : 0);
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Description directives.

namespace {

// Object names of the last "objects" block, so that rooms and collisions can name them.
std::map<std::string, int32_t>& ObjectNames() {
    static std::map<std::string, int32_t> names;
    return names;
}

bool ObjectRef(const std::string& word, int32_t& out) {
    int64_t v = 0;
    if (GameDesc_Number(word, v)) {
        out = static_cast<int32_t>(v);
        return true;
    }
    auto it = ObjectNames().find(word);
    if (it == ObjectNames().end()) return false;
    out = it->second;
    return true;
}

// "key=value" options after the positional words; bare words are flags.
struct Options {
    std::map<std::string, std::string> values;
    std::vector<std::string> flags;
    explicit Options(const std::vector<std::string>& words, size_t from) {
        for (size_t i = from; i < words.size(); ++i) {
            const size_t eq = words[i].find('=');
            if (eq == std::string::npos)
                flags.push_back(words[i]);
            else {
                // key="a text": the quotes are not part of the value.
                std::string value = words[i].substr(eq + 1);
                if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                    value = value.substr(1, value.size() - 2);
                values[words[i].substr(0, eq)] = value;
            }
        }
    }
    bool Flag(const char* name) const {
        for (const std::string& f : flags)
            if (f == name) return true;
        return false;
    }
    bool Int(const char* name, int32_t& out, std::string* error) const {
        auto it = values.find(name);
        if (it == values.end()) return true;
        int64_t v = 0;
        if (!GameDesc_Number(it->second, v)) {
            if (error != nullptr) *error = std::string(name) + " needs a number";
            return false;
        }
        out = static_cast<int32_t>(v);
        return true;
    }
    bool Float(const char* name, float& out, std::string* error) const {
        auto it = values.find(name);
        if (it == values.end()) return true;
        char* end = nullptr;
        const double d = std::strtod(it->second.c_str(), &end);
        if (end == it->second.c_str() || *end != '\0') {
            if (error != nullptr) *error = std::string(name) + " needs a number";
            return false;
        }
        out = static_cast<float>(d);
        return true;
    }
};

bool EventType(const std::string& word, int32_t& out) {
    static const char* const kNames[] = {"create",   "destroy", "alarm", "step",     "collision", "keyboard",
                                         "mouse",    "other",   "draw",  "keypress", "keyrelease"};
    for (int32_t t = 0; t < 11; ++t)
        if (word == kNames[t]) {
            out = t;
            return true;
        }
    int64_t v = 0;
    if (!GameDesc_Number(word, v) || v < 0 || v > 11) return false;
    out = static_cast<int32_t>(v);
    return true;
}

bool ObjectsBlock(CGameBuilder& builder, const std::vector<std::string>&, CDescReader& reader, std::string* error) {
    std::vector<ObjectDesc> objects;
    std::vector<std::pair<std::string, size_t>> parents;  // parent words resolved at the end
    struct PendingCollision {
        size_t object, event;
        std::string other;
    };
    std::vector<PendingCollision> collisions;
    std::string line;
    std::vector<std::string> w;
    ObjectNames().clear();
    auto fail = [&](const std::string& reason) {
        if (error != nullptr) *error = reason + " (line " + std::to_string(reader.LineNumber()) + ")";
        return false;
    };
    while (true) {
        if (!reader.NextLine(line)) return fail("objects: missing end");
        std::string why;
        if (!GameDesc_SplitLine(line, w, &why)) return fail(why);
        if (w.empty()) continue;
        if (w[0] == "end") break;
        if (w[0] == "object") {
            if (w.size() < 2) return fail("object needs a name");
            ObjectDesc o;
            o.name = w[1];
            Options opt(w, 2);
            if (!opt.Int("depth", o.depth, &why) || !opt.Int("sprite", o.sprite, &why) || !opt.Int("mask", o.mask, &why))
                return fail(why);
            o.solid = opt.Flag("solid");
            o.persistent = opt.Flag("persistent");
            o.visible = !opt.Flag("invisible");
            if (opt.values.count("parent") != 0) parents.emplace_back(opt.values["parent"], objects.size());
            ObjectNames()[o.name] = static_cast<int32_t>(objects.size());
            objects.push_back(o);
        } else if (w[0] == "event") {
            if (objects.empty()) return fail("event outside an object");
            if (w.size() < 3) return fail("event needs a type and a sub-event");
            ObjectEventDesc e;
            if (!EventType(w[1], e.type)) return fail("unknown event type " + w[1]);
            int64_t v = 0;
            if (e.type == 3 && (w[2] == "normal" || w[2] == "begin" || w[2] == "end"))
                e.number = w[2] == "normal" ? 0 : w[2] == "begin" ? 1 : 2;
            else if (GameDesc_Number(w[2], v))
                e.number = static_cast<int32_t>(v);
            else if (e.type == 4)
                collisions.push_back({objects.size() - 1, objects.back().events.size(), w[2]});
            else
                return fail("sub-event needs a number");
            Options opt(w, 3);
            if (!opt.Int("code", e.codeIndex, &why)) return fail(why);
            objects.back().events.push_back(e);
        } else {
            return fail("objects: unknown line " + w[0]);
        }
    }
    for (auto& [word, index] : parents)
        if (!ObjectRef(word, objects[index].parent)) return fail("unknown parent object " + word);
    for (const PendingCollision& c : collisions)
        if (!ObjectRef(c.other, objects[c.object].events[c.event].number)) return fail("unknown object " + c.other);
    GameBuilder_AddObjects(builder, objects);
    return true;
}

bool RoomsBlock(CGameBuilder& builder, const std::vector<std::string>&, CDescReader& reader, std::string* error) {
    std::vector<RoomDesc> rooms;
    std::string line;
    std::vector<std::string> w;
    int32_t nextId = builder.header.lastInstanceId;
    auto fail = [&](const std::string& reason) {
        if (error != nullptr) *error = reason + " (line " + std::to_string(reader.LineNumber()) + ")";
        return false;
    };
    while (true) {
        if (!reader.NextLine(line)) return fail("rooms: missing end");
        std::string why;
        if (!GameDesc_SplitLine(line, w, &why)) return fail(why);
        if (w.empty()) continue;
        if (w[0] == "end") break;
        if (w[0] == "room") {
            if (w.size() < 2) return fail("room needs a name");
            RoomDesc r;
            r.name = w[1];
            Options opt(w, 2);
            if (!opt.Int("width", r.width, &why) || !opt.Int("height", r.height, &why) ||
                !opt.Int("speed", r.speed, &why) || !opt.Int("colour", r.colour, &why) ||
                !opt.Int("creation", r.creationCode, &why))
                return fail(why);
            if (opt.values.count("caption") != 0) r.caption = opt.values["caption"];
            r.persistent = opt.Flag("persistent");
            r.showColour = !opt.Flag("no_show_colour");
            if (opt.Flag("views")) r.flags |= 1;
            rooms.push_back(r);
        } else if (w[0] == "instance") {
            if (rooms.empty()) return fail("instance outside a room");
            RoomInstanceDesc d;
            int64_t x = 0, y = 0;
            if (w.size() < 4 || !ObjectRef(w[1], d.object) || !GameDesc_Number(w[2], x) || !GameDesc_Number(w[3], y))
                return fail("instance needs an object, x and y");
            d.x = static_cast<int32_t>(x);
            d.y = static_cast<int32_t>(y);
            d.id = ++nextId;
            Options opt(w, 4);
            int32_t colour = static_cast<int32_t>(d.colour);
            if (!opt.Int("id", d.id, &why) || !opt.Int("creation", d.creationCode, &why) ||
                !opt.Float("xscale", d.xscale, &why) || !opt.Float("yscale", d.yscale, &why) ||
                !opt.Float("rotation", d.rotation, &why) || !opt.Int("colour", colour, &why))
                return fail(why);
            d.colour = static_cast<uint32_t>(colour);
            rooms.back().instances.push_back(d);
        } else if (w[0] == "view") {
            if (rooms.empty()) return fail("view outside a room");
            RoomViewDesc v;
            Options opt(w, 1);
            if (!opt.Int("x", v.xview, &why) || !opt.Int("y", v.yview, &why) || !opt.Int("w", v.wview, &why) ||
                !opt.Int("h", v.hview, &why) || !opt.Int("port_x", v.xport, &why) || !opt.Int("port_y", v.yport, &why) ||
                !opt.Int("port_w", v.wport, &why) || !opt.Int("port_h", v.hport, &why) ||
                !opt.Int("follow", v.follow, &why))
                return fail(why);
            v.visible = !opt.Flag("hidden");
            rooms.back().views.push_back(v);
        } else {
            return fail("rooms: unknown line " + w[0]);
        }
    }
    // Instance ids made here stay below the ones the runner hands out.
    if (nextId > builder.header.lastInstanceId) builder.header.lastInstanceId = nextId;
    GameBuilder_AddRooms(builder, rooms);
    return true;
}

}  // namespace

void GameDesc_AddObjectDirectives() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    GameDesc_AddDirective("objects", ObjectsBlock);
    GameDesc_AddDirective("rooms", RoomsBlock);
}
