#pragma once
// Registration with the shell's change notification.
#include "uiShellTypes.h"

struct TuiShellChangeNotifyRegistration {
  ULONG Handle = 0;
  PItemIDList List = nullptr;  // owned
};

// Nothing when Registration already watches List; otherwise the old
// registration goes and a new one watches a copy of List.
void RegisterChangeNotify(PCItemIDList List, HWND Window, UINT Message, TuiShellChangeNotifyRegistration& Registration,
                          bool Recursive);
void DeregisterChangeNotify(TuiShellChangeNotifyRegistration& Registration);
// The event and copies of the two lists of a delivered notification; the
// caller frees the lists. False when the notification cannot be read.
bool DecodeChangeNotification(WPARAM WParam, LPARAM LParam, LONG& Event, PItemIDList& List1, PItemIDList& List2);
