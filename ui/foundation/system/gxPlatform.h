#pragma once
// Facilities that ask the operating system: the version flags computed once
// at start-up, code-page conversions and colour pixels.
#include <windows.h>

#include "Colors.h"
#include "gxCore.h"

// Computed from the running system at start-up.
extern const bool IsWin9x;
extern const bool IsWin95;
extern const bool IsWin98;
extern const bool IsWinME;
extern const bool IsWinNT;
extern const bool IsWin2K;
extern const bool IsWin2KOrLater;
extern const bool IsWinXP;
extern const bool IsWinXPOrLater;
extern const bool IsWin2KOrXP;
extern const bool IsWinVista;
extern const bool IsWinVistaOrLater;
extern const bool IsWin7;
// "IsWow64Process" of kernel32 answered True for this process; False when
// the entry is missing or the call fails.
extern const bool IsWow64;

// The flags of the running system, as the globals above hold them.
const TgxOSFlags& GetOSFlags();

// Length -1: the whole text; a longer Length is cut to the text. An empty
// text gives an empty result without asking the system.
void MultiByteToWideString(const String& Text, Cardinal CodePage, Integer Length, WideString& Result);
void WideToMultiByteString(const WideString& Wide, Cardinal CodePage, Integer Length, String& Result);
WideString AnsiToWideString(const String& Text, Cardinal CodePage);
String WideToAnsiString(const WideString& Wide, Cardinal CodePage);

// The colour's RGB (system colours resolved) as a pixel: blue, green, red,
// then Alpha.
RGBQUAD ToRGBQuad(TColor Color, Byte Alpha = 0);
