/*
 * Carries out the game's requests for cloud files, screenshots, the overlay and the user's
 * identity on the interfaces in g_SteamInterfaces. The exported calls test the interface they use
 * for null and fall back to a fixed answer. Three state objects live from their Init to their
 * Shutdown: callbacks write flags into them, and the game polls those flags later. A workshop
 * publish runs in stages: Steam_PublishWorkshopFile shares the files, OnPublishShared waits for
 * the answers and sends the publish, and OnPublished ends it.
 */
#include "services/Store_Cloud.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "data/DS_Functions.h"
#include "foundation/Console.h"
#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"
#include "runner/Async_Request.h"
#include "services/Store_Library.h"

namespace {

// Games pass an index into this list, so the order is part of their interface: 0 opens Friends and
// 5 Achievements. The range test in Steam_ActivateOverlay must match its length.
constexpr const char* kOverlayDialogs[] = {"Friends",  "Community",         "Players",
                                           "Settings", "OfficialGameGroup", "Achievements"};

// The callback member is registered and unregistered by its address, so the object must stay where
// it is until Steam_Friends_Shutdown has unregistered it.
struct CSteamFriendsCallbacks {
    SteamCallback overlay;
    bool overlayActive = false;
};
CSteamFriendsCallbacks* s_friends = nullptr;

struct ScreenshotCallbacks {
    SteamCallback requested;
    // Set by the callback and cleared by the read in Steam_IsScreenshotRequested; several requests
    // between two reads count as one.
    bool screenshotRequested = false;
};
ScreenshotCallbacks* s_screenshots = nullptr;

// The workshop publish in progress.
struct PublishState {
    bool inProgress = false;
    // Stays set once either share fails, so a later success of the other share cannot let the
    // publish go ahead.
    bool shareError = false;
    // Share answers still awaited: 2 when file and preview both went out, 1 for the file alone.
    int32_t pendingShares = 0;
    // Copies, because the publish call is made from a later callback, when the caller's pointers
    // may no longer be valid.
    std::string file, preview, title, description;
};
PublishState* s_publish = nullptr;

StoreRemoteStorage* Storage() { return g_SteamInterfaces.remoteStorage; }
// A missing user interface counts as logged off, so the calls that need a login refuse early.
bool LoggedOn() {
    StoreUser* u = g_SteamInterfaces.user;
    return u != nullptr && u->BLoggedOn(u);
}
double Bool(bool b) { return b ? 1.0 : 0.0; }

// The null test covers a record that arrives when no friends state exists, before Init or after
// Shutdown.
void OnOverlay(const void* record) {
    StoreOverlayActivated r{};
    if (!Steam_ReadRecord(record, &r) || s_friends == nullptr) return;
    s_friends->overlayActive = r.active != 0;
    g_pRunnerLog->Output(r.active != 0 ? "Steam overlay now active\n" : "Steam overlay now inactive\n");
}

void OnScreenshotRequested(const void* record) {
    StoreScreenshotRequested r{};
    if (!Steam_ReadRecord(record, &r) || s_screenshots == nullptr) return;
    s_screenshots->screenshotRequested = true;
}

// Answer to Steam_FileShare. The outcome goes to the log alone, and an unreadable record is
// treated like an IO failure.
void OnShared(SteamCallResult*, const void* record, bool ioFailure) {
    StoreFileShareResult r{};
    if (!Steam_ReadRecord(record, &r)) ioFailure = true;
    if (ioFailure)
        g_pRunnerLog->Output("File share failed : IO Failure\n");
    else if (r.result != 1)
        g_pRunnerLog->Output("File share failed with error: %d\n", r.result);
    else
        g_pRunnerLog->Output("File share success\n");
}

// Success or failure, the answer ends the publish; without the reset at the end, each later
// publish would be turned away as already in progress.
void OnPublished(SteamCallResult*, const void* record, bool ioFailure) {
    StorePublishFileResult r{};
    if (!Steam_ReadRecord(record, &r)) ioFailure = true;
    if (r.result == 1 && !ioFailure)
        g_pRunnerLog->Output("workshop publish success\n");
    else
        g_pRunnerLog->Output("Error publishing to workshop - error code %d\n", r.result);
    if (s_publish != nullptr) s_publish->inProgress = false;
}

// Runs once for each bound share of a publish. A failure is noted but not acted on until the last
// answer is in, so a second publish cannot start while a share of the first is still open.
void OnPublishShared(SteamCallResult*, const void* record, bool ioFailure) {
    StoreFileShareResult r{};
    if (!Steam_ReadRecord(record, &r)) ioFailure = true;
    if (s_publish == nullptr) return;
    if (ioFailure) {
        g_pRunnerLog->Output("File share failed: IO Failure\n");
        s_publish->shareError = true;
    } else if (r.result != 1) {
        g_pRunnerLog->Output("File share failed with error: %d\n", r.result);
        s_publish->shareError = true;
    } else {
        g_pRunnerLog->Output("File share success\n");
    }
    // With two shares the first answer takes the count from 2 to 1 and leaves; the second takes it
    // to 0 and goes on to publish or give up.
    if (--s_publish->pendingShares > 0) return;
    if (s_publish->shareError) {
        s_publish->inProgress = false;
        return;
    }
    StoreRemoteStorage* rs = Storage();
    const StoreCallHandle call =
        rs->PublishWorkshopFile(rs, s_publish->file.c_str(), s_publish->preview.c_str(), Steam_AppId(),
                                s_publish->title.c_str(), s_publish->description.c_str(), 0, nullptr, 0, 0);
    // A publish the store refused never answers: nothing is in progress any more.
    if (Steam_BindCallResult(call, OnPublished) == nullptr) s_publish->inProgress = false;
}

}  // namespace

