// Skeleton JSON as the skeleton tool exports it (docs/skeleton-format.md): bones, IK
// constraints, slots, skins with their attachments, events and animations. Every count and index
// is checked against what the text holds before use.
#include "drawing/skeleton/Skeleton.h"

#include <json-c/json.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Nesting deeper than the format's own is refused by the tokenizer.
constexpr int kMaxDepth = 16;
// Triangle corners are stored as uint16_t. With at most this many vertices the highest index is
// 65534, which fits.
constexpr int32_t kMaxVertices = 65535;

// Carries the caller's error string through the readers. Both forms of Fail replace its text and
// return false, so a reader can fail and leave in one statement. The pointer is used without a
// test and must not be null.
struct Reader {
    std::string* error;
    bool Fail(const std::string& text) {
        *error = text;
        return false;
    }
    // "<what>: <name> (<where>)".
    bool Fail(const char* what, const std::string& name, const std::string& where) {
        *error = what;
        *error += ": ";
        *error += name;
        *error += " (";
        *error += where;
        *error += ")";
        return false;
    }
};

// The value returned is borrowed from its parent object and must not be released. A member holding
// JSON null comes back as nullptr, so callers treat it just like a missing one, and passing a null
// or non-object o gives nullptr too.
json_object* Get(json_object* o, const char* key) {
    json_object* v = nullptr;
    return (o != nullptr && json_object_is_type(o, json_type_object) && json_object_object_get_ex(o, key, &v))
               ? v
               : nullptr;
}

// Accepts both json-c number types, since 1 parses as an int and 1.0 as a double.
bool IsNumber(json_object* v) {
    return v != nullptr && (json_object_is_type(v, json_type_double) || json_object_is_type(v, json_type_int));
}

// A missing member, a value of another type and a number out of range all give the fallback
// without an error. The limit of 3.0e38 lies just under the largest float, so the narrowing cast
// cannot overflow.
float Float(json_object* o, const char* key, float fallback) {
    json_object* v = Get(o, key);
    if (!IsNumber(v)) return fallback;
    const double d = json_object_get_double(v);
    if (!std::isfinite(d) || std::fabs(d) > 3.0e38) return fallback;
    return static_cast<float>(d);
}

std::string String(json_object* o, const char* key, const std::string& fallback = "") {
    json_object* v = Get(o, key);
    if (v == nullptr || !json_object_is_type(v, json_type_string)) return fallback;
    // The length is passed on so that a string holding a NUL character is copied whole.
    return std::string(json_object_get_string(v), static_cast<size_t>(json_object_get_string_len(v)));
}

bool Bool(json_object* o, const char* key, bool fallback) {
    json_object* v = Get(o, key);
    if (v == nullptr || !json_object_is_type(v, json_type_boolean)) return fallback;
    return json_object_get_boolean(v) != 0;
}

// A whole number in int32's range; fallback when it is missing or not one.
int32_t Int(json_object* o, const char* key, int32_t fallback) {
    json_object* v = Get(o, key);
    if (!IsNumber(v)) return fallback;
    const double d = json_object_get_double(v);
    // The cast cuts towards zero, so the open limits one beyond each end of the range still land
    // inside it: -2147483648.5 becomes -2147483648. The negated form also sends NaN to the
    // fallback.
    if (!(d > -2147483649.0 && d < 2147483648.0)) return fallback;
    return static_cast<int32_t>(d);
}

// Both tests accept nullptr, so the result of Get can be passed straight in.
bool Array(json_object* v) { return v != nullptr && json_object_is_type(v, json_type_array); }
bool Object(json_object* v) { return v != nullptr && json_object_is_type(v, json_type_object); }

// "rrggbbaa" into four components of 0..1; false when it is not eight hex digits.
bool Colour(const std::string& text, float out[4]) {
    // On failure out may already hold the components read before the bad digit, so callers must
    // give up on it when this returns false.
    if (text.size() != 8) return false;
    for (int i = 0; i < 4; ++i) {
        int v = 0;
        for (int k = 0; k < 2; ++k) {
            const char c = text[static_cast<size_t>(i) * 2 + static_cast<size_t>(k)];
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                return false;
            // Two digits make one byte, high digit first: "80" gives 8 * 16 + 0 = 128, and 128 /
            // 255 is about 0.502.
            v = v * 16 + d;
        }
        out[i] = static_cast<float>(v) / 255.0f;
    }
    return true;
}

// The numbers of an array member; false when it is missing or holds anything else.
bool Numbers(json_object* o, const char* key, std::vector<double>* out) {
    json_object* v = Get(o, key);
    if (!Array(v)) return false;
    const size_t n = json_object_array_length(v);
    out->clear();
    out->reserve(n);
    for (size_t i = 0; i < n; ++i) {
        json_object* e = json_object_array_get_idx(v, i);
        // One bad element fails the whole array, and out then holds the numbers before it. Callers
        // must test the result before using the list.
        if (!IsNumber(e)) return false;
        const double d = json_object_get_double(e);
        if (!std::isfinite(d)) return false;
        out->push_back(d);
    }
    return true;
}

