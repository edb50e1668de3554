/*
 * Connects the game to Steam Workshop items: subscribing, downloading, publishing and querying.
 * Requests go through Bind, which ties the Steam call to a handler and gives the game an id; the
 * handler later posts a map with that id. Broadcast callbacks, registered in Steam_UGC_Init, post
 * maps without an id. Publishing and queries both work on handles: one function opens the handle,
 * setters fill it in, and a last call sends it. Folders of installed items are added to the write
 * whitelist at start, on installation and when their install info is read.
 */
#include "services/Store_Workshop.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>

#include "data/DS_Functions.h"
#include "foundation/Console.h"
#include "foundation/Directory.h"
#include "foundation/LoadSave.h"
#include "runner/Async_Request.h"
#include "services/Store_Cloud.h"
#include "services/Store_Library.h"

namespace {

// Bits of the value GetItemState returns, tested separately with &: a state of 24 means both
// needing an update and downloading.
constexpr uint32_t kStateLegacy = 2, kStateNeedsUpdate = 8, kStateDownloading = 16;

// Registration takes the address of each member, so the struct must stay in place until they are
// unregistered.
struct CUGCCallbacks {
    SteamCallback subscribed;
    SteamCallback unsubscribed;
    SteamCallback installed;
};
// Set by Steam_UGC_Init and null again after Steam_UGC_Shutdown.
CUGCCallbacks* s_ugcCallbacks = nullptr;

StoreUGC* Ugc() { return g_SteamInterfaces.ugc; }

// Opens an installed item's folder to the game's writes.
void WhitelistItem(uint64_t item) {
    StoreUGC* u = Ugc();
    if (u == nullptr) return;
    const uint32_t state = u->GetItemState(u, item);
    uint64_t size = 0;
    uint32_t stamp = 0;
    char folder[1024] = {};
    // With no install info there is no folder to open, as with an item that is not on disk yet.
    if (!u->GetItemInstallInfo(u, item, &size, folder, sizeof folder, &stamp)) return;
    std::string path = Steam_RecordText(folder, sizeof folder);
    if ((state & kStateLegacy) != 0) {
        // A legacy item's path is its file: its folder is opened.
        const size_t cut = path.find_last_of('/');
        // /a/b/c.bin becomes /a/b. A path with no slash, or with its one slash in front, ends up
        // empty and nothing is opened.
        path = cut == std::string::npos ? std::string() : path.substr(0, cut);
    }
    // The same item can come here from the start-up scan, the installed callback and
    // Steam_UGCGetItemInstallInfo, so a folder already listed is not added again.
    if (path.empty() || LoadSave_IsWhitelistedPrefix(LOADSAVE_WHITELIST_WRITE, path.c_str())) return;
    g_pRunnerLog->Output("Adding Workshop Item to whitelist: %s\n", path.c_str());
    LoadSave_AddToWhitelist(LOADSAVE_WHITELIST_WRITE, path.c_str(), true);
}

// A negative id leaves the id key out: broadcast events answer no request of the game, so there is
// no number to match.
int32_t NewMap(int32_t id, const char* eventType) {
    const int32_t map = DsMap_Create();
    if (id >= 0) DsMap_AddReal(map, "id", id);
    DsMap_AddString(map, "event_type", eventType);
    return map;
}

// Handles Steam's broadcast, which carries no request id. The answer to the game's own
// Steam_UGCSubscribeItem call comes separately through OnSubscribeResult.
void OnSubscribed(const void* record) {
    StoreItemSubscribed r{};
    // Records that can't be read or that belong to another app are ignored.
    if (!Steam_ReadRecord(record, &r) || r.appId != Steam_AppId()) return;
    g_pRunnerLog->Output("Steam UGC - an item was subscribed (%" PRIu64 ")\n", r.publishedFileId);
    const int32_t map = NewMap(-1, "ugc_item_subscribed");
    // Ids are 64 bits wide and go in as int64, because a double holds whole numbers exactly only
    // up to 2^53.
    DsMap_AddInt64(map, "published_file_id", static_cast<int64_t>(r.publishedFileId));
    Steam_PostResult(map);
}

// Uses the same record type as OnSubscribed; the callback number given at registration is what
// tells the two apart.
void OnUnsubscribed(const void* record) {
    StoreItemSubscribed r{};
    if (!Steam_ReadRecord(record, &r) || r.appId != Steam_AppId()) return;
    g_pRunnerLog->Output("Steam UGC - an item was unsubscribed (%" PRIu64 ")\n", r.publishedFileId);
    const int32_t map = NewMap(-1, "ugc_item_unsubscribed");
    DsMap_AddInt64(map, "published_file_id", static_cast<int64_t>(r.publishedFileId));
    Steam_PostResult(map);
}

void OnInstalled(const void* record) {
    StoreItemInstalled r{};
    if (!Steam_ReadRecord(record, &r) || r.appId != Steam_AppId()) return;
    g_pRunnerLog->Output("SteamUGC - an item was installed (%x)\n", static_cast<uint32_t>(r.publishedFileId));
    // The folder is opened before the event is posted, so the game can already write there when it
    // handles the event.
    WhitelistItem(r.publishedFileId);
    const int32_t map = NewMap(-1, "ugc_item_installed");
    DsMap_AddInt64(map, "published_file_id", static_cast<int64_t>(r.publishedFileId));
    Steam_PostResult(map);
}

// Fills a map the caller made with one item's details, for a single details request as well as for
// the entries of a query. Ids and file handles go in as int64 to keep their full 64 bits.
void AddDetails(int32_t map, const StoreUGCDetails& d) {
    DsMap_AddInt64(map, "published_file_id", static_cast<int64_t>(d.publishedFileId));
    DsMap_AddReal(map, "result", d.result);
    DsMap_AddReal(map, "file_type", d.fileType);
    DsMap_AddReal(map, "creator_app_id", Steam_Unsigned(d.creatorAppId));
    DsMap_AddReal(map, "consumer_app_id", Steam_Unsigned(d.consumerAppId));
    DsMap_AddString(map, "title", Steam_RecordText(d.title, sizeof d.title).c_str());
    DsMap_AddString(map, "description", Steam_RecordText(d.description, sizeof d.description).c_str());
    DsMap_AddInt64(map, "steam_id_owner", static_cast<int64_t>(d.ownerId));
    DsMap_AddReal(map, "time_created", Steam_Unsigned(d.timeCreated));
    DsMap_AddReal(map, "time_updated", Steam_Unsigned(d.timeUpdated));
    DsMap_AddReal(map, "time_added_to_user_list", Steam_Unsigned(d.timeAddedToUserList));
    DsMap_AddReal(map, "visibility", d.visibility);
    DsMap_AddReal(map, "banned", d.banned ? 1.0 : 0.0);
    DsMap_AddReal(map, "accepted_for_use", d.acceptedForUse ? 1.0 : 0.0);
    DsMap_AddReal(map, "tags_truncated", d.tagsTruncated ? 1.0 : 0.0);
    DsMap_AddString(map, "tags", Steam_RecordText(d.tags, sizeof d.tags).c_str());
    DsMap_AddInt64(map, "handle_file", static_cast<int64_t>(d.file));
    DsMap_AddInt64(map, "handle_preview_file", static_cast<int64_t>(d.previewFile));
    DsMap_AddString(map, "filename", Steam_RecordText(d.fileName, sizeof d.fileName).c_str());
    DsMap_AddReal(map, "file_size", d.fileSize);
    DsMap_AddReal(map, "preview_file_size", d.previewFileSize);
    DsMap_AddString(map, "url", Steam_RecordText(d.url, sizeof d.url).c_str());
    DsMap_AddReal(map, "votes_up", Steam_Unsigned(d.votesUp));
    DsMap_AddReal(map, "votes_down", Steam_Unsigned(d.votesDown));
    DsMap_AddReal(map, "score", d.score);
    DsMap_AddReal(map, "num_children", Steam_Unsigned(d.numChildren));
    // The low 32 bits of a 64-bit Steam id are the account id, the form Steam_UGCCreateQueryUserEx
    // takes.
    DsMap_AddReal(map, "account_id_owner", Steam_Unsigned(static_cast<uint32_t>(d.ownerId)));
}

// Answers Steam_UGCDownload. dest_filename is the name the game passed in, kept on the call
// result, not the resolved path that Steam was given.
void OnDownloaded(SteamCallResult* self, const void* record, bool io) {
    StoreUGCDownloadResult r{};
    // An unreadable record counts as an IO failure: the event is still posted, with result 0, so
    // the game's request doesn't stay open.
    if (!Steam_ReadRecord(record, &r)) io = true;
    const int32_t map = NewMap(self->id, "ugc_download");
    DsMap_AddReal(map, "result", io ? 0 : r.result);
    DsMap_AddString(map, "original_filename", io ? "" : Steam_RecordText(r.fileName, sizeof r.fileName).c_str());
    DsMap_AddString(map, "dest_filename", self->name.c_str());
    DsMap_AddInt64(map, "ugc_handle", io ? 0 : static_cast<int64_t>(r.file));
    Steam_PostResult(map);
}

// Posts the id of the new item, which the game then passes to Steam_UGCStartItemUpdate to give the
// item its title, content and preview.
void OnCreated(SteamCallResult* self, const void* record, bool io) {
    StoreCreateItemResult r{};
    if (!Steam_ReadRecord(record, &r)) io = true;
    const int32_t map = NewMap(self->id, "ugc_create_item");
    DsMap_AddReal(map, "result", io ? 0 : r.result);
    DsMap_AddReal(map, "legal_agreement_required", !io && r.legalAgreementRequired ? 1.0 : 0.0);
    DsMap_AddInt64(map, "published_file_id", io ? 0 : static_cast<int64_t>(r.publishedFileId));
    Steam_PostResult(map);
}

// Reports how a submitted update ended. The map holds no item id, so the game matches it by the
// request id.
void OnSubmitted(SteamCallResult* self, const void* record, bool io) {
    StoreSubmitItemUpdateResult r{};
    if (!Steam_ReadRecord(record, &r)) io = true;
    const int32_t map = NewMap(self->id, "ugc_update_item");
    DsMap_AddReal(map, "result", io ? 0 : r.result);
    DsMap_AddReal(map, "legal_agreement_required", !io && r.legalAgreementRequired ? 1.0 : 0.0);
    Steam_PostResult(map);
}

// Subscribe and unsubscribe answers are read as the same record, so the two wrappers below differ
// just in the handler's event name.
void OnSubscription(SteamCallResult* self, const void* record, bool io, const char* eventType) {
    StoreSubscribeItemResult r{};
    if (!Steam_ReadRecord(record, &r)) io = true;
    const int32_t map = NewMap(self->id, eventType);
    DsMap_AddReal(map, "result", io ? 0 : r.result);
    DsMap_AddInt64(map, "published_file_id", io ? 0 : static_cast<int64_t>(r.publishedFileId));
    Steam_PostResult(map);
}
void OnSubscribeResult(SteamCallResult* self, const void* record, bool io) {
    OnSubscription(self, record, io, "ugc_subscribe_item");
}
void OnUnsubscribeResult(SteamCallResult* self, const void* record, bool io) {
    OnSubscription(self, record, io, "ugc_unsubscribe_item");
}

// The event always has result and cached_data; the detail keys are added only when the result is
// 1.
void OnDetails(SteamCallResult* self, const void* record, bool io) {
    // The record is large: it is read in place once its size is checked.
    StoreUGCDetailsResult* r = new StoreUGCDetailsResult();
    if (!Steam_ReadRecord(record, r)) io = true;
    // A call that went through can still report a failure for the item itself, so the result comes
    // from the details and not from the call.
    const int32_t result = io ? 0 : r->details.result;
    const int32_t map = NewMap(self->id, "ugc_item_details");
    DsMap_AddReal(map, "result", result);
    DsMap_AddReal(map, "cached_data", !io && r->cachedData ? 1.0 : 0.0);
    if (result == 1) AddDetails(map, r->details);
    delete r;
    Steam_PostResult(map);
}

// Posts one page of query results as a list of maps nested in the event's map, then gives the
// query handle back to Steam.
void OnQuery(SteamCallResult* self, const void* record, bool io) {
    StoreUGCQueryCompleted r{};
    if (!Steam_ReadRecord(record, &r)) io = true;
    const int32_t result = io ? 0 : r.result;
    // Limited to one page, so a larger number in the record can't drive the loop further.
    const uint32_t count = io ? 0 : std::min(r.numResults, kUGCResultsPerPage);
    const int32_t map = NewMap(self->id, "ugc_query");
    DsMap_AddReal(map, "result", result);
    DsMap_AddReal(map, "num_results", count);
    DsMap_AddReal(map, "total_matching", io ? 0 : Steam_Unsigned(r.totalMatching));
    DsMap_AddInt64(map, "ugc_query_handle", static_cast<int64_t>(r.query));
    DsMap_AddReal(map, "cached_data", !io && r.cachedData ? 1.0 : 0.0);
    StoreUGC* u = Ugc();
    // results_list is added only for a successful query with at least one result, so the game has
    // to look at result and num_results first.
    if (result == 1 && count > 0 && u != nullptr) {
        const int32_t list = DsList_Create();
        DsMap_AddList(map, "results_list", list);
        StoreUGCDetails* d = new StoreUGCDetails();
        for (uint32_t i = 0; i < count; ++i) {
            *d = StoreUGCDetails{};
            // The record is reset before each read, so values of the previous item can't carry
            // over. An item that can't be read is skipped, which makes the list shorter than
            // num_results.
            if (!u->GetQueryUGCResult(u, r.query, i, d)) continue;
            const int32_t one = DsMap_Create();
            AddDetails(one, *d);
            DsList_AddMap(list, one);
        }
        delete d;
    }
    // Released after the loop, because GetQueryUGCResult still reads through the handle. From here
    // on it is spent: another page needs a new query, even though the map still shows the old
    // handle.
    if (u != nullptr && !io) u->ReleaseQueryUGCRequest(u, r.query);
    Steam_PostResult(map);
}

// Draws a new id, stores it on the call result for the handler to put in the event, and returns it
// to the game. The Steam call is an argument, so it has already been made when this runs. name is
// kept for handlers that report it.
double Bind(StoreCallHandle call, void (*handler)(SteamCallResult*, const void*, bool), const char* name = nullptr) {
    const int32_t id = g_HttpRequestCounter++;
    SteamCallResult* r = Steam_BindCallResult(call, handler);
    if (r != nullptr) {
        r->id = id;
        if (name != nullptr) r->name = name;
    }
    return id;
}

// A destination name the game may use: relative, and never climbing out with "..".
bool SafeDestination(const char* name) {
    // Refuses a leading slash or backslash and a drive prefix such as C:. name[1] is read only
    // once name[0] is known not to be the terminator. name must not be null.
    if (name[0] == '/' || name[0] == '\\' || (name[0] != '\0' && name[1] == ':')) return false;
    std::string part;
    for (const char* p = name;; ++p) {
        // The terminator ends a part just as a slash does, so the last part is checked too. a/..
        // and a/../b are refused; a..b and ..a pass, because a part has to equal .. exactly.
        if (*p == '/' || *p == '\\' || *p == '\0') {
            if (part == "..") return false;
            part.clear();
            if (*p == '\0') break;
        } else {
            part += *p;
        }
    }
    return true;
}

}  // namespace

