// The names of object records, kept with the object table.
#pragma once

// A copy of an object's name kept with the object table, in blocks of many names, until
// Object_FreeAll: a game of thousands of objects makes one allocation for their names, not one
// each. Every record's name is made here.
char* Object_KeepName(const char* text);
