/*
 * Writes object types and rooms into the OBJT and ROOM chunks of a game file under construction.
 * Both entry points work in two passes over their descriptions: first a table of record offsets,
 * then the records themselves. Offsets are written as references to labels that are placed later,
 * so the text of a label must be built the same way in both passes. Lists inside a record follow
 * the same pattern with longer labels derived from the record's own. The header version must be
 * set before objects are added, as it decides their layout.
 */
#include "GameBuilder_Objects.h"

#include <cstdlib>
#include <cstring>
#include <map>

#include "GameBuilder.h"

namespace {

uint32_t FloatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Writes exactly twelve words whatever the length of the vector: a short one is filled up with
// zeros and words past the twelfth are dropped, so the record size stays fixed.
void TileFields(CChunkBuilder& c, const RoomTileFields& t) {
    for (size_t f = 0; f < 12; ++f) c.I32(f < t.size() ? t[f] : 0);
}

}  // namespace

// The order of the list is the stored order that TileFields writes. Scales travel as float bits
// inside signed words, so a scale of 1.0 is held as the integer 0x3F800000.
RoomTileFields RoomTile_Fields(int32_t x, int32_t y, int32_t background, int32_t left, int32_t top, int32_t width,
                               int32_t height, int32_t depth, int32_t id, float xscale, float yscale, uint32_t colour) {
    return {x, y, background, left, top, width, height, depth, id, static_cast<int32_t>(FloatBits(xscale)),
            static_cast<int32_t>(FloatBits(yscale)), static_cast<int32_t>(colour)};
}