// Registers the callbacks, then opens the folders of items the user is already subscribed to.
// Items that arrive while the game runs are handled by OnInstalled.
void Steam_UGC_Init() {
    s_ugcCallbacks = new CUGCCallbacks();
    Steam_RegisterCallback(&s_ugcCallbacks->subscribed, STORE_CB_ITEM_SUBSCRIBED, OnSubscribed);
    Steam_RegisterCallback(&s_ugcCallbacks->unsubscribed, STORE_CB_ITEM_UNSUBSCRIBED, OnUnsubscribed);
    Steam_RegisterCallback(&s_ugcCallbacks->installed, STORE_CB_ITEM_INSTALLED, OnInstalled);
    StoreUser* user = g_SteamInterfaces.user;
    if (user != nullptr && user->BLoggedOn(user))
        g_pRunnerLog->Output("Logged in steam user id %" PRIu64 "\n", user->GetSteamID(user));
    StoreUGC* u = Ugc();
    // The callbacks stay registered on this path, so Steam_UGC_Shutdown is still needed to take
    // them down.
    if (u == nullptr) {
        g_pRunnerLog->Output("SteamUGC is NULL, stopping init\n");
        return;
    }
    const uint32_t n = u->GetNumSubscribedItems(u);
    g_pRunnerLog->Output("Found %d subscribed items\n", static_cast<int32_t>(n));
    if (n == 0 || n > 0x7FFFFFFF) return;
    // Caps the buffer at 1,048,576 ids, or 8 MiB, however many Steam reports.
    std::vector<uint64_t> ids(std::min<uint32_t>(n, 1u << 20));
    // The number returned can differ from the number asked for, so the smaller of it and the
    // buffer size bounds the loop.
    const uint32_t got = std::min<uint32_t>(u->GetSubscribedItems(u, ids.data(), static_cast<uint32_t>(ids.size())),
                                            static_cast<uint32_t>(ids.size()));
    for (uint32_t i = 0; i < got; ++i) WhitelistItem(ids[i]);
}

