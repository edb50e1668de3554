/*
 * Defines the shared settings and resets them by assigning fresh default-initialized values.
 */
#include "vm/VM_Settings.h"

VMSettings g_VMSettings;

void VM_ResetSettings() { g_VMSettings = VMSettings{}; }

void VM_ResetGameSettings() { g_VMSettings.game = VMSettings::Game{}; }
