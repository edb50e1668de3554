#include "runner/Runner_Globals.h"

bool g_bHeadless = false;
std::string g_OutputFileName;
std::string g_DebugOutputFileName;
int32_t SleepMargin = 10;
bool g_bDebuggerListening = false;
bool g_bRunning = true;
