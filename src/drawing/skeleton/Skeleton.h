// The skeletal-animation runtime: skeleton data read from the JSON and atlas texts that the
// skeleton tool exports (docs/skeleton-format.md), skeletons posed from it (with IK constraints),
// animations with curves, tracks, crossfades and events, and the bounding polygons that
// collisions test. It knows nothing of textures or drawing: an atlas
// page keeps the texture index its host gives it, and the host draws the world vertices that a
// skeleton's attachments compute.
//
// Data is authored y-up with angles counter-clockwise; a posed skeleton's world is y-down (the
// runner's screen), so world y grows downwards and a positive rotation still turns a bone
// counter-clockwise on screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// ---- Atlas ----

struct SkelAtlasPage {
    std::string name;
    // The size the atlas gives (0 when it gives none); the host sets the image's own.
    int32_t width = 0, height = 0;
    // The host's texture index; -1 while the page has none.
    int32_t texture = -1;
};

struct SkelAtlasRegion {
    std::string name;
    int32_t page = 0;
    // Where it lies on the page and its size as drawn (turned back upright when `rotate`: the
    // page holds it height wide and width high, turned a quarter counter-clockwise).
    int32_t x = 0, y = 0, width = 0, height = 0;
    bool rotate = false;
    // The image before its empty border was cut away, and where the kept part sits in it
    // (from its bottom-left corner).
    int32_t originalWidth = 0, originalHeight = 0, offsetX = 0, offsetY = 0;
    int32_t index = -1;  // 0 or more: a frame of the images of one name
    // Texture coordinates of the page rectangle (top-left u, v to bottom-right u2, v2).
    float u = 0, v = 0, u2 = 0, v2 = 0;
};

// What an atlas asks of its host: a texture for a page (given the page's path: the folder the
// atlas text came from joined with the page name), and its release. Either may be null.
struct SkelAtlasHost {
    void* user = nullptr;
    void (*createPageTexture)(void* user, SkelAtlasPage& page, const char* path) = nullptr;
    void (*disposePageTexture)(void* user, SkelAtlasPage& page) = nullptr;
};

class CSkelAtlas {
public:
    CSkelAtlas() = default;
    ~CSkelAtlas();
    CSkelAtlas(const CSkelAtlas&) = delete;
    CSkelAtlas& operator=(const CSkelAtlas&) = delete;

    // Reads an atlas text (pages separated by blank lines, each its image's name, its settings
    // and its regions); the host makes each page's texture. False with the reason in error (and
    // nothing kept) when the text is not an atlas.
    bool Parse(const char* text, size_t length, const char* folder, const SkelAtlasHost& host, std::string* error);
    // An atlas of one page and one region covering the texture coordinates given (a sprite
    // frame made an attachment); the page's texture belongs to its maker, and the host, when
    // given, lets go of it with the atlas.
    void MakeSingle(const char* regionName, int32_t texture, int32_t pageWidth, int32_t pageHeight, float u, float v,
                    float u2, float v2, int32_t regionWidth, int32_t regionHeight, const SkelAtlasHost* host = nullptr);
    const SkelAtlasRegion* FindRegion(const std::string& name) const;

    std::vector<SkelAtlasPage> pages;
    std::vector<SkelAtlasRegion> regions;

private:
    SkelAtlasHost m_host;
    bool m_disposePages = false;
};

// ---- Skeleton data ----

enum SkelAttachmentKind : int32_t { SKEL_REGION = 0, SKEL_MESH = 1, SKEL_WEIGHTED_MESH = 2, SKEL_BOUNDING_BOX = 3 };

