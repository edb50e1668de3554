// An instance's posed skeleton: posing by frame, animations, skins, attachments, bones through
// maps, collision tests on the bounding polygons, and drawing.
#include "drawing/Skeleton_Sprite.h"

#include "data/DS_Functions.h"
#include "data/DS_Map.h"
#include "data/DS_Table.h"
#include "drawing/Sprite_Class.h"
#include "foundation/Console.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/TPage.h"
#include "graphics/Texture_Draw.h"
#include "graphics/Texture_Table.h"
#include "runner/Event_Class.h"
#include "runner/Instance.h"
#include "runner/Instance_Skeleton.h"
#include "vm/Argument_Convert.h"
#include "vm/RValue.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr int32_t kEventOther = 7, kEventAnimationUpdate = 58;

// Null and empty names are treated alike; callers take either as "no name given" and fall back to
// a default or clear the slot.
bool HasName(const char* name) { return name != nullptr && name[0] != '\0'; }

// A double that fits an int32, truncated; false for NaN and values out of range.
bool ToInt(double v, int32_t* out) {
    // The bounds are exclusive because the cast truncates towards zero: -2147483648.9 still
    // becomes -2147483648. NaN fails both comparisons, so the negated test rejects it too. On
    // false `*out` keeps its old value.
    if (!(v > -2147483649.0 && v < 2147483648.0)) return false;
    *out = static_cast<int32_t>(v);
    return true;
}

// The value of a map's key as a real; false when the key is absent.
bool MapReal(CDS_Map* map, const char* key, float* out) {
    // The key is a temporary string value, released as soon as the lookup is done. The entry found
    // belongs to the map and can still be read afterwards.
    RValue k = RValue_MakeUndefined();
    RValue_InitString(&k, key);
    const DsMapEntry* e = map->Find(k);
    RValue_Release(&k);
    if (e == nullptr) return false;
    *out = static_cast<float>(RValue_ConvertReal(&e->value));
    return true;
}

// The map with id `id` and the index of the bone named `name` in `data`; -1 when either is missing.
int32_t BoneAndMap(const CSkelData& data, const char* name, int32_t id, CDS_Map** map) {
    *map = g_DsMaps.Get(id);
    // A null name is looked up as the empty name. `*map` is set whatever the outcome, so callers
    // test the returned index before they use the map.
    const int32_t bone = data.FindBone(name != nullptr ? name : "");
    return *map != nullptr ? bone : -1;
}

// A bone's local values (its setup data or its current state) into a map's keys, and back.
template <typename Bone>
void PutLocal(CDS_Map* map, const Bone& b) {
    // These key names must stay in step with the ones TakeLocal reads, so that a map filled by a
    // getter can be edited and handed back to a setter.
    map->AddEntry("x", b.x, nullptr);
    map->AddEntry("y", b.y, nullptr);
    map->AddEntry("angle", b.rotation, nullptr);
    map->AddEntry("xscale", b.scaleX, nullptr);
    map->AddEntry("yscale", b.scaleY, nullptr);
}

template <typename Bone>
void TakeLocal(CDS_Map* map, Bone& b) {
    // The results are ignored on purpose: MapReal writes only when the key is present, so a map
    // holding just "angle" changes the rotation and leaves the other four values alone.
    MapReal(map, "x", &b.x);
    MapReal(map, "y", &b.y);
    MapReal(map, "angle", &b.rotation);
    MapReal(map, "xscale", &b.scaleX);
    MapReal(map, "yscale", &b.scaleY);
}

// The "parent" key: the name of the bone's parent, left out for the root.
void PutParent(CDS_Map* map, const CSkelData& data, int32_t bone) {
    const int32_t parent = data.bones[static_cast<size_t>(bone)].parent;
    if (parent >= 0) map->AddEntry("parent", 0, data.bones[static_cast<size_t>(parent)].name.c_str());
}

// World vertices of the attachment being drawn, reused from call to call.
std::vector<float> s_world;

// A custom attachment holds the texture of the sprite frame it was made from, so that deleting
// or replacing that sprite leaves the attachment its image (and the handle is not taken again
// while the attachment draws with it).
void ReleaseFrameTexture(void*, SkelAtlasPage& page) {
    // Gives back the hold taken by Texture_Hold in CreateAttachment. The -1 marks the page as
    // having no texture, which DrawSlots tests before it looks one up.
    Texture_Release(page.texture);
    page.texture = -1;
}

}  // namespace

