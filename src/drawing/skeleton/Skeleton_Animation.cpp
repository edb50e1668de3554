// Animations (keys with their curves, and the event keys heard by a listener), their mixes and
// the tracks of an animation state.
#include "drawing/skeleton/Skeleton.h"

#include <algorithm>
#include <cmath>

namespace {

// The key at or before time (keys sorted by time), or -1 before the first; *t is the weight
// towards the next key along the key's curve (0 for a stepped key or the last).
int32_t Locate(const std::vector<SkelKey>& keys, float time, float* t) {
    *t = 0;
    // Both early returns matter to the search below: with a later key guaranteed to exist, next
    // never equals keys.end().
    if (keys.empty() || time < keys.front().time) return -1;
    if (time >= keys.back().time) return static_cast<int32_t>(keys.size()) - 1;
    // The search finds the first key strictly after time, so the one before it is in force. With
    // keys at 0, 1 and 2 and time 1, next is the key at 2 and i is 1.
    const auto next =
        std::upper_bound(keys.begin(), keys.end(), time, [](float v, const SkelKey& k) { return v < k.time; });
    const int32_t i = static_cast<int32_t>(next - keys.begin()) - 1;
    const SkelKey& k = keys[static_cast<size_t>(i)];
    const float span = next->time - k.time;
    if (k.curve != SKEL_CURVE_STEPPED && span > 0) *t = SkelKey_Curve(k, (time - k.time) / span);
    return i;
}

// One coordinate of the cubic Bezier curve from 0 to 1 with control values p1, p2 at s.
float Bezier(float p1, float p2, float s) {
    // The end points are fixed at 0 and 1, so the first term drops out. With p1 0.25, p2 0.75 and
    // s 0.5 the sum is 0.09375 + 0.28125 + 0.125 = 0.5.
    const float r = 1 - s;
    return 3 * r * r * s * p1 + 3 * r * s * s * p2 + s * s * s;
}

// Expects i and t from Locate. A weight of 0 returns before key i + 1 is read, which matters for
// the last key, as it has none after it. Values 10 and 20 at weight 0.25 give 12.5.
float Lerp(const std::vector<SkelKey>& keys, int32_t i, float t, int c) {
    const float v = keys[static_cast<size_t>(i)].value[c];
    return t == 0 ? v : v + (keys[static_cast<size_t>(i) + 1].value[c] - v) * t;
}

}  // namespace

float SkelKey_Curve(const SkelKey& key, float t) {
    if (key.curve == SKEL_CURVE_STEPPED) return 0;
    if (key.curve == SKEL_CURVE_LINEAR || t <= 0 || t >= 1) return t;
    // The curve's x runs from 0 to 1 without turning back (its control x values lie in 0..1):
    // halving finds the point whose x is t, and its y is the share.
    float lo = 0, hi = 1;
    // Each round halves the interval, so 24 of them leave a width of about 6e-8, close to what a
    // float can tell apart near 1.
    for (int i = 0; i < 24; ++i) {
        const float mid = (lo + hi) / 2;
        if (Bezier(key.bezier[0], key.bezier[2], mid) < t)
            lo = mid;
        else
            hi = mid;
    }
    // Elements 0 and 2 of bezier are the control x values used in the search, 1 and 3 the control
    // y values. The share can leave 0..1 when those y values do.
    return Bezier(key.bezier[1], key.bezier[3], (lo + hi) / 2);
}

