// Posed skeletons: setup poses, skins, world transforms and world vertices of attachments.
#include "drawing/skeleton/Skeleton.h"

#include <cmath>

namespace {

constexpr float kDegRad = 3.14159265358979323846f / 180.0f;

}  // namespace

void SkelRegion_SetUVs(SkelAttachment& a, float u, float v, float u2, float v2) {
    // Bottom-left, top-left, top-right, bottom-right.
    const float uv[8] = {u, v2, u, v, u2, v, u2, v2};
    for (int i = 0; i < 8; ++i) a.regionUVs[i] = uv[i];
}

void SkelRegion_UpdateOffset(SkelAttachment& a) {
    const float hw = a.width / 2 * a.scaleX, hh = a.height / 2 * a.scaleY;
    const float lx[4] = {-hw, -hw, hw, hw}, ly[4] = {-hh, hh, hh, -hh};
    const float c = std::cos(a.rotation * kDegRad), s = std::sin(a.rotation * kDegRad);
    for (int i = 0; i < 4; ++i) {
        a.offset[2 * i] = lx[i] * c - ly[i] * s + a.x;
        a.offset[2 * i + 1] = lx[i] * s + ly[i] * c + a.y;
    }
}

CSkeleton::CSkeleton(const CSkelData& d) : data(d), bones(d.bones.size()), slots(d.slots.size()) {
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
        slot.attachment = s.attachment.empty() ? nullptr : GetAttachment(static_cast<int32_t>(i), s.attachment);
    }
    dirty = true;
}

void CSkeleton::SetSkin(const SkelSkin* newSkin) {
    if (newSkin != nullptr) {
        for (size_t i = 0; i < slots.size(); ++i) {
            const int32_t slot = static_cast<int32_t>(i);
            if (skin != nullptr) {
                // Slots showing an attachment of the old skin take the new skin's of that name.
                const SkelAttachment* shown = slots[i].attachment;
                if (shown != nullptr && skin->Find(slot, shown->name) == shown) {
                    const SkelAttachment* a = newSkin->Find(slot, shown->name);
                    if (a != nullptr) slots[i].attachment = a;
                }
            } else if (!data.slots[i].attachment.empty()) {
                const SkelAttachment* a = newSkin->Find(slot, data.slots[i].attachment);
                if (a != nullptr) slots[i].attachment = a;
            }
        }
    }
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
    if (skin != nullptr) {
        const SkelAttachment* a = skin->Find(slot, name);
        if (a != nullptr) return a;
    }
    return data.defaultSkin != nullptr ? data.defaultSkin->Find(slot, name) : nullptr;
}

void CSkeleton::UpdateWorldTransform() {
    // The skeleton's own frame: flips, then y-up data into the y-down world.
    const float fx = flipX ? -1.0f : 1.0f, fy = flipY ? 1.0f : -1.0f;
    for (size_t i = 0; i < bones.size(); ++i) {
        SkelBone& bone = bones[i];
        const float rad = bone.rotation * kDegRad;
        const float cs = std::cos(rad), sn = std::sin(rad);
        const float la = cs * bone.scaleX, lb = -sn * bone.scaleY, lc = sn * bone.scaleX, ld = cs * bone.scaleY;
        const int32_t parent = data.bones[i].parent;
        float pa, pb, pc, pd, px, py;
        if (parent < 0) {
            pa = fx, pb = 0, pc = 0, pd = fy, px = 0, py = 0;
        } else {
            const SkelBone& p = bones[static_cast<size_t>(parent)];
            pa = p.a, pb = p.b, pc = p.c, pd = p.d, px = p.worldX, py = p.worldY;
        }
        bone.worldX = px + pa * bone.x + pb * bone.y;
        bone.worldY = py + pc * bone.x + pd * bone.y;
        bone.a = pa * la + pb * lc;
        bone.b = pa * lb + pb * ld;
        bone.c = pc * la + pd * lc;
        bone.d = pc * lb + pd * ld;
    }
    dirty = false;
}

void CSkeleton::ComputeWorldVertices(int32_t slot, const SkelAttachment& a, float* out) const {
    const SkelBone& bone = bones[static_cast<size_t>(data.slots[static_cast<size_t>(slot)].bone)];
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
        case SKEL_BOUNDING_BOX:
            for (int32_t i = 0; i < a.vertexCount; ++i) {
                const float lx = a.vertices[2 * static_cast<size_t>(i)],
                            ly = a.vertices[2 * static_cast<size_t>(i) + 1];
                out[2 * i] = ox + bone.a * lx + bone.b * ly;
                out[2 * i + 1] = oy + bone.c * lx + bone.d * ly;
            }
            return;
        case SKEL_WEIGHTED_MESH: {
            const int32_t* b = a.bones.data();
            const float* w = a.weights.data();
            for (int32_t i = 0; i < a.vertexCount; ++i) {
                const int32_t n = *b++;
                float wx = 0, wy = 0;
                for (int32_t k = 0; k < n; ++k, w += 3) {
                    const SkelBone& wb = bones[static_cast<size_t>(*b++)];
                    wx += (wb.worldX + wb.a * w[0] + wb.b * w[1]) * w[2];
                    wy += (wb.worldY + wb.c * w[0] + wb.d * w[1]) * w[2];
                }
                out[2 * i] = x + wx;
                out[2 * i + 1] = y + wy;
            }
            return;
        }
    }
}
