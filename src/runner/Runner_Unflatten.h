#pragma once

// Moves every plain file of `folder` whose name holds "@" separators to the nested path they
// spell ("a@b@c.txt" becomes "a/b/c.txt", the folders made on the way). Hidden, read-only and
// non-regular entries stay. A name is refused (left where it is) when a part is empty, "." or
// "..", or holds a backslash, or when the target already exists; folders on the way are opened
// without following symbolic links, so nothing lands outside `folder`. The entry named `keep`
// (when given) stays too. Returns the number of files moved.
int Runner_UnflattenFiles(const char* folder, const char* keep = nullptr);