// Each blended value moves from what the skeleton holds now towards the animation's value by
// alpha, so 1 replaces it and less mixes with whatever was applied before. Keys are relative to
// the setup data: with setup x 4, key 2, current x 10 and alpha 0.5, the goal is 6 and x becomes
// 8.
void SkelAnimation_Apply(const SkelAnimation& anim, CSkeleton& sk, float time, bool loop, float alpha) {
    if (loop && anim.duration > 0) {
        time = std::fmod(time, anim.duration);
        // std::fmod keeps the sign of time, so -0.5 in a loop of 2 gives -0.5 and is moved to 1.5.
        // A time equal to the duration becomes 0.
        if (time < 0) time += anim.duration;
    }
    for (const SkelTimeline& tl : anim.timelines) {
        float t;
        const int32_t i = Locate(tl.keys, time, &t);
        // Before a timeline's first key its target keeps the value it has; it is not put back to
        // the setup pose.
        if (i < 0) continue;
        const size_t target = static_cast<size_t>(tl.target);
        switch (tl.kind) {
            case SKEL_ROTATE: {
                const SkelKey& k = tl.keys[static_cast<size_t>(i)];
                float v = k.value[0];
                // Wrapping the difference turns the short way round: from 170 to -170 the raw
                // difference is -340, wrapped it is 20, and halfway gives 180 rather than 0.
                if (t != 0) v += Skel_WrapDegrees(tl.keys[static_cast<size_t>(i) + 1].value[0] - v) * t;
                SkelBone& b = sk.bones[target];
                // The blend towards the goal also takes the short way. The sum itself is not
                // wrapped, so b.rotation may lie outside -180..180.
                b.rotation += Skel_WrapDegrees(sk.data.bones[target].rotation + v - b.rotation) * alpha;
                break;
            }
            case SKEL_TRANSLATE: {
                SkelBone& b = sk.bones[target];
                const SkelBoneData& d = sk.data.bones[target];
                b.x += (d.x + Lerp(tl.keys, i, t, 0) - b.x) * alpha;
                b.y += (d.y + Lerp(tl.keys, i, t, 1) - b.y) * alpha;
                break;
            }
            case SKEL_SCALE: {
                SkelBone& b = sk.bones[target];
                const SkelBoneData& d = sk.data.bones[target];
                // Scale keys multiply the setup scale, where translate keys add to the setup
                // position, so a key of 1 means the setup scale.
                b.scaleX += (d.scaleX * Lerp(tl.keys, i, t, 0) - b.scaleX) * alpha;
                b.scaleY += (d.scaleY * Lerp(tl.keys, i, t, 1) - b.scaleY) * alpha;
                break;
            }
            case SKEL_ATTACHMENT: {
                const std::string& name = tl.keys[static_cast<size_t>(i)].name;
                SkelSlot& s = sk.slots[target];
                // Attachments can't be blended, so alpha is ignored and the change takes full
                // effect even at the start of a crossfade. An empty name clears the slot, and an
                // attachment already there under the wanted name is not set again.
                if (name.empty())
                    sk.SetAttachment(tl.target, nullptr);
                else if (s.attachment == nullptr || s.attachment->name != name)
                    sk.SetAttachment(tl.target, sk.GetAttachment(tl.target, name));
                break;
            }
            case SKEL_COLOUR: {
                SkelSlot& s = sk.slots[target];
                s.r += (Lerp(tl.keys, i, t, 0) - s.r) * alpha;
                s.g += (Lerp(tl.keys, i, t, 1) - s.g) * alpha;
                s.b += (Lerp(tl.keys, i, t, 2) - s.b) * alpha;
                s.a += (Lerp(tl.keys, i, t, 3) - s.a) * alpha;
                break;
            }
            case SKEL_IK: {
                float& mix = sk.ikMix[target];
                mix += (Lerp(tl.keys, i, t, 0) - mix) * alpha;
                // The bend is a direction, so it is taken whole from the key in force, without
                // regard to t or alpha; 0 counts as 1.
                sk.ikBend[target] = tl.keys[static_cast<size_t>(i)].value[1] < 0 ? -1 : 1;
                break;
            }
            case SKEL_DEFORM: {
                SkelSlot& s = sk.slots[target];
                // Only the attachment the keys were made for bends.
                if (s.attachment != tl.attachment) break;
                const std::vector<float>& from = tl.keys[static_cast<size_t>(i)].vertices;
                // A null pointer stands for "no next key needed", which keeps the last key from
                // reading past the end. When both keys are used, the next must hold at least as
                // many vertices as this one.
                const std::vector<float>* to = t != 0 ? &tl.keys[static_cast<size_t>(i) + 1].vertices : nullptr;
                // A deform of another size holds nothing to blend from, so the key's values are
                // then taken in full whatever alpha is.
                const bool fresh = s.deform.size() != from.size();
                if (fresh) s.deform.assign(from.size(), 0.0f);
                for (size_t v = 0; v < from.size(); ++v) {
                    const float value = to != nullptr ? from[v] + ((*to)[v] - from[v]) * t : from[v];
                    s.deform[v] = fresh || alpha >= 1 ? value : s.deform[v] + (value - s.deform[v]) * alpha;
                }
                break;
            }
            case SKEL_DRAW_ORDER: {
                // An empty order restores the plain sequence 0, 1, 2 and so on. Any other must
                // have an entry for every element of sk.drawOrder. Like attachments, the order
                // switches at once.
                const std::vector<int32_t>& order = tl.keys[static_cast<size_t>(i)].drawOrder;
                for (size_t k = 0; k < sk.drawOrder.size(); ++k)
                    sk.drawOrder[k] = order.empty() ? static_cast<int32_t>(k) : order[k];
                break;
            }
            case SKEL_EVENT: break;  // heard through SkelAnimation_Events
        }
    }
    sk.dirty = true;
}