// Until this has run, Steam_PublishWorkshopFile finds no state and answers 0.
void Steam_RemoteStorage_Init() { s_publish = new PublishState(); }
void Steam_RemoteStorage_Shutdown() {
    delete s_publish;
    s_publish = nullptr;
}

void Steam_Screenshots_Init() {
    s_screenshots = new ScreenshotCallbacks();
    // Registered before the hook is switched on, so that a request made right after hooking
    // already has a receiver. Hooking makes the store pass the screenshot key to the game instead
    // of taking the picture itself.
    Steam_RegisterCallback(&s_screenshots->requested, STORE_CB_SCREENSHOT_REQUESTED, OnScreenshotRequested);
    StoreScreenshots* s = g_SteamInterfaces.screenshots;
    if (s != nullptr) s->HookScreenshots(s, true);
}
void Steam_Screenshots_Shutdown() {
    if (s_screenshots == nullptr) return;
    // Unregistering comes before the delete, since the registered callback lies inside the object
    // being freed.
    Steam_UnregisterCallback(&s_screenshots->requested);
    delete s_screenshots;
    s_screenshots = nullptr;
}

void Steam_Friends_Init() {
    s_friends = new CSteamFriendsCallbacks();
    Steam_RegisterCallback(&s_friends->overlay, STORE_CB_OVERLAY_ACTIVATED, OnOverlay);
}
void Steam_Friends_Shutdown() {
    if (s_friends == nullptr) return;
    Steam_UnregisterCallback(&s_friends->overlay);
    delete s_friends;
    s_friends = nullptr;
}

