// The platform layer's queries: what the service built-ins, the file built-ins and the purchase
// module ask of the machine and the session instead of calling the system themselves, and the
// fixed answers for the services this platform lacks (store, orientation, power saving).
#pragma once

#include <cstdint>
#include <string>

// The kernel version as major x 65536 + minor; -1 when the system does not say.
double Platform_GetOSVersion();

// The user's language code ("en", "de", "gsw"...): the session locale's language when it is one
// of the codes the platform layer knows, else "--".
std::string Platform_GetLanguage();
// The user's two-letter country code ("AT"): the session locale's territory, else "--".
std::string Platform_GetRegion();
// The same from a locale name such as "de_AT.UTF-8@euro".
std::string Platform_LanguageOfLocale(const char* locale);
std::string Platform_RegionOfLocale(const char* locale);

// A new ds_map describing the display adapters: for each adapter n from 0,
// "video_adapter_n_name", "video_adapter_n_device_name", "video_adapter_n_driver_version_high",
// "video_adapter_n_driver_version_low" and "video_adapter_n_device_identifier". The system gives
// no driver version nor identifier of an adapter here: they answer 0 and the empty identifier
// "{00000000-0000-0000-0000-000000000000}". Answers the map's id.
int32_t Platform_GetVideoAdapterInfo();

// True when some interface other than loopback is up with its link and an address.
bool Platform_IsNetworkConnected();

int32_t Platform_GetDpiX();
int32_t Platform_GetDpiY();
// True while the main window holds the keyboard focus.
bool Platform_WindowHasFocus();
// The prefix of the user's files in the save area ("player").
const char* Platform_GetUserPrefix();
// The back buffer's size (640 by 480 before the first device).
double Platform_GetWindowWidth();
double Platform_GetWindowHeight();

// Fixed answers: no device kind (-1), no processor details (0), no orientation (0).
int32_t Platform_GetDevice();
int32_t Platform_GetCPUDetails();
int32_t Platform_GetOrientation();
void Platform_SetAllowedOrientations(bool landscape, bool portrait, bool landscapeFlipped, bool portraitFlipped);
// Also called once at start by the runner.
void Platform_SetPowerSave(bool enable);

// The store: there is none on this platform. Activating it answers 0 after the purchase module
// has been told the store is unavailable (status -1), through statusHook when one is given.
int32_t Platform_StoreActivate(void (*statusHook)(int32_t status));
void Platform_StoreAcquire(const char* product, const char* payload, int32_t purchaseIndex);
void Platform_StoreConsume(const char* product);
void Platform_StoreProductDetails(const char* product);
void Platform_StoreRestore();