// The shared pointer keeps the skeleton data alive for as long as this instance exists. The body
// reads `sprite`, since `s` has been moved from by then. The data must have at least one bone, the
// root.
CSkeletonInstance::CSkeletonInstance(std::shared_ptr<CSkeletonSprite> s) : sprite(std::move(s)) {
    const CSkelData& data = sprite->Data();
    skeleton = std::make_unique<CSkeleton>(data);
    // The root's setup scale is kept apart because Pose overwrites the root bone's scale with the
    // product of this value and the instance's scale, and needs the plain factor again next time.
    rootScaleX = data.bones[0].scaleX;
    rootScaleY = data.bones[0].scaleY;
    // The state's event keys reach its listener, which the runner leaves without a hearer: a
    // game sees its skeleton's animations through the Animation Update event of drawn frames.
    state = std::make_unique<CSkelAnimState>(mixes);
    if (!data.animations.empty()) {
        current = data.animations[0].get();
        state->SetAnimation(0, current, true);
        frame = 0;
    }
    // The skin goes in before the slots are set to the setup pose, the same order as in SetSkin
    // and CopyOf.
    if (data.defaultSkin != nullptr) skeleton->SetSkin(data.defaultSkin);
    skeleton->SetSlotsToSetupPose();
    // The setup pose's bounds, so that a skeleton that was never drawn has its polygons (at the
    // origin until the first pose) for the box and collision tests.
    skeleton->UpdateWorldTransform();
    bounds.Update(*skeleton);
}

// Builds a fresh instance and replays the source's settings on it: animation, skin, made
// attachments, slot contents, mixes, then the pose. Of the animation tracks only track 0 is
// carried over. The caller owns the result.
CSkeletonInstance* CSkeletonInstance::CopyOf(const CSkeletonInstance& from) {
    CSkeletonInstance* copy = new CSkeletonInstance(from.sprite);
    const CSkelData& data = from.sprite->Data();
    const SkelTrack* track = from.state->Track(0);
    const SkelAnimation* anim = track != nullptr          ? track->animation
                                : data.animations.empty() ? nullptr
                                                          : data.animations[0].get();
    if (anim != nullptr) {
        copy->current = anim;
        copy->state->SetAnimation(0, anim, true);
    }
    const SkelSkin* skin = from.skeleton->skin != nullptr ? from.skeleton->skin : data.defaultSkin;
    copy->skeleton->SetSkin(skin);
    copy->skeleton->SetSlotsToSetupPose();
    // The made attachments come before the slot loop below, because SetAttachment finds them by
    // name in the copy's own list.
    for (const Made& m : from.made)
        copy->CreateAttachment(m.name.c_str(), m.sprite, m.frame, m.x, m.y, m.xscale, m.yscale, m.angle);
    for (size_t i = 0; i < from.skeleton->slots.size(); ++i) {
        const SkelAttachment* a = from.skeleton->slots[i].attachment;
        // Set by name and not by pointer: a custom attachment is owned by the source instance, and
        // the copy must point at its own one, which outlives the source.
        if (a != nullptr) copy->SetAttachment(data.slots[i].name.c_str(), a->name.c_str());
    }
    copy->mixes.CopyFrom(from.mixes);
    copy->drawCollision = from.drawCollision;
    SkeletonPose pose;
    pose.frame = from.frame;
    pose.x = from.skeleton->x;
    pose.y = from.skeleton->y;
    const SkelBone& root = from.skeleton->bones[0];
    // Undoes what Pose did to the scale. With a setup scale of 0.5 and an instance scale of -2,
    // Pose stored 1 and flipX; here -1 / 0.5 gives -2 again. A setup scale of 0 is replaced by 1
    // to avoid dividing by zero.
    pose.xscale = (from.skeleton->flipX ? -root.scaleX : root.scaleX) / (from.rootScaleX != 0 ? from.rootScaleX : 1);
    pose.yscale = (from.skeleton->flipY ? -root.scaleY : root.scaleY) / (from.rootScaleY != 0 ? from.rootScaleY : 1);
    pose.angle = root.rotation;
    // Its animation time from frame 0, so that posing at the source's frame lands on its time.
    copy->frame = 0;
    // Without an instance no Animation Update event runs, so copying calls no game code and the
    // copy cannot be deleted here.
    copy->Pose(pose, nullptr);
    return copy;
}

void CSkeletonInstance::Release(CSkeletonInstance* state) {
    if (state == nullptr) return;
    // While Pose is running an event for this object, deleting it would pull it from under that
    // call. It is only marked, and Pose deletes it once its outermost event returns. Either way
    // the caller must drop its pointer.
    if (state->m_inEvent > 0)
        state->m_released = true;
    else
        delete state;
}