// Unregisters before deleting, since the registered records are members of the struct being freed.
void Steam_UGC_Shutdown() {
    if (s_ugcCallbacks == nullptr) return;
    Steam_UnregisterCallback(&s_ugcCallbacks->subscribed);
    Steam_UnregisterCallback(&s_ugcCallbacks->unsubscribed);
    Steam_UnregisterCallback(&s_ugcCallbacks->installed);
    delete s_ugcCallbacks;
    s_ugcCallbacks = nullptr;
}

// Returns the request id, or -1 when there is no remote storage or the destination is refused. The
// id means that the download was asked for; its outcome comes in the ugc_download event.
double Steam_UGCDownload(uint64_t ugc, const char* destination) {
    StoreRemoteStorage* rs = g_SteamInterfaces.remoteStorage;
    if (rs == nullptr) return -1.0;
    char path[2048];
    // The name is checked before it is resolved, so a refused one never reaches the path lookup.
    if (!SafeDestination(destination) || !LoadSave_ResolveSavePath(path, sizeof path, destination)) {
        g_pRunnerLog->Output("steam_ugc_download: refusing destination \"%s\" outside the save area\n", destination);
        return -1.0;
    }
    // Steam writes to the resolved path, while the game's own name goes along for the event.
    return Bind(rs->UGCDownloadToLocation(rs, ugc, path, 0), OnDownloaded, destination);
}