namespace {

// The event keys with lastTime < time of key <= time.
void FireBetween(const SkelTimeline& tl, const CSkelData& data, float lastTime, float time, int32_t track,
                 const SkelEventListener& listener) {
    // Leaving out lastTime and including time lets consecutive calls share a boundary without
    // hearing a key twice or missing it. The early break relies on the keys being sorted by time.
    for (const SkelKey& k : tl.keys) {
        if (k.time <= lastTime) continue;
        if (k.time > time) break;
        listener.fire(listener.user, track, data.events[static_cast<size_t>(k.event)], k);
    }
}

}  // namespace

void SkelAnimation_Events(const SkelAnimation& anim, const CSkelData& data, float lastTime, float time, bool loop,
                          int32_t track, const SkelEventListener& listener) {
    // Time that runs backwards fires nothing.
    if (listener.fire == nullptr || time < lastTime) return;
    for (const SkelTimeline& tl : anim.timelines) {
        if (tl.kind != SKEL_EVENT) continue;
        if (!loop || anim.duration <= 0) {
            FireBetween(tl, data, lastTime, time, track, listener);
            continue;
        }
        // Times within their loop; crossing the loop's end hears the rest of the loop, then
        // the next loop from its start.
        const double d = anim.duration;
        // With a duration of 2, going from 1.5 to 2.5 moves from loop 0 to loop 1, so keys in
        // (1.5, 2] are heard, then those up to 0.5. A negative lastTime counts as loop 0 and stays
        // negative in from, so that a key at 0 is heard on the first pass.
        const double lastLoop = lastTime < 0 ? 0 : std::floor(lastTime / d), loopNow = std::floor(time / d);
        const float from = lastTime < 0 ? lastTime : static_cast<float>(lastTime - lastLoop * d);
        const float to = static_cast<float>(time - loopNow * d);
        if (loopNow > lastLoop) {
            FireBetween(tl, data, from, anim.duration, track, listener);
            // The lower bound is excluded, so it has to lie below 0 for a key at the very start of
            // the loop to be heard.
            FireBetween(tl, data, -1, to, track, listener);
        } else {
            FireBetween(tl, data, from, to, track, listener);
        }
    }
}

void CSkelMixes::SetMix(const SkelAnimation* from, const SkelAnimation* to, float duration) {
    // The pair is ordered: a mix from one animation to another says nothing about the way back.
    // Setting a pair again replaces its duration.
    m_mixes[{from, to}] = duration;
}

bool CSkelMixes::SetMixByName(const CSkelData& data, const std::string& from, const std::string& to, float duration) {
    const SkelAnimation* a = data.FindAnimation(from);
    const SkelAnimation* b = data.FindAnimation(to);
    if (a == nullptr || b == nullptr) return false;
    SetMix(a, b, duration);
    return true;
}

