/*
 * Keeps a running count of the bytes used by one save area at a time and grants or refuses growth
 * against the budget. A reservation charges the count first and reports the amount, so that a
 * caller whose write fails can undo it through LoadSave_BudgetAdjust with the negative. The count,
 * its root and the budget share one mutex, and naming another root replaces the count with a fresh
 * walk.
 */
#include "foundation/LoadSave_Budget.h"

#include "foundation/LoadSave.h"
#include "host/Host_Files.h"
#include "host/Host_Folders.h"

#include <chrono>
#include <mutex>

namespace {

std::mutex s_lock;
int64_t s_budget = kLoadSave_DefaultSaveBudget;
std::string s_root;  // the area whose use is known; empty: none measured yet
int64_t s_used = 0;
std::chrono::steady_clock::time_point s_measured;

// Call with s_lock held: root, count and time must change together.
void Measure(const std::string& root) {
    s_root = root;
    s_used = Host_Directory_UsedBytes(root.c_str(), kSaveBudgetBlock);
    s_measured = std::chrono::steady_clock::now();
}

}  // namespace

void LoadSave_SetSaveBudget(int64_t bytes) {
    std::lock_guard<std::mutex> g(s_lock);
    s_budget = bytes > 0 ? bytes : 0;
}

int64_t LoadSave_SaveBudget() {
    std::lock_guard<std::mutex> g(s_lock);
    return s_budget;
}

int64_t LoadSave_BudgetCharge(uint64_t size) {
    const uint64_t block = static_cast<uint64_t>(kSaveBudgetBlock);
    // An empty file still takes one block; 4096 bytes take one, 4097 round up to 8192.
    if (size <= block) return kSaveBudgetBlock;
    return static_cast<int64_t>((size + block - 1) / block * block);
}

int64_t LoadSave_BudgetFileBytes(const std::string& path) {
    const int64_t size = Host_File_SizeNoFollow(path.c_str());
    return size < 0 ? 0 : LoadSave_BudgetCharge(static_cast<uint64_t>(size));
}

int64_t LoadSave_BudgetFolderBytes(const std::string& path) {
    // A symlink counts nothing, even when it leads to a folder.
    if (Host_Path_IsSymlink(path.c_str()) || !Host_Directory_Exists(path.c_str())) return 0;
    return kSaveBudgetBlock + Host_Directory_UsedBytes(path.c_str(), kSaveBudgetBlock);
}

bool LoadSave_BudgetReserveBytes(const std::string& root, int64_t delta, int64_t* change) {
    *change = 0;
    std::lock_guard<std::mutex> g(s_lock);
    if (root != s_root) Measure(root);
    if (s_budget > 0 && delta > 0 && s_used + delta > s_budget) {
        // Files may have gone since the area was measured: measure again before refusing.
        if (std::chrono::steady_clock::now() - s_measured >= std::chrono::seconds(1)) Measure(root);
        if (s_used + delta > s_budget) return false;
    }
    // Charged even when no budget is set, so a budget set later starts from a current count.
    s_used += delta;
    *change = delta;
    return true;
}

int64_t LoadSave_BudgetLeft(const std::string& root) {
    std::lock_guard<std::mutex> g(s_lock);
    // -1 keeps "no limit" apart from 0, a full area.
    if (s_budget <= 0) return -1;
    if (root != s_root) Measure(root);
    return s_used < s_budget ? s_budget - s_used : 0;
}

void LoadSave_BudgetForget() {
    std::lock_guard<std::mutex> g(s_lock);
    s_root.clear();
    s_used = 0;
}

void LoadSave_BudgetAdjust(const std::string& root, int64_t change) {
    std::lock_guard<std::mutex> g(s_lock);
    if (root != s_root) return;  // measured afresh when next needed
    s_used += change;
    if (s_used < 0) s_used = 0;
}