struct SkelAttachment {
    SkelAttachmentKind kind = SKEL_REGION;
    std::string name;
    // The atlas page whose texture the attachment draws with (null for bounding boxes).
    const SkelAtlasPage* page = nullptr;
    // Region: placement in its bone, size, and the corners it computes (bottom-left, top-left,
    // top-right, bottom-right, x and y each) with their texture coordinates. The atlas region's
    // kept part and its place in the whole image (0 sizes: the whole image is kept).
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, width = 0, height = 0;
    float regionOffsetX = 0, regionOffsetY = 0, regionWidth = 0, regionHeight = 0;
    float regionOriginalWidth = 0, regionOriginalHeight = 0;
    float offset[8] = {};
    float regionUVs[8] = {};
    // Mesh and bounding box: local x, y pairs. Weighted mesh: for each vertex its weight count
    // in `bones` followed by that many bone indices, and x, y, weight triples in `weights`.
    int32_t vertexCount = 0;
    std::vector<float> vertices;
    std::vector<int32_t> bones;
    std::vector<float> weights;
    std::vector<float> uvs;           // two per vertex (meshes)
    std::vector<uint16_t> triangles;  // three per triangle (meshes)
    // The floats a deformation key gives: x, y per vertex (mesh) or per weight (weighted mesh).
    int32_t DeformCount() const;
};

// Recomputes a region's corners from its placement, size and its atlas region's trimming.
void SkelRegion_UpdateOffset(SkelAttachment& region);
// Sets a region's texture coordinates from a page rectangle (turned when rotate).
void SkelRegion_SetUVs(SkelAttachment& region, float u, float v, float u2, float v2, bool rotate = false);
// Takes an atlas region's texture coordinates and trimming (then UpdateOffset places it).
void SkelRegion_SetRegion(SkelAttachment& region, const SkelAtlasRegion& atlasRegion);

struct SkelBoneData {
    std::string name;
    int32_t parent = -1;
    float length = 0, x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
    bool inheritScale = true, inheritRotation = true;
};

struct SkelSlotData {
    std::string name;
    int32_t bone = 0;
    float r = 1, g = 1, b = 1, a = 1;
    std::string attachment;  // the setup attachment's name; empty for none
    bool additive = false;
};

// An IK constraint: one bone, or a parent and its child, turned so that the chain's end reaches
// the target bone; mix weighs the solved angles against the bones' own.
struct SkelIkData {
    std::string name;
    std::vector<int32_t> bones;
    int32_t target = 0;
    float mix = 1;
    int32_t bendDirection = 1;  // 1 bends counter-clockwise (y-up), -1 clockwise
};

struct SkelEventData {
    std::string name;
    int32_t intValue = 0;
    float floatValue = 0;
    std::string stringValue;
};

struct SkelSkin {
    std::string name;
    // Attachments by slot index and name, in the order read.
    std::vector<std::pair<int32_t, std::unique_ptr<SkelAttachment>>> attachments;
    const SkelAttachment* Find(int32_t slot, const std::string& name) const;
};

enum SkelTimelineKind : int32_t {
    SKEL_ROTATE = 0,
    SKEL_TRANSLATE = 1,
    SKEL_SCALE = 2,
    SKEL_ATTACHMENT = 3,
    SKEL_COLOUR = 4,
    SKEL_IK = 5,
    SKEL_DEFORM = 6,
    SKEL_DRAW_ORDER = 7,
    SKEL_EVENT = 8
};

enum SkelCurveKind : int32_t { SKEL_CURVE_LINEAR = 0, SKEL_CURVE_STEPPED = 1, SKEL_CURVE_BEZIER = 2 };

struct SkelKey {
    float time = 0;
    float value[4] = {};  // angle; x, y; r, g, b, a; IK mix, bend direction
    // How the value goes to the next key's: straight, held, or along a Bezier curve from (0, 0)
    // to (1, 1) with control points (cx1, cy1) and (cx2, cy2).
    SkelCurveKind curve = SKEL_CURVE_LINEAR;
    float bezier[4] = {};
    std::string name;  // attachment keys; empty clears the slot
    std::vector<float> vertices;     // deformation keys: the attachment's DeformCount() floats
    std::vector<int32_t> drawOrder;  // draw-order keys: slot indices in drawing order; empty: the setup order
    // Event keys: the event and its values (the event's own where the key gives none).
    int32_t event = -1;
    int32_t intValue = 0;
    float floatValue = 0;
    std::string stringValue;
};

