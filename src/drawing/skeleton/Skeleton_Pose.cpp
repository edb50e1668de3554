// Posed skeletons: setup poses, skins, world transforms with IK constraints and world vertices
// of attachments.
#include "drawing/skeleton/Skeleton.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kDegRad = 3.14159265358979323846f / 180.0f;
constexpr float kRadDeg = 180.0f / 3.14159265358979323846f;

}  // namespace

void SkelRegion_SetUVs(SkelAttachment& a, float u, float v, float u2, float v2, bool rotate) {
    // Bottom-left, top-left, top-right, bottom-right of the image. A turned region lies on its
    // page a quarter counter-clockwise: the image's top runs up the rectangle's left side.
    if (rotate) {
        const float uv[8] = {u2, v2, u, v2, u, v, u2, v};
        for (int i = 0; i < 8; ++i) a.regionUVs[i] = uv[i];
        return;
    }
    const float uv[8] = {u, v2, u, v, u2, v, u2, v2};
    for (int i = 0; i < 8; ++i) a.regionUVs[i] = uv[i];
}

// This only copies the atlas values. The corners in offset still follow the old region until
// SkelRegion_UpdateOffset runs, so call that afterwards.
void SkelRegion_SetRegion(SkelAttachment& a, const SkelAtlasRegion& r) {
    SkelRegion_SetUVs(a, r.u, r.v, r.u2, r.v2, r.rotate);
    a.regionOffsetX = static_cast<float>(r.offsetX);
    a.regionOffsetY = static_cast<float>(r.offsetY);
    a.regionWidth = static_cast<float>(r.width);
    a.regionHeight = static_cast<float>(r.height);
    a.regionOriginalWidth = static_cast<float>(r.originalWidth);
    a.regionOriginalHeight = static_cast<float>(r.originalHeight);
}

void SkelRegion_UpdateOffset(SkelAttachment& a) {
    // The whole image spans width by height centred on the attachment's place; the kept part of
    // a trimmed region sits in it where the atlas says.
    float x0 = -a.width / 2 * a.scaleX, y0 = -a.height / 2 * a.scaleY;
    float x1 = -x0, y1 = -y0;
    // Without an original size the whole rectangle stands, which also avoids dividing by zero.
    // Example for one axis: width 100, scale 1, original 50, offset 10 and kept width 30 give sx =
    // 2, so x0 = -50 + 20 = -30 and x1 = -30 + 60 = 30.
    if (a.regionOriginalWidth > 0 && a.regionOriginalHeight > 0) {
        const float sx = a.scaleX * a.width / a.regionOriginalWidth, sy = a.scaleY * a.height / a.regionOriginalHeight;
        x0 += a.regionOffsetX * sx;
        y0 += a.regionOffsetY * sy;
        x1 = x0 + a.regionWidth * sx;
        y1 = y0 + a.regionHeight * sy;
    }
    // The corners go in the same order as in SkelRegion_SetUVs (bottom-left, top-left, top-right,
    // bottom-right), so corner i here belongs to UV pair i. Change both orders together.
    const float lx[4] = {x0, x0, x1, x1}, ly[4] = {y0, y1, y1, y0};
    // Scaling is already in the corners; rotation and then the shift by x and y follow, so the
    // results are in the bone's own space, y up.
    const float c = std::cos(a.rotation * kDegRad), s = std::sin(a.rotation * kDegRad);
    for (int i = 0; i < 4; ++i) {
        a.offset[2 * i] = lx[i] * c - ly[i] * s + a.x;
        a.offset[2 * i + 1] = lx[i] * s + ly[i] * c + a.y;
    }
}

int32_t SkelAttachment::DeformCount() const {
    if (kind == SKEL_MESH) return vertexCount * 2;
    // Weights come in threes (x, y, weight) for each bone influence, and a deformation moves only
    // x and y. Twelve floats are four influences and so need eight deform values.
    if (kind == SKEL_WEIGHTED_MESH) return static_cast<int32_t>(weights.size() / 3 * 2);
    return 0;
}

CSkeleton::CSkeleton(const CSkelData& d)
    : data(d),
      bones(d.bones.size()),
      slots(d.slots.size()),
      drawOrder(d.slots.size()),
      ikMix(d.ik.size()),
      ikBend(d.ik.size()) {
    // The vectors already have the sizes of the data's arrays, and both calls pair pose and data
    // entries by index.
    SetBonesToSetupPose();
    SetSlotsToSetupPose();
}

void CSkeleton::SetBonesToSetupPose() {
    for (size_t i = 0; i < bones.size(); ++i) {
        const SkelBoneData& b = data.bones[i];
        SkelBone& bone = bones[i];
        bone.x = b.x;
        bone.y = b.y;
        bone.rotation = b.rotation;
        bone.scaleX = b.scaleX;
        bone.scaleY = b.scaleY;
    }
    // The IK mix and bend are part of the bones' setup pose too, so changes made to them while
    // posing are undone here.
    for (size_t i = 0; i < ikMix.size(); ++i) {
        ikMix[i] = data.ik[i].mix;
        ikBend[i] = data.ik[i].bendDirection;
    }
    dirty = true;
}

