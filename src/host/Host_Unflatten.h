// Unflattening a folder: files whose names hold "@" separators move to the nested paths they
// spell, without following symbolic links.
#pragma once

// Moves every plain file of `folder` whose name holds "@" separators to the nested path they
// spell ("a@b@c.txt" becomes "a/b/c.txt", the folders made on the way). Hidden, read-only and
// non-regular entries stay. A name is refused (left where it is, and handed to `refused` when
// given) when a part is empty, "." or "..", or holds a backslash; it also stays when the target
// already exists. Folders on the way are opened without following symbolic links, so nothing
// lands outside `folder`. The entry named `keep` (when given) stays too. Returns the number of
// files moved.
int Host_Folder_Unflatten(const char* folder, const char* keep, void (*refused)(const char* name));