// Fills one skin entry by its type. Weighted meshes are checked against data.bones, so the bones
// must have been read before. Region and mesh attachments keep a pointer into atlas.pages, which
// ties them to the atlas: it has to outlive them and its pages must stay where they are.
bool ReadAttachment(Reader& r, const CSkelData& data, const CSkelAtlas& atlas, const std::string& name, json_object* o,
                    SkelAttachment* a) {
    if (!Object(o)) return r.Fail("attachment is not an object: " + name);
    a->name = name;
    // An entry without a type is a region, and one without a path looks up the atlas by its own
    // name.
    const std::string type = String(o, "type", "region");
    const std::string path = String(o, "path", name);
    // The lookup is a lambda so that it runs just for the types that draw an image. A bounding box
    // needs no atlas region.
    auto region = [&]() -> const SkelAtlasRegion* { return atlas.FindRegion(path); };
    if (type == "region") {
        a->kind = SKEL_REGION;
        const SkelAtlasRegion* reg = region();
        if (reg == nullptr) return r.Fail("region not found in atlas: " + path + " (attachment " + name + ")");
        a->page = &atlas.pages[static_cast<size_t>(reg->page)];
        a->x = Float(o, "x", 0);
        a->y = Float(o, "y", 0);
        a->rotation = Float(o, "rotation", 0);
        a->scaleX = Float(o, "scaleX", 1);
        a->scaleY = Float(o, "scaleY", 1);
        // Without a size of its own the attachment takes the original size noted in the atlas.
        a->width = Float(o, "width", static_cast<float>(reg->originalWidth));
        a->height = Float(o, "height", static_cast<float>(reg->originalHeight));
        SkelRegion_SetRegion(*a, *reg);
        SkelRegion_UpdateOffset(*a);
        return true;
    }
    std::vector<double> vertices;
    if (type == "boundingbox") {
        a->kind = SKEL_BOUNDING_BOX;
        // Six numbers are three corners, the least that encloses an area. Numbers comes first in
        // the condition because the size tests need its result.
        if (!Numbers(o, "vertices", &vertices) || vertices.size() < 6 || vertices.size() % 2 != 0 ||
            vertices.size() > 2u * kMaxVertices)
            return r.Fail("bounding box needs at least three x, y pairs: " + name);
        a->vertexCount = static_cast<int32_t>(vertices.size() / 2);
        a->vertices.assign(vertices.begin(), vertices.end());
        return true;
    }
    if (type != "mesh" && type != "skinnedmesh" && type != "weightedmesh")
        return r.Fail("unknown attachment type: " + type + " (" + name + ")");
    const SkelAtlasRegion* reg = region();
    if (reg == nullptr) return r.Fail("region not found in atlas: " + path + " (attachment " + name + ")");
    a->page = &atlas.pages[static_cast<size_t>(reg->page)];
    // Indices are read as doubles, so that a fraction, a negative or a too large value can be
    // refused before the cast to uint16_t would hide it.
    std::vector<double> uvs, triangles;
    if (!Numbers(o, "uvs", &uvs) || uvs.size() % 2 != 0 || uvs.size() < 6 || uvs.size() > 2u * kMaxVertices)
        return r.Fail("mesh needs at least three u, v pairs: " + name);
    const size_t count = uvs.size() / 2;
    a->vertexCount = static_cast<int32_t>(count);
    if (!Numbers(o, "triangles", &triangles) || triangles.empty() || triangles.size() % 3 != 0)
        return r.Fail("mesh needs triangles in threes: " + name);
    // All indices are checked here, before any is stored: with 4 vertices, 0 to 3 pass, while 4,
    // -1 and 1.5 fail.
    for (double t : triangles)
        if (t < 0 || t >= static_cast<double>(count) || t != std::floor(t))
            return r.Fail("mesh triangle names no vertex: " + name);
    a->triangles.reserve(triangles.size());
    for (double t : triangles) a->triangles.push_back(static_cast<uint16_t>(t));
    a->uvs.resize(uvs.size());
    // The mesh's uvs run over its own image and are mapped into the region's rectangle on the
    // page. With u 0.5 to 0.75, v 0 to 0.5 and the point s = 0.25, t = 0.5, an upright region
    // gives u = 0.5625, v = 0.25, and a turned one u = 0.625, v = 0.375.
    const float w = reg->u2 - reg->u, h = reg->v2 - reg->v;
    for (size_t i = 0; i < count; ++i) {
        const float s = static_cast<float>(uvs[2 * i]), t = static_cast<float>(uvs[2 * i + 1]);
        // A turned region: across the image is up its page rectangle, down the image is across.
        a->uvs[2 * i] = reg->rotate ? reg->u + t * w : reg->u + s * w;
        a->uvs[2 * i + 1] = reg->rotate ? reg->v2 - s * h : reg->v + t * h;
    }
    if (!Numbers(o, "vertices", &vertices)) return r.Fail("mesh has no vertices: " + name);
    if (type == "mesh") {
        a->kind = SKEL_MESH;
        // A plain mesh has one x, y pair for each u, v pair, so the two lists must be equally
        // long.
        if (vertices.size() != uvs.size()) return r.Fail("mesh vertices do not match its uvs: " + name);
        a->vertices.assign(vertices.begin(), vertices.end());
        return true;
    }
    a->kind = SKEL_WEIGHTED_MESH;
    // The list is a run of records, one for each vertex: a weight count n, then n groups of four
    // numbers, a bone index and three floats. A vertex on bones 0 and 3 takes 1 + 2 * 4 = 9
    // numbers, appends 2, 0, 3 to a->bones and six floats to a->weights. The two output lists must
    // be walked together, since just the counts in a->bones mark where a vertex ends.
    const size_t boneCount = data.bones.size();
    size_t at = 0;
    for (size_t v = 0; v < count; ++v) {
        if (at >= vertices.size()) return r.Fail("weighted mesh ends before its vertices do: " + name);
        // The count is checked before it is used: it must be whole, from 1 to the number of bones,
        // and the numbers left must hold n groups of four. That last test is what keeps the reads
        // in the loop below inside the list.
        const double n = vertices[at++];
        if (n < 1 || n != std::floor(n) || n > static_cast<double>(boneCount) ||
            static_cast<double>(vertices.size() - at) < n * 4)
            return r.Fail("weighted mesh vertex has a bad weight count: " + name);
        a->bones.push_back(static_cast<int32_t>(n));
        for (int32_t k = 0; k < static_cast<int32_t>(n); ++k) {
            const double bone = vertices[at];
            if (bone < 0 || bone >= static_cast<double>(boneCount) || bone != std::floor(bone))
                return r.Fail("weighted mesh names no bone: " + name);
            a->bones.push_back(static_cast<int32_t>(bone));
            for (int j = 1; j <= 3; ++j)
                a->weights.push_back(static_cast<float>(vertices[at + static_cast<size_t>(j)]));
            at += 4;
        }
    }
    // The uvs fix the number of vertices, so the records must use up the list exactly. Numbers
    // left over mean the two lists disagree.
    if (at != vertices.size()) return r.Fail("weighted mesh has more vertices than uvs: " + name);
    return true;
}

