// The store's smaller services: files in the user's cloud (with the old-style workshop publish
// that shares files and publishes them), screenshots handed to the store, the in-game overlay,
// the user's identity, persona names and languages.
#pragma once

#include <cstdint>
#include <string>

void Steam_RemoteStorage_Init();
void Steam_RemoteStorage_Shutdown();
void Steam_Screenshots_Init();
void Steam_Screenshots_Shutdown();
void Steam_Friends_Init();
void Steam_Friends_Shutdown();

double Steam_IsCloudEnabledForApp();
double Steam_IsCloudEnabledForAccount();
double Steam_FilePersisted(const char* name);
double Steam_GetQuotaTotal();
double Steam_GetQuotaFree();
// Writes size bytes of data (taken within 0 .. dataBytes).
double Steam_FileWrite(const char* name, const char* data, int64_t size, int64_t dataBytes);
double Steam_FileWriteFile(const char* name, const char* localFile);
// The file's bytes up to its first NUL; false when there is none to give.
bool Steam_FileRead(const char* name, std::string* out);
double Steam_FileDelete(const char* name);
double Steam_FileExists(const char* name);
double Steam_FileSize(const char* name);
double Steam_FileShare(const char* name);
double Steam_PublishWorkshopFile(const char* file, const char* preview, const char* title, const char* description);

double Steam_IsScreenshotRequested();
double Steam_SendScreenshot(const char* file, int32_t width, int32_t height);
double Steam_ActivateOverlay(int32_t index);
double Steam_IsOverlayEnabled();
double Steam_IsOverlayActivated();
double Steam_ActivateOverlayBrowser(const char* url);
double Steam_ActivateOverlayUser(const char* dialog, uint64_t user);
double Steam_ActivateOverlayStore(int32_t appId);
// The persona name ("Unknown" without the friends interface).
std::string Steam_GetPersonaName();
double Steam_GetUserPersonaName(uint64_t user);
double Steam_IsUserLoggedOn();
int64_t Steam_GetUserSteamId();
double Steam_GetUserAccountId();
double Steam_GetAppId();
bool Steam_CurrentGameLanguage(std::string* out);
bool Steam_AvailableLanguages(std::string* out);
// A local file of the sandbox: the save side when it is there, else the bundle side; false
// when neither has it.
bool Steam_FindLocalFile(const char* name, std::string* path);