// The returned number is the request's id, not the item's: the item's id comes with the
// ugc_create_item event.
double Steam_UGCCreateItem(int32_t consumerAppId, int32_t fileType) {
    StoreUGC* u = Ugc();
    if (u == nullptr) return -1.0;
    return Bind(u->CreateItem(u, static_cast<uint32_t>(consumerAppId), fileType), OnCreated);
}
// Sends the changes gathered under the update handle, so the setters for that handle have to be
// called before this.
double Steam_UGCSubmitItemUpdate(uint64_t update, const char* note) {
    StoreUGC* u = Ugc();
    if (u == nullptr) return -1.0;
    return Bind(u->SubmitItemUpdate(u, update, note), OnSubmitted);
}
double Steam_UGCSubscribeItem(uint64_t item) {
    StoreUGC* u = Ugc();
    if (u == nullptr) return -1.0;
    return Bind(u->SubscribeItem(u, item), OnSubscribeResult);
}
double Steam_UGCUnsubscribeItem(uint64_t item) {
    StoreUGC* u = Ugc();
    if (u == nullptr) return -1.0;
    return Bind(u->UnsubscribeItem(u, item), OnUnsubscribeResult);
}
// The cached_data key of the resulting event tells whether Steam answered from its cache.
double Steam_UGCRequestItemDetails(uint64_t item, int32_t maxAge) {
    StoreUGC* u = Ugc();
    if (u == nullptr) return -1.0;
    return Bind(u->RequestUGCDetails(u, item, static_cast<uint32_t>(maxAge)), OnDetails);
}
// query comes from one of the Steam_UGCCreateQuery functions. Filters have to be set before this
// call, and OnQuery releases the handle after reading the results.
double Steam_UGCSendQuery(uint64_t query) {
    StoreUGC* u = Ugc();
    if (u == nullptr) return -1.0;
    return Bind(u->SendQueryUGCRequest(u, query), OnQuery);
}