// Brings the skeleton to a frame and placement, runs the Animation Update event when an instance
// is given, then refreshes world transform and bounds. Returns false only when the skeleton was
// released during the event; the object is then gone and must not be touched.
bool CSkeletonInstance::Pose(const SkeletonPose& p, CInstance* instance) {
    CSkeleton& sk = *skeleton;
    SkelBone& root = sk.bones[0];
    // The root bone holds the size of the scale and the skeleton's flip flags hold its sign, so
    // both have to be compared and stored.
    const float sx = std::fabs(p.xscale * rootScaleX), sy = std::fabs(p.yscale * rootScaleY);
    // A scale that only changes its sign mirrors the skeleton: that is a change too.
    const bool flipX = p.xscale * rootScaleX < 0, flipY = rootScaleY * p.yscale < 0;
    const bool changed = p.frame != frame || sk.x != p.x || sk.y != p.y || root.scaleX != sx || root.scaleY != sy ||
                         root.rotation != p.angle || sk.flipX != flipX || sk.flipY != flipY;
    if (changed) {
        // A count of zero or less means there is nothing to advance, and it would also break the
        // modulo and the division below.
        const int32_t loop = LoopFrames();
        if (loop > 0) {
            // Frames move forwards within the loop, a jump backwards too.
            int64_t step = (int64_t(p.frame) % loop + loop) % loop - (int64_t(frame) % loop + loop) % loop;
            // Both frames are first reduced to 0..loop-1, negatives included. With a loop of 30,
            // going from frame 28 to frame 2 gives 2 - 28 = -26, then +30 = 4 frames forwards.
            if (step < 0) step += loop;
            // Frames become animation time as a share of the track 0 animation: 4 of 30 frames
            // with a duration of 1.5 advances by 0.2. The one Update call serves the whole state
            // with that time step.
            state->Update(static_cast<float>(double(step) / loop * current->duration));
            // Applied before the root values are written below, so that the instance's scale and
            // angle win over whatever the animation keyed on the root bone.
            state->Apply(sk);
        }
        frame = p.frame;
        sk.x = p.x;
        sk.y = p.y;
        sk.flipX = flipX;
        sk.flipY = flipY;
        root.scaleX = sx;
        root.scaleY = sy;
        root.rotation = p.angle;
        sk.dirty = true;
    }
    if (instance != nullptr) {
        // A counter and not a flag, since the event's code can lead to Pose on this same skeleton
        // again; only the outermost call may carry out a delayed release.
        ++m_inEvent;
        // The event runs before the world transform is computed. Bones changed in it through
        // BoneStateSet mark the skeleton dirty and so show in this same frame.
        Event_Perform(instance, instance, kEventOther, kEventAnimationUpdate);
        if (--m_inEvent == 0 && m_released) {
            // After this, `sk`, `root` and the members are all dangling, so the function leaves at
            // once.
            delete this;
            return false;
        }
    }
    // An unchanged skeleton keeps its world and bounds.
    if (!sk.dirty) return true;
    sk.UpdateWorldTransform();
    bounds.Update(sk);
    return true;
}

// ---- Animations ----

void CSkeletonInstance::SetAnimation(const char* name) {
    const CSkelData& data = sprite->Data();
    // No name selects the first animation of the data. A name that is not found gives null, and
    // the animation playing now goes on.
    const SkelAnimation* a = HasName(name)             ? data.FindAnimation(name)
                             : data.animations.empty() ? nullptr
                                                       : data.animations[0].get();
    if (a == nullptr) return;
    current = a;
    // The new animation starts at its beginning, so the next Pose must count its steps from frame
    // 0, not from the old animation's frame.
    frame = 0;
    state->SetAnimation(0, a, true);
}

// An empty name has a default only on track 0; on a higher track it does nothing. Negative tracks
// are refused.
void CSkeletonInstance::SetAnimationExt(const char* name, int32_t track) {
    const CSkelData& data = sprite->Data();
    const SkelAnimation* a = nullptr;
    if (HasName(name))
        a = data.FindAnimation(name);
    else if (track == 0 && !data.animations.empty())
        a = data.animations[0].get();
    if (a == nullptr || track < 0) return;
    // Only track 0 sets `current` and `frame`, as Pose takes its pace from them. Higher tracks are
    // layered on without disturbing that count.
    if (track == 0) {
        frame = 0;
        current = a;
    }
    state->SetAnimation(track, a, true);
}

void CSkeletonInstance::SetAnimationMix(const char* from, const char* to, float duration) {
    mixes.SetMixByName(sprite->Data(), from != nullptr ? from : "", to != nullptr ? to : "", duration);
}

void CSkeletonInstance::ClearAnimation(int32_t track) {
    // `current` and `frame` are left as they are, so Pose still has an animation to measure its
    // steps by after track 0 is cleared.
    if (track >= 0 && track < state->TrackCount()) state->ClearTrack(track);
}

std::string CSkeletonInstance::GetAnimation(int32_t track) const {
    const SkelTrack* t = state->Track(track);
    // A track that is missing or holds no animation gives the empty string.
    return t != nullptr && t->animation != nullptr ? t->animation->name : "";
}

float CSkeletonInstance::GetAnimationDuration(const char* name) const {
    const SkelAnimation* a = sprite->Data().FindAnimation(name != nullptr ? name : "");
    if (a != nullptr) return a->duration;
    g_pRunnerLog->Output("WARNING: Could not find animation \"%s\"\n", name != nullptr ? name : "");
    return 0;
}

// ---- Skins and attachments ----