void CSkeleton::SetSlotsToSetupPose() {
    for (size_t i = 0; i < slots.size(); ++i) {
        const SkelSlotData& s = data.slots[i];
        SkelSlot& slot = slots[i];
        slot.r = s.r;
        slot.g = s.g;
        slot.b = s.b;
        slot.a = s.a;
        // The lookup goes through the current skin first, so the setup pose depends on the skin
        // worn. A name found in neither skin leaves the slot empty.
        slot.attachment = s.attachment.empty() ? nullptr : GetAttachment(static_cast<int32_t>(i), s.attachment);
        // Deformed vertices belong to the attachment shown before, and the setup pose has none.
        slot.deform.clear();
        drawOrder[i] = static_cast<int32_t>(i);
    }
    dirty = true;
}

void CSkeleton::SetAttachment(int32_t slot, const SkelAttachment* attachment) {
    SkelSlot& s = slots[static_cast<size_t>(slot)];
    // A deformation fits one attachment's vertices only. Setting the attachment that is already
    // shown keeps it.
    if (s.attachment != attachment) s.deform.clear();
    s.attachment = attachment;
    dirty = true;
}

void CSkeleton::SetSkin(const SkelSkin* newSkin) {
    // A null skin changes no slot: each keeps what it shows, and only later lookups fall through
    // to the default skin.
    if (newSkin != nullptr) {
        for (size_t i = 0; i < slots.size(); ++i) {
            const int32_t slot = static_cast<int32_t>(i);
            if (skin != nullptr) {
                // Slots showing an attachment of the old skin take the new skin's of that name.
                const SkelAttachment* shown = slots[i].attachment;
                // Comparing pointers, not just names, leaves alone a slot whose attachment came
                // from the default skin or elsewhere, even if the old skin has one of that name.
                if (shown != nullptr && skin->Find(slot, shown->name) == shown) {
                    const SkelAttachment* a = newSkin->Find(slot, shown->name);
                    // When the new skin lacks the name, the slot goes on showing the old skin's
                    // attachment.
                    if (a != nullptr) SetAttachment(slot, a);
                }
            } else if (!data.slots[i].attachment.empty()) {
                // With no skin worn before, the setup attachment's name decides, whatever the slot
                // shows at the moment.
                const SkelAttachment* a = newSkin->Find(slot, data.slots[i].attachment);
                if (a != nullptr) SetAttachment(slot, a);
            }
        }
    }
    // The old skin is needed by the loop above, so it is replaced only now.
    skin = newSkin;
    dirty = true;
}

bool CSkeleton::SetSkinByName(const std::string& name) {
    const SkelSkin* s = data.FindSkin(name);
    if (s == nullptr) return false;
    SetSkin(s);
    return true;
}

const SkelAttachment* CSkeleton::GetAttachment(int32_t slot, const std::string& name) const {
    // The worn skin overrides the default one name by name; whatever it lacks comes from the
    // default skin.
    if (skin != nullptr) {
        const SkelAttachment* a = skin->Find(slot, name);
        if (a != nullptr) return a;
    }
    return data.defaultSkin != nullptr ? data.defaultSkin->Find(slot, name) : nullptr;
}

