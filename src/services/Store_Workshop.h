// The store's workshop items: creating and updating items, subscribing, queries of item lists
// and details, downloading an item's file and tracking installed items, whose folders the game
// may then write through the file sandbox.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

void Steam_UGC_Init();
void Steam_UGC_Shutdown();

// Requests answering with event 69: the request id, or -1 when refused before it was sent.
double Steam_UGCDownload(uint64_t ugc, const char* destination);
double Steam_UGCCreateItem(int32_t consumerAppId, int32_t fileType);
double Steam_UGCSubmitItemUpdate(uint64_t update, const char* note);
double Steam_UGCSubscribeItem(uint64_t item);
double Steam_UGCUnsubscribeItem(uint64_t item);
double Steam_UGCRequestItemDetails(uint64_t item, int32_t maxAge);
double Steam_UGCSendQuery(uint64_t query);

int64_t Steam_UGCStartItemUpdate(int32_t consumerAppId, uint64_t item);
double Steam_UGCSetItemTitle(uint64_t update, const char* title);
double Steam_UGCSetItemDescription(uint64_t update, const char* description);
double Steam_UGCSetItemVisibility(uint64_t update, int32_t visibility);
double Steam_UGCSetItemTags(uint64_t update, const std::vector<const char*>& tags);
double Steam_UGCSetItemContent(uint64_t update, const char* folder);
double Steam_UGCSetItemPreview(uint64_t update, const char* file);
double Steam_UGCGetItemUpdateProgress(uint64_t update, int32_t mapId);
double Steam_UGCNumSubscribedItems();
double Steam_UGCGetSubscribedItems(int32_t listId);
double Steam_UGCGetItemInstallInfo(uint64_t item, int32_t mapId);
double Steam_UGCGetItemUpdateInfo(uint64_t item, int32_t mapId);
int64_t Steam_UGCCreateQueryUser(int32_t listType, int32_t matchType, int32_t sortOrder, int32_t page);
int64_t Steam_UGCCreateQueryUserEx(int32_t listType, int32_t matchType, int32_t sortOrder, int32_t page,
                                   int32_t accountId, int32_t creatorAppId, int32_t consumerAppId);
int64_t Steam_UGCCreateQueryAll(int32_t queryType, int32_t matchType, int32_t page);
int64_t Steam_UGCCreateQueryAllEx(int32_t queryType, int32_t matchType, int32_t page, int32_t creatorAppId,
                                  int32_t consumerAppId);

// The query setters, in the family's order.
enum SteamQuerySetter : int32_t {
    QUERY_CLOUD_FILENAME_FILTER,
    QUERY_MATCH_ANY_TAG,
    QUERY_SEARCH_TEXT,
    QUERY_RANKED_BY_TREND_DAYS,
    QUERY_ADD_REQUIRED_TAG,
    QUERY_ADD_EXCLUDED_TAG,
    QUERY_RETURN_LONG_DESCRIPTION,
    QUERY_RETURN_TOTAL_ONLY,
    QUERY_ALLOW_CACHED_RESPONSE
};
double Steam_UGCQuerySet(SteamQuerySetter which, uint64_t query, const char* text, int32_t value);

// The most results one query answer lists (one page).
constexpr uint32_t kUGCResultsPerPage = 50;