void CSkeletonInstance::SetSkin(const char* name) {
    const CSkelData& data = sprite->Data();
    if (!HasName(name)) {
        if (data.defaultSkin != nullptr) skeleton->SetSkin(data.defaultSkin);
    } else {
        skeleton->SetSkinByName(name);
    }
    // Runs whatever name was given, so attachments chosen earlier with SetAttachment give way to
    // the setup pose and have to be set again after a skin change.
    skeleton->SetSlotsToSetupPose();
}

std::string CSkeletonInstance::GetSkin() const { return skeleton->skin != nullptr ? skeleton->skin->name : ""; }

void CSkeletonInstance::SetAttachment(const char* slotName, const char* attachment) {
    const CSkelData& data = sprite->Data();
    const int32_t slot = data.FindSlot(slotName != nullptr ? slotName : "");
    if (slot < 0) return;
    // Marked dirty before the search, so the next Pose recomputes the bounds even though its frame
    // and placement are unchanged; a new attachment can bring other bounding polygons.
    skeleton->dirty = true;
    if (!HasName(attachment)) {
        skeleton->SetAttachment(slot, nullptr);
        return;
    }
    // Every skin is searched, not just the one worn, and the skins come before the custom
    // attachments. A custom attachment sharing its name with a skin's attachment for this slot is
    // therefore not reached.
    for (const auto& skin : data.skins) {
        const SkelAttachment* a = skin->Find(slot, attachment);
        if (a != nullptr) {
            skeleton->SetAttachment(slot, a);
            return;
        }
    }
    // Among custom attachments of the same name the one made first is found. If nothing matches,
    // the slot keeps what it has.
    for (const auto& a : customAttachments)
        if (a->name == attachment) {
            skeleton->SetAttachment(slot, a.get());
            return;
        }
}

std::string CSkeletonInstance::GetAttachment(const char* slotName) const {
    const int32_t slot = sprite->Data().FindSlot(slotName != nullptr ? slotName : "");
    if (slot < 0) return "";
    const SkelAttachment* a = skeleton->slots[static_cast<size_t>(slot)].attachment;
    return a != nullptr ? a->name : "";
}

// Turns one frame of a bitmap sprite into a region attachment with its own one-page atlas. It is
// only stored here; SetAttachment puts it in a slot. Sprites of another kind or without a usable
// frame are reported and skipped.
void CSkeletonInstance::CreateAttachment(const char* name, int32_t spriteIndex, int32_t f, float x, float y,
                                         float xscale, float yscale, float angle) {
    CSprite* s = Sprite_Get(spriteIndex);
    if (s == nullptr) return;
    TPageEntry* e = s->frameCount > 0 ? s->FrameEntry(f) : nullptr;
    if (e == nullptr || s->kind != SPRITE_BITMAP) {
        g_pRunnerLog->Output("ERROR: Sprite '%s' is not valid for use as an attachment\n", s->name.c_str());
        return;
    }
    const int32_t texture = e->texture;
    const double tw = Texture_GetWidth(texture), th = Texture_GetHeight(texture);
    // Written as negated tests so that NaN is refused along with zero; both sizes are divisors
    // below.
    if (!(tw > 0) || !(th > 0)) {
        g_pRunnerLog->Output("ERROR: Sprite '%s' is not valid for use as an attachment\n", s->name.c_str());
        return;
    }
    const std::string attachmentName = name != nullptr ? name : "";
    auto atlas = std::make_unique<CSkelAtlas>();
    SkelAtlasHost host;
    host.disposePageTexture = ReleaseFrameTexture;
    // Taken before the atlas receives the handle, and matched by the release in the host's dispose
    // callback.
    Texture_Hold(texture);
    // The frame's rectangle on its texture page becomes fractions of the page: a source x of 64
    // and width of 32 on a page 256 wide give u from 0.25 to 0.375. The sprite's full width and
    // height go along as the region's size.
    atlas->MakeSingle(attachmentName.c_str(), texture, static_cast<int32_t>(tw), static_cast<int32_t>(th),
                      static_cast<float>(e->sourceX / tw), static_cast<float>(e->sourceY / th),
                      static_cast<float>((e->sourceX + e->sourceWidth) / tw),
                      static_cast<float>((e->sourceY + e->sourceHeight) / th), s->width, s->height, &host);
    auto a = std::make_unique<SkelAttachment>();
    a->kind = SKEL_REGION;
    a->name = attachmentName;
    // The pointer stays valid when the atlas is moved into customAtlases below, because only the
    // owning pointer moves. The atlas's page list must not be changed after this.
    a->page = &atlas->pages[0];
    const SkelAtlasRegion& r = atlas->regions[0];
    SkelRegion_SetUVs(*a, r.u, r.v, r.u2, r.v2);
    a->width = static_cast<float>(s->width);
    a->height = static_cast<float>(s->height);
    a->x = x;
    a->y = y;
    a->scaleX = xscale;
    a->scaleY = yscale;
    a->rotation = angle;
    // Comes after size, position, scale and rotation are set, as the offsets are worked out from
    // them.
    SkelRegion_UpdateOffset(*a);
    customAttachments.push_back(std::move(a));
    customAtlases.push_back(std::move(atlas));
    // Records the arguments so that CopyOf can make the same attachment again with its own atlas
    // and texture hold.
    made.push_back(Made{attachmentName, spriteIndex, f, x, y, xscale, yscale, angle});
}

