// 3-D mode, the drawing depth, the camera projections of the 3-D built-ins and the world
// transform with its stack. The matrices themselves live in the device transforms
// (Graphics_SetTransform), which flush the batch before a change.
#pragma once

#include "foundation/Matrix.h"

#include <cstdint>

// The kind of the projection a script set last: true after D3D_SetProjectionOrtho, false after
// the perspective ones. The surface frames save and restore it.
extern bool g_ScriptOrthographic;

// The deepest world-matrix stack: entries 0 .. kWorldStackSize - 1.
constexpr int32_t kWorldStackSize = 51;

// Switches 3-D mode; a change flushes the batch and sets perspective and hidden-surface removal
// to the same value. Always true.
bool D3D_SetEnabled(bool on);
// In 3-D mode the depth of 2-D drawing becomes z clamped to -16000..16000; outside it, 0.
void D3D_SetDepth(float z);

void D3D_SetProjection(float xfrom, float yfrom, float zfrom, float xto, float yto, float zto, float xup, float yup,
                       float zup);
void D3D_SetProjectionExt(float xfrom, float yfrom, float zfrom, float xto, float yto, float zto, float xup, float yup,
                          float zup, float angle, float aspect, float znear, float zfar);
void D3D_SetProjectionOrtho(float x, float y, float w, float h, float angle);
void D3D_SetProjectionPerspective(float x, float y, float w, float h, float angle);

void D3D_TransformSetIdentity();
void D3D_TransformSetTranslation(float x, float y, float z);
void D3D_TransformSetScaling(float x, float y, float z);
void D3D_TransformSetRotationX(float angle);
void D3D_TransformSetRotationY(float angle);
void D3D_TransformSetRotationZ(float angle);
void D3D_TransformSetRotationAxis(float x, float y, float z, float angle);
// The add forms apply the new transform after the current world: world = world x new.
void D3D_TransformAddTranslation(float x, float y, float z);
void D3D_TransformAddScaling(float x, float y, float z);
void D3D_TransformAddRotationX(float angle);
void D3D_TransformAddRotationY(float angle);
void D3D_TransformAddRotationZ(float angle);
void D3D_TransformAddRotationAxis(float x, float y, float z, float angle);

void D3D_TransformStackReset();
bool D3D_TransformStackEmpty();
// False when the stack already holds kWorldStackSize matrices.
bool D3D_TransformStackPush();
// Pop, top and discard answer false on an empty stack and change nothing then.
bool D3D_TransformStackPop();
bool D3D_TransformStackTop();
bool D3D_TransformStackDiscard();
// The number of matrices on the stack.
int32_t D3D_TransformStackDepth();
// (x, y, z) times the world matrix, without the division by w.
void D3D_TransformVertex(float* x, float* y, float* z);