namespace {

// A bone's world rotation, scales and position in the data's y-up sense, from its parent's and
// its own values.
void Model(const CSkelData& data, std::vector<SkelBone>& bones, size_t i) {
    // The parent's model values, its sine and cosine included, must be up to date, so bones have
    // to be computed with parents before their children.
    SkelBone& bone = bones[i];
    const SkelBoneData& d = data.bones[i];
    if (d.parent < 0) {
        bone.modelX = bone.x;
        bone.modelY = bone.y;
        bone.modelRotation = bone.appliedRotation;
        bone.modelScaleX = bone.scaleX;
        bone.modelScaleY = bone.scaleY;
    } else {
        const SkelBone& p = bones[static_cast<size_t>(d.parent)];
        // The parent's scale stretches the child's position even when the child does not inherit
        // scale; that flag affects only the child's own scale. With a parent at (10, 0), turned 90
        // degrees and scaled by 2, a child at x = 5 lands at (10, 10).
        const float px = bone.x * p.modelScaleX, py = bone.y * p.modelScaleY;
        bone.modelX = p.modelX + p.modelCos * px - p.modelSin * py;
        bone.modelY = p.modelY + p.modelSin * px + p.modelCos * py;
        bone.modelRotation = d.inheritRotation ? p.modelRotation + bone.appliedRotation : bone.appliedRotation;
        bone.modelScaleX = d.inheritScale ? p.modelScaleX * bone.scaleX : bone.scaleX;
        bone.modelScaleY = d.inheritScale ? p.modelScaleY * bone.scaleY : bone.scaleY;
    }
    bone.modelCos = std::cos(bone.modelRotation * kDegRad);
    bone.modelSin = std::sin(bone.modelRotation * kDegRad);
}

// The world rotation a bone's parent gives it (0 when it does not take its parent's).
float ParentRotation(const CSkelData& data, const std::vector<SkelBone>& bones, int32_t bone) {
    const SkelBoneData& d = data.bones[static_cast<size_t>(bone)];
    return d.parent >= 0 && d.inheritRotation ? bones[static_cast<size_t>(d.parent)].modelRotation : 0.0f;
}

// Moves a bone's applied rotation towards an angle by mix, the shorter way round.
void MixRotation(SkelBone& bone, float angle, float mix) {
    // The mix starts from the posed rotation, not from the applied one, so a later constraint on
    // the same bone replaces an earlier one's result. From 170 towards -170 with mix 0.5 the
    // difference wraps to 20 and the bone ends at 180.
    bone.appliedRotation = bone.rotation + Skel_WrapDegrees(angle - bone.rotation) * mix;
}

}  // namespace

void CSkeleton::UpdateWorldTransform() {
    for (size_t i = 0; i < bones.size(); ++i) {
        // Starting again from the posed rotation keeps the previous call's IK result from leaking
        // into this one.
        bones[i].appliedRotation = bones[i].rotation;
        Model(data, bones, i);
    }
    // Constraints run in the data's order, and each sees the bones as the ones before it left
    // them.
    for (size_t k = 0; k < data.ik.size(); ++k) {
        const SkelIkData& ik = data.ik[k];
        const float mix = ikMix[k];
        if (mix == 0) continue;
        const SkelBone& target = bones[static_cast<size_t>(ik.target)];
        const int32_t first = ik.bones[0];
        SkelBone& parent = bones[static_cast<size_t>(first)];
        // This is measured in model space, before flips and the turn to y-down, so the angles
        // agree with the bones' rotations.
        const float dx = target.modelX - parent.modelX, dy = target.modelY - parent.modelY;
        if (ik.bones.size() == 1) {
            // One bone points at the target.
            if (dx != 0 || dy != 0)
                MixRotation(parent, std::atan2(dy, dx) * kRadDeg - ParentRotation(data, bones, first), mix);
        } else {
            // A parent and its child: the triangle of the parent's reach to the child, the
            // child's length and the distance to the target gives both angles.
            const int32_t second = ik.bones[1];
            SkelBone& child = bones[static_cast<size_t>(second)];
            // The first side of the triangle is the scaled distance to the child's origin, not the
            // parent's own length, and the child may lie off the parent's x axis.
            const float cx = child.x * parent.modelScaleX, cy = child.y * parent.modelScaleY;
            const float l1 = std::sqrt(cx * cx + cy * cy);
            const float l2 = data.bones[static_cast<size_t>(second)].length * std::fabs(child.modelScaleX);
            const float d = std::sqrt(dx * dx + dy * dy);
            if (l1 > 0 && l2 > 0 && d > 0) {
                // By the law of cosines this is the cosine of the bend at the child, 1 meaning
                // straight. Sides 3 and 4 with distance 5 give (25 - 9 - 16) / 24 = 0, a bend of
                // 90 degrees.
                float cosine = (d * d - l1 * l1 - l2 * l2) / (2 * l1 * l2);
                // A target out of reach would put acos outside its domain. At distance 10 the same
                // sides give 3.125, clamped to 1: the pair stretches straight at the target. Too
                // near a target clamps to -1 and folds the child back.
                cosine = std::max(-1.0f, std::min(1.0f, cosine));
                // The sign of ikBend picks which of the two mirrored solutions is used.
                const float a2 = std::acos(cosine) * static_cast<float>(ikBend[k]);
                const float a1 = std::atan2(dy, dx) - std::atan2(l2 * std::sin(a2), l1 + l2 * std::cos(a2));
                // The parent's rotation has to be less than the direction to the child by the
                // angle at which the child sits in the parent's frame.
                const float offset = std::atan2(cy, cx);
                const float parentWorld = (a1 - offset) * kRadDeg;
                const float childWorld = (a1 + a2) * kRadDeg;
                MixRotation(parent, parentWorld - ParentRotation(data, bones, first), mix);
                // The child's own angle is relative to the parent as solved, not as it was.
                const bool inherits = data.bones[static_cast<size_t>(second)].inheritRotation;
                MixRotation(child, inherits ? childWorld - parentWorld : childWorld, mix);
            } else if (d > 0) {
                // With a side of zero length there is no triangle, so the parent alone turns to
                // the target and the child keeps its rotation.
                MixRotation(parent, std::atan2(dy, dx) * kRadDeg - ParentRotation(data, bones, first), mix);
            }
        }
        // Bones before the first constrained one cannot depend on it, as parents come first.
        // Everything from there on is recomputed so that the next constraint and the final
        // matrices see the new angles.
        for (size_t i = static_cast<size_t>(first); i < bones.size(); ++i) Model(data, bones, i);
    }
    // The skeleton's own frame: flips, then y-up data into the y-down world.
    const float fx = flipX ? -1.0f : 1.0f, fy = flipY ? 1.0f : -1.0f;
    for (SkelBone& bone : bones) {
        const float c = bone.modelCos, s = bone.modelSin;
        bone.worldX = fx * bone.modelX;
        bone.worldY = fy * bone.modelY;
        // Columns (a, c) and (b, d) are the bone's x and y axes in the world. Unflipped, unrotated
        // and at scale 1 they give a = 1 and d = -1, so local y = 10 lies 10 above the bone on
        // screen.
        bone.a = fx * c * bone.modelScaleX;
        bone.b = -fx * s * bone.modelScaleY;
        bone.c = fy * s * bone.modelScaleX;
        bone.d = fy * c * bone.modelScaleY;
    }
    dirty = false;
}

