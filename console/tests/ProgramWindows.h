#pragma once
// The console's programs seen from outside, as a test that starts them sees
// them: their top-level windows and controls by text, and the servers they start.
#include <windows.h>

#include <vector>

#include "platform/rtl/Types.h"

namespace console_test {

// The window's text, asked with a time-out (the other process may hang).
String TextOf(HWND Window);
// A visible top-level window of the process with this caption, or nullptr.
HWND FindTop(DWORD Pid, const String& Caption);
// Every child window, in order.
std::vector<HWND> Children(HWND Parent);
HWND ChildWithText(HWND Parent, const String& Text);
void CopyFileTo(const String& From, const String& To);
// Ends every Rirada.exe whose image lies in Folder; answers how many.
Integer EndServers(const String& Folder);
// The process id of the Rirada.exe whose image lies in Folder, 0 when none runs.
DWORD ServerProcess(const String& Folder);

}  // namespace console_test
