/*
 * Asks Windows for its version once, during static initialization, and publishes the answers as
 * constant globals. Code-page conversion takes two system calls, one to measure and one to fill,
 * and a failure shows only as an empty result. The by-value converters pass the whole text to the
 * out-parameter ones.
 */
#include "gxPlatform.h"

#include <algorithm>

#include "SystemSeams.h"

namespace {
TgxOSFlags DetectOSFlags() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof(info);
  TgxOSFlags flags;
  // If the call fails, the flags keep their defaults. IsWow64 is set afterwards because this
  // assignment replaces the whole structure.
  if (GetVersionExA(&info)) flags = CalculateOSFlags(info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion);
  flags.IsWow64 = IsWow64Process();
  return flags;
}

// Must stay above the globals below, which copy from it in order of definition.
const TgxOSFlags Detected = DetectOSFlags();
}  // namespace

const bool IsWin9x = Detected.IsWin9x;
const bool IsWin95 = Detected.IsWin95;
const bool IsWin98 = Detected.IsWin98;
const bool IsWinME = Detected.IsWinME;
const bool IsWinNT = Detected.IsWinNT;
const bool IsWin2K = Detected.IsWin2K;
const bool IsWin2KOrLater = Detected.IsWin2KOrLater;
const bool IsWinXP = Detected.IsWinXP;
const bool IsWinXPOrLater = Detected.IsWinXPOrLater;
const bool IsWin2KOrXP = Detected.IsWin2KOrXP;
const bool IsWinVista = Detected.IsWinVista;
const bool IsWinVistaOrLater = Detected.IsWinVistaOrLater;
const bool IsWin7 = Detected.IsWin7;
const bool IsWow64 = Detected.IsWow64;

const TgxOSFlags& GetOSFlags() { return Detected; }

namespace {
// Win32 takes int lengths, so a size is capped at 0x7FFFFFFF. For a text of 4, Length -1 gives 4,
// 10 gives 4 and 2 gives 2.
int ClampLength(Integer Length, size_t Size) {
  int whole = static_cast<int>(std::min<size_t>(Size, 0x7FFFFFFF));
  return Length < 0 ? whole : std::min(Length, whole);
}
}  // namespace

void MultiByteToWideString(const String& Text, Cardinal CodePage, Integer Length, WideString& Result) {
  Result.clear();
  int length = ClampLength(Length, Text.size());
  if (length == 0) return;
  // Windows rejects MB_PRECOMPOSED for UTF-8, so that code page gets no flags.
  DWORD flags = CodePage == CP_UTF8 ? 0 : MB_PRECOMPOSED;
  int needed = MultiByteToWideChar(CodePage, 0, Text.data(), length, nullptr, 0);
  if (needed <= 0) return;
  Result.resize(static_cast<size_t>(needed));
  int written =
      MultiByteToWideChar(CodePage, flags, Text.data(), length, reinterpret_cast<LPWSTR>(Result.data()), needed);
  Result.resize(static_cast<size_t>(std::max(written, 0)));
}

void WideToMultiByteString(const WideString& Wide, Cardinal CodePage, Integer Length, String& Result) {
  Result.clear();
  int length = ClampLength(Length, Wide.size());
  if (length == 0) return;
  auto source = reinterpret_cast<LPCWSTR>(Wide.data());
  int needed = WideCharToMultiByte(CodePage, 0, source, length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return;
  Result.resize(static_cast<size_t>(needed));
  int written = WideCharToMultiByte(CodePage, 0, source, length, Result.data(), needed, nullptr, nullptr);
  Result.resize(static_cast<size_t>(std::max(written, 0)));
}

WideString AnsiToWideString(const String& Text, Cardinal CodePage) {
  WideString result;
  MultiByteToWideString(Text, CodePage, -1, result);
  return result;
}

String WideToAnsiString(const WideString& Wide, Cardinal CodePage) {
  String result;
  WideToMultiByteString(Wide, CodePage, -1, result);
  return result;
}

// A COLORREF keeps red in its lowest byte: 0x00FF8040 gives red 0x40, green 0x80 and blue 0xFF.
RGBQUAD ToRGBQuad(TColor Color, Byte Alpha) {
  Cardinal rgb = ColorToRGB(Color);
  RGBQUAD q;
  q.rgbRed = static_cast<BYTE>(rgb & 0xFF);
  q.rgbGreen = static_cast<BYTE>((rgb >> 8) & 0xFF);
  q.rgbBlue = static_cast<BYTE>((rgb >> 16) & 0xFF);
  q.rgbReserved = Alpha;
  return q;
}
