// The path built-ins of the "Resource.." family: queries, the setters and point edits of a path,
// and making, copying and deleting paths. The path record keeps single precision; its values
// come back widened to reals.
#include "builtins/Function_ResourceFamily.h"
#include "runner/Path_Class.h"
#include "vm/Argument_Convert.h"
#include "vm/Code_Error.h"

namespace {

int32_t I(const RValue* a, int32_t i) { return Argument_GetInt32(a, i); }
// Coordinates, speeds and positions are narrowed to float here, to match the single precision of
// the record.
float F(const RValue* a, int32_t i) { return Argument_GetFloat(a, i); }

// The path is looked up by index on every call, and null means there is none. Query and Edit both
// test for that, so the lambdas passed to them can use their path without a check of their own.
CPath* PathOf(const RValue* args) { return Path_Get(I(args, 0)); }

// A query of the path's record, or `missing` when the path does not exist.
template <typename Get>
void Query(RValue* result, const RValue* args, double missing, Get get) {
    Resource_Query(result, PathOf(args), missing, get);
}

// A change of the path's record; nothing for a missing path.
template <typename Change>
void Edit(const RValue* args, Change change) {
    // The change runs at once, inside this call, so a lambda may hold the args pointer.
    // Conversions written inside the lambda happen only when the path exists, whereas the point
    // and position queries convert their second argument before the lookup.
    if (CPath* p = PathOf(args)) change(*p);
}

}  // namespace

// Shared with the object and time-line deletes. On failure it raises the message and returns
// without touching result, which keeps the value it came in with; only a success writes 1.
void Resource_DeleteResult(RValue* result, bool deleted, const char* message) {
    if (!deleted) {
        Code_Error(message, false);
        return;
    }
    RValue_SetReal(result, 1);
}

RESOURCE_BUILTIN(F_PathExists) { RValue_SetReal(result, Path_Exists(I(args, 0)) ? 1 : 0); }
RESOURCE_BUILTIN(F_PathGetName) { RValue_SetString(result, Path_GetName(I(args, 0))); }
RESOURCE_BUILTIN(F_PathGetLength) {
    Query(result, args, -1, [](const CPath& p) { return p.GetLength(); });
}
RESOURCE_BUILTIN(F_PathGetTime) {
    const double x = Argument_GetReal(args, 1);
    // Scales the path's time by argument 1, in double precision: a GetTime of 40 with 0.25 answers
    // 10. The -1 of a missing path is not scaled.
    Query(result, args, -1, [x](const CPath& p) { return x * static_cast<double>(p.GetTime()); });
}
RESOURCE_BUILTIN(F_PathGetKind) {
    Query(result, args, -1, [](const CPath& p) { return p.GetKind(); });
}
RESOURCE_BUILTIN(F_PathGetClosed) {
    // A missing path answers 0, the same as an open one.
    Query(result, args, 0, [](const CPath& p) { return p.GetClosed() ? 1 : 0; });
}
RESOURCE_BUILTIN(F_PathGetPrecision) {
    Query(result, args, -1, [](const CPath& p) { return p.GetPrecision(); });
}
RESOURCE_BUILTIN(F_PathGetNumber) {
    Query(result, args, -1, [](const CPath& p) { return p.GetNumber(); });
}
RESOURCE_BUILTIN(F_PathGetPointX) {
    const int32_t n = I(args, 1);
    // The -1 covers a missing path only; n is passed to GetPoint as it is. A point whose x is -1
    // gives the same answer.
    Query(result, args, -1, [n](const CPath& p) { return p.GetPoint(n).x; });
}
RESOURCE_BUILTIN(F_PathGetPointY) {
    const int32_t n = I(args, 1);
    Query(result, args, -1, [n](const CPath& p) { return p.GetPoint(n).y; });
}
RESOURCE_BUILTIN(F_PathGetPointSpeed) {
    const int32_t n = I(args, 1);
    Query(result, args, -1, [n](const CPath& p) { return p.GetPoint(n).speed; });
}
RESOURCE_BUILTIN(F_PathGetX) {
    // The position is held in single precision, so 0.1 reaches GetX as the nearest float, about
    // 0.1000000015.
    const float f = F(args, 1);
    Query(result, args, -1, [f](const CPath& p) { return p.GetX(f); });
}
RESOURCE_BUILTIN(F_PathGetY) {
    const float f = F(args, 1);
    Query(result, args, -1, [f](const CPath& p) { return p.GetY(f); });
}
RESOURCE_BUILTIN(F_PathGetSpeed) {
    const float f = F(args, 1);
    Query(result, args, -1, [f](const CPath& p) { return p.GetSpeed(f); });
}

