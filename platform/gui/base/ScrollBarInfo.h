#pragma once
// GetScrollBarInfo of user32, looked up by name once: systems without it
// answer that the information is unavailable.
#include <windows.h>

#include <optional>

bool IsGetScrollBarInfoAvailable();
// Fills Info (cbSize set here) for OBJID_HSCROLL, OBJID_VSCROLL or
// OBJID_CLIENT; false when the entry is missing or the call fails.
bool CallGetScrollBarInfo(HWND Wnd, LONG ObjectId, SCROLLBARINFO& Info);
// Test seam: std::optional<bool>{false} hides the entry, std::nullopt
// restores what user32 exports.
void ForceGetScrollBarInfoAvailable(std::optional<bool> Value);