// The curve of a key towards the next: "stepped", four numbers of a Bezier curve, or straight.
bool ReadCurve(Reader& r, json_object* k, const std::string& where, SkelKey* key) {
    // With no curve, or a string other than "stepped", the key keeps the curve SkelKey starts
    // with.
    json_object* c = Get(k, "curve");
    if (c == nullptr) return true;
    if (json_object_is_type(c, json_type_string)) {
        if (std::strcmp(json_object_get_string(c), "stepped") == 0) key->curve = SKEL_CURVE_STEPPED;
        return true;
    }
    std::vector<double> n;
    // Numbers takes the parent object and looks the member up again by its key, so it is given k
    // and not c.
    if (!Numbers(k, "curve", &n) || n.size() != 4) return r.Fail("curve is not four numbers: " + where);
    key->curve = SKEL_CURVE_BEZIER;
    for (int i = 0; i < 4; ++i) {
        // Numbers 0 and 2 are the times of the two control points, 1 and 3 their values. The list
        // -0.2, 0.5, 1.4, 3 becomes 0, 0.5, 1, 3: the times are clamped, while values may
        // overshoot.
        double v = n[static_cast<size_t>(i)];
        // The curve runs from time 0 to 1: control points outside that would turn it back.
        if (i % 2 == 0) v = std::max(0.0, std::min(1.0, v));
        // This wider limit matters for the values, which may go past 0 and 1 but must stay well
        // inside a float's range.
        v = std::max(-1.0e6, std::min(1.0e6, v));
        key->bezier[i] = static_cast<float>(v);
    }
    return true;
}