double Steam_IsCloudEnabledForApp() { return Storage() != nullptr && Bool(Storage()->IsCloudEnabledForApp(Storage())); }
double Steam_IsCloudEnabledForAccount() {
    return Storage() != nullptr && Bool(Storage()->IsCloudEnabledForAccount(Storage()));
}
double Steam_FilePersisted(const char* name) {
    return Storage() != nullptr && Bool(Storage()->FilePersisted(Storage(), name));
}
double Steam_GetQuotaTotal() {
    int32_t total = 0, available = 0;
    if (Storage() != nullptr) Storage()->GetQuota(Storage(), &total, &available);
    // The cast brings back sizes above the signed range: 3,000,000,000 bytes held as
    // -1,294,967,296 becomes 3,000,000,000 again.
    return Steam_Unsigned(static_cast<uint32_t>(total));
}
double Steam_GetQuotaFree() {
    int32_t total = 0, available = 0;
    if (Storage() != nullptr) Storage()->GetQuota(Storage(), &total, &available);
    return Steam_Unsigned(static_cast<uint32_t>(available));
}

// Forgets the old cloud file, writes the new bytes, then sets where the file is synced. The answer
// is 0 when the interface is missing or the write fails.
double Steam_FileWrite(const char* name, const char* data, int64_t size, int64_t dataBytes) {
    StoreRemoteStorage* rs = Storage();
    if (rs == nullptr) return 0.0;
    // Never past the text the game gave.
    const int32_t bytes = static_cast<int32_t>(std::clamp<int64_t>(size, 0, std::min<int64_t>(dataBytes, INT32_MAX)));
    rs->FileForget(rs, name);
    if (!rs->FileWrite(rs, name, data, bytes)) return 0.0;
    // All bits of -1 are set, which selects every platform.
    rs->SetSyncPlatforms(rs, name, -1);
    return 1.0;
}

// The save side comes first, so a file the game has written hides a bundled one of the same name.
// The path is left untouched when the answer is false.
bool Steam_FindLocalFile(const char* name, std::string* path) {
    char out[1024];
    if (LoadSave_SaveFileExists(name) && LoadSave_ResolveSavePath(out, sizeof out, name)) {
        *path = out;
        return true;
    }
    if (LoadSave_BundleFileExists(name) && LoadSave_ResolveBundlePath(out, sizeof out, name)) {
        *path = out;
        return true;
    }
    return false;
}

double Steam_FileWriteFile(const char* name, const char* localFile) {
    std::string path;
    if (!Steam_FindLocalFile(localFile, &path)) {
        g_pRunnerLog->Output("Failed to find local file %s\n", localFile);
        return 0.0;
    }
    int64_t size = 0;
    void* block = LoadSave_ReadFile(path.c_str(), &size);
    if (block == nullptr) {
        g_pRunnerLog->Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
        return 0.0;
    }
    // The block's own size is given as both size and limit, so the clamp cuts nothing but a file
    // beyond INT32_MAX bytes.
    const double answer = Steam_FileWrite(name, static_cast<const char*>(block), size, size);
    // The block belongs to this function and is released whether or not the write succeeded.
    MEM_FREE(block);
    return answer;
}

bool Steam_FileRead(const char* name, std::string* out) {
    StoreRemoteStorage* rs = Storage();
    if (rs == nullptr) return false;
    if (!rs->FileExists(rs, name)) {
        g_pRunnerLog->Output("File read failed: file does not exist\n");
        return false;
    }
    const int32_t size = rs->GetFileSize(rs, name);
    if (size <= 0) return false;
    // One byte more than the file holds the closing NUL, since the text is then taken as a C
    // string; the five bytes "ab", NUL, "cd" give "ab".
    std::vector<char> bytes(static_cast<size_t>(size) + 1, '\0');
    // A short read counts as failure, so the caller gets no partial text.
    if (rs->FileRead(rs, name, bytes.data(), size) != size) return false;
    bytes[static_cast<size_t>(size)] = '\0';
    *out = bytes.data();
    return true;
}

double Steam_FileDelete(const char* name) {
    return Storage() != nullptr && Bool(Storage()->FileDelete(Storage(), name));
}
double Steam_FileExists(const char* name) {
    return Storage() != nullptr && Bool(Storage()->FileExists(Storage(), name));
}
double Steam_FileSize(const char* name) { return Storage() != nullptr ? Storage()->GetFileSize(Storage(), name) : 0.0; }

