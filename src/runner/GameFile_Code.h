// The code, variable and function chunks: before any code runs, every variable and function
// name that the bytecode uses is bound to the id the interpreter uses, and that id is written
// into each referring instruction by following the name's chain of references. Files of format
// versions below 15 also have their old instruction encoding rewritten. Every offset, size and
// count is checked against the file first; a bad chunk fails the load with a message naming the
// chunk and the offset.
#pragma once

#include <cstdint>

class CGameFileReader;
struct GameFileChunk;

// Header pass: the variable chunk (binds the variables, sizes the name tables, makes the
// global object) and the code chunk (checks and keeps the table of code entries).
bool VARI_Load(const CGameFileReader& file, const GameFileChunk& chunk);
bool Code_LoadEntries(const CGameFileReader& file, const GameFileChunk& chunk);
// Chunk walk: the code chunk (old-opcode rewrite, strings for the interpreter) and the
// function chunk (binds the functions, reads the code entries' local names).
bool Code_FixUp(const CGameFileReader& file, const GameFileChunk& chunk);
bool FUNC_Load(const CGameFileReader& file, const GameFileChunk& chunk);

// The scripts' step of the prepare sequence: makes the global object when the file had no
// variable chunk, then prepares the scripts.
bool GameFile_PrepareScripts();
// Forgets the loaded code: scripts, the interpreter's view of the file, the global object.
void GameFile_FreeCode();
