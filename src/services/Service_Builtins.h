// The service family's built-ins that do real work here: addresses, the clock, the system's
// and the device's answers, the pause event, Base64 and digests, cloud and analytics hand-offs,
// the release-mode switch and the player launch; and the family's per-step work.
#pragma once

#include <cstdint>
#include <string>

struct RValue;
class CInstance;

#define SERVICE_BUILTIN(name) void name(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
SERVICE_BUILTIN(F_UrlOpen);
SERVICE_BUILTIN(F_UrlGetDomain);
SERVICE_BUILTIN(F_GetTimer);
SERVICE_BUILTIN(F_OsGetConfig);
SERVICE_BUILTIN(F_OsGetInfo);
SERVICE_BUILTIN(F_OsGetLanguage);
SERVICE_BUILTIN(F_OsGetRegion);
SERVICE_BUILTIN(F_OsIsNetworkConnected);
SERVICE_BUILTIN(F_OsIsPaused);
SERVICE_BUILTIN(F_WindowHasFocus);
SERVICE_BUILTIN(F_DisplayGetDpiX);
SERVICE_BUILTIN(F_DisplayGetDpiY);
SERVICE_BUILTIN(F_DeviceMouseRawX);
SERVICE_BUILTIN(F_DeviceMouseRawY);
SERVICE_BUILTIN(F_Base64Encode);
SERVICE_BUILTIN(F_Base64Decode);
SERVICE_BUILTIN(F_Md5StringUnicode);
SERVICE_BUILTIN(F_Md5StringUtf8);
SERVICE_BUILTIN(F_Md5File);
SERVICE_BUILTIN(F_Sha1StringUnicode);
SERVICE_BUILTIN(F_Sha1StringUtf8);
SERVICE_BUILTIN(F_Sha1File);
SERVICE_BUILTIN(F_CloudFileSave);
SERVICE_BUILTIN(F_CloudStringSave);
SERVICE_BUILTIN(F_CloudSynchronise);
SERVICE_BUILTIN(F_AnalyticsEvent);
SERVICE_BUILTIN(F_AnalyticsEventExt);
SERVICE_BUILTIN(F_ZtlReleaseMode);
SERVICE_BUILTIN(F_QvzPlayerRun);
SERVICE_BUILTIN(F_QvzPlayerRestarted);
SERVICE_BUILTIN(F_QvzPlayerLaunchArgs);
SERVICE_BUILTIN(F_ExtensionStubReal);
SERVICE_BUILTIN(F_ExtensionStubString);
#undef SERVICE_BUILTIN

// The address url_open opens for a local file's full path: "file://" and the path with every
// byte other than letters, digits, "-._~/" percent-encoded.
std::string Services_FileURL(const std::string& fullPath);

// The action routines that live with the services (action_webpage), handed to the action family.
struct ActionRoutineSet;
ActionRoutineSet Services_ActionRoutines();

// The pause event: the window reports that it lost the focus; the next step's tick makes
// os_is_paused answer 1 for that step.
void Services_RegisterPauseEvent();
// Once a step, right after the input: the achievement sender, then the pause event.
void Services_Step();
// Once a step, after the asynchronous phase: the service callbacks (none are queued here).
void Services_ProcessCallbacks();
// At program end: the achievement queue's last save.
void Services_Shutdown();
// Forgets the pause state (a new run in the same process).
void Services_ResetPause();
