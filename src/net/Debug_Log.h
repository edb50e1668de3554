// The remote debugger's log: lines the consoles mirror to a listening debugger.
#pragma once

void Debug_AppendLog(const char* text);
