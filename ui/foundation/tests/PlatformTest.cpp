/*
 * Checks the platform layer against the running system: version flags, colour and code page
 * conversions, and message hooks for a thread. Expected values come from Windows itself where they
 * depend on the machine, and are fixed bytes or texts elsewhere. The hook test counts in a global,
 * because a hook procedure receives no pointer of the caller's own.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "gxPlatform.h"
#include "uiThreadHooks.h"

namespace {

TEST(Platform, FlagsFollowTheRunningSystem) {
  OSVERSIONINFOA info{};
  // GetVersionExA reads the size to learn which structure it was given and fails without it.
  info.dwOSVersionInfoSize = sizeof(info);
  ASSERT_TRUE(GetVersionExA(&info));
  TgxOSFlags expected = CalculateOSFlags(info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion);
  EXPECT_TRUE(IsWinNT);
  EXPECT_EQ(IsWinXPOrLater, expected.IsWinXPOrLater);
  EXPECT_EQ(IsWinVistaOrLater, expected.IsWinVistaOrLater);
  EXPECT_EQ(IsWin7, expected.IsWin7);
  EXPECT_EQ(GetOSFlags().IsWin2K, IsWin2K);
  // A 64-bit process never runs under the 32-bit emulation layer.
  EXPECT_FALSE(IsWow64);
}

TEST(Platform, RGBQuadIsBlueGreenRedAlphaInMemory) {
  RGBQUAD q = ToRGBQuad(clRed, 255);
  Byte bytes[4];
  std::memcpy(bytes, &q, 4);
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(bytes[1], 0);
  // clRed keeps red in its lowest byte, while RGBQUAD stores blue first, so red has to move to the
  // third byte.
  EXPECT_EQ(bytes[2], 255);
  EXPECT_EQ(bytes[3], 255);
  // System colours are resolved.
  COLORREF face = GetSysColor(COLOR_BTNFACE);
  RGBQUAD f = ToRGBQuad(clBtnFace, 0);
  EXPECT_EQ(f.rgbRed, GetRValue(face));
  EXPECT_EQ(f.rgbGreen, GetGValue(face));
  EXPECT_EQ(f.rgbBlue, GetBValue(face));
  EXPECT_EQ(f.rgbReserved, 0);
}

TEST(Platform, CodePageConversions) {
  WideString wide = u"x";
  // The length -1 takes the whole text. An empty text must also clear the old "x" from the result.
  MultiByteToWideString("", 1252, -1, wide);
  EXPECT_TRUE(wide.empty());
  EXPECT_EQ(AnsiToWideString("\xC0\xE1", 1251), u"\u0410\u0431");
  EXPECT_EQ(AnsiToWideString("\xC3\xA9", CP_UTF8), u"\u00E9");
  MultiByteToWideString("abc", 1252, 2, wide);
  EXPECT_EQ(wide, u"ab");
  MultiByteToWideString("abc", 1252, 100, wide);  // cut to the text
  EXPECT_EQ(wide, u"abc");
  EXPECT_EQ(WideToAnsiString(u"\u0410\u0431", 1251), "\xC0\xE1");
  EXPECT_EQ(WideToAnsiString(u"\u20AC", 1252), "\x80");
  String narrow;
  WideToMultiByteString(u"abc", 1252, 1, narrow);
  EXPECT_EQ(narrow, "a");
}

int HookCalls = 0;
LRESULT CALLBACK CountingHook(int Code, WPARAM WParam, LPARAM LParam) {
  // Windows asks hooks to pass negative codes on without handling them.
  if (Code >= 0) {
    auto* msg = reinterpret_cast<MSG*>(LParam);
    if (msg->message == WM_APP + 7) ++HookCalls;
  }
  return CallNextHookEx(nullptr, Code, WParam, LParam);
}

TEST(Platform, ThreadHooksRunForThisThreadUntilRemoved) {
  HHOOK hook = nullptr;
  SetThreadHook(hook, WH_GETMESSAGE, CountingHook);
  ASSERT_NE(hook, nullptr);
  MSG msg;
  PostThreadMessageA(GetCurrentThreadId(), WM_APP + 7, 0, 0);
  // A WH_GETMESSAGE hook runs when a message is taken from the queue, not when it is posted, so
  // the queue is drained before counting.
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
  EXPECT_EQ(HookCalls, 1);
  RemoveThreadHook(hook);
  EXPECT_EQ(hook, nullptr);
  // The first removal set the handle to null, which makes a second one harmless.
  RemoveThreadHook(hook);  // nothing to remove
  PostThreadMessageA(GetCurrentThreadId(), WM_APP + 7, 0, 0);
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
  EXPECT_EQ(HookCalls, 1);
}

}  // namespace