// The draw order a key's offsets make: each slot named moves by its offset from its setup
// place; the others keep their order in the places left. Slots in setup order, each once.
bool ReadDrawOrder(Reader& r, const CSkelData& data, json_object* k, const std::string& where, SkelKey* key) {
    json_object* offsets = Get(k, "offsets");
    if (offsets == nullptr) return true;  // back to the setup order
    if (!Array(offsets)) return r.Fail("draw order offsets are not a list: " + where);
    const int32_t n = static_cast<int32_t>(data.slots.size());
    // order holds a slot index for each draw place, with -1 for a place still free; unchanged
    // collects the slots not named, in rising order. For slots 0 to 3 and the one offset "slot 2
    // by -2", order starts as 2, -1, -1, -1 and unchanged ends as 0, 1, 3. Filling the free places
    // gives 2, 0, 1, 3.
    std::vector<int32_t> order(static_cast<size_t>(n), -1), unchanged;
    int32_t original = 0;
    for (size_t i = 0; i < json_object_array_length(offsets); ++i) {
        json_object* o = json_object_array_get_idx(offsets, i);
        const std::string slotName = String(o, "slot");
        const int32_t slot = data.FindSlot(slotName);
        if (slot < 0) return r.Fail("draw order slot not found", slotName, where);
        // original is one past the last slot handled, so this refuses a slot named a second time
        // as well as one out of order.
        if (slot < original) return r.Fail("draw order slots out of order", slotName, where);
        while (original < slot) unchanged.push_back(original++);
        // At this point original equals slot. The sum is made in 64 bits because a large offset
        // from the text could overflow int32. A missing offset counts as 0 and pins the slot to
        // its setup place.
        const int64_t place = int64_t(original) + Int(o, "offset", 0);
        if (place < 0 || place >= n || order[static_cast<size_t>(place)] != -1)
            return r.Fail("draw order offset leaves the slots", slotName, where);
        // Stepping original past the slot keeps it out of unchanged.
        order[static_cast<size_t>(place)] = original++;
    }
    while (original < n) unchanged.push_back(original++);
    // Filled from the back, because pop_back hands out the highest slot left. Each slot went
    // either into order or into unchanged, so the free places and the slots left are equal in
    // number.
    for (int32_t i = n - 1; i >= 0; --i)
        if (order[static_cast<size_t>(i)] == -1) {
            if (unchanged.empty()) return r.Fail("draw order offsets do not fit: " + where);
            order[static_cast<size_t>(i)] = unchanged.back();
            unchanged.pop_back();
        }
    key->drawOrder = std::move(order);
    return true;
}

// Reads the keys for the kind already set in t. For deformations t->attachment must be set as
// well, since it gives the size of the vertex list. The keys end up sorted by time, and duration
// is raised, not set, so one value can gather the longest time over several timelines.
bool ReadKeys(Reader& r, const CSkelData& data, json_object* list, SkelTimeline* t, const std::string& where,
              float* duration) {
    if (!Array(list)) return r.Fail("keys are not a list: " + where);
    const size_t n = json_object_array_length(list);
    for (size_t i = 0; i < n; ++i) {
        json_object* k = json_object_array_get_idx(list, i);
        if (!Object(k)) return r.Fail("key is not an object: " + where);
        SkelKey key;
        key.time = Float(k, "time", 0);
        // A key without a time stands at 0, so the first key of a timeline may leave it out.
        if (key.time < 0) return r.Fail("key time below 0: " + where);
        // The curve is read before the switch, so that the kinds that cannot blend, such as names,
        // draw orders and events, can overwrite it with stepped.
        if (!ReadCurve(r, k, where, &key)) return false;
        switch (t->kind) {
            case SKEL_ROTATE: key.value[0] = Float(k, "angle", 0); break;
            case SKEL_TRANSLATE:
                key.value[0] = Float(k, "x", 0);
                key.value[1] = Float(k, "y", 0);
                break;
            case SKEL_SCALE:
                // A missing scale component is 1, the neutral factor, where a missing translation
                // is 0.
                key.value[0] = Float(k, "x", 1);
                key.value[1] = Float(k, "y", 1);
                break;
            case SKEL_ATTACHMENT:
                key.name = String(k, "name");
                key.curve = SKEL_CURVE_STEPPED;
                break;
            case SKEL_COLOUR:
                // A missing colour means opaque white. A text that is not eight hex digits is an
                // error instead of a fallback.
                if (!Colour(String(k, "color", "ffffffff"), key.value))
                    return r.Fail("colour is not rrggbbaa: " + where);
                break;
            case SKEL_IK:
                key.value[0] = Float(k, "mix", 1);
                // The bend direction is kept as a sign in a float, matching the 1 or -1 that the
                // constraint itself stores.
                key.value[1] = Bool(k, "bendPositive", true) ? 1.0f : -1.0f;
                break;
            case SKEL_DEFORM: {
                const SkelAttachment& a = *t->attachment;
                const int32_t count = a.DeformCount();
                // The text may give just the run of numbers that change, so the list starts as
                // zeros at full length. With a count of 8, offset 2 and the vertices 5, -1, the
                // result is 0, 0, 5, -1, 0, 0, 0, 0. A key without vertices stays all zero, which
                // is the undeformed shape.
                key.vertices.assign(static_cast<size_t>(count), 0.0f);
                std::vector<double> v;
                if (Get(k, "vertices") != nullptr) {
                    const int32_t offset = Int(k, "offset", 0);
                    // The offset is checked before count - offset is formed. A negative difference
                    // cast to size_t would be huge and let any length pass.
                    if (!Numbers(k, "vertices", &v) || offset < 0 || offset > count ||
                        v.size() > static_cast<size_t>(count - offset))
                        return r.Fail("deformation vertices do not fit the attachment: " + where);
                    for (size_t j = 0; j < v.size(); ++j)
                        key.vertices[static_cast<size_t>(offset) + j] = static_cast<float>(v[j]);
                }
                // A mesh's key moves its vertices from where they stand; a weighted mesh's
                // moves each weight's place in its bone.
                if (a.kind == SKEL_MESH)
                    for (size_t j = 0; j < key.vertices.size(); ++j) key.vertices[j] += a.vertices[j];
                break;
            }
            case SKEL_DRAW_ORDER:
                key.curve = SKEL_CURVE_STEPPED;
                if (!ReadDrawOrder(r, data, k, where, &key)) return false;
                break;
            case SKEL_EVENT: {
                const std::string name = String(k, "name");
                // The key stores the event's index, so the event list must be complete before
                // animations are read and must keep its order afterwards.
                key.event = data.FindEvent(name);
                if (key.event < 0) return r.Fail("event not found", name, where);
                const SkelEventData& e = data.events[static_cast<size_t>(key.event)];
                key.curve = SKEL_CURVE_STEPPED;
                // Values the key leaves out come from the event's own definition, so its int,
                // float and string can each be overridden alone.
                key.intValue = Int(k, "int", e.intValue);
                key.floatValue = Float(k, "float", e.floatValue);
                key.stringValue = String(k, "string", e.stringValue);
                break;
            }
        }
        t->keys.push_back(std::move(key));
    }
    // An empty list is not an error. Leaving here avoids calling back() on it, and AddTimeline
    // then drops the timeline.
    if (t->keys.empty()) return true;
    // The text need not be in time order. The sort is stable so that keys sharing a time stay in
    // the order written, which matters for two events at the same moment. After it the last key
    // has the highest time, which is what duration needs.
    std::stable_sort(t->keys.begin(), t->keys.end(),
                     [](const SkelKey& x, const SkelKey& y) { return x.time < y.time; });
    *duration = std::max(*duration, t->keys.back().time);
    return true;
}