RESOURCE_BUILTIN(F_PathSetKind) {
    Edit(args, [args](CPath& p) { p.SetKind(I(args, 1)); });
}
RESOURCE_BUILTIN(F_PathSetClosed) {
    Edit(args, [args](CPath& p) { p.SetClosed(Argument_GetBool(args, 1)); });
}
RESOURCE_BUILTIN(F_PathSetPrecision) {
    Edit(args, [args](CPath& p) { p.SetPrecision(I(args, 1)); });
}

RESOURCE_BUILTIN(F_PathAdd) { RValue_SetReal(result, Path_Add()); }

RESOURCE_BUILTIN(F_PathDuplicate) {
    // Tested up front, so that a missing source raises its message and leaves result alone, and
    // Path_Duplicate is asked only about paths that exist.
    if (!Path_Exists(I(args, 0))) {
        Code_Error("Trying to duplicate non-existing path.", false);
        return;
    }
    RValue_SetReal(result, Path_Duplicate(I(args, 0)));
}

RESOURCE_BUILTIN(F_PathAssign) {
    // Success is silent: no result is written either way, and a false from Path_Assign only raises
    // the message.
    if (!Path_Assign(I(args, 0), I(args, 1))) Code_Error("Error assigning a path.", false);
}

RESOURCE_BUILTIN(F_PathAppend) {
    CPath* destination = PathOf(args);
    if (destination == nullptr) {
        // A missing destination raises both messages, in this order, whether or not the path in
        // argument 1 exists.
        Code_Error("Appending to non-existing path.", false);
        Code_Error("Appending a non-existing path.", false);
        return;
    }
    // The path in argument 0 is the one that grows; argument 1 names the path whose points are
    // added.
    destination->Append(Path_Get(I(args, 1)));
}

RESOURCE_BUILTIN(F_PathDelete) {
    // The return value of Path_Delete alone decides here, without the separate existence test that
    // the object delete makes.
    Resource_DeleteResult(result, Path_Delete(I(args, 0)), "Trying to delete non-existing path.");
}

RESOURCE_BUILTIN(F_PathAddPoint) {
    // Without a point index, the three values of the new point start at argument 1.
    Edit(args, [args](CPath& p) { p.AddPoint(F(args, 1), F(args, 2), F(args, 3)); });
}
RESOURCE_BUILTIN(F_PathInsertPoint) {
    // Argument 1 is the point index, so the values sit one place later than in F_PathAddPoint, at
    // arguments 2 to 4. F_PathChangePoint uses the same layout.
    Edit(args, [args](CPath& p) { p.InsertPoint(I(args, 1), F(args, 2), F(args, 3), F(args, 4)); });
}
RESOURCE_BUILTIN(F_PathChangePoint) {
    Edit(args, [args](CPath& p) { p.ChangePoint(I(args, 1), F(args, 2), F(args, 3), F(args, 4)); });
}
RESOURCE_BUILTIN(F_PathDeletePoint) {
    Edit(args, [args](CPath& p) { p.DeletePoint(I(args, 1)); });
}
RESOURCE_BUILTIN(F_PathClearPoints) {
    // Empties the point list but keeps the path itself, so its index stays valid, unlike after
    // F_PathDelete.
    Edit(args, [](CPath& p) { p.Clear(); });
}
RESOURCE_BUILTIN(F_PathReverse) {
    Edit(args, [](CPath& p) { p.Reverse(); });
}
RESOURCE_BUILTIN(F_PathMirror) {
    Edit(args, [](CPath& p) { p.Mirror(); });
}
RESOURCE_BUILTIN(F_PathFlip) {
    Edit(args, [](CPath& p) { p.Flip(); });
}
RESOURCE_BUILTIN(F_PathRotate) {
    Edit(args, [args](CPath& p) { p.Rotate(F(args, 1)); });
}
RESOURCE_BUILTIN(F_PathRescale) {
    Edit(args, [args](CPath& p) { p.Rescale(F(args, 1), F(args, 2)); });
}
RESOURCE_BUILTIN(F_PathShift) {
    Edit(args, [args](CPath& p) { p.Shift(F(args, 1), F(args, 2)); });
}
