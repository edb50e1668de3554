// The start of a step for every instance of the current room's active list: the previous
// position and path position are taken and the animation advances. Taken lazily (see
// g_StepStarts in runner/Instance.h): a start in which no object listens for the end of an
// animation only counts, and each instance catches up when it is next read or written; a start
// with a listener walks the list, performing the events where an animation wraps.
#pragma once

#include <cstdint>

#include "runner/Instance.h"

class CRoom;

// One start for an instance brought up to the one before: previous position and path position,
// then the image index over `frames` frames (an instance without a sprite over none). True when
// the index wrapped.
bool Instance_TakeOneStart(CInstance* inst, int32_t frames);
// The frame count of the instance's sprite (0 without one).
int32_t Instance_StartFrames(const CInstance* inst);

// An instance joins the current room's active list (the next start takes it) or leaves it
// (brought up to the last start first; no start takes it until it joins again).
void Instance_JoinStepStarts(CInstance* inst);
void Instance_LeaveStepStarts(CInstance* inst);
// Every instance of the room's active list joins or leaves (the room becomes current or stops
// being it).
void Room_JoinStepStarts(CRoom* room);
void Room_LeaveStepStarts(CRoom* room);

// Every instance of the current room brought up to the last start: before a sprite's frames
// change, since the starts an instance catches up on counted the frames as they were.
void Instances_BeforeSpriteFramesChange();
// The sprite's frame count remembered for the starts is forgotten: the sprites are loaded or
// freed whole (another game's sprites may stand at the same indices).
void Instances_ForgetSpriteFrames();
// Everything the starts remember of a game is forgotten: its game starts or starts again.
void Instances_ForgetStepStartCaches();
