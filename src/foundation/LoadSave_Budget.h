// The save-area budget: how many bytes the files of the game's save area may take together.
// A write that would take the area past it fails as a write to a full disk does (the caller
// gets false, the file that was there stays as it was).
//
// The area's use is measured once by walking it, then kept up to date by every write, rename,
// delete and new folder of the file sandbox. Each file counts its size rounded up to whole
// 4 KiB blocks, and at least one block; each folder inside the area counts one block. A write
// that seems not to fit measures the area again first (at most once a second), so files removed
// behind the sandbox's back are given back.
#pragma once

#include <cstdint>
#include <string>

// Block size of the count above.
constexpr int64_t kSaveBudgetBlock = 4096;

// Before a change of bytes in the use of the save area folder root (a file replaced, new
// folders, a file moved into the area): charges it into *change and answers true, or answers
// false, with nothing charged, when the budget cannot hold it. A change that shrinks the area
// always passes.
bool LoadSave_BudgetReserveBytes(const std::string& root, int64_t bytes, int64_t* change);
// Adds change to the use counted for root (a failed write gives its reservation back with the
// negative; a deleted file gives its bytes back).
void LoadSave_BudgetAdjust(const std::string& root, int64_t change);
// The bytes the budget has left for root: -1 when there is no budget.
int64_t LoadSave_BudgetLeft(const std::string& root);
// What a file of size bytes counts.
int64_t LoadSave_BudgetCharge(uint64_t size);
// What the file at path counts now: 0 when it is not a regular file.
int64_t LoadSave_BudgetFileBytes(const std::string& path);
// What the folder at path counts now with everything in it (its own block included): 0 when it
// is not a folder.
int64_t LoadSave_BudgetFolderBytes(const std::string& path);
// Drops what is known of the area's use, so that the next reservation measures it afresh
// (after a change that may have gone only part way).
void LoadSave_BudgetForget();
