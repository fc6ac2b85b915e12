#pragma once
// Late binding of the HTML Help library: loaded on first use, kept until
// shut-down.
#include <windows.h>

#include "console/ConsoleSeams.h"

// HTML Help commands the console uses.
constexpr UINT HH_CMD_DISPLAY_TOC = 0x0001;
constexpr UINT HH_CMD_DISPLAY_INDEX = 0x0002;
constexpr UINT HH_CMD_DISPLAY_TEXT_POPUP = 0x000E;
constexpr UINT HH_CMD_HELP_CONTEXT = 0x000F;
constexpr UINT HH_CMD_CLOSE_ALL = 0x0012;

// Loads "HHCTRL.OCX" once and binds "HtmlHelpA"; false when either fails or
// the HTML engine the viewer shows its pages with is missing.
bool LoadHtmlHelp();
bool IsHtmlHelpLoaded();
void UnloadHtmlHelp();
// The bound entry; null while not loaded.
THtmlHelpAProc HtmlHelpEntry();
