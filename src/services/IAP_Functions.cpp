/*
 * Turns script purchase calls into requests to the platform's store, and the store's answers into
 * events. Built-ins hand a Request to Submit, which runs, defers or drops it by s_state;
 * ProcessRequest marks the store busy and calls the platform. Answers queue in s_answers under the
 * lock from whatever thread posts them. IAP_ProcessEvents later takes them on the main thread,
 * where Handle updates the tables and CommonEnd reopens the store and starts one deferred request,
 * before event 66 is raised. The state, the tables and the deferred queue have no lock, so they
 * belong to the main thread.
 */
#include "services/IAP_Functions.h"

#include "builtins/Json_Convert.h"
#include "data/DS_Functions.h"
#include "data/DS_List.h"
#include "data/DS_Map.h"
#include "foundation/Console.h"
#include "foundation/Mutex.h"
#include "runner/Event_Class.h"
#include "runner/Event_Dispatch.h"
#include "services/Platform_Queries.h"
#include "vm/Argument_Convert.h"
#include "vm/Code_Error.h"
#include "vm/Code_Function.h"
#include "vm/RValue.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// A number of an answer as an integer of type T: NaN gives 0, values past the type's range its
// nearest end (a store's answer is outside input).
template <typename T>
T AnswerInteger(double n) {
    if (std::isnan(n)) return 0;
    if (n <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    // The largest int64 rounds up to 2^63 as a double, a value the type cannot hold. Comparing
    // with >= catches it before the cast, which would be undefined there.
    if (n >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return static_cast<T>(n);
}

// One entry of the product table, whose position is the index scripts may use in place of the id.
// verified turns true when a details answer fills the entry; until then iap_product_details keeps
// asking the store.
struct Product {
    std::string id, title, description, price, type;
    bool verified = false;
};

// One purchase record. Its position in s_purchases is the number scripts hold, so a consumed
// record is blanked for reuse (used false) rather than erased, which would shift the numbers after
// it.
struct Purchase {
    bool used = false;
    std::string product, order, receipt, payload, token;
    int32_t state = -2;  // -2 until the store reports it; 0 purchased
    int64_t time = 0;
    int32_t response = 0;
};

enum RequestType : int32_t { kActivate = 0, kAcquire = 1, kConsume = 2, kDetails = 3, kRestore = 4 };

// A call on its way to the store. It carries the product's id as text, so a deferred request does
// not depend on the table it was looked up in. purchaseIndex is the record slot of an acquire and
// -1 for the other types.
struct Request {
    int32_t type;
    std::string product;
    std::string payload;
    int32_t purchaseIndex;
};

// These values reach scripts as "type" in the event map, so renumbering them changes what games
// see.
enum AnswerType : int32_t { kStatus = 0, kProductDetails = 1, kPurchaseAnswer = 2, kConsumeAnswer = 3, kRestoreAnswer = 4 };

// A store answer as it waits for the asynchronous phase: its map is made there, on the main thread.
struct Answer {
    int32_t type;
    int32_t value;     // status or restore result
    std::string json;  // the other answers' text
};

int32_t s_state = -2;
std::vector<Product> s_products;
std::vector<Purchase> s_purchases;
// Requests made while the store was activating or busy, oldest first. CommonEnd takes one from the
// front per finished answer.
std::deque<Request> s_deferred;
std::vector<Answer> s_answers;
Mutex* s_answersLock = nullptr;
std::once_flag s_lockOnce;
int32_t s_iapData = -1;

// call_once lets an answer from another thread and the main thread both ask first: one creates the
// lock, the other waits and gets the same one.
Mutex& AnswersLock() {
    std::call_once(s_lockOnce, [] { s_answersLock = new Mutex("comsiapevents"); });
    return *s_answersLock;
}

// Only queues the answer. Posting from inside a platform call is therefore harmless to s_state and
// the tables, which change when IAP_ProcessEvents runs.
void PostAnswer(Answer answer) {
    Mutex& lock = AnswersLock();
    lock.Lock();
    s_answers.push_back(std::move(answer));
    lock.Unlock();
}

// ---- ds_map reading ----

// The value of a text key of a map, copied into out (undefined when absent). False when absent.
bool MapGet(int32_t mapId, const char* key, RValue* out) {
    CDS_Map* map = DsMap_Get(mapId);
    if (map == nullptr) return false;
    RValue k{};
    RValue_InitString(&k, key);
    RValue spare{};
    const RValue* v = map->FindValue(k, &spare);
    // Copied out before spare and the key are released, so the caller's value does not depend on
    // either. The caller frees it.
    if (v != nullptr) COPY_RValue(out, v);
    FREE_RValue(&spare);
    FREE_RValue(&k);
    return v != nullptr;
}

// Leaves out as it was when the key is absent or holds something other than text, so callers can
// preset a default or try another key after a false.
bool MapText(int32_t mapId, const char* key, std::string* out) {
    RValue v{};
    v.kind = VALUE_UNDEFINED;
    bool ok = MapGet(mapId, key, &v) && RValue_IsString(&v);
    if (ok) {
        const char* text = RValue_GetString(&v);
        *out = text != nullptr ? text : "";
    }
    FREE_RValue(&v);
    return ok;
}

// The number counterpart of MapText, with the same rule: out keeps its earlier value on false.
bool MapNumber(int32_t mapId, const char* key, double* out) {
    RValue v{};
    v.kind = VALUE_UNDEFINED;
    bool ok = MapGet(mapId, key, &v) && RValue_IsNumber(&v);
    if (ok) *out = RValue_ConvertReal(&v);
    FREE_RValue(&v);
    return ok;
}

void MapRemove(int32_t mapId, const char* key) {
    CDS_Map* map = DsMap_Get(mapId);
    if (map == nullptr) return;
    RValue k{};
    RValue_InitString(&k, key);
    map->Delete(k);
    FREE_RValue(&k);
}

// ---- products and purchases ----

void FillProduct(Product& p, int32_t mapId) {
    MapText(mapId, "id", &p.id);
    MapText(mapId, "title", &p.title);
    MapText(mapId, "description", &p.description);
    double price = 0;
    // A text price is kept as written. A numeric one becomes text with two decimals, so 1.5 is
    // stored as "1.50".
    if (!MapText(mapId, "price", &p.price) && MapNumber(mapId, "price", &price)) {
        char text[64];
        std::snprintf(text, sizeof text, "%.2f", price);
        p.price = text;
    }
    if (!MapText(mapId, "type", &p.type)) MapText(mapId, "itemType", &p.type);
}

// Adds products from either form of iap_activate's argument. A text is decoded as a JSON object
// whose keys are product ids; otherwise the argument is the id of a list whose entries are map
// ids. Entries are appended without a check for duplicates, and lookups then find the earliest.
void LoadProducts(const RValue* arg) {
    if (RValue_IsString(arg)) {
        const char* text = RValue_GetString(arg);
        const int32_t decoded = Json_DecodeToMap(text != nullptr ? text : "", -1);
        CDS_Map* map = DsMap_Get(decoded);
        if (map == nullptr) return;
        for (DsMapEntry* e = map->FindFirst(); e != nullptr; e = map->FindNext(e->key)) {
            if (!RValue_IsString(&e->key)) continue;
            Product p;
            const char* key = RValue_GetString(&e->key);
            p.id = key != nullptr ? key : "";
            if (RValue_IsNumber(&e->value) && RValue_ConvertReal(&e->value) >= 0) {
                FillProduct(p, static_cast<int32_t>(RValue_ConvertReal(&e->value)));
                // FillProduct may have replaced the id with the map's own "id"; the key it was
                // listed under wins.
                p.id = key != nullptr ? key : "";
            }
            s_products.push_back(std::move(p));
        }
        // The products hold their own copies of the texts by now, so the decoded map can go.
        DsMap_Destroy(decoded);
        return;
    }
    CDS_List* list = g_DsLists.Get(static_cast<int32_t>(std::lround(RValue_ConvertReal(arg))));
    if (list == nullptr) return;
    for (int32_t i = 0; i < list->Size(); ++i) {
        const RValue* entry = list->At(i);
        if (entry == nullptr || !RValue_IsNumber(entry)) continue;
        const double id = RValue_ConvertReal(entry);
        if (id < 0) continue;
        Product p;
        FillProduct(p, static_cast<int32_t>(id));
        s_products.push_back(std::move(p));
    }
}

// A product named by an index (real) or an id (text); -1 when none.
int32_t FindProduct(const RValue* arg) {
    if (RValue_IsString(arg)) {
        const char* id = RValue_GetString(arg);
        for (size_t i = 0; i < s_products.size(); ++i)
            if (s_products[i].id == (id != nullptr ? id : "")) return static_cast<int32_t>(i);
        return -1;
    }
    const double d = RValue_ConvertReal(arg);
    // Written as !(d >= 0) so that NaN is refused too. A fraction is cut off: with three products
    // 2.9 names index 2, while 3 gives -1.
    if (!(d >= 0) || d >= static_cast<double>(s_products.size())) return -1;
    return static_cast<int32_t>(d);
}
int32_t FindProductById(const std::string& id) {
    for (size_t i = 0; i < s_products.size(); ++i)
        if (s_products[i].id == id) return static_cast<int32_t>(i);
    return -1;
}

// ---- requests ----

void ProcessRequest(const Request& r) {
    switch (r.type) {
    case kActivate:
        // State 0 holds until the status answer is handled. The platform gets IAP_PostStatus as
        // its callback, so even an immediate answer just waits in the queue.
        s_state = 0;
        Platform_StoreActivate(IAP_PostStatus);
        break;
    case kAcquire:
        s_state = 2;
        Platform_StoreAcquire(r.product.c_str(), r.payload.c_str(), r.purchaseIndex);
        break;
    case kConsume:
        s_state = 2;
        Platform_StoreConsume(r.product.c_str());
        break;
    case kDetails:
        s_state = 2;
        Platform_StoreProductDetails(r.product.c_str());
        break;
    case kRestore:
        // While restoring, Submit drops new requests instead of deferring them; the restore answer
        // ends this through CommonEnd.
        s_state = 3;
        Platform_StoreRestore();
        break;
    default: s_state = 1; break;
    }
}

// Decides a request's fate by the store state: 0 and 2 defer it, 1 runs it unless it is another
// activate, -2 and -1 let only an activate through, and 3 drops it. An activate after a failed one
// is thus a fresh try.
void Submit(Request r) {
    switch (s_state) {
    case 0:
    case 2:
        g_pRunnerLog->Output("BILLING: Request deferred, store isn't available right now\n");
        s_deferred.push_back(std::move(r));
        return;
    case 1:
        if (r.type == kActivate) {
            g_pRunnerLog->Output("BILLING: Activate request ignored; Store has already loaded\n");
            return;
        }
        ProcessRequest(r);
        return;
    case -2:
    case -1:
        if (r.type != kActivate) {
            g_pRunnerLog->Output("BILLING: Request ignored; Store is not available\n");
            return;
        }
        ProcessRequest(r);
        return;
    default: return;  // restoring: dropped
    }
}

// ---- built-ins ----

void F_IapActivate(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    RValue_SetReal(result, 0.0);
    if (argc < 1) return;
    // The products are added before Submit looks at the state, so a second iap_activate on a
    // loaded store still extends the table although its request is ignored.
    LoadProducts(&args[0]);
    Submit(Request{kActivate, {}, {}, -1});
}

void F_IapStatus(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { RValue_SetReal(result, s_state); }

// The argument as a script gave it: a text as it is, a number in the shortest form.
std::string ArgumentText(const RValue* arg) {
    if (RValue_IsString(arg)) {
        const char* t = RValue_GetString(arg);
        return t != nullptr ? t : "";
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", RValue_ConvertReal(arg));
    return text;
}

namespace {
// A new purchase record: the first slot a consume emptied, else one more at the end.
int32_t NewPurchaseSlot() {
    // The slot comes back with used still false, so the caller must set it or store a used record
    // there; otherwise the next call hands out the same slot. With records 0 to 2 and 1 consumed
    // the answer is 1; with none free it is 3.
    for (size_t i = 0; i < s_purchases.size(); ++i)
        if (!s_purchases[i].used) {
            s_purchases[i] = Purchase{};
            return static_cast<int32_t>(i);
        }
    s_purchases.push_back(Purchase{});
    return static_cast<int32_t>(s_purchases.size()) - 1;
}
}  // namespace

// Returns the number of the new purchase record at once. It does not tell that the purchase
// succeeded: the record's state stays -2 until a purchase answer fills it.
void F_IapAcquire(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t product = FindProduct(&args[0]);
    if (product < 0) {
        g_pRunnerLog->Output("BILLING(R): Error, product %s does not exist\n", ArgumentText(&args[0]).c_str());
        RValue_SetReal(result, -1.0);
        return;
    }
    const char* payload = RValue_IsString(&args[1]) ? RValue_GetString(&args[1]) : nullptr;
    const int32_t slot = NewPurchaseSlot();
    s_purchases[slot].used = true;
    s_purchases[slot].product = s_products[product].id;
    // The slot travels with the request so that the store's answer can name it as "purchaseIndex",
    // which ChooseSlot tries first.
    Submit(Request{kAcquire, s_products[product].id, payload != nullptr ? payload : "", slot});
    RValue_SetReal(result, slot);
}

// A result of 0 means the product is known and the request went to Submit. The purchase record is
// left alone here; HandleConsume blanks it once the store confirms.
void F_IapConsume(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    RValue_SetReal(result, 0.0);
    const int32_t product = FindProduct(&args[0]);
    if (product < 0) {
        g_pRunnerLog->Output("BILLING(R): Error, product %s does not exist\n", ArgumentText(&args[0]).c_str());
        RValue_SetReal(result, -1.0);
        return;
    }
    Submit(Request{kConsume, s_products[product].id, {}, -1});
}

// Takes the product id as text, matched with its case; a number gives 0. Only records the store
// reported as purchased count, so one still waiting at -2 does not.
void F_IapIsPurchased(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const char* id = RValue_IsString(&args[0]) ? RValue_GetString(&args[0]) : nullptr;
    bool found = false;
    for (const Purchase& p : s_purchases)
        if (p.used && id != nullptr && p.product == id && p.state == 0) found = true;
    RValue_SetReal(result, found ? 1 : 0);
}

void F_IapEnumerateProducts(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    RValue_SetReal(result, 0.0);
    const int32_t listId = Argument_GetInt32(args, 0);
    CDS_List* list = g_DsLists.Get(listId);
    if (list == nullptr) return Code_Error("Data structure with index does not exist.", false);
    // Ids are added after whatever the list already holds, in table order.
    for (const Product& p : s_products) {
        RValue v{};
        RValue_InitString(&v, p.id.c_str());
        list->Add(v);
        FREE_RValue(&v);
    }
}

void F_IapRestoreAll(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    RValue_SetReal(result, 0.0);
    Submit(Request{kRestore, {}, {}, -1});
}

void AddText(int32_t mapId, const char* key, const std::string& text) { DsMap_AddString(mapId, key, text.c_str()); }

void F_IapProductDetails(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    RValue_SetReal(result, 0.0);
    const int32_t product = FindProduct(&args[0]);
    if (product < 0) return;
    // The answer comes in a later event, so this call fills the map with what is known now and
    // "verified" 0. A script can read the full details when that event arrives.
    if (!s_products[product].verified) Submit(Request{kDetails, s_products[product].id, {}, -1});
    const Product& p = s_products[product];
    const int32_t mapId = static_cast<int32_t>(std::lround(Argument_GetReal(args, 1)));
    if (DsMap_Get(mapId) == nullptr) return Code_Error("Data structure with index does not exist.", false);
    DsMap_Clear(mapId);
    AddText(mapId, "id", p.id);
    // Unknown fields are left out rather than added empty, so a script can test for the key.
    if (!p.title.empty()) AddText(mapId, "title", p.title);
    if (!p.description.empty()) AddText(mapId, "description", p.description);
    if (!p.price.empty()) AddText(mapId, "price", p.price);
    if (!p.type.empty()) AddText(mapId, "type", p.type);
    DsMap_AddReal(mapId, "verified", p.verified ? 1 : 0);
    RValue_SetReal(result, 1.0);
}

// Finds the record by order id when given text, or by slot number otherwise. A blanked or unknown
// record answers 0 and leaves the map untouched.
void F_IapPurchaseDetails(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    RValue_SetReal(result, 0.0);
    int32_t slot = -1;
    if (RValue_IsString(&args[0])) {
        const char* order = RValue_GetString(&args[0]);
        for (size_t i = 0; i < s_purchases.size(); ++i)
            if (s_purchases[i].used && order != nullptr && s_purchases[i].order == order) slot = static_cast<int32_t>(i);
    } else {
        const double d = RValue_ConvertReal(&args[0]);
        // NaN fails both comparisons and leaves the slot at -1.
        if (d >= 0 && d < static_cast<double>(s_purchases.size())) slot = static_cast<int32_t>(d);
    }
    if (slot < 0 || !s_purchases[slot].used) return;
    const Purchase& p = s_purchases[slot];
    const int32_t mapId = static_cast<int32_t>(std::lround(Argument_GetReal(args, 1)));
    if (DsMap_Get(mapId) == nullptr) return Code_Error("Data structure with index does not exist.", false);
    DsMap_Clear(mapId);
    // Unlike the product details, empty texts are added too, so a record still waiting for the
    // store shows its keys with "status" -2.
    AddText(mapId, "product", p.product);
    AddText(mapId, "order", p.order);
    AddText(mapId, "receipt", p.receipt);
    AddText(mapId, "payload", p.payload);
    AddText(mapId, "token", p.token);
    DsMap_AddReal(mapId, "status", p.state);
    DsMap_AddReal(mapId, "time", static_cast<double>(p.time));
    DsMap_AddReal(mapId, "response", p.response);
    RValue_SetReal(result, 1.0);
}

// Serves the five retired names of the table, so scripts that call them get this message instead
// of an unknown function.
void F_IapDeprecated(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    RValue_SetReal(result, 0.0);
    Error_Show("IAP routine has been deprecated", true);
}

// ---- answers ----

void CommonEnd() {
    s_state = 1;
    if (s_deferred.empty()) return;
    Request r = std::move(s_deferred.front());
    s_deferred.pop_front();
    g_pRunnerLog->Output("BILLING: Executing deferred request=%d\n", r.type);
    ProcessRequest(r);
}

// Replaces the whole product entry, so a field the answer lacks becomes empty. The position is
// kept for a known id; an unknown one is added at the end.
void HandleProductDetails(int32_t eventMap, int32_t answerMap) {
    Product parsed;
    MapText(answerMap, "productId", &parsed.id);
    MapText(answerMap, "title", &parsed.title);
    MapText(answerMap, "price", &parsed.price);
    MapText(answerMap, "description", &parsed.description);
    MapText(answerMap, "type", &parsed.type);
    int32_t index = FindProductById(parsed.id);
    if (index < 0) {
        s_products.push_back(Product{});
        index = static_cast<int32_t>(s_products.size()) - 1;
    }
    parsed.verified = true;
    s_products[index] = parsed;
    AddText(eventMap, "product", parsed.id);
    DsMap_AddReal(eventMap, "index", index);
}

// Picks the record an answer belongs to, from the surest match to the weakest: the slot the answer
// names if it holds the same product, a record with the same order id, a purchased record of the
// same product, then a new slot. An order "A1" reported again thus updates its old record instead
// of adding one. Without a product id the named slot is only checked for range and may come back
// as -1.
int32_t ChooseSlot(const Purchase& parsed, bool hasProduct, int32_t named) {
    const bool namedValid = named >= 0 && named < static_cast<int32_t>(s_purchases.size());
    if (!hasProduct) return namedValid ? named : -1;
    if (namedValid && s_purchases[named].used && strcasecmp(s_purchases[named].product.c_str(), parsed.product.c_str()) == 0)
        return named;
    for (size_t i = 0; i < s_purchases.size(); ++i)
        if (s_purchases[i].used && !parsed.order.empty() && s_purchases[i].order == parsed.order) return static_cast<int32_t>(i);
    for (size_t i = 0; i < s_purchases.size(); ++i)
        if (s_purchases[i].used && s_purchases[i].state == 0 && s_purchases[i].product == parsed.product)
            return static_cast<int32_t>(i);
    return NewPurchaseSlot();
}

void HandlePurchase(int32_t eventMap, int32_t answerMap) {
    Purchase parsed;
    parsed.used = true;
    const bool hasProduct = MapText(answerMap, "productId", &parsed.product);
    MapText(answerMap, "orderId", &parsed.order);
    MapText(answerMap, "purchaseToken", &parsed.token);
    MapText(answerMap, "developerPayload", &parsed.payload);
    MapText(answerMap, "receipt", &parsed.receipt);
    double n = 0;
    if (MapNumber(answerMap, "purchaseState", &n)) parsed.state = AnswerInteger<int32_t>(n);
    if (MapNumber(answerMap, "response", &n)) parsed.response = AnswerInteger<int32_t>(n);
    int32_t named = -1;
    // The range is tested before the cast, which is undefined for values outside int32. NaN fails
    // the test too, and named stays -1.
    if (MapNumber(answerMap, "purchaseIndex", &n) && n >= -2147483648.0 && n < 2147483648.0) named = static_cast<int32_t>(n);
    if (MapNumber(answerMap, "purchaseTime", &n) && std::isfinite(n))
        parsed.time = AnswerInteger<int64_t>(std::trunc(n));
    const int32_t slot = ChooseSlot(parsed, hasProduct, named);
    // The record is overwritten as a whole, with used already true, which also claims a new slot.
    // An answer without a product id changes no record, yet the event still carries its index and
    // response.
    if (slot >= 0 && hasProduct) s_purchases[slot] = parsed;
    DsMap_AddReal(eventMap, "index", slot);
    DsMap_AddReal(eventMap, "response", parsed.response);
}

void HandleConsume(int32_t eventMap, int32_t answerMap) {
    std::string product, token, consumed;
    MapText(answerMap, "productId", &product);
    MapText(answerMap, "token", &token);
    MapText(answerMap, "consumed", &consumed);
    // "consumed" is read as text in whatever case, so "True" counts. Anything else leaves the
    // records alone and reports 0 to the script.
    const bool done = strcasecmp(consumed.c_str(), "true") == 0;
    if (done) {
        g_pRunnerLog->Output("BILLING(R): Product %s has been consumed\n", product.c_str());
        for (size_t i = 0; i < s_purchases.size(); ++i) {
            Purchase& p = s_purchases[i];
            // The token must match as well as the product, so another purchase of the same product
            // survives.
            if (p.used && p.product == product && p.token == token) {
                g_pRunnerLog->Output("BILLING(R): Invalidating purchase %d\n", static_cast<int32_t>(i));
                p = Purchase{};
            }
        }
    }
    AddText(eventMap, "product", product);
    DsMap_AddReal(eventMap, "consumed", done ? 1 : 0);
}

// Handles one answer into its event map.
void Handle(const Answer& a, int32_t eventMap, int32_t answerMap) {
    switch (a.type) {
    case kStatus:
        if (a.value != 0) {
            // The store could not be activated. CommonEnd is skipped, so deferred requests stay
            // queued until some later answer reaches it.
            s_state = -1;
            return;
        }
        break;
    case kProductDetails:
    case kPurchaseAnswer:
    case kConsumeAnswer: {
        if (a.type == kProductDetails) HandleProductDetails(eventMap, answerMap);
        if (a.type == kPurchaseAnswer) HandlePurchase(eventMap, answerMap);
        if (a.type == kConsumeAnswer) HandleConsume(eventMap, answerMap);
        // The handlers have copied what they need. This releases the map IAP_ProcessEvents
        // decoded, which must not be used after Handle.
        if (answerMap >= 0) DsMap_Destroy(answerMap);
        MapRemove(eventMap, "json");
        // Details that arrive during activation do not finish it; the status answer does. Calling
        // CommonEnd here would start deferred requests too early.
        if (a.type == kProductDetails && s_state == 0) return;
        // Likewise purchases reported while activating or restoring: several may come before the
        // status or restore answer that ends the operation.
        if (a.type == kPurchaseAnswer && (s_state == 0 || s_state == 3)) return;
        break;
    }
    case kRestoreAnswer: break;
    default: return;
    }
    CommonEnd();
}

// Each row gives the script name, its body and its argument count. The bodies read args[0] and
// args[1] without testing argc, except iap_activate, whose minimum is lowered to 0 below.
const BuiltinRegistration kIAPFunctions[] = {
    {"iap_activate", F_IapActivate, 1},
    {"iap_status", F_IapStatus, 0},
    {"iap_acquire", F_IapAcquire, 2},
    {"iap_consume", F_IapConsume, 1},
    {"iap_is_purchased", F_IapIsPurchased, 1},
    {"iap_enumerate_products", F_IapEnumerateProducts, 1},
    {"iap_restore_all", F_IapRestoreAll, 0},
    {"iap_product_details", F_IapProductDetails, 2},
    {"iap_purchase_details", F_IapPurchaseDetails, 2},
    {"iap_store_status", F_IapStatus, 0},
    {"iap_event_queue", F_IapDeprecated, 0},
    {"iap_product_status", F_IapDeprecated, 1},
    {"iap_is_downloaded", F_IapDeprecated, 1},
    {"iap_product_files", F_IapDeprecated, 2},
    {"iap_files_purchased", F_IapDeprecated, 0},
};
// Fails the build when a row is added or lost without this count being changed as well.
static_assert(sizeof kIAPFunctions / sizeof kIAPFunctions[0] == 15);

}  // namespace

void InitIAPFunctions() {
    AnswersLock();
    Function_AddFamily(kIAPFunctions, sizeof kIAPFunctions / sizeof kIAPFunctions[0]);
    // iap_activate without its argument does nothing rather than failing the call.
    Function_SetFewestArguments("iap_activate", 0);
}

void IAP_PostStatus(int32_t status) { PostAnswer(Answer{kStatus, status, {}}); }
void IAP_PostRestoreResult(int32_t result) { PostAnswer(Answer{kRestoreAnswer, result, {}}); }

// The answers' texts are parsed on the main thread, when they are handled: the data structures
// they become are not for other threads.
void IAP_PostProductDetails(const char* json) { PostAnswer(Answer{kProductDetails, 0, json != nullptr ? json : ""}); }
void IAP_PostPurchase(const char* json) { PostAnswer(Answer{kPurchaseAnswer, 0, json != nullptr ? json : ""}); }
void IAP_PostConsume(const char* json) { PostAnswer(Answer{kConsumeAnswer, 0, json != nullptr ? json : ""}); }

void IAP_ProcessEvents() {
    std::vector<Answer> answers;
    Mutex& lock = AnswersLock();
    lock.Lock();
    // The lock covers just the swap. Handling an answer can start a request whose callback posts
    // another, and that needs the lock. Answers posted meanwhile go into the emptied queue and
    // wait for the next call, so this loop ends.
    answers.swap(s_answers);
    lock.Unlock();
    for (const Answer& a : answers) {
        const int32_t map = DsMap_Create();
        const bool json = a.type == kProductDetails || a.type == kPurchaseAnswer || a.type == kConsumeAnswer;
        const int32_t parsed = json ? Json_DecodeToMap(a.json.c_str(), -1) : -1;
        if (json && parsed < 0) {
            DsMap_Destroy(map);
            g_pRunnerLog->Output(a.type == kProductDetails  ? "BILLING: FATAL ERROR Product details data malformed %s\n"
                                 : a.type == kPurchaseAnswer ? "BILLING: FATAL ERROR Purchase data malformed %s\n"
                                                             : "BILLING: FATAL ERROR Consume data malformed %s\n",
                                 a.json.c_str());
            continue;
        }
        DsMap_AddReal(map, "type", a.type);
        if (a.type == kStatus) DsMap_AddReal(map, "status", a.value);
        if (a.type == kRestoreAnswer) DsMap_AddReal(map, "result", a.value);
        if (!a.json.empty()) AddText(map, "json", a.json);
        // Runs before the event, so scripts in it already see the new state, products and
        // purchases.
        Handle(a, map, parsed);
        s_iapData = map;
        Event_Dispatch(EVENT_OTHER, 66);
        // The map lives for this one event; a script that wants its contents later has to copy
        // them.
        DsMap_Destroy(map);
    }
}

int32_t IAP_CurrentData() { return s_iapData; }
int32_t IAP_StoreState() { return s_state; }

// The lock itself is kept, since s_lockOnce would not create a second one; it guards just the
// answers, which other threads may be posting.
void IAP_Reset() {
    s_state = -2;
    s_products.clear();
    s_purchases.clear();
    s_deferred.clear();
    Mutex& lock = AnswersLock();
    lock.Lock();
    s_answers.clear();
    lock.Unlock();
    s_iapData = -1;
}
