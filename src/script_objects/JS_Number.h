// Number, Boolean and Math of the object runtime.
#pragma once

// Number.prototype with the formatting members, the Number constructor and its constants.
void JS_InitNumber();
// Boolean.prototype and the Boolean constructor.
void JS_InitBoolean();
// The Math object; Math.random draws from the C library's generator the runner seeds.
void JS_InitMath();
