// The reads of the text-file slots over a file handle, shared with the fuzz targets.
#pragma once

#include <string>

struct FileHandle;

// The text up to, not including, the next carriage return or line feed, which stays unread;
// bytes 0xFF are dropped. Stops at the end of the data.
std::string FileSlot_ReadString(FileHandle* handle);
// The rest of the line with its line feed (and any carriage return before it); the empty
// text at the end of the data.
std::string FileSlot_ReadLine(FileHandle* handle);
