#pragma once
// The pictures of the console's actions, drawn here rather than loaded, so
// every build and test has the same ones, and the program's icon.
#include <windows.h>

#include "ImageList.h"

enum TActionGlyph {
  agConnect,
  agDisconnect,
  agServer,
  agOptions,
  agExit,
  agBackup,
  agRestore,
  agHelp,
  agAbout,
  agRefresh,
  agRemoveSession,
  agActivate,
  agDeactivate,
  agEditConfig,
  agSaveConfig,
  agCancelConfig,
  agAddUser,
  agEditUser,
  agDeleteUser,
  agClearSearch,
};

// Adds the 16 x 16 picture of the glyph (masked) and answers its index.
Integer AddActionImage(TCustomImageList* List, TActionGlyph Glyph);

// The icon resource every program of the console carries.
constexpr const char* ProgramIconName = "MAINICON";
// The program's 32 x 32 icon, loaded on first use and kept for the process.
HICON GetProgramIcon();