// Opens an update and returns the handle that the SetItem functions, the submit and the progress
// call take, or 0 when there is no UGC interface. The setters only gather changes; nothing is
// published until the submit.
int64_t Steam_UGCStartItemUpdate(int32_t consumerAppId, uint64_t item) {
    StoreUGC* u = Ugc();
    return u != nullptr ? static_cast<int64_t>(u->StartItemUpdate(u, static_cast<uint32_t>(consumerAppId), item)) : 0;
}
double Steam_UGCSetItemTitle(uint64_t update, const char* title) {
    StoreUGC* u = Ugc();
    return u != nullptr && u->SetItemTitle(u, update, title) ? 1.0 : 0.0;
}
double Steam_UGCSetItemDescription(uint64_t update, const char* description) {
    StoreUGC* u = Ugc();
    return u != nullptr && u->SetItemDescription(u, update, description) ? 1.0 : 0.0;
}
double Steam_UGCSetItemVisibility(uint64_t update, int32_t visibility) {
    StoreUGC* u = Ugc();
    return u != nullptr && u->SetItemVisibility(u, update, visibility) ? 1.0 : 0.0;
}
// An empty list returns 0 without calling Steam, so it can't be used to clear an item's tags.
double Steam_UGCSetItemTags(uint64_t update, const std::vector<const char*>& tags) {
    StoreUGC* u = Ugc();
    if (u == nullptr || tags.empty()) return 0.0;
    return u->SetItemTags(u, update, tags.data(), static_cast<int32_t>(tags.size())) ? 1.0 : 0.0;
}

