// Skeleton sprites: the skeleton data of a sprite (CSkeletonSprite, shared by the sprite and by
// every instance state that uses it, so that deleting or replacing the sprite leaves the states
// their data and page textures) and an instance's posed skeleton (CSkeletonInstance), with their
// drawing and collision tests. The skeletal runtime itself is drawing/skeleton/.
#pragma once

#include "drawing/skeleton/Skeleton.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CInstance;
struct SkeletonPose;

class CSkeletonSprite {
public:
    CSkeletonSprite() = default;
    CSkeletonSprite(const CSkeletonSprite&) = delete;
    CSkeletonSprite& operator=(const CSkeletonSprite&) = delete;

    // A sprite record's block: the JSON and atlas texts stored scrambled (restored here, in
    // place), then the page as PNG bytes with the page's size.
    bool LoadFromChunk(uint8_t* json, size_t jsonLength, uint8_t* atlas, size_t atlasLength, const uint8_t* png,
                       size_t pngLength, int32_t pageWidth, int32_t pageHeight);
    // A ".json" file and the ".atlas" of the same name beside it, read from the save area or else
    // the bundle (page images likewise, relative to the atlas's folder). Prints the atlas's first
    // region and page and the default skin, or "Error: <reason>".
    bool LoadFromPath(const char* path);
    bool IsValid() const { return m_data != nullptr; }
    CSkelData& Data() const { return *m_data; }
    // Why the last load failed.
    const std::string& Error() const { return m_error; }

    void AnimationList(int32_t list) const;
    void SkinList(int32_t list) const;
    void SlotData(int32_t list) const;

private:
    bool Finish(const char* json, size_t jsonLength, const char* atlasText, size_t atlasLength, const char* folder,
                const SkelAtlasHost& host);

    std::unique_ptr<CSkelAtlas> m_atlas;
    std::unique_ptr<CSkelData> m_data;  // points into the atlas: goes first
    std::string m_error;
};

class CSkeletonInstance {
public:
    explicit CSkeletonInstance(std::shared_ptr<CSkeletonSprite> sprite);
    CSkeletonInstance(const CSkeletonInstance&) = delete;
    CSkeletonInstance& operator=(const CSkeletonInstance&) = delete;
    // A copy of another state: its animation, skin, custom and shown attachments, mixes, the
    // collision-drawing flag, and its pose.
    static CSkeletonInstance* CopyOf(const CSkeletonInstance& from);

    // Poses for a frame (the frames of one loop at the room's speed run through the animation);
    // with an instance its Animation Update event runs, every time. False when that event let go
    // of this state (its instance changed sprite): the state is gone then.
    bool Pose(const SkeletonPose& pose, CInstance* instance);
    // Frees the state, or, while its Animation Update event runs, once the event is over.
    static void Release(CSkeletonInstance* state);
    // Frames of one loop of the current animation at the room's speed (30 without a room).
    int32_t LoopFrames() const;
    int32_t LoopFrames(const SkelAnimation* animation) const;

    // Names: null or empty is "no name".
    void SetAnimation(const char* name);
    void SetAnimationExt(const char* name, int32_t track);
    void SetAnimationMix(const char* from, const char* to, float duration);
    void ClearAnimation(int32_t track);
    std::string GetAnimation(int32_t track) const;
    float GetAnimationDuration(const char* name) const;
    void SetSkin(const char* name);
    std::string GetSkin() const;
    void SetAttachment(const char* slot, const char* attachment);
    std::string GetAttachment(const char* slot) const;
    void CreateAttachment(const char* name, int32_t sprite, int32_t frame, float x, float y, float xscale, float yscale,
                          float angle);
    bool BoneDataGet(const char* bone, int32_t map) const;
    bool BoneDataSet(const char* bone, int32_t map);
    bool BoneStateGet(const char* bone, int32_t map) const;
    bool BoneStateSet(const char* bone, int32_t map);

    bool GetBoundingBox(const SkeletonPose& pose, int32_t box[4]);
    bool CollisionPoint(const SkeletonPose& pose, float px, float py);
    bool CollisionLine(const SkeletonPose& pose, float x1, float y1, float x2, float y2);
    bool CollisionRectangle(const SkeletonPose& pose, float x1, float y1, float x2, float y2);
    bool CollisionSkeleton(const SkeletonPose& pose, CSkeletonInstance& other, const SkeletonPose& otherPose);
    bool CollisionSprite(const SkeletonPose& pose, int32_t otherSprite, const int32_t otherBox[4],
                         const SkeletonPose& otherPose);
    bool CollisionEllipse(const SkeletonPose& pose, int32_t left, int32_t top, int32_t right, int32_t bottom);

    // Draws the slots' attachments as textured triangles (colour 0xBBGGRR), and the bounding
    // shapes with lines in the draw colour.
    void DrawSlots(int32_t colour, float alpha);
    void DrawBounds();

    std::shared_ptr<CSkeletonSprite> sprite;
    int32_t frame = 0;
    bool drawCollision = false;
    float rootScaleX = 1, rootScaleY = 1;
    std::vector<std::unique_ptr<CSkelAtlas>> customAtlases;
    std::vector<std::unique_ptr<SkelAttachment>> customAttachments;
    CSkelMixes mixes;
    std::unique_ptr<CSkeleton> skeleton;
    CSkelBounds bounds;
    const SkelAnimation* current = nullptr;
    std::unique_ptr<CSkelAnimState> state;
    // Custom attachments made again from the source when copied: name, sprite, frame, placement.
    struct Made {
        std::string name;
        int32_t sprite, frame;
        float x, y, xscale, yscale, angle;
    };
    std::vector<Made> made;

private:
    int32_t m_inEvent = 0;
    bool m_released = false;
};

// The drawing paths of a skeleton sprite (angles in degrees, colours 0xBBGGRR).
// SpriteDraw and SpriteDrawSimple: the instance drawn by default uses its own state.
void Skeleton_DrawFrame(const std::shared_ptr<CSkeletonSprite>& sprite, int32_t frame, float x, float y, float xscale,
                        float yscale, float angle, int32_t colour, float alpha);
// draw_skeleton: the instance's state when it uses this sprite, else a temporary one.
void Skeleton_Draw(const std::shared_ptr<CSkeletonSprite>& sprite, const char* animation, const char* skin,
                   int32_t frame, float x, float y, float xscale, float yscale, float angle, int32_t colour,
                   float alpha, CInstance* instance);
void Skeleton_DrawTime(const std::shared_ptr<CSkeletonSprite>& sprite, const char* animation, const char* skin,
                       float time, float x, float y, float xscale, float yscale, float angle, int32_t colour,
                       float alpha);
void Skeleton_DrawCollision(const std::shared_ptr<CSkeletonSprite>& sprite, const char* animation, int32_t frame,
                            float x, float y, float xscale, float yscale, float angle);

// The runner's hooks for instance skeleton states.
struct InstanceSkeletonHooks;
InstanceSkeletonHooks Skeleton_InstanceHooks();