// ---- Bones ----

bool CSkeletonInstance::BoneDataGet(const char* name, int32_t id) const {
    CDS_Map* map;
    const int32_t bone = BoneAndMap(sprite->Data(), name, id, &map);
    if (bone < 0) return false;
    const SkelBoneData& b = sprite->Data().bones[static_cast<size_t>(bone)];
    map->AddEntry("length", b.length, nullptr);
    PutLocal(map, b);
    PutParent(map, sprite->Data(), bone);
    return true;
}

// Writes into the sprite's setup data, which is shared by every instance made from the same
// skeleton sprite, unlike BoneStateSet, which touches this instance alone.
bool CSkeletonInstance::BoneDataSet(const char* name, int32_t id) {
    CDS_Map* map;
    const int32_t bone = BoneAndMap(sprite->Data(), name, id, &map);
    if (bone < 0) return false;
    SkelBoneData& b = sprite->Data().bones[static_cast<size_t>(bone)];
    MapReal(map, "length", &b.length);
    TakeLocal(map, b);
    skeleton->dirty = true;
    return true;
}

// Reads the bone as it stands, without posing first, so the world values are those of the last
// world transform.
bool CSkeletonInstance::BoneStateGet(const char* name, int32_t id) const {
    CDS_Map* map;
    const int32_t bone = BoneAndMap(sprite->Data(), name, id, &map);
    if (bone < 0) return false;
    const SkelBone& b = skeleton->bones[static_cast<size_t>(bone)];
    PutLocal(map, b);
    // World values in the y-up sense of the data: angle counter-clockwise.
    map->AddEntry("worldX", b.worldX, nullptr);
    map->AddEntry("worldY", b.worldY, nullptr);
    // The sign of `c` is turned to get the counter-clockwise angle: a = 0 and c = -1 give atan2(1,
    // 0), which is 90 degrees.
    map->AddEntry("worldAngle", std::atan2(-b.c, b.a) * 180.0 / kPi, nullptr);
    // The scales are the lengths of the matrix columns, so they are never negative and a mirrored
    // skeleton shows no sign here: a = 3 and c = 4 give 5.
    map->AddEntry("worldScaleX", std::hypot(b.a, b.c), nullptr);
    map->AddEntry("worldScaleY", std::hypot(b.b, b.d), nullptr);
    PutParent(map, sprite->Data(), bone);
    return true;
}

// The change lasts until something writes the bone again: an animation applied by Pose may, and
// for the root bone Pose restores the instance's own scale and angle. Setting bones in the
// Animation Update event puts them after the animation.
bool CSkeletonInstance::BoneStateSet(const char* name, int32_t id) {
    CDS_Map* map;
    const int32_t bone = BoneAndMap(sprite->Data(), name, id, &map);
    if (bone < 0) return false;
    TakeLocal(map, skeleton->bones[static_cast<size_t>(bone)]);
    skeleton->dirty = true;
    return true;
}

// ---- Bounding box and collisions ----

bool CSkeletonInstance::GetBoundingBox(const SkeletonPose& pose, int32_t box[4]) {
    if (bounds.PolygonCount() == 0) return false;
    Pose(pose, nullptr);
    int32_t l, t, r, b;
    // Rounds by adding a half and truncating: 10.5 becomes 11, while -3.2 becomes -2, since
    // truncation moves negatives towards zero. The box is written only when all four edges fit, so
    // on false the caller's array is untouched.
    if (!ToInt(std::trunc(double(bounds.minX) + 0.5), &l) || !ToInt(std::trunc(double(bounds.minY) + 0.5), &t) ||
        !ToInt(std::trunc(double(bounds.maxX) + 0.5), &r) || !ToInt(std::trunc(double(bounds.maxY) + 0.5), &b))
        return false;
    box[0] = l;
    box[1] = t;
    box[2] = r;
    box[3] = b;
    return true;
}

bool CSkeletonInstance::CollisionPoint(const SkeletonPose& pose, float px, float py) {
    // Pose's result can be ignored in the collision tests: with no instance there is no event, so
    // the skeleton cannot be deleted and the answer is true.
    Pose(pose, nullptr);
    return bounds.ContainsPoint(px, py);
}

bool CSkeletonInstance::CollisionLine(const SkeletonPose& pose, float x1, float y1, float x2, float y2) {
    Pose(pose, nullptr);
    return bounds.IntersectsSegment(x1, y1, x2, y2);
}

