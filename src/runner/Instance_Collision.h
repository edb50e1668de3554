// Whether an instance meets a point, a rectangle, an ellipse, a segment or another instance:
// the bounding boxes first, then, for precise requests on precise sprites, the sprite masks.
// Shape coordinates are compared in double precision with the box edges; a marked instance
// never collides.
#pragma once

class CInstance;

bool Instance_CollisionPoint(CInstance* self, float px, float py, bool precise);
// The corners in any order.
bool Instance_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, bool precise);
// The ellipse inscribed in the rectangle.
bool Instance_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, bool precise);
bool Instance_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, bool precise);
bool Instance_Collision(CInstance* self, CInstance* other, bool precise);

#include "runner/Instance.h"

// The boxes of two instances overlap (recomputed first when dirty); boxes that only touch at an
// edge do not.
inline bool Instance_BoxesOverlap(CInstance* a, CInstance* b) {
    if (a->bboxDirty) a->Compute_BoundingBox();
    if (b->bboxDirty) b->Compute_BoundingBox();
    return int64_t(b->bboxLeft) < int64_t(a->bboxRight) + 1 && int64_t(a->bboxLeft) < int64_t(b->bboxRight) + 1 &&
           int64_t(b->bboxTop) < int64_t(a->bboxBottom) + 1 && int64_t(a->bboxTop) < int64_t(b->bboxBottom) + 1;
}
