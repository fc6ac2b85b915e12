#pragma once
// Window, keyboard, message, region and border routines of the container
// unit that need no container: the toolbar manager and the shell views use
// several of them, the container and its view info the rest.
#include <windows.h>

#include <vector>

#include "Controls.h"
#include "Forms.h"
#include "uiCanvas.h"
#include "uiContainerStyles.h"

TShiftState GetKeyboardShiftState();
void ReadCursorPosition(TPoint& P);
bool IsFormActive(TCustomForm* Form);
// Removes queued messages MsgMin..MsgMax of Wnd: one, or all with All. A
// WM_QUIT met on the way is posted again and ends the removal. True when at
// least one other message was removed.
bool RemovePendingMessages(HWND Wnd, UINT MsgMin, UINT MsgMax, bool All);
HWND GetFirstNonChildWindow(HWND Wnd);
void DisableWindowAndRemember(std::vector<HWND>& List, HWND Wnd);
// A nil list does nothing.
void EnableRememberedWindows(const std::vector<HWND>* List);
bool IsCancelModeSuppressed();
bool EqualStrings(const String& S1, const String& S2, bool CaseSensitive);
bool HasGetScrollBarInfo();
bool QueryScrollBarInfo(HWND Wnd, LONG ObjectId, SCROLLBARINFO& Info);

// Invalidates the frame between Outer and Inner (all of Outer for an empty Inner).
void RedrawControlBorder(HWND Wnd, const TRect& Outer, const TRect& Inner, bool Erase);
void FillFrameBetween(TuiCanvas* ACanvas, const TRect& Outer, const TRect& Inner, TColor Color);
// The two 3-pixel shadow strips right and below R, each excluded from the
// clip region once filled.
void PaintContainerShadow(TuiCanvas* ACanvas, const TRect& R);
// nullptr unless Shadow and not NativeBorder; the caller owns the region.
HRGN CreateShadowedRegion(HWND Wnd, const TRect& R, const TRect& Extension, const TRect& Exclude, bool Shadow,
                          bool NativeBorder);
// Takes Region (nullptr: none); sets it only when it differs from the
// window's current one.
void SetWindowRegionIfChanged(HWND Wnd, HRGN Region);
void UpdateShadowRegion(HWND Wnd, const TRect& R, const TRect& Extension, const TRect& Exclude, bool Shadow,
                        bool NativeBorder);
Integer GetBorderWidthOf(TuiContainerBorderStyle BorderStyle);
Integer GetContainerBorderWidth(TuiContainerBorderStyle BorderStyle, const TuiCustomLookAndFeelPainter* SkinPainter);
void DeflateMissingEdges(TRect& R, Integer Width, TuiBorders Edges);
bool CanUseTheme(bool NativeStyle, Integer ThemedObjectKind);
void GetLocalBounds(TControl* Control, TRect& R);