// Reads one timeline's keys and keeps the timeline when it has any.
bool AddTimeline(Reader& r, const CSkelData& data, SkelAnimation* anim, SkelTimeline t, json_object* keys) {
    // anim->name is the place given in error texts, so it has to be set before the first timeline
    // is added.
    if (!ReadKeys(r, data, keys, &t, anim->name, &anim->duration)) return false;
    if (!t.keys.empty()) anim->timelines.push_back(std::move(t));
    return true;
}

// Turns names into indices and pointers, so bones, slots, IK constraints, skins and events must
// all be in data first. Each section may be missing. Timelines are appended section by section:
// bones, slots, IK, deformations, draw order, events. On failure anim may be half filled, and the
// caller drops it.
bool ReadAnimation(Reader& r, const CSkelData& data, const std::string& name, json_object* o, SkelAnimation* anim) {
    anim->name = name;
    if (!Object(o)) return r.Fail("animation is not an object: " + name);
    json_object* bones = Get(o, "bones");
    if (bones != nullptr) {
        if (!Object(bones)) return r.Fail("animation bones are not an object: " + name);
        json_object_object_foreach(bones, boneName, timelines) {
            const int32_t bone = data.FindBone(boneName);
            if (bone < 0) return r.Fail("animation bone not found: " + std::string(boneName) + " (" + name + ")");
            if (!Object(timelines)) return r.Fail("bone timelines are not an object: " + name);
            // The foreach macro of json-c declares its key and value variables itself, so nested
            // loops need names of their own.
            json_object_object_foreach(timelines, kindName, keys) {
                SkelTimeline t;
                t.target = bone;
                if (std::strcmp(kindName, "rotate") == 0)
                    t.kind = SKEL_ROTATE;
                else if (std::strcmp(kindName, "translate") == 0)
                    t.kind = SKEL_TRANSLATE;
                else if (std::strcmp(kindName, "scale") == 0)
                    t.kind = SKEL_SCALE;
                else
                    return r.Fail("unknown bone timeline: " + std::string(kindName) + " (" + name + ")");
                if (!AddTimeline(r, data, anim, std::move(t), keys)) return false;
            }
        }
    }
    json_object* slots = Get(o, "slots");
    if (slots != nullptr) {
        if (!Object(slots)) return r.Fail("animation slots are not an object: " + name);
        json_object_object_foreach(slots, slotName, timelines) {
            const int32_t slot = data.FindSlot(slotName);
            if (slot < 0) return r.Fail("animation slot not found: " + std::string(slotName) + " (" + name + ")");
            if (!Object(timelines)) return r.Fail("slot timelines are not an object: " + name);
            json_object_object_foreach(timelines, kindName, keys) {
                SkelTimeline t;
                t.target = slot;
                if (std::strcmp(kindName, "attachment") == 0)
                    t.kind = SKEL_ATTACHMENT;
                else if (std::strcmp(kindName, "color") == 0)
                    t.kind = SKEL_COLOUR;
                else
                    return r.Fail("unknown slot timeline: " + std::string(kindName) + " (" + name + ")");
                if (!AddTimeline(r, data, anim, std::move(t), keys)) return false;
            }
        }
    }
    json_object* ik = Get(o, "ik");
    if (ik != nullptr) {
        if (!Object(ik)) return r.Fail("animation IK is not an object: " + name);
        // An IK constraint has a single kind of timeline, so its member holds the keys directly,
        // with no level for the kind as bones and slots have.
        json_object_object_foreach(ik, ikName, keys) {
            SkelTimeline t;
            t.kind = SKEL_IK;
            t.target = data.FindIk(ikName);
            if (t.target < 0) return r.Fail("animation IK constraint not found", ikName, name);
            if (!AddTimeline(r, data, anim, std::move(t), keys)) return false;
        }
    }
    // Deformations are nested three levels deep, by skin, slot and attachment, because an
    // attachment name is unique just within a slot of a skin.
    json_object* ffd = Get(o, "ffd");
    if (ffd != nullptr) {
        if (!Object(ffd)) return r.Fail("animation deformations are not an object: " + name);
        json_object_object_foreach(ffd, skinName, skinSlots) {
            const SkelSkin* skin = data.FindSkin(skinName);
            if (skin == nullptr) return r.Fail("deformation skin not found", skinName, name);
            if (!Object(skinSlots)) return r.Fail("deformation skin is not an object: " + name);
            json_object_object_foreach(skinSlots, slotName, attachments) {
                const int32_t slot = data.FindSlot(slotName);
                if (slot < 0) return r.Fail("deformation slot not found", slotName, name);
                if (!Object(attachments)) return r.Fail("deformation slot is not an object: " + name);
                json_object_object_foreach(attachments, attachmentName, keys) {
                    SkelTimeline t;
                    t.kind = SKEL_DEFORM;
                    t.target = slot;
                    // The timeline keeps a bare pointer to an attachment the skin owns, so the
                    // skins must live as long as the animations. An attachment with nothing to
                    // deform is refused here, before ReadKeys uses its count.
                    t.attachment = skin->Find(slot, attachmentName);
                    if (t.attachment == nullptr || t.attachment->DeformCount() == 0)
                        return r.Fail("deformation names no mesh", attachmentName, name);
                    if (!AddTimeline(r, data, anim, std::move(t), keys)) return false;
                }
            }
        }
    }
    json_object* drawOrder = Get(o, "drawOrder");
    // Both spellings are accepted; when both are present, "drawOrder" wins.
    if (drawOrder == nullptr) drawOrder = Get(o, "draworder");
    if (drawOrder != nullptr) {
        SkelTimeline t;
        t.kind = SKEL_DRAW_ORDER;
        if (!AddTimeline(r, data, anim, std::move(t), drawOrder)) return false;
    }
    json_object* events = Get(o, "events");
    if (events != nullptr) {
        SkelTimeline t;
        t.kind = SKEL_EVENT;
        if (!AddTimeline(r, data, anim, std::move(t), events)) return false;
    }
    return true;
}

}  // namespace