// The share of the way from a key to the next at fraction t (0 to 1) of the time between them.
float SkelKey_Curve(const SkelKey& key, float t);

// An angle in degrees brought into (-180, 180]: the shorter way round between two rotations.
float Skel_WrapDegrees(float degrees);

struct SkelTimeline {
    SkelTimelineKind kind = SKEL_ROTATE;
    int32_t target = 0;                          // bone, slot or IK constraint index; unused for draw order and events
    const SkelAttachment* attachment = nullptr;  // the attachment a deformation timeline bends
    std::vector<SkelKey> keys;
};

struct SkelAnimation {
    std::string name;
    float duration = 0;
    std::vector<SkelTimeline> timelines;
};

class CSkelData {
public:
    // Reads skeleton JSON against an atlas that the data's attachments keep pointing into (so
    // it must outlive the data). False with the reason in error when the text is not a skeleton.
    bool Read(const char* json, size_t length, const CSkelAtlas& atlas, std::string* error);

    int32_t FindBone(const std::string& name) const;
    int32_t FindSlot(const std::string& name) const;
    int32_t FindIk(const std::string& name) const;
    int32_t FindEvent(const std::string& name) const;
    const SkelSkin* FindSkin(const std::string& name) const;
    const SkelAnimation* FindAnimation(const std::string& name) const;

    std::vector<SkelBoneData> bones;
    std::vector<SkelSlotData> slots;
    std::vector<SkelIkData> ik;
    std::vector<SkelEventData> events;
    std::vector<std::unique_ptr<SkelSkin>> skins;
    const SkelSkin* defaultSkin = nullptr;
    std::vector<std::unique_ptr<SkelAnimation>> animations;
};

// ---- Posed skeletons ----

struct SkelBone {
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
    // World transform, y-down, relative to the skeleton's position: a local point (px, py)
    // lands at (worldX + a px + b py, worldY + c px + d py).
    float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;
    // The same in the data's y-up sense before flips: the rotation the bone is drawn with (its
    // own, or what an IK constraint solved), and its world rotation, scales and position.
    float appliedRotation = 0, modelRotation = 0, modelScaleX = 1, modelScaleY = 1, modelX = 0, modelY = 0;
    float modelCos = 1, modelSin = 0;  // of modelRotation
};

struct SkelSlot {
    float r = 1, g = 1, b = 1, a = 1;
    const SkelAttachment* attachment = nullptr;
    // The attachment's vertices as a deformation key moved them (empty: as the attachment has them).
    std::vector<float> deform;
};

class CSkeleton {
public:
    explicit CSkeleton(const CSkelData& data);

    void SetBonesToSetupPose();
    void SetSlotsToSetupPose();
    // A skin of the data (null: none). Slots showing an attachment of the old skin take the new
    // skin's attachment of that name; without an old skin, slots take their setup attachment
    // from the new one.
    void SetSkin(const SkelSkin* skin);
    bool SetSkinByName(const std::string& name);
    // The attachment of a slot by name: the current skin's, else the default skin's.
    const SkelAttachment* GetAttachment(int32_t slot, const std::string& name) const;
    // Shows an attachment (or none) on a slot; a new attachment drops the old one's deformation.
    void SetAttachment(int32_t slot, const SkelAttachment* attachment);
    // Bones from their local values, then each IK constraint in order.
    void UpdateWorldTransform();

    // World vertices (x, y pairs) of an attachment on a slot: 4 for a region (its corner
    // order), vertexCount for the others. out holds room for them.
    void ComputeWorldVertices(int32_t slot, const SkelAttachment& attachment, float* out) const;

