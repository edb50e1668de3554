// Input recording and playback: a run can write the keyboard and mouse state of every step to
// a file (-record) and a later run can read it back in place of the window (-playback). The
// file is a plain sequence of 3,034-byte frames, one per step, with no header.
#pragma once

#include <cstdint>

constexpr int32_t kInputFrameBytes = 3034;

// Opens the file named on the command line (IO_Init): playback wins over recording; a file that
// cannot be opened leaves the run without one (one runner-log line says so).
void InputRecord_Open();
void InputRecord_Close();
bool InputRecord_Playing();

// One frame of the current state into the file and flushed (when one is open).
void InputRecord_WriteFrame();
// One whole frame from the file into the current state; nothing once the file has no whole
// frame left (a partial frame at its end ends it).
void InputRecord_ReadFrame();

// The frame of the current state, and the current state from a frame (the window mouse
// position read also becomes mouse device 0's).
void InputRecord_EncodeFrame(uint8_t* frame);
void InputRecord_DecodeFrame(const uint8_t* frame);