// Replaces all the data with what the text holds. The lists are read in the order of their
// references: bones, IK, slots, skins, events, animations, each looking up names in those before
// it. Moving one ahead of what it names would make its lookups fail. On any failure the data is
// left empty and error says why. Pointers got from an earlier Read are no longer valid, and the
// atlas must outlive the result.
bool CSkelData::Read(const char* text, size_t length, const CSkelAtlas& atlas, std::string* error) {
    bones.clear();
    slots.clear();
    ik.clear();
    events.clear();
    skins.clear();
    defaultSkin = nullptr;
    animations.clear();
    Reader r{error};
    // The tokenizer takes the length as an int, so a longer text would not survive the cast below.
    if (length > 0x7FFFFFFF) return r.Fail("skeleton text too long");
    json_tokener* tok = json_tokener_new_ex(kMaxDepth);
    if (tok == nullptr) return r.Fail("out of memory");
    json_object* root = json_tokener_parse_ex(tok, text, static_cast<int>(length));
    json_tokener_error err = json_tokener_get_error(tok);
    bool atEnd = false;
    // A text such as 12 is still open after its last byte, because another digit could follow. The
    // second call passes one byte, the NUL that ends the empty literal, to close it.
    if (root == nullptr && err == json_tokener_continue) {
        // The end of the text ends the document (a number at the very end is complete).
        root = json_tokener_parse_ex(tok, "", 1);
        err = json_tokener_get_error(tok);
        // After the second call the tokenizer's end position counts in that one-byte text, not in
        // the document, so the check for trailing text must be skipped.
        atEnd = true;
    }
    if (root != nullptr && err == json_tokener_success && !atEnd) {
        // Only white space may follow the document.
        for (size_t i = json_tokener_get_parse_end(tok); i < length; ++i)
            if (text[i] != ' ' && text[i] != '\n' && text[i] != '\r' && text[i] != '\t') {
                // Dropping the root sends this case down the common error path below. err stays at
                // success, which picks the message about text after the document.
                json_object_put(root);
                root = nullptr;
                break;
            }
    }
    const std::string tokError = err == json_tokener_success    ? "text after the document"
                                 : err == json_tokener_continue ? "unexpected end of data"
                                                                : json_tokener_error_desc(err);
    json_tokener_free(tok);
    if (root == nullptr) return r.Fail("invalid JSON: " + tokError);
    // Releases the document on every return from here on. What is kept has been copied out of it
    // into strings and numbers.
    struct Holder {
        json_object* o;
        ~Holder() { json_object_put(o); }
    } holder{root};
    if (!Object(root)) return r.Fail("skeleton is not a JSON object");
    // Once lists are being filled, errors must leave through this and not through r.Fail, or a
    // half-read skeleton would stay behind. defaultSkin is reset along with the skins it points
    // into.
    auto fail = [&](const std::string& why) {
        bones.clear();
        slots.clear();
        ik.clear();
        events.clear();
        skins.clear();
        defaultSkin = nullptr;
        animations.clear();
        return r.Fail(why);
    };

    json_object* boneList = Get(root, "bones");
    if (!Array(boneList) || json_object_array_length(boneList) == 0) return fail("skeleton has no bones");
    for (size_t i = 0; i < json_object_array_length(boneList); ++i) {
        json_object* b = json_object_array_get_idx(boneList, i);
        if (!Object(b)) return fail("bone is not an object");
        SkelBoneData bone;
        bone.name = String(b, "name");
        if (bone.name.empty()) return fail("bone without a name");
        if (FindBone(bone.name) >= 0) return fail("bone named twice: " + bone.name);
        const std::string parent = String(b, "parent");
        if (!parent.empty()) {
            // A bone is appended at the end of its turn, so the lookup finds just the bones before
            // it. This makes a parent's index lower than its child's, rules out cycles and lets a
            // walk in list order meet each parent first.
            bone.parent = FindBone(parent);
            if (bone.parent < 0) return fail("parent bone not found: " + parent);
        } else if (i > 0) {
            // Bone 0 is therefore the single root: it can name no parent, as none has been read
            // yet, and the others must name one.
            return fail("only the first bone may have no parent: " + bone.name);
        }
        bone.length = Float(b, "length", 0);
        bone.x = Float(b, "x", 0);
        bone.y = Float(b, "y", 0);
        bone.rotation = Float(b, "rotation", 0);
        bone.scaleX = Float(b, "scaleX", 1);
        bone.scaleY = Float(b, "scaleY", 1);
        bone.inheritScale = Bool(b, "inheritScale", true);
        bone.inheritRotation = Bool(b, "inheritRotation", true);
        bones.push_back(std::move(bone));
    }

    json_object* ikList = Get(root, "ik");
    if (ikList != nullptr) {
        if (!Array(ikList)) return fail("IK constraints are not a list");
        for (size_t i = 0; i < json_object_array_length(ikList); ++i) {
            json_object* o = json_object_array_get_idx(ikList, i);
            if (!Object(o)) return fail("IK constraint is not an object");
            SkelIkData c;
            c.name = String(o, "name");
            if (FindIk(c.name) >= 0) return fail("IK constraint named twice: " + c.name);
            json_object* names = Get(o, "bones");
            // A member that is missing or not a list counts as 0 and meets the same error as an
            // empty list.
            const size_t count = Array(names) ? json_object_array_length(names) : 0;
            if (count != 1 && count != 2) return fail("IK constraint needs one or two bones: " + c.name);
            for (size_t k = 0; k < count; ++k) {
                json_object* n = json_object_array_get_idx(names, k);
                const std::string bone = n != nullptr && json_object_is_type(n, json_type_string)
                                             ? std::string(json_object_get_string(n))
                                             : std::string();
                const int32_t index = FindBone(bone);
                if (index < 0) return fail("IK bone not found: " + bone + " (" + c.name + ")");
                c.bones.push_back(index);
            }
            // The order in the text matters: the parent comes first and the child second, with no
            // bone between them. For indices 3 and 4, bone 4 must have 3 as its parent.
            if (count == 2 && bones[static_cast<size_t>(c.bones[1])].parent != c.bones[0])
                return fail("IK bones are not a parent and its child: " + c.name);
            const std::string target = String(o, "target");
            c.target = FindBone(target);
            if (c.target < 0) return fail("IK target not found: " + target + " (" + c.name + ")");
            c.mix = Float(o, "mix", 1);
            c.bendDirection = Bool(o, "bendPositive", true) ? 1 : -1;
            ik.push_back(std::move(c));
        }
    }

    json_object* slotList = Get(root, "slots");
    if (slotList != nullptr) {
        if (!Array(slotList)) return fail("slots are not a list");
        for (size_t i = 0; i < json_object_array_length(slotList); ++i) {
            json_object* s = json_object_array_get_idx(slotList, i);
            if (!Object(s)) return fail("slot is not an object");
            SkelSlotData slot;
            slot.name = String(s, "name");
            if (slot.name.empty()) return fail("slot without a name");
            // The position in this list is the setup draw order, and it is also the index that
            // skins and timelines store, so names must be unique and the order must be kept.
            if (FindSlot(slot.name) >= 0) return fail("slot named twice: " + slot.name);
            const std::string bone = String(s, "bone");
            slot.bone = FindBone(bone);
            if (slot.bone < 0) return fail("slot bone not found: " + bone);
            // A slot without a colour is opaque white. One whose colour is present but not a
            // string is refused, because String then gives a text that fails the length test.
            float c[4] = {1, 1, 1, 1};
            if (Get(s, "color") != nullptr && !Colour(String(s, "color"), c))
                return fail("slot colour is not rrggbbaa: " + slot.name);
            slot.r = c[0];
            slot.g = c[1];
            slot.b = c[2];
            slot.a = c[3];
            // Just the name is kept here. The skins are read later, so it cannot be checked
            // against them yet.
            slot.attachment = String(s, "attachment");
            slot.additive = Bool(s, "additive", false);
            slots.push_back(std::move(slot));
        }
    }

    json_object* skinMap = Get(root, "skins");
    if (skinMap != nullptr) {
        if (!Object(skinMap)) return fail("skins are not an object");
        json_object_object_foreach(skinMap, skinName, skinSlots) {
            // Skins and attachments are each allocated on their own, so their addresses hold while
            // the vectors grow. defaultSkin and the deformation timelines rely on that.
            auto skin = std::make_unique<SkelSkin>();
            skin->name = skinName;
            if (!Object(skinSlots)) return fail("skin is not an object: " + skin->name);
            json_object_object_foreach(skinSlots, slotName, entries) {
                const int32_t slot = FindSlot(slotName);
                if (slot < 0) return fail("skin slot not found: " + std::string(slotName));
                if (!Object(entries)) return fail("skin slot is not an object: " + std::string(slotName));
                json_object_object_foreach(entries, attachmentName, body) {
                    auto a = std::make_unique<SkelAttachment>();
                    std::string why;
                    // The message goes to a string of its own and then through fail, so that a bad
                    // attachment also clears the lists filled so far.
                    Reader ar{&why};
                    if (!ReadAttachment(ar, *this, atlas, attachmentName, body, a.get())) return fail(why);
                    skin->attachments.emplace_back(slot, std::move(a));
                }
            }
            // The skin called "default" is also reached through this pointer, which stays null
            // when the text has none.
            if (skin->name == "default") defaultSkin = skin.get();
            skins.push_back(std::move(skin));
        }
    }

    json_object* eventMap = Get(root, "events");
    if (eventMap != nullptr) {
        if (!Object(eventMap)) return fail("events are not an object");
        // A json-c object holds each member name once, so events need no test for a name used
        // twice.
        json_object_object_foreach(eventMap, eventName, body) {
            SkelEventData e;
            e.name = eventName;
            if (!Object(body)) return fail("event is not an object: " + e.name);
            e.intValue = Int(body, "int", 0);
            e.floatValue = Float(body, "float", 0);
            e.stringValue = String(body, "string");
            events.push_back(std::move(e));
        }
    }

    json_object* animationMap = Get(root, "animations");
    if (animationMap != nullptr) {
        if (!Object(animationMap)) return fail("animations are not an object");
        json_object_object_foreach(animationMap, animationName, body) {
            auto anim = std::make_unique<SkelAnimation>();
            std::string why;
            Reader ar{&why};
            // Read last, since the timelines refer to everything above. As with attachments, the
            // error passes through fail so that all the lists are cleared.
            if (!ReadAnimation(ar, *this, animationName, body, anim.get())) return fail(why);
            animations.push_back(std::move(anim));
        }
    }
    return true;
}