    const CSkelData& data;
    std::vector<SkelBone> bones;
    std::vector<SkelSlot> slots;
    std::vector<int32_t> drawOrder;  // slot indices, first drawn first
    std::vector<float> ikMix;        // per IK constraint
    std::vector<int32_t> ikBend;
    const SkelSkin* skin = nullptr;
    float x = 0, y = 0;
    bool flipX = false, flipY = false;
    float r = 1, g = 1, b = 1, a = 1;
    // Set by every change that moves a bone or an attachment; cleared by UpdateWorldTransform.
    bool dirty = true;
};

// Applies an animation at a time (looping wraps it into the duration) with weight alpha: 1
// sets the keyed values, less mixes them linearly with what the skeleton holds.
void SkelAnimation_Apply(const SkelAnimation& animation, CSkeleton& skeleton, float time, bool loop, float alpha);

// Who hears an animation's event keys: the track, the event and the key (with its values).
struct SkelEventListener {
    void* user = nullptr;
    void (*fire)(void* user, int32_t track, const SkelEventData& event, const SkelKey& key) = nullptr;
};

// The event keys after lastTime up to time (a looping animation's times wrapped, the keys of
// the loop's end and of the next loop's start both included when time wrapped), in time order.
void SkelAnimation_Events(const SkelAnimation& animation, const CSkelData& data, float lastTime, float time, bool loop,
                          int32_t track, const SkelEventListener& listener);

// ---- Animation state ----

class CSkelMixes {
public:
    void SetMix(const SkelAnimation* from, const SkelAnimation* to, float duration);
    bool SetMixByName(const CSkelData& data, const std::string& from, const std::string& to, float duration);
    float GetMix(const SkelAnimation* from, const SkelAnimation* to) const;
    void CopyFrom(const CSkelMixes& other) { m_mixes = other.m_mixes; }

private:
    std::map<std::pair<const SkelAnimation*, const SkelAnimation*>, float> m_mixes;
};

struct SkelTrack {
    const SkelAnimation* animation = nullptr;
    bool loop = false;
    float time = 0;
    float lastTime = -1;  // the time events were last fired up to; -1 before the first
    // The animation faded out over mixDuration seconds; null when none.
    std::unique_ptr<SkelTrack> previous;
    float mixTime = 0, mixDuration = 0;
};

class CSkelAnimState {
public:
    explicit CSkelAnimState(const CSkelMixes& mixes) : m_mixes(mixes) {}

    // Starts an animation on a track (growing the track list); the animation it replaces fades
    // out over their mix duration.
    void SetAnimation(int32_t track, const SkelAnimation* animation, bool loop);
    void ClearTrack(int32_t track);
    void ClearTracks() { m_tracks.clear(); }
    const SkelTrack* Track(int32_t track) const;
    int32_t TrackCount() const { return static_cast<int32_t>(m_tracks.size()); }
    void Update(float delta);
    // Lower tracks first, each higher one over them; each track's event keys since its last
    // application go to the listener.
    void Apply(CSkeleton& skeleton);
    SkelEventListener listener;

private:
    const CSkelMixes& m_mixes;
    std::vector<std::unique_ptr<SkelTrack>> m_tracks;
};

// ---- Bounds ----

class CSkelBounds {
public:
    // The world polygons of the bounding-box attachments the slots show, and their box.
    void Update(const CSkeleton& skeleton);
    // Even-odd: inside some polygon.
    bool ContainsPoint(float px, float py) const;
    // The segment crosses or touches an edge of some polygon.
    bool IntersectsSegment(float x1, float y1, float x2, float y2) const;
    int32_t PolygonCount() const { return m_count; }
    // x, y pairs of one polygon.
    const std::vector<float>& Polygon(int32_t i) const { return m_polygons[static_cast<size_t>(i)]; }

    float minX = 0, minY = 0, maxX = 0, maxY = 0;

private:
    std::vector<std::vector<float>> m_polygons;  // reused; only the first m_count are live
    int32_t m_count = 0;
};

// The segment (x1, y1)-(x2, y2) meets the segment (x3, y3)-(x4, y4).
bool Skel_SegmentsMeet(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4);
