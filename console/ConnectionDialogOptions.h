#pragma once
// How the connection dialog behaves for its caller.

struct TConnectionDialogOptions {
  // Connects at once when the record is complete.
  bool AutoConnect = false;
  bool ShowPassword = false;
  // Only a server administrator may connect.
  bool AdminMode = true;
  // The program's first run: the server settings are open and a stored password shows.
  bool FirstConnection = false;
};