bool CSkeletonInstance::CollisionRectangle(const SkeletonPose& pose, float x1, float y1, float x2, float y2) {
    Pose(pose, nullptr);
    // The first segment is the diagonal and the other four are the edges. The diagonal can hit a
    // polygon that lies inside the rectangle without touching an edge.
    return bounds.IntersectsSegment(x1, y1, x2, y2) || bounds.IntersectsSegment(x1, y1, x2, y1) ||
           bounds.IntersectsSegment(x2, y1, x2, y2) || bounds.IntersectsSegment(x2, y2, x1, y2) ||
           bounds.IntersectsSegment(x1, y2, x1, y1);
}

bool CSkeletonInstance::CollisionSkeleton(const SkeletonPose& pose, CSkeletonInstance& other,
                                          const SkeletonPose& otherPose) {
    Pose(pose, nullptr);
    other.Pose(otherPose, nullptr);
    for (int32_t p = 0; p < other.bounds.PolygonCount(); ++p) {
        const std::vector<float>& v = other.bounds.Polygon(p);
        const size_t n = v.size() / 2;
        // `j` trails `i` by one and starts at the last point, so the closing edge comes first: for
        // four points 3-0, 0-1, 1-2, 2-3. With no points the loop does not run and the wrapped `n
        // - 1` is not used.
        for (size_t i = 0, j = n - 1; i < n; j = i++)
            if (bounds.IntersectsSegment(v[2 * j], v[2 * j + 1], v[2 * i], v[2 * i + 1])) return true;
    }
    return false;
}

// Walks the whole pixels shared by the skeleton's bounds and the other box, maps each back into
// the sprite's frame, and reports a hit when the sprite is solid there and a polygon contains the
// point. `otherBox` is left, top, right, bottom, with the edges included.
bool CSkeletonInstance::CollisionSprite(const SkeletonPose& pose, int32_t otherSprite, const int32_t otherBox[4],
                                        const SkeletonPose& o) {
    Pose(pose, nullptr);
    const CSprite* s = Sprite_Get(otherSprite);
    if (s == nullptr || s->frameCount < 1 || bounds.PolygonCount() == 0) return false;
    // Masks, when the sprite keeps any, by the frame reduced into their count.
    const uint8_t* mask = nullptr;
    if (s->masksBuilt && !s->masks.empty()) {
        const int64_t count = static_cast<int64_t>(s->masks.size());
        // The double modulo keeps negative frames in range: with 4 masks, frame -1 gives (-1 + 4)
        // % 4 = 3.
        mask = s->masks[static_cast<size_t>((int64_t(o.frame) % count + count) % count)].data();
    }
    int32_t bl, bt, br, bb;
    if (!ToInt(std::trunc(bounds.minX), &bl) || !ToInt(std::trunc(bounds.minY), &bt) ||
        !ToInt(std::trunc(bounds.maxX), &br) || !ToInt(std::trunc(bounds.maxY), &bb))
        return false;
    const int32_t left = std::max(bl, otherBox[0]), right = std::min(br, otherBox[2]);
    const int32_t top = std::max(bt, otherBox[1]), bottom = std::min(bb, otherBox[3]);
    // A zero scale covers no pixels and would divide by zero on the next lines.
    if (o.xscale == 0 || o.yscale == 0) return false;
    const double a = -double(o.angle) * kPi / 180.0, c = std::cos(a), sn = std::sin(a);
    const double ix = 1.0 / o.xscale, iy = 1.0 / o.yscale;
    // The counters are 64-bit so that a limit of 2147483647 still ends the loop. If the boxes do
    // not overlap, left exceeds right or top exceeds bottom and no pixel is tested.
    for (int64_t i = left; i <= right; ++i)
        for (int64_t j = top; j <= bottom; ++j) {
            const double dx = double(i) - o.x, dy = double(j) - o.y;
            int32_t u, v;
            // The inverse of the sprite's placement: take off position, rotation and scale, then
            // add the origin. At angle 90, scale 2 and origin (8, 8), a pixel 10 above the
            // position has dy = -10, which gives u = 10 / 2 + 8 = 13 and v = 8.
            if (!ToInt(std::trunc((c * dx + sn * dy) * ix + s->originX), &u) ||
                !ToInt(std::trunc((c * dy - sn * dx) * iy + s->originY), &v))
                continue;
            if (u < 0 || u >= s->width || v < 0 || v >= s->height) continue;
            // The mask has one byte per pixel, row after row, with zero for empty. The range test
            // above must come first, as it keeps this index inside. Without a mask the whole frame
            // counts as solid.
            if (mask != nullptr && mask[size_t(v) * size_t(s->width) + size_t(u)] == 0) continue;
            if (bounds.ContainsPoint(float(i), float(j))) return true;
        }
    return false;
}