double Steam_UGCSetItemContent(uint64_t update, const char* folder) {
    StoreUGC* u = Ugc();
    if (u == nullptr) return 0.0;
    char path[1024];
    // The save area is tried first, so a folder that exists in both places is taken from there and
    // not from the bundle. Resolving the path is not enough: the directory must exist.
    bool found = LoadSave_ResolveSavePath(path, sizeof path, folder) && Directory_Exists(path);
    if (!found) found = LoadSave_ResolveBundlePath(path, sizeof path, folder) && Directory_Exists(path);
    if (!found) {
        g_pRunnerLog->Output("ERROR:failed to find content directory %s\n", folder);
        return 0.0;
    }
    g_pRunnerLog->Output("Found content directory: %s\n", path);
    const bool ok = u->SetItemContent(u, update, path);
    g_pRunnerLog->Output("SetItemContent result=%d\n", ok ? 1 : 0);
    return ok ? 1.0 : 0.0;
}

// Steam needs a full path, so the game's file name is first looked up with Steam_FindLocalFile; if
// that fails, the update is left unchanged.
double Steam_UGCSetItemPreview(uint64_t update, const char* file) {
    StoreUGC* u = Ugc();
    if (u == nullptr) return 0.0;
    std::string path;
    if (!Steam_FindLocalFile(file, &path)) {
        g_pRunnerLog->Output("ERROR:failed to find preview file %s\n", file);
        return 0.0;
    }
    g_pRunnerLog->Output("found preview file: %s\n", path.c_str());
    const bool ok = u->SetItemPreview(u, update, path.c_str());
    g_pRunnerLog->Output("SetItemPreview result=%d\n", ok ? 1 : 0);
    return ok ? 1.0 : 0.0;
}

