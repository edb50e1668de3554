// Moving an instance towards a goal one step at a time, straight (linear) or by trying
// directions left and right of the goal around obstacles (potential field), and letting either
// run ahead to write a path without moving the instance. `which` is an object, an instance id
// or -3 (all): a spot is free when self placed there meets none of them; with -3 and checkAll
// no instance at all may meet it, with -3 alone no solid one.
#pragma once

#include <cstdint>

class CInstance;

bool Motion_LinearStep(CInstance* self, float xGoal, float yGoal, float stepSize, int32_t which, bool checkAll);
bool Motion_LinearPath(CInstance* self, int32_t path, float xGoal, float yGoal, float stepSize, int32_t which,
                       bool checkAll);
// Each number below 1 is stored as 1.
void Motion_PotentialSettings(float maxRotation, float rotationStep, float ahead, bool onSpot);
bool Motion_PotentialStep(CInstance* self, float xGoal, float yGoal, float stepSize, int32_t which, bool checkAll);
bool Motion_PotentialPath(CInstance* self, int32_t path, float xGoal, float yGoal, float stepSize, float factor,
                          int32_t which, bool checkAll);