bool CSkeletonInstance::CollisionEllipse(const SkeletonPose& pose, int32_t left, int32_t top, int32_t right,
                                         int32_t bottom) {
    Pose(pose, nullptr);
    if (bounds.PolygonCount() == 0) return false;
    // The ellipse in doubles; a zero radius leaves only its centre line.
    const double cx = (double(left) + right) / 2, cy = (double(top) + bottom) / 2;
    const double rx = (double(right) - left) / 2, ry = (double(bottom) - top) / 2;
    const bool identity = pose.xscale == 1 && pose.yscale == 1 && std::fabs(pose.angle) < 0.0001;
    if (!identity && (pose.xscale == 0 || pose.yscale == 0)) return false;
    int32_t i0, i1, j0, j1;
    // Only the part of the ellipse's box that overlaps the bounds is walked. The limits are
    // compared as doubles and converted last, so that values beyond int32 end the test instead of
    // wrapping.
    if (!ToInt(std::trunc(std::max(double(bounds.minX), double(left))), &i0) ||
        !ToInt(std::trunc(std::min(double(bounds.maxX), double(right))), &i1) ||
        !ToInt(std::trunc(std::max(double(bounds.minY), double(top))), &j0) ||
        !ToInt(std::trunc(std::min(double(bounds.maxY), double(bottom))), &j1))
        return false;
    const double sx = skeleton->x, sy = skeleton->y;
    const double w = double(bounds.maxX) - bounds.minX, h = double(bounds.maxY) - bounds.minY;
    const double a = -double(pose.angle) * kPi / 180.0, c = std::cos(a), sn = std::sin(a);
    for (int64_t i = i0; i <= i1; ++i)
        for (int64_t j = j0; j <= j1; ++j) {
            // With a zero radius the centre gives 0 and anything else gives 2, whose square
            // already exceeds the limit of 1. Otherwise it is the distance in radii: from 10 to 20
            // the centre is 15, and pixel 20 gives exactly 1, which still counts.
            const double ex = rx == 0 ? (double(i) == cx ? 0 : 2) : (double(i) - cx) / rx;
            const double ey = ry == 0 ? (double(j) == cy ? 0 : 2) : (double(j) - cy) / ry;
            if (ex * ex + ey * ey > 1) continue;
            double u, v;
            if (identity) {
                // `sx - minX` is how far the skeleton's origin lies from the left edge of its
                // bounds. With position 50 and minX 20 that is 30, so the edge is trunc(19.5) = 19
                // and pixel 25 gets u = 6.
                u = double(i) - std::trunc(double(pose.x) - (sx - bounds.minX) - 0.5);
                v = double(j) - std::trunc(double(pose.y) - (sy - bounds.minY) - 0.5);
            } else {
                const double dx = double(i) - pose.x, dy = double(j) - pose.y;
                u = std::floor((c * dx + sn * dy) / pose.xscale + (sx - bounds.minX));
                v = std::floor((c * dy - sn * dx) / pose.yscale + (sy - bounds.minY));
            }
            if (!(u >= 0 && u < w && v >= 0 && v < h)) continue;
            if (bounds.ContainsPoint(float(i), float(j))) return true;
        }
    return false;
}

// ---- Drawing ----

void CSkeletonInstance::DrawSlots(int32_t colour, float alpha) {
    const CSkeleton& sk = *skeleton;
    // The colour has red in its low byte, while the vertex colour built below has blue there, so
    // the channels change places: 0x0000FF over an opaque white slot becomes 0xFFFF0000.
    const double cr = (colour & 0xFF) / 255.0, cg = ((colour >> 8) & 0xFF) / 255.0,
                 cb = ((colour >> 16) & 0xFF) / 255.0;
    const float z = g_TextureDraw.depth;
    for (const int32_t index : sk.drawOrder) {
        const size_t i = static_cast<size_t>(index);
        const SkelSlot& slot = sk.slots[i];
        const SkelAttachment* a = slot.attachment;
        // Bounding boxes serve only the collision tests and are not drawn here.
        if (a == nullptr || a->kind == SKEL_BOUNDING_BOX || a->page == nullptr) continue;
        // An attachment whose page has no live texture draws nothing.
        TextureObject* texture = a->page->texture >= 0 ? Texture_GetObject(a->page->texture) : nullptr;
        if (texture == nullptr) continue;
        // The fraction is dropped, not rounded: a factor of 0.5 gives 127.5 and is stored as 127.
        auto byte = [](double v) { return static_cast<uint32_t>(static_cast<int64_t>(v)) & 0xFFu; };
        const uint32_t argb = byte(slot.a * sk.a * alpha * 255.0) << 24 | byte(slot.r * sk.r * cr * 255.0) << 16 |
                              byte(slot.g * sk.g * cg * 255.0) << 8 | byte(slot.b * sk.b * cb * 255.0);
        if (a->kind == SKEL_REGION) {
            float w[8];
            sk.ComputeWorldVertices(static_cast<int32_t>(i), *a, w);
            Vertex24* v = static_cast<Vertex24*>(GraphicsAllocVerts(PR_TRIANGLELIST, texture, 24, 6));
            // When no vertices can be had, this slot is skipped and the remaining ones are still
            // tried.
            if (v == nullptr) continue;
            // Corners 2, 3, 4 and 4, 1, 2 of bottom-left, top-left, top-right, bottom-right.
            static const int kOrder[6] = {1, 2, 3, 3, 0, 1};
            // The two triangles share the top-left and bottom-right corners. `c` picks an x, y
            // pair from `w` and the matching u, v pair from the region.
            for (int k = 0; k < 6; ++k) {
                const int c = kOrder[k];
                v[k] = Vertex24{w[2 * c], w[2 * c + 1], z, argb, a->regionUVs[2 * c], a->regionUVs[2 * c + 1]};
            }
            continue;
        }
        const size_t count = a->triangles.size();
        if (count == 0) continue;
        // Sized before its data pointer is taken, since growing may move the buffer. The contents
        // are valid only for this slot, as the next one overwrites them.
        s_world.resize(static_cast<size_t>(a->vertexCount) * 2);
        sk.ComputeWorldVertices(static_cast<int32_t>(i), *a, s_world.data());
        Vertex24* v = static_cast<Vertex24*>(GraphicsAllocVerts(PR_TRIANGLELIST, texture, 24, int32_t(count)));
        if (v == nullptr) continue;
        for (size_t k = 0; k < count; ++k) {
            // The triangle indices are expanded into a plain list, so a vertex used by several
            // triangles is written once for each use.
            const size_t t = a->triangles[k];
            v[k] = Vertex24{s_world[2 * t], s_world[2 * t + 1], z, argb, a->uvs[2 * t], a->uvs[2 * t + 1]};
        }
    }
}