// The checks run from the cheapest to the request itself. An answer of 1 means that the upload was
// asked for; its outcome arrives in OnShared.
double Steam_FileShare(const char* name) {
    StoreRemoteStorage* rs = Storage();
    if (rs == nullptr) return 0.0;
    if (!LoggedOn()) {
        g_pRunnerLog->Output("File share failed: must be logged on\n");
        return 0.0;
    }
    if (!rs->FileExists(rs, name)) {
        g_pRunnerLog->Output("File share failed: \"%s\" does not exist, must write first\n", name);
        return 0.0;
    }
    g_pRunnerLog->Output("Uploading %s to cloud...\n", name);
    Steam_BindCallResult(rs->FileShare(rs, name), OnShared);
    return 1.0;
}

// Each check comes before the state is touched, so a refused call leaves a running publish as it
// was. The file is tested before the preview, and the log names the first one missing from the
// cloud.
double Steam_PublishWorkshopFile(const char* file, const char* preview, const char* title, const char* description) {
    StoreRemoteStorage* rs = Storage();
    if (rs == nullptr || s_publish == nullptr) return 0.0;
    if (s_publish->inProgress) {
        g_pRunnerLog->Output("Workshop publish already in progress...\n");
        return 0.0;
    }
    // An empty preview name means a publish without a preview, which skips both its check and its
    // share.
    const bool withPreview = preview[0] != '\0';
    const char* missing =
        !rs->FileExists(rs, file) ? file : (withPreview && !rs->FileExists(rs, preview) ? preview : nullptr);
    if (missing != nullptr) {
        g_pRunnerLog->Output("Write file \"%s\" to remote storage first\n", missing);
        return 0.0;
    }
    if (!LoggedOn()) {
        g_pRunnerLog->Output("Workshop publish error - user must be logged on\n");
        return 0.0;
    }
    g_pRunnerLog->Output("workshop publish - uploading to cloud...\n");
    s_publish->pendingShares = 0;
    // The state is complete before the first share goes out, because OnPublishShared reads it when
    // the answers come.
    s_publish->inProgress = true;
    s_publish->shareError = false;
    s_publish->file = file;
    s_publish->preview = preview;
    s_publish->title = title;
    s_publish->description = description;
    // Counts just the shares that were bound, since an unbound one brings no answer and would keep
    // the publish waiting for good.
    int32_t shares = 0;
    if (Steam_BindCallResult(rs->FileShare(rs, file), OnPublishShared) != nullptr) ++shares;
    if (withPreview && Steam_BindCallResult(rs->FileShare(rs, preview), OnPublishShared) != nullptr) ++shares;
    s_publish->pendingShares = shares;
    // No share went out: no answer will ever come, so the publish is over.
    if (shares == 0) s_publish->inProgress = false;
    return 1.0;
}

// Reading consumes the request: the first call after it answers 1, the next one 0.
double Steam_IsScreenshotRequested() {
    if (s_screenshots == nullptr || !s_screenshots->screenshotRequested) return 0.0;
    s_screenshots->screenshotRequested = false;
    return 1.0;
}

// Answers the store's handle for the picture, or -1 when the file or the interface is missing. No
// thumbnail is given, hence the null path.
double Steam_SendScreenshot(const char* file, int32_t width, int32_t height) {
    std::string path;
    if (!Steam_FindLocalFile(file, &path)) {
        g_pRunnerLog->Output("steam_send_screenshot: failed to find file %s\n", file);
        return -1.0;
    }
    StoreScreenshots* s = g_SteamInterfaces.screenshots;
    if (s == nullptr) return -1.0;
    return Steam_Unsigned(s->AddScreenshotToLibrary(s, path.c_str(), nullptr, width, height));
}

