// The routines of the "Resource.." family that live on the runner's side: the path, script,
// time-line, object, room and asset built-ins and script_execute. The family's table (with the
// sprite, background and font rows) registers them in its order.
#pragma once

#include <cstdint>

#include "vm/Code_Function.h"

// A property of a resource's record as a real, or `missing` when there is no record.
template <typename Record, typename Get>
void Resource_Query(RValue* result, const Record* record, double missing, Get get) {
    RValue_SetReal(result, record != nullptr ? static_cast<double>(get(*record)) : missing);
}

// The answer of a delete: 1, or the message and 0 when there was nothing to delete.
void Resource_DeleteResult(RValue* result, bool deleted, const char* message);

#define RESOURCE_BUILTIN(name) \
    void name([[maybe_unused]] RValue* result, [[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, \
              [[maybe_unused]] int32_t argc, [[maybe_unused]] RValue* args)

// Paths (Function_ResourcePath.cpp).
RESOURCE_BUILTIN(F_PathExists);
RESOURCE_BUILTIN(F_PathGetName);
RESOURCE_BUILTIN(F_PathGetLength);
RESOURCE_BUILTIN(F_PathGetTime);
RESOURCE_BUILTIN(F_PathGetKind);
RESOURCE_BUILTIN(F_PathGetClosed);
RESOURCE_BUILTIN(F_PathGetPrecision);
RESOURCE_BUILTIN(F_PathGetNumber);
RESOURCE_BUILTIN(F_PathGetPointX);
RESOURCE_BUILTIN(F_PathGetPointY);
RESOURCE_BUILTIN(F_PathGetPointSpeed);
RESOURCE_BUILTIN(F_PathGetX);
RESOURCE_BUILTIN(F_PathGetY);
RESOURCE_BUILTIN(F_PathGetSpeed);
RESOURCE_BUILTIN(F_PathSetKind);
RESOURCE_BUILTIN(F_PathSetClosed);
RESOURCE_BUILTIN(F_PathSetPrecision);
RESOURCE_BUILTIN(F_PathAdd);
RESOURCE_BUILTIN(F_PathDuplicate);
RESOURCE_BUILTIN(F_PathAssign);
RESOURCE_BUILTIN(F_PathAppend);
RESOURCE_BUILTIN(F_PathDelete);
RESOURCE_BUILTIN(F_PathAddPoint);
RESOURCE_BUILTIN(F_PathInsertPoint);
RESOURCE_BUILTIN(F_PathChangePoint);
RESOURCE_BUILTIN(F_PathDeletePoint);
RESOURCE_BUILTIN(F_PathClearPoints);
RESOURCE_BUILTIN(F_PathReverse);
RESOURCE_BUILTIN(F_PathMirror);
RESOURCE_BUILTIN(F_PathFlip);
RESOURCE_BUILTIN(F_PathRotate);
RESOURCE_BUILTIN(F_PathRescale);
RESOURCE_BUILTIN(F_PathShift);

// Scripts, script_execute and time lines (Function_ResourceScript.cpp).
RESOURCE_BUILTIN(F_ScriptExists);
RESOURCE_BUILTIN(F_ScriptGetName);
RESOURCE_BUILTIN(F_ScriptGetText);
RESOURCE_BUILTIN(F_ScriptExecute);
RESOURCE_BUILTIN(F_TimelineExists);
RESOURCE_BUILTIN(F_TimelineGetName);
RESOURCE_BUILTIN(F_TimelineAdd);
RESOURCE_BUILTIN(F_TimelineDelete);
RESOURCE_BUILTIN(F_TimelineMomentClear);
RESOURCE_BUILTIN(F_TimelineClear);
RESOURCE_BUILTIN(F_TimelineMomentAdd);
RESOURCE_BUILTIN(F_TimelineMomentAddScript);
RESOURCE_BUILTIN(F_TimelineSize);
RESOURCE_BUILTIN(F_TimelineMaxMoment);

// Object types (Function_ResourceObject.cpp).
RESOURCE_BUILTIN(F_ObjectExists);
RESOURCE_BUILTIN(F_ObjectGetName);
RESOURCE_BUILTIN(F_ObjectGetSprite);
RESOURCE_BUILTIN(F_ObjectGetSolid);
RESOURCE_BUILTIN(F_ObjectGetVisible);
RESOURCE_BUILTIN(F_ObjectGetDepth);
RESOURCE_BUILTIN(F_ObjectGetPersistent);
RESOURCE_BUILTIN(F_ObjectGetMask);
RESOURCE_BUILTIN(F_ObjectGetParent);
RESOURCE_BUILTIN(F_ObjectGetPhysics);
RESOURCE_BUILTIN(F_ObjectIsAncestor);
RESOURCE_BUILTIN(F_ObjectSetSprite);
RESOURCE_BUILTIN(F_ObjectSetSolid);
RESOURCE_BUILTIN(F_ObjectSetVisible);
RESOURCE_BUILTIN(F_ObjectSetDepth);
RESOURCE_BUILTIN(F_ObjectSetPersistent);
RESOURCE_BUILTIN(F_ObjectSetMask);
RESOURCE_BUILTIN(F_ObjectSetParent);
RESOURCE_BUILTIN(F_ObjectAdd);
RESOURCE_BUILTIN(F_ObjectDelete);
RESOURCE_BUILTIN(F_ObjectEventClear);
RESOURCE_BUILTIN(F_ObjectEventAdd);

// Rooms and asset lookups (Function_ResourceRoom.cpp).
RESOURCE_BUILTIN(F_RoomExists);
RESOURCE_BUILTIN(F_RoomGetName);
RESOURCE_BUILTIN(F_RoomSetWidth);
RESOURCE_BUILTIN(F_RoomSetHeight);
RESOURCE_BUILTIN(F_RoomSetCaption);
RESOURCE_BUILTIN(F_RoomSetPersistent);
RESOURCE_BUILTIN(F_RoomSetCode);
RESOURCE_BUILTIN(F_RoomSetBackgroundColour);
RESOURCE_BUILTIN(F_RoomSetBackground);
RESOURCE_BUILTIN(F_RoomSetView);
RESOURCE_BUILTIN(F_RoomSetViewEnabled);
RESOURCE_BUILTIN(F_RoomAdd);
RESOURCE_BUILTIN(F_RoomDuplicate);
RESOURCE_BUILTIN(F_RoomAssign);
RESOURCE_BUILTIN(F_RoomInstanceAdd);
RESOURCE_BUILTIN(F_RoomInstanceClear);
RESOURCE_BUILTIN(F_RoomTileAdd);
RESOURCE_BUILTIN(F_RoomTileAddExt);
RESOURCE_BUILTIN(F_RoomTileClear);
RESOURCE_BUILTIN(F_AssetGetIndex);
RESOURCE_BUILTIN(F_AssetGetType);