// Draws the box and polygons as they were left by the last bounds update; it does not pose the
// skeleton itself.
void CSkeletonInstance::DrawBounds() {
    if (bounds.PolygonCount() > 0) {
        Draw_Line(bounds.minX, bounds.minY, bounds.maxX, bounds.minY);
        Draw_Line(bounds.maxX, bounds.minY, bounds.maxX, bounds.maxY);
        Draw_Line(bounds.maxX, bounds.maxY, bounds.minX, bounds.maxY);
        Draw_Line(bounds.minX, bounds.maxY, bounds.minX, bounds.minY);
    }
    for (int32_t p = 0; p < bounds.PolygonCount(); ++p) {
        const std::vector<float>& v = bounds.Polygon(p);
        const size_t n = v.size() / 2;
        for (size_t i = 0, j = n - 1; i < n; j = i++) Draw_Line(v[2 * j], v[2 * j + 1], v[2 * i], v[2 * i + 1]);
    }
}

// ---- The runner's hooks ----

InstanceSkeletonHooks Skeleton_InstanceHooks() {
    InstanceSkeletonHooks h;
    // Gives null for any index that is not a valid skeleton sprite, so the runner must expect to
    // get no skeleton. The new instance shares ownership of the sprite's skeleton data.
    h.make = [](int32_t index) -> CSkeletonInstance* {
        CSprite* s = Sprite_Get(index);
        if (s == nullptr || s->kind != SPRITE_SKELETON || s->skeleton == nullptr || !s->skeleton->IsValid())
            return nullptr;
        return new CSkeletonInstance(s->skeleton);
    };
    h.copy = [](const CSkeletonInstance* from) { return CSkeletonInstance::CopyOf(*from); };
    // Skeletons from `make` and `copy` are to be given back here and not deleted directly, because
    // this path delays the delete while an event is running. Null is accepted.
    h.release = CSkeletonInstance::Release;
    h.frames = [](const CSkeletonInstance* state) { return state->LoopFrames(); };
    h.boundingBox = [](CSkeletonInstance* s, const SkeletonPose& p, int32_t box[4]) {
        return s->GetBoundingBox(p, box);
    };
    h.point = [](CSkeletonInstance* s, const SkeletonPose& p, float x, float y) { return s->CollisionPoint(p, x, y); };
    h.line = [](CSkeletonInstance* s, const SkeletonPose& p, float x1, float y1, float x2, float y2) {
        return s->CollisionLine(p, x1, y1, x2, y2);
    };
    h.rectangle = [](CSkeletonInstance* s, const SkeletonPose& p, float x1, float y1, float x2, float y2) {
        return s->CollisionRectangle(p, x1, y1, x2, y2);
    };
    h.ellipse = [](CSkeletonInstance* s, const SkeletonPose& p, int32_t l, int32_t t, int32_t r, int32_t b) {
        return s->CollisionEllipse(p, l, t, r, b);
    };
    h.skeleton = [](CSkeletonInstance* s, const SkeletonPose& p, CSkeletonInstance* o, const SkeletonPose& op) {
        return s->CollisionSkeleton(p, *o, op);
    };
    h.sprite = [](CSkeletonInstance* s, const SkeletonPose& p, int32_t sprite, const int32_t box[4],
                  const SkeletonPose& op) { return s->CollisionSprite(p, sprite, box, op); };
    return h;
}