// Returns 1 whenever the UGC interface is there, even when the map id is unusable and nothing is
// written, so the state itself has to be read from status_code.
double Steam_UGCGetItemUpdateProgress(uint64_t update, int32_t mapId) {
    // Indexed by the status, so the order matters. The six names go with the 0 to 5 test below; a
    // status of 6 or -1 reads as unknown.
    static const char* const kNames[] = {"Invalid",          "PreparingConfig",      "PreparingContent",
                                         "UploadingContent", "UploadingPreviewFile", "CommittingChanges"};
    StoreUGC* u = Ugc();
    if (u == nullptr) return 0.0;
    uint64_t processed = 0, total = 0;
    const int32_t status = u->GetItemUpdateProgress(u, update, &processed, &total);
    if (mapId >= 0 && DsMap_Get(mapId) != nullptr) {
        DsMap_Clear(mapId);
        DsMap_AddReal(mapId, "status_code", status);
        DsMap_AddString(mapId, "status_string", status >= 0 && status <= 5 ? kNames[status] : "unknown");
        DsMap_AddReal(mapId, "bytes_processed", static_cast<double>(processed));
        DsMap_AddReal(mapId, "bytes_total", static_cast<double>(total));
    }
    return 1.0;
}

double Steam_UGCNumSubscribedItems() {
    StoreUGC* u = Ugc();
    return u != nullptr ? Steam_Unsigned(u->GetNumSubscribedItems(u)) : 0.0;
}

// Replaces the list's contents with the subscribed ids and returns how many were added. Without a
// UGC interface it returns 0 and leaves the list as it was.
double Steam_UGCGetSubscribedItems(int32_t listId) {
    StoreUGC* u = Ugc();
    if (listId < 0 || u == nullptr) return 0.0;
    const uint32_t n = std::min<uint32_t>(u->GetNumSubscribedItems(u), 1u << 20);
    std::vector<uint64_t> ids(n);
    // With n at 0 the vector may have no storage, so Steam isn't called. The list is still cleared
    // below, so no old ids remain in it.
    const uint32_t got = n == 0 ? 0 : std::min(u->GetSubscribedItems(u, ids.data(), n), n);
    DsList_Clear(listId);
    for (uint32_t i = 0; i < got; ++i) DsList_AddInt64(listId, static_cast<int64_t>(ids[i]));
    return got;
}

double Steam_UGCGetItemInstallInfo(uint64_t item, int32_t mapId) {
    StoreUGC* u = Ugc();
    if (u == nullptr) return 0.0;
    const bool useMap = mapId >= 0 && DsMap_Get(mapId) != nullptr;
    // Cleared before the lookup, so a failed one leaves an empty map and not the values of an
    // earlier item.
    if (useMap) DsMap_Clear(mapId);
    const uint32_t state = u->GetItemState(u, item);
    uint64_t size = 0;
    uint32_t stamp = 0;
    char folder[512] = {};
    if (!u->GetItemInstallInfo(u, item, &size, folder, sizeof folder, &stamp)) return 0.0;
    if (useMap) {
        DsMap_AddReal(mapId, "size_on_disk", static_cast<double>(size));
        DsMap_AddReal(mapId, "legacy_item", (state & kStateLegacy) != 0 ? 1.0 : 0.0);
        DsMap_AddString(mapId, "folder", Steam_RecordText(folder, sizeof folder).c_str());
    }
    // Reading an item's info also opens its folder, in case neither the start-up scan nor the
    // installed callback has done so.
    WhitelistItem(item);
    return 1.0;
}

// Returns 0 with an emptied map when Steam has no download info for the item. A 1 means the lookup
// worked, not that a download is running; is_downloading tells that.
double Steam_UGCGetItemUpdateInfo(uint64_t item, int32_t mapId) {
    StoreUGC* u = Ugc();
    if (u == nullptr) return 0.0;
    const bool useMap = mapId >= 0 && DsMap_Get(mapId) != nullptr;
    if (useMap) DsMap_Clear(mapId);
    uint64_t downloaded = 0, total = 0;
    if (!u->GetItemDownloadInfo(u, item, &downloaded, &total)) return 0.0;
    const uint32_t state = u->GetItemState(u, item);
    if (useMap) {
        DsMap_AddReal(mapId, "needs_update", (state & kStateNeedsUpdate) != 0 ? 1.0 : 0.0);
        DsMap_AddReal(mapId, "is_downloading", (state & kStateDownloading) != 0 ? 1.0 : 0.0);
        DsMap_AddReal(mapId, "bytes_downloaded", static_cast<double>(downloaded));
        DsMap_AddReal(mapId, "bytes_total", static_cast<double>(total));
    }
    return 1.0;
}