void GameBuilder_AddObjects(CGameBuilder& builder, const std::vector<ObjectDesc>& objects) {
    CChunkBuilder& c = builder.AddChunk("OBJT");
    const uint8_t version = builder.header.version;
    c.U32(static_cast<uint32_t>(objects.size()));
    // An absent object still takes a table entry, zero, so that the position in the table stays
    // equal to the object index.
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
        // The boolean fields widen to whole 32-bit words here, and seven words are written.
        c.I32(o.sprite).I32(o.visible).I32(o.solid).I32(o.depth).I32(o.persistent).I32(o.parent).I32(o.mask);
        if (version >= 6) {
            // The physics block: the settings, the point count, from format 9 friction, awake and
            // kinematic, then the points.
            c.I32(o.physics).I32(o.sensor).I32(o.shape).U32(FloatBits(o.density)).U32(FloatBits(o.restitution));
            c.I32(o.group).U32(FloatBits(o.linearDamping)).U32(FloatBits(o.angularDamping));
            // Counts x, y pairs: six floats give 3. A last float without a partner is left out
            // both here and in the loop that writes the points.
            c.I32(static_cast<int32_t>(o.points.size() / 2));
            if (version >= 9) c.U32(FloatBits(o.friction)).I32(o.awake).I32(o.kinematic);
            for (size_t k = 0; k + 1 < o.points.size(); k += 2) c.U32(FloatBits(o.points[k])).U32(FloatBits(o.points[k + 1]));
        }
        c.I32(12);
        // All twelve event types get a list, even an empty one, because the table has a fixed
        // length.
        for (int32_t t = 0; t < 12; ++t) c.Ref(tag + "t" + std::to_string(t));
        for (int32_t t = 0; t < 12; ++t) {
            c.Label(tag + "t" + std::to_string(t));
            std::vector<const ObjectEventDesc*> list;
            // Picks out the events of this type in the order they were described. A type outside 0
            // to 11 matches no list and is not written.
            for (const ObjectEventDesc& e : o.events)
                if (e.type == t) list.push_back(&e);
            c.U32(static_cast<uint32_t>(list.size()));
            for (size_t k = 0; k < list.size(); ++k) c.Ref(tag + "t" + std::to_string(t) + "e" + std::to_string(k));
            for (size_t k = 0; k < list.size(); ++k) {
                const std::string e = tag + "t" + std::to_string(t) + "e" + std::to_string(k);
                // Sub-event number, then the event record: one action whose code index is at 32.
                c.Label(e).I32(list[k]->number).U32(1).Ref(e + "a");
                // The action record is 64 bytes: 32 zeros, the four-byte code index, then 28
                // zeros.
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
        // Flags and the entry version share one 32-bit word as two halves. The version is 2
        // exactly when the room has layers.
        c.I32(r.creationCode).U16(r.flags).U16(r.layers.empty() ? 1 : 2);
        c.Ref(tag + "bg").Ref(tag + "views").Ref(tag + "inst").Ref(tag + "tiles");
        c.I32(r.physics).Zeros(16).U32(FloatBits(r.gravityX)).U32(FloatBits(r.gravityY)).U32(FloatBits(r.pixelsToMetres));
        // The offset word is present in both versions. It is zero without layers, since the label
        // it would refer to is never placed.
        if (r.layers.empty())
            c.U32(0);
        else
            c.Ref(tag + "layers");
        // Backgrounds, views, instances and tiles are laid out alike: a count, a reference for
        // each element, then the elements, with the letter in the label keeping the four kinds
        // apart.
        c.Label(tag + "bg").U32(static_cast<uint32_t>(r.backgrounds.size()));
        for (size_t k = 0; k < r.backgrounds.size(); ++k) c.Ref(tag + "b" + std::to_string(k));
        for (size_t k = 0; k < r.backgrounds.size(); ++k) {
            const RoomBackgroundDesc& b = r.backgrounds[k];
            c.Label(tag + "b" + std::to_string(k));
            c.I32(b.visible).I32(b.foreground).I32(b.index).I32(b.x).I32(b.y).I32(b.htiled).I32(b.vtiled);
            c.I32(b.hspeed).I32(b.vspeed).I32(b.stretch);
        }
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
        c.Label(tag + "tiles").U32(static_cast<uint32_t>(r.tiles.size()));
        for (size_t k = 0; k < r.tiles.size(); ++k) c.Ref(tag + "t" + std::to_string(k));
        // The label is placed first and returns the builder, so the twelve words land directly
        // behind it.
        for (size_t k = 0; k < r.tiles.size(); ++k) TileFields(c.Label(tag + "t" + std::to_string(k)), r.tiles[k]);
        if (r.layers.empty()) continue;
        c.Label(tag + "layers").U32(static_cast<uint32_t>(r.layers.size()));
        for (size_t k = 0; k < r.layers.size(); ++k) c.Ref(tag + "l" + std::to_string(k));
        for (size_t k = 0; k < r.layers.size(); ++k) {
            const RoomLayerSpec& l = r.layers[k];
            const std::string lt = tag + "l" + std::to_string(k);
            // These three words start every layer. A kind other than 1, 2 or 3 has nothing after
            // them.
            c.Label(lt).I32(l.id).I32(l.kind).I32(l.depthNumber);
            if (l.kind == 1) {
                // Eleven words, of which only the visibility, the background index and the colour
                // come from the description.
                c.I32(l.visible).I32(0).I32(l.background).I32(0).I32(0).I32(1).I32(1).I32(0).I32(0).I32(0).U32(l.colour);
            } else if (l.kind == 2) {
                // Instance ids are stored inline after their count, with no offset table.
                c.I32(static_cast<int32_t>(l.instanceIds.size()));
                for (int32_t id : l.instanceIds) c.I32(id);
            } else if (l.kind == 3) {
                // The layer holds a reference to its tile list, which is placed right behind it
                // and has its own offset table.
                c.Ref(lt + "t");
                c.Label(lt + "t").U32(static_cast<uint32_t>(l.tiles.size()));
                for (size_t t = 0; t < l.tiles.size(); ++t) c.Ref(lt + "t" + std::to_string(t));
                for (size_t t = 0; t < l.tiles.size(); ++t) TileFields(c.Label(lt + "t" + std::to_string(t)), l.tiles[t]);
            }
        }
    }
}
