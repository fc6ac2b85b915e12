#pragma once
// The console's programs seen from outside, as a test that starts them sees
// them: their top-level windows and controls by text, and the servers they start.
#include <windows.h>

#include <cstdint>
#include <functional>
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

// The screen rectangle of the first button of the first visible tool bar of
// Main, read from the other process's bar through memory lent to it.
bool FirstToolButtonRect(HWND Main, DWORD Pid, RECT& Rect);
// A left click of the mouse at P on the screen, as the hardware reports one.
void MouseClick(const POINT& P);
// The first run's connection, as a new user makes it: the tool bar's Connect clicked, the
// first-connection notice accepted and the login dialog's Connect pressed until the server the
// console started answers, then the status page filled in. Shot sees the notice ("notice") and the
// login dialog ("login") as they come up.
using TStepShot = std::function<void(HWND Window, const char* Step)>;
void ConnectAsNewUser(HWND Main, DWORD Pid, uint16_t AdminPort, const TStepShot& Shot = {});
// The texts of Main's controls.
std::vector<String> ChildTexts(HWND Main);
// Time passes for the process: every running timer of its controls ticks once.
void TickTimers(DWORD Pid);

}  // namespace console_test
