// In-app purchases: the store state, the product and purchase tables, the requests deferred while
// the store is busy and the queue of store answers, drained once a step into the In-App Purchase
// event (other event 66) whose map scripts read through iap_data. There is no store on this
// platform: activating answers at once that it is unavailable.
#pragma once

#include <cstdint>

// Creates the answers' lock and registers the 15 purchase built-ins.
void InitIAPFunctions();

// Store answers, from any thread: each queues one answer for the next asynchronous phase, where
// it becomes one event. A JSON answer that does not parse is reported on the runner log there and
// raises no event.
void IAP_PostStatus(int32_t status);
void IAP_PostRestoreResult(int32_t result);
void IAP_PostProductDetails(const char* json);
void IAP_PostPurchase(const char* json);
void IAP_PostConsume(const char* json);

// Once a step, before the other asynchronous requests: every queued answer, oldest first, is
// handled and raised as event 66 with its map in iap_data, then the map goes.
void IAP_ProcessEvents();

// The map of the event being raised (iap_data), -1 when none.
int32_t IAP_CurrentData();
// The store state (-2 not activated, -1 unavailable, 0 activating, 1 available, 2 busy, 3 restoring).
int32_t IAP_StoreState();
// Forgets products, purchases, requests and answers (the process's state at start).
void IAP_Reset();