float CSkelMixes::GetMix(const SkelAnimation* from, const SkelAnimation* to) const {
    const auto it = m_mixes.find({from, to});
    // A pair without an entry gives 0, which SetAnimation takes as an immediate switch.
    return it == m_mixes.end() ? 0.0f : it->second;
}

void CSkelAnimState::SetAnimation(int32_t track, const SkelAnimation* animation, bool loop) {
    // A null animation leaves the track playing as it was; ClearTrack is what empties it.
    if (track < 0 || animation == nullptr) return;
    if (track >= TrackCount()) m_tracks.resize(static_cast<size_t>(track) + 1);
    auto entry = std::make_unique<SkelTrack>();
    entry->animation = animation;
    entry->loop = loop;
    std::unique_ptr<SkelTrack>& slot = m_tracks[static_cast<size_t>(track)];
    if (slot != nullptr) {
        const float mix = m_mixes.GetMix(slot->animation, animation);
        if (mix > 0) {
            // Only the newest animation fades out; one it was fading from is dropped.
            slot->previous.reset();
            // The new entry takes ownership of the old one, which keeps its own time and loop and
            // goes on playing while it fades. Without a mix the old entry is destroyed by the
            // assignment below.
            entry->previous = std::move(slot);
            entry->mixDuration = mix;
        }
    }
    slot = std::move(entry);
}

void CSkelAnimState::ClearTrack(int32_t track) {
    if (track >= 0 && track < TrackCount()) m_tracks[static_cast<size_t>(track)].reset();
}

const SkelTrack* CSkelAnimState::Track(int32_t track) const {
    // The state keeps ownership; the pointer can dangle after SetAnimation or ClearTrack on the
    // same track.
    return track >= 0 && track < TrackCount() ? m_tracks[static_cast<size_t>(track)].get() : nullptr;
}

// Only clocks move here. Events and poses wait for Apply, so several updates before one Apply are
// heard as a single span.
void CSkelAnimState::Update(float delta) {
    for (auto& entry : m_tracks) {
        if (entry == nullptr) continue;
        entry->time += delta;
        if (entry->previous != nullptr) {
            entry->previous->time += delta;
            entry->mixTime += delta;
        }
    }
}

void CSkelAnimState::Apply(CSkeleton& skeleton) {
    // Tracks are applied in index order, so a higher track blends over what the lower ones left in
    // the skeleton.
    for (auto& entry : m_tracks) {
        if (entry == nullptr) continue;
        const int32_t track = static_cast<int32_t>(&entry - m_tracks.data());
        // Only the current animation's events are heard; the one fading out is posed but stays
        // silent.
        SkelAnimation_Events(*entry->animation, skeleton.data, entry->lastTime, entry->time, entry->loop, track,
                             listener);
        // The next call starts where this one ended, so applying again without an Update fires no
        // event twice.
        entry->lastTime = entry->time;
        if (entry->previous == nullptr) {
            SkelAnimation_Apply(*entry->animation, skeleton, entry->time, entry->loop, 1.0f);
            continue;
        }
        // A linear crossfade from what the previous animation gives to the current one.
        SkelAnimation_Apply(*entry->previous->animation, skeleton, entry->previous->time, entry->previous->loop, 1.0f);
        float alpha = entry->mixDuration > 0 ? entry->mixTime / entry->mixDuration : 1.0f;
        // The previous pose was already applied above, so its entry can go now, and the next call
        // takes the single-animation path. A mixTime of 0.1 in a mixDuration of 0.4 gives an alpha
        // of 0.25.
        if (alpha >= 1.0f) {
            alpha = 1.0f;
            entry->previous.reset();
        }
        SkelAnimation_Apply(*entry->animation, skeleton, entry->time, entry->loop, alpha);
    }
}

// The result lies above -180 and up to 180 inclusive: 270 gives -90, -190 gives 170, and both 540
// and -180 give 180.
float Skel_WrapDegrees(float degrees) {
    degrees = std::fmod(degrees, 360.0f);
    if (degrees > 180.0f)
        degrees -= 360.0f;
    else if (degrees <= -180.0f)
        degrees += 360.0f;
    return degrees;
}