// Nothing here checks dirty, so UpdateWorldTransform must have run since the last pose change. The
// caller's array needs 8 floats for a region and two per vertex for the other kinds handled.
void CSkeleton::ComputeWorldVertices(int32_t slot, const SkelAttachment& a, float* out) const {
    const SkelBone& bone = bones[static_cast<size_t>(data.slots[static_cast<size_t>(slot)].bone)];
    // Bone positions leave out the skeleton's own x and y, which are added here, so moving the
    // skeleton needs no new transforms.
    const float ox = x + bone.worldX, oy = y + bone.worldY;
    switch (a.kind) {
        case SKEL_REGION:
            for (int i = 0; i < 4; ++i) {
                const float lx = a.offset[2 * i], ly = a.offset[2 * i + 1];
                out[2 * i] = ox + bone.a * lx + bone.b * ly;
                out[2 * i + 1] = oy + bone.c * lx + bone.d * ly;
            }
            return;
        case SKEL_MESH:
        case SKEL_BOUNDING_BOX: {
            // A deformed mesh's vertices are those its deformation keys give.
            const std::vector<float>& deform = slots[static_cast<size_t>(slot)].deform;
            // The deformation counts only if this attachment is the one the slot shows and the
            // size matches; otherwise the setup vertices are used. Its values are whole positions,
            // not offsets as in the weighted case.
            const float* local = slots[static_cast<size_t>(slot)].attachment == &a &&
                                         deform.size() == static_cast<size_t>(a.vertexCount) * 2
                                     ? deform.data()
                                     : a.vertices.data();
            for (int32_t i = 0; i < a.vertexCount; ++i) {
                const float lx = local[2 * i], ly = local[2 * i + 1];
                out[2 * i] = ox + bone.a * lx + bone.b * ly;
                out[2 * i + 1] = oy + bone.c * lx + bone.d * ly;
            }
            return;
        }
        case SKEL_WEIGHTED_MESH: {
            // For each vertex the bone list holds a count and then that many bone indices. The
            // list 2, 4, 7, 1, 4 makes one vertex from bones 4 and 7, using six weight floats, and
            // a second from bone 4, using three.
            const int32_t* b = a.bones.data();
            const float* w = a.weights.data();
            // A deformation moves each weight's place in its bone.
            const std::vector<float>& deform = slots[static_cast<size_t>(slot)].deform;
            const float* moved = slots[static_cast<size_t>(slot)].attachment == &a &&
                                         deform.size() == static_cast<size_t>(a.DeformCount())
                                     ? deform.data()
                                     : nullptr;
            for (int32_t i = 0; i < a.vertexCount; ++i) {
                const int32_t n = *b++;
                float wx = 0, wy = 0;
                for (int32_t k = 0; k < n; ++k, w += 3) {
                    const SkelBone& wb = bones[static_cast<size_t>(*b++)];
                    float lx = w[0], ly = w[1];
                    if (moved != nullptr) {
                        lx += moved[0];
                        ly += moved[1];
                        moved += 2;
                    }
                    // Weights are applied as they stand, without normalising: a vertex whose
                    // weights add up to 0.5 lands halfway to the skeleton's origin.
                    wx += (wb.worldX + wb.a * lx + wb.b * ly) * w[2];
                    wy += (wb.worldY + wb.c * lx + wb.d * ly) * w[2];
                }
                out[2 * i] = x + wx;
                out[2 * i + 1] = y + wy;
            }
            return;
        }
    }
}