// Lists items for the current user. The cast keeps the low 32 bits of the Steam id, its account
// id. The creator app is passed as 0 and the consumer app is this game; the Ex form lets the
// caller choose them.
int64_t Steam_UGCCreateQueryUser(int32_t listType, int32_t matchType, int32_t sortOrder, int32_t page) {
    StoreUGC* u = Ugc();
    if (u == nullptr) return 0;
    const uint32_t account = static_cast<uint32_t>(Steam_GetUserSteamId());
    return static_cast<int64_t>(u->CreateQueryUserUGCRequest(u, account, listType, matchType, sortOrder, 0,
                                                             Steam_AppId(), static_cast<uint32_t>(page)));
}
// The casts keep the bit pattern, so an id above 2147483647 that arrives as a negative int32 still
// comes out right: -1 becomes 4294967295.
int64_t Steam_UGCCreateQueryUserEx(int32_t listType, int32_t matchType, int32_t sortOrder, int32_t page,
                                   int32_t accountId, int32_t creatorAppId, int32_t consumerAppId) {
    StoreUGC* u = Ugc();
    if (u == nullptr) return 0;
    return static_cast<int64_t>(u->CreateQueryUserUGCRequest(
        u, static_cast<uint32_t>(accountId), listType, matchType, sortOrder, static_cast<uint32_t>(creatorAppId),
        static_cast<uint32_t>(consumerAppId), static_cast<uint32_t>(page)));
}
// Asks across all users, so it takes no account or list type. The returned handle is filtered and
// sent in the same way as a user query.
int64_t Steam_UGCCreateQueryAll(int32_t queryType, int32_t matchType, int32_t page) {
    StoreUGC* u = Ugc();
    if (u == nullptr) return 0;
    return static_cast<int64_t>(
        u->CreateQueryAllUGCRequest(u, queryType, matchType, 0, Steam_AppId(), static_cast<uint32_t>(page)));
}
int64_t Steam_UGCCreateQueryAllEx(int32_t queryType, int32_t matchType, int32_t page, int32_t creatorAppId,
                                  int32_t consumerAppId) {
    StoreUGC* u = Ugc();
    if (u == nullptr) return 0;
    return static_cast<int64_t>(
        u->CreateQueryAllUGCRequest(u, queryType, matchType, static_cast<uint32_t>(creatorAppId),
                                    static_cast<uint32_t>(consumerAppId), static_cast<uint32_t>(page)));
}

// Single entry point for the query filters: which decides whether text or value is used, and the
// other is ignored. For the on/off settings a nonzero value means true.
double Steam_UGCQuerySet(SteamQuerySetter which, uint64_t q, const char* text, int32_t value) {
    StoreUGC* u = Ugc();
    if (u == nullptr) return 0.0;
    // Stays false when no case matches which, so the game gets 0.
    bool ok = false;
    switch (which) {
        case QUERY_CLOUD_FILENAME_FILTER: ok = u->SetCloudFileNameFilter(u, q, text); break;
        case QUERY_MATCH_ANY_TAG: ok = u->SetMatchAnyTag(u, q, value != 0); break;
        case QUERY_SEARCH_TEXT: ok = u->SetSearchText(u, q, text); break;
        case QUERY_RANKED_BY_TREND_DAYS: ok = u->SetRankedByTrendDays(u, q, static_cast<uint32_t>(value)); break;
        case QUERY_ADD_REQUIRED_TAG: ok = u->AddRequiredTag(u, q, text); break;
        case QUERY_ADD_EXCLUDED_TAG: ok = u->AddExcludedTag(u, q, text); break;
        case QUERY_RETURN_LONG_DESCRIPTION: ok = u->SetReturnLongDescription(u, q, value != 0); break;
        case QUERY_RETURN_TOTAL_ONLY: ok = u->SetReturnTotalOnly(u, q, value != 0); break;
        case QUERY_ALLOW_CACHED_RESPONSE: ok = u->SetAllowCachedResponse(u, q, static_cast<uint32_t>(value)); break;
    }
    return ok ? 1.0 : 0.0;
}