double Steam_ActivateOverlay(int32_t index) {
    StoreFriends* f = g_SteamInterfaces.friends;
    // Only the six dialogs.
    if (index < 0 || index > 5 || f == nullptr) return 0.0;
    f->ActivateGameOverlay(f, kOverlayDialogs[index]);
    return 1.0;
}
double Steam_IsOverlayEnabled() {
    StoreUtils* u = g_SteamInterfaces.utils;
    return u != nullptr && Bool(u->IsOverlayEnabled(u));
}
double Steam_IsOverlayActivated() { return s_friends != nullptr && s_friends->overlayActive ? 1.0 : 0.0; }
double Steam_ActivateOverlayBrowser(const char* url) {
    StoreFriends* f = g_SteamInterfaces.friends;
    if (f != nullptr) f->ActivateGameOverlayToWebPage(f, url);
    return 1.0;
}
double Steam_ActivateOverlayUser(const char* dialog, uint64_t user) {
    StoreFriends* f = g_SteamInterfaces.friends;
    if (f != nullptr) f->ActivateGameOverlayToUser(f, dialog, user);
    return 1.0;
}
double Steam_ActivateOverlayStore(int32_t appId) {
    StoreFriends* f = g_SteamInterfaces.friends;
    // The closing 0 is the flag for just showing the page, without putting the product in the
    // cart.
    if (f != nullptr) f->ActivateGameOverlayToStore(f, static_cast<uint32_t>(appId), 0);
    return 1.0;
}

std::string Steam_GetPersonaName() {
    StoreFriends* f = g_SteamInterfaces.friends;
    if (f == nullptr) return "Unknown";
    const char* name = f->GetPersonaName(f);
    // The null test is needed because building a std::string from a null pointer is undefined.
    return name != nullptr ? name : "";
}

// When the name is already known locally, the event is built and posted at once, under the same id
// the call answers, so the game can match the two.
double Steam_GetUserPersonaName(uint64_t user) {
    StoreFriends* f = g_SteamInterfaces.friends;
    if (f == nullptr) return 0.0;
    // Still to fetch: the id answers, and no event follows.
    if (f->RequestUserInformation(f, user, true)) return g_HttpRequestCounter++;
    const int32_t id = g_HttpRequestCounter++;
    const char* name = f->GetFriendPersonaName(f, user);
    const int32_t map = DsMap_Create();
    DsMap_AddReal(map, "id", id);
    DsMap_AddString(map, "event_type", "user_persona_name");
    DsMap_AddString(map, "persona_name", name != nullptr ? name : "");
    // Kept as a 64-bit integer because ids such as 76561197960265729 lie beyond 2^53, where a real
    // can no longer hold every whole number.
    DsMap_AddInt64(map, "steamid", static_cast<int64_t>(user));
    Steam_PostResult(map);
    return id;
}

double Steam_IsUserLoggedOn() { return Bool(LoggedOn()); }
int64_t Steam_GetUserSteamId() {
    StoreUser* u = g_SteamInterfaces.user;
    return u != nullptr ? static_cast<int64_t>(u->GetSteamID(u)) : 0;
}
// The account number is the low 32 bits of the 64-bit id: 76561197960265729 gives 1.
double Steam_GetUserAccountId() {
    StoreUser* u = g_SteamInterfaces.user;
    return u != nullptr ? Steam_Unsigned(static_cast<uint32_t>(u->GetSteamID(u))) : 0.0;
}
double Steam_GetAppId() { return Steam_Unsigned(Steam_AppId()); }

// The text is copied out, and out keeps its old value when the answer is false.
bool Steam_CurrentGameLanguage(std::string* out) {
    StoreApps* a = g_SteamInterfaces.apps;
    const char* text = a != nullptr ? a->GetCurrentGameLanguage(a) : nullptr;
    if (text == nullptr) return false;
    *out = text;
    return true;
}
bool Steam_AvailableLanguages(std::string* out) {
    StoreApps* a = g_SteamInterfaces.apps;
    const char* text = a != nullptr ? a->GetAvailableGameLanguages(a) : nullptr;
    if (text == nullptr) return false;
    *out = text;
    return true;
}