// A linear search from the front, giving -1 when there is no match. Read calls it while the list
// is still growing, when it sees just the bones stored so far.
int32_t CSkelData::FindBone(const std::string& name) const {
    for (size_t i = 0; i < bones.size(); ++i)
        if (bones[i].name == name) return static_cast<int32_t>(i);
    return -1;
}

// The index found is also the slot's place in the setup draw order, which ReadDrawOrder relies on.
int32_t CSkelData::FindSlot(const std::string& name) const {
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i].name == name) return static_cast<int32_t>(i);
    return -1;
}

int32_t CSkelData::FindIk(const std::string& name) const {
    for (size_t i = 0; i < ik.size(); ++i)
        if (ik[i].name == name) return static_cast<int32_t>(i);
    return -1;
}

// Gives an index into events, or -1, which ReadKeys turns into an error.
int32_t CSkelData::FindEvent(const std::string& name) const {
    for (size_t i = 0; i < events.size(); ++i)
        if (events[i].name == name) return static_cast<int32_t>(i);
    return -1;
}

// The skin still belongs to this object, and the pointer holds until the next Read clears the
// list.
const SkelSkin* CSkelData::FindSkin(const std::string& name) const {
    for (const auto& s : skins)
        if (s->name == name) return s.get();
    return nullptr;
}

// Gives nullptr for an unknown name. As with skins, the caller borrows the animation and must not
// keep it across a Read.
const SkelAnimation* CSkelData::FindAnimation(const std::string& name) const {
    for (const auto& a : animations)
        if (a->name == name) return a.get();
    return nullptr;
}

// Slot and name must both match, because different slots may use the same attachment name. The
// skin keeps ownership of the result.
const SkelAttachment* SkelSkin::Find(int32_t slot, const std::string& name) const {
    for (const auto& [s, a] : attachments)
        if (s == slot && a->name == name) return a.get();
    return nullptr;
}
