/*
 * Checks the theme handle cache, the theme change notifications, the binding of the UxTheme and
 * DWM libraries, and the size grip of drop-down windows. Cache tests run against the real system:
 * TThemeCallCounter sits between the cache and the library, counts opens and closes, and can make
 * chosen classes fail. The binding tests unload and reload the libraries, so they must load the
 * normal ones again before they end. Overrides of the theme setting and the system version are
 * global too and are undone in the same way.
 */
#include "gxThemes.h"

#include <gtest/gtest.h>

#include <vector>

#include "TestSeams.h"
#include "ui/foundation/tests/VisualStylesExpected.h"
#include "ui/foundation/testsupport/PaintSurface.h"

namespace {

// Counts the opens and closes the cache makes, passing them to the system.
struct TThemeCallCounter {
  static inline Integer Opens = 0;
  static inline Integer Closes = 0;
  static inline FARPROC RealOpen = nullptr;
  static inline FARPROC RealClose = nullptr;
  // Class lists (upper case) that fail to open, as a kind missing from a theme.
  static inline std::vector<std::wstring> Failing;

  static HTHEME WINAPI Open(HWND Wnd, LPCWSTR ClassList) {
    // Counted before the failure check, so a refused open counts as well.
    // FailedOpenForgetsTheClassListAndTriesAgainNextTime relies on this when it expects 2.
    ++Opens;
    std::wstring name(ClassList);
    for (auto& c : name) c = static_cast<wchar_t>(towupper(c));
    // The whole list is compared, not its separate names, so a list with several classes would
    // have to be entered in Failing in full.
    for (const auto& f : Failing)
      if (f == name) return nullptr;
    // RealOpen is filled only once SetUxThemeEntry has returned in SetUp, so no theme may be
    // opened while the entries are being swapped. The casts undo the ones made when the entry was
    // stored.
    return reinterpret_cast<HTHEME(WINAPI*)(HWND, LPCWSTR)>(reinterpret_cast<void (*)()>(RealOpen))(Wnd, ClassList);
  }
  static HRESULT WINAPI Close(HTHEME Theme) {
    ++Closes;
    return reinterpret_cast<HRESULT(WINAPI*)(HTHEME)>(reinterpret_cast<void (*)()>(RealClose))(Theme);
  }
};

// The send is synchronous, so handle counts and listener calls can be checked on the line after
// it.
void SendThemeChanged() { SendMessageA(GetThemeChangedReceiverWindow(), WM_THEMECHANGED, 0, 0); }

class ThemeCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Opens are passed on to the system, so these tests need a desktop where themes really work; a
    // loaded library alone is not enough.
    if (!IsUxThemeLoaded() || !ThemesEnabled())
      SKIP_ONLY_IF_VISUAL_STYLES_DECLARED_ABSENT("no visual styles on this desktop");
    // Empties the cache before the counters are installed. Handles left by earlier tests would
    // otherwise show up in Closes, and a kind that is already open would not count as an open.
    CloseAllCachedThemes();
    TThemeCallCounter::Opens = TThemeCallCounter::Closes = 0;
    TThemeCallCounter::Failing.clear();
    TThemeCallCounter::RealOpen =
        SetUxThemeEntry(uxeOpenThemeData, reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&TThemeCallCounter::Open)));
    TThemeCallCounter::RealClose =
        SetUxThemeEntry(uxeCloseThemeData, reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&TThemeCallCounter::Close)));
  }
  void TearDown() override {
    // A null RealOpen means SetUp skipped before it replaced the entries, so there is nothing to
    // restore.
    if (!TThemeCallCounter::RealOpen) return;
    // The order matters: the counting Close calls through RealClose, so the cache is emptied
    // first, then the entries are put back, and only then are the saved pointers cleared.
    CloseAllCachedThemes();
    SetUxThemeEntry(uxeOpenThemeData, TThemeCallCounter::RealOpen);
    SetUxThemeEntry(uxeCloseThemeData, TThemeCallCounter::RealClose);
    TThemeCallCounter::RealOpen = TThemeCallCounter::RealClose = nullptr;
    // Also cleans up after a test that switched themes off and stopped before switching them on
    // again.
    ForceThemesEnabled(std::nullopt);
    SendThemeChanged();
  }
};

TEST(ThemesBinding, LoadedLibraryBindsItsEntriesAndAnswersLikeTheSystem) {
  ASSERT_TRUE(IsUxThemeLoaded());
  EXPECT_NE(GetUxThemeEntry(uxeOpenThemeData), nullptr);
  EXPECT_NE(GetUxThemeEntry(uxeIsThemeActive), nullptr);
  EXPECT_STREQ(GetUxThemeEntryName(uxeBufferedPaintSetAlpha), "BufferedPaintSetAlpha");
  EXPECT_EQ(IsThemeActive(), ThemesEnabled());
  // A mask of 0 names no kind, so the answer is just whether themes are on.
  EXPECT_EQ(AreThemeKindsUsable(0), ThemesEnabled());
  EXPECT_NE(GetThemeChangedReceiverWindow(), nullptr);
  EXPECT_STREQ(GetDefaultThemeClassList(dtkTrayNotify), L"TrayNotify");
  EXPECT_STREQ(GetDefaultThemeClassList(dtkWindow), L"Window");
}

TEST_F(ThemeCacheTest, SecondRequestReusesTheHandle) {
  HTHEME first = GetThemeForKind(dtkEdit);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetThemeForKind(dtkEdit), first);
  EXPECT_EQ(TThemeCallCounter::Opens, 1);
  EXPECT_EQ(GetCachedThemeData(dtkEdit).ClassList, u"Edit");
  // Asking whether a kind is usable goes through the cached handle; the open count checked below
  // stays at 1.
  EXPECT_TRUE(IsThemeKindUsable(dtkEdit));
  EXPECT_EQ(TThemeCallCounter::Opens, 1);
}

TEST_F(ThemeCacheTest, ClassListMatchesWithoutCaseAndADifferentOneReopens) {
  HTHEME plain = GetThemeForKind(dtkButton);
  ASSERT_NE(plain, nullptr);
  // The default class list for this kind is "Button", so the upper-case spelling is a match and
  // the open handle is returned.
  EXPECT_EQ(GetThemeForKind(dtkButton, L"BUTTON"), plain);
  EXPECT_EQ(TThemeCallCounter::Opens, 1);
  EXPECT_EQ(TThemeCallCounter::Closes, 0);

  // The cache has one slot per kind, not per class. Asking for another class under dtkButton
  // closes the old handle and opens a new one in the same slot, which makes one close and two
  // opens.
  EXPECT_NE(GetThemeForKind(dtkButton, L"Edit"), nullptr);
  EXPECT_EQ(TThemeCallCounter::Closes, 1);
  EXPECT_EQ(TThemeCallCounter::Opens, 2);
  EXPECT_EQ(GetCachedThemeData(dtkButton).ClassList, u"Edit");
  // A plain request keeps the class list the handle was opened with.
  CloseAllCachedThemes();
  // CloseAllCachedThemes drops handles but keeps the class lists, so the plain request below opens
  // "Edit" again and not "Button". CloseThemeForKind, in contrast, clears the list too.
  EXPECT_EQ(GetCachedThemeData(dtkButton).ClassList, u"Edit");
  EXPECT_NE(GetThemeForKind(dtkButton), nullptr);
  EXPECT_EQ(GetCachedThemeData(dtkButton).ClassList, u"Edit");
}

TEST_F(ThemeCacheTest, FailedOpenForgetsTheClassListAndTriesAgainNextTime) {
  TThemeCallCounter::Failing = {L"NOSUCHCLASS"};
  EXPECT_EQ(GetThemeForKind(dtkHeader, L"NoSuchClass"), nullptr);
  // The failed name must not stick. With the list empty, the plain request falls back to the
  // kind's default, "Header", and the two opens are the refused one and the good one.
  EXPECT_TRUE(GetCachedThemeData(dtkHeader).ClassList.empty());
  EXPECT_NE(GetThemeForKind(dtkHeader), nullptr);
  EXPECT_EQ(GetCachedThemeData(dtkHeader).ClassList, u"Header");
  EXPECT_EQ(TThemeCallCounter::Opens, 2);
}

TEST_F(ThemeCacheTest, CloseThemeForKindReportsWhatItDid) {
  // S_OK is 0 as well, so the return value does not tell "nothing open" from "closed"; the close
  // count at the end does. With themes off the result is 1.
  EXPECT_EQ(CloseThemeForKind(dtkTab), 0);  // nothing open
  ASSERT_NE(GetThemeForKind(dtkTab), nullptr);
  EXPECT_EQ(CloseThemeForKind(dtkTab), S_OK);
  EXPECT_EQ(GetCachedThemeData(dtkTab).Handle, nullptr);
  EXPECT_TRUE(GetCachedThemeData(dtkTab).ClassList.empty());
  EXPECT_EQ(TThemeCallCounter::Closes, 1);
}

TEST_F(ThemeCacheTest, KindsThatCannotOpenOnlyCountWhenAskedFor) {
  TThemeCallCounter::Failing = {L"CLOCK"};
  // Succeeds although the clock class cannot open, because no kind was asked for. Each kind is one
  // bit, 1u << kind, and a single kind that fails spoils the whole mask.
  EXPECT_TRUE(AreThemeKindsUsable(0));
  EXPECT_FALSE(AreThemeKindsUsable(1u << dtkClock));
  EXPECT_FALSE(AreThemeKindsUsable((1u << dtkButton) | (1u << dtkClock)));
  EXPECT_TRUE(AreThemeKindsUsable((1u << dtkButton) | (1u << dtkScrollBar)));
  EXPECT_FALSE(IsThemeKindUsable(dtkClock));
}

TEST_F(ThemeCacheTest, ThemeChangeDropsHandlesAndTellsEveryListenerOnce) {
  ASSERT_NE(GetThemeForKind(dtkEdit), nullptr);
  ASSERT_NE(GetThemeForKind(dtkButton), nullptr);
  std::vector<int> calls;
  // Other code may have listeners registered already, so the test compares with this starting
  // count and not with zero.
  Integer before = GetThemeChangedNotificatorCount();
  {
    // silent gets no handler: it is counted as registered, and the notification has to pass over
    // it without calling an empty function.
    TgxThemeChangedNotificator first, second, silent;
    EXPECT_EQ(GetThemeChangedNotificatorCount(), before + 3);
    first.OnThemeChanged = [&] {
      // Listeners run after the cache is emptied.
      EXPECT_EQ(GetCachedThemeData(dtkEdit).Handle, nullptr);
      calls.push_back(1);
    };
    second.OnThemeChanged = [&] { calls.push_back(2); };
    SendThemeChanged();
    // Listeners are called in the order they were created. The two closes below are the edit and
    // button handles opened at the start.
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    EXPECT_EQ(TThemeCallCounter::Closes, 2);
    EXPECT_EQ(GetCachedThemeData(dtkButton).Handle, nullptr);
  }
  // Leaving the block destroys the three listeners, and that alone unregisters them.
  EXPECT_EQ(GetThemeChangedNotificatorCount(), before);
  Integer opens = TThemeCallCounter::Opens;
  EXPECT_NE(GetThemeForKind(dtkEdit), nullptr);
  EXPECT_EQ(TThemeCallCounter::Opens, opens + 1);
}

TEST_F(ThemeCacheTest, ListenerRemovedByAnotherIsNotCalled) {
  TgxThemeChangedNotificator first;
  auto* victim = new TgxThemeChangedNotificator;
  bool victimCalled = false;
  // The first listener deletes the second while the notification is still running, so the loop
  // that calls them must cope with a list that shrinks under it. Setting victim to null lets the
  // last check prove that this handler ran.
  first.OnThemeChanged = [&] {
    delete victim;
    victim = nullptr;
  };
  victim->OnThemeChanged = [&] { victimCalled = true; };
  SendThemeChanged();
  EXPECT_FALSE(victimCalled);
  EXPECT_EQ(victim, nullptr);
}

TEST_F(ThemeCacheTest, ThemesSwitchedOffMeanNoHandles) {
  ForceThemesEnabled(false);
  SendThemeChanged();
  EXPECT_FALSE(AreThemeKindsUsable(0));
  EXPECT_EQ(GetThemeForKind(dtkEdit), nullptr);
  EXPECT_EQ(CloseThemeForKind(dtkEdit), 1);
  EXPECT_FALSE(IsStandardWindowsTheme());
  // With themes off the cache answers without trying the library, so not even a failed open is
  // counted.
  EXPECT_EQ(TThemeCallCounter::Opens, 0);
  ForceThemesEnabled(std::nullopt);
  SendThemeChanged();
  EXPECT_TRUE(AreThemeKindsUsable(0));
}

TEST_F(ThemeCacheTest, StandardThemeFollowsTheThemeFileName) {
  wchar_t name[1024] = {};
  ASSERT_EQ(GetCurrentThemeName(name, 1024, nullptr, 0, nullptr, 0), S_OK);
  std::wstring file(name);
  // When the path has no separator, find_last_of gives npos, and npos + 1 wraps to 0, so the whole
  // name is kept.
  file = file.substr(file.find_last_of(L"\\/") + 1);
  for (auto& c : file) c = static_cast<wchar_t>(towupper(c));
  EXPECT_EQ(IsStandardWindowsTheme(), file == L"LUNA.MSSTYLES" || file == L"ROYALE.MSSTYLES");
}

TEST(ThemesBinding, WithoutTheLibraryNothingIsThemed) {
  FinalizeUxTheme();
  // The name is read when the library is loaded, so it has to be set between finalizing and
  // initializing. The same order is used at the end to get the real library back.
  SetUxThemeLibraryName("no-such-uxtheme.dll");
  InitializeUxTheme();
  EXPECT_FALSE(IsUxThemeLoaded());
  EXPECT_FALSE(IsThemeActive());
  EXPECT_FALSE(AreThemeKindsUsable(0));
  EXPECT_EQ(GetThemeForKind(dtkButton), nullptr);
  EXPECT_EQ(CloseThemeForKind(dtkButton), 1);
  EXPECT_EQ(GetThemeChangedReceiverWindow(), nullptr);
  // Without the library the wrappers answer for themselves: null for a handle, E_NOTIMPL for a
  // call that returns an HRESULT.
  EXPECT_EQ(OpenThemeData(nullptr, L"Button"), nullptr);
  EXPECT_EQ(CloseThemeData(nullptr), E_NOTIMPL);
  HDC dc = GetDC(nullptr);
  EXPECT_EQ(DrawThemeParentBackground(nullptr, dc, nullptr), E_NOTIMPL);
  EXPECT_EQ(DrawThemeTextAnsi(nullptr, dc, 1, 1, "x", -1, 0, 0, TRect{0, 0, 10, 10}), E_NOTIMPL);
  ReleaseDC(nullptr, dc);
  {
    // With no library there is no receiver window, and the listener is not counted. The block ends
    // its life before the library is loaded again.
    TgxThemeChangedNotificator unheard;
    EXPECT_EQ(GetThemeChangedNotificatorCount(), 0);
  }
  FinalizeUxTheme();
  SetUxThemeLibraryName("UxTheme.dll");
  InitializeUxTheme();
  EXPECT_TRUE(IsUxThemeLoaded());
  EXPECT_NE(GetThemeChangedReceiverWindow(), nullptr);
}

TEST(ThemesBinding, DrawThemeParentBackgroundKeepsTheFont) {
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT font = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
  HGDIOBJ old = SelectObject(dc, font);
  HWND wnd = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 20, 20, nullptr, nullptr, nullptr, nullptr);
  // Painting a parent's background can run other window procedures on this device context, and
  // they may select their own font. The check below requires the caller's font to be selected
  // again afterwards.
  DrawThemeParentBackground(wnd, dc, nullptr);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), font);
  DestroyWindow(wnd);
  // The old object goes back first, since a font must not be deleted while it is selected into a
  // device context.
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
}

TEST(DesktopComposition, FollowsTheSystemAndNeedsANewerSystem) {
  FinalizeDwmApi();
  InitializeDwmApi();
  bool newer = GetOSVersion().Major > 5;
  EXPECT_EQ(IsDwmApiLoaded(), newer);
  if (IsDwmApiLoaded()) {
    EXPECT_STREQ(GetDwmEntryName(dweDwmIsCompositionEnabled), "DwmIsCompositionEnabled");
    auto fn = reinterpret_cast<HRESULT(WINAPI*)(BOOL*)>(
        reinterpret_cast<void (*)()>(GetDwmEntry(dweDwmIsCompositionEnabled)));
    ASSERT_NE(fn, nullptr);
    BOOL on = FALSE;
    // The && evaluates left to right, so on is read only after the call has filled it, and a
    // failed call counts as composition off.
    EXPECT_EQ(IsDesktopCompositionOn(), SUCCEEDED(fn(&on)) && on);
  }

  TOSVersion old;
  old.Major = 5;
  old.Minor = 1;
  // The version is looked at while the library is being loaded, so the override has to be in place
  // before InitializeDwmApi. On 5.1 nothing is bound, even if the system has the library.
  ForceOSVersion(old);
  FinalizeDwmApi();
  InitializeDwmApi();
  EXPECT_FALSE(IsDwmApiLoaded());
  EXPECT_FALSE(IsDesktopCompositionOn());
  EXPECT_EQ(GetDwmEntry(dweDwmIsCompositionEnabled), nullptr);

  ForceOSVersion(std::nullopt);
  FinalizeDwmApi();
  // Second way to have no composition: the system version is real again, but the library cannot be
  // found.
  SetDwmApiLibraryName("no-such-dwmapi.dll");
  InitializeDwmApi();
  EXPECT_FALSE(IsDesktopCompositionOn());
  FinalizeDwmApi();
  SetDwmApiLibraryName("dwmapi.dll");
  InitializeDwmApi();
  EXPECT_EQ(IsDwmApiLoaded(), newer);
}

// Corners are numbered 0 top left, 1 top right, 2 bottom left, 3 bottom right. The right side is
// chosen when the drop-down's right edge lies beyond the edit's left edge at 100: 150 gives corner
// 3, while exactly 100 gives corner 2.
TEST(DropDownGrip, CornerIsTheOneFarthestFromTheEdit) {
  const TRect edit{100, 100, 200, 120};
  struct Case {
    TRect DropDown;
    Integer Corner;
  } cases[] = {
      {{100, 120, 250, 300}, 3},  // below, to the right
      {{-50, 120, 150, 300}, 3},  // right edge still right of the edit's left
      {{0, 120, 100, 300}, 2},    // below, right edge on the edit's left
      {{100, -100, 250, 100}, 1}, // above, to the right
      {{0, -100, 90, 100}, 0},    // above, left
  };
  for (const Case& c : cases) EXPECT_EQ(GetDropDownGripCorner(edit, c.DropDown), c.Corner);
}

TEST(DropDownGrip, BarHeightFollowsTheMetrics) {
  Integer size = GetSystemMetrics(SM_CYSIZE), scroll = GetSystemMetrics(SM_CYHSCROLL);
  // Equals the larger of size and scroll + 2, plus one. With scroll 17 and size 22, 19 < 22 gives
  // 23; with size 18 the result is 17 + 3 = 20.
  EXPECT_EQ(GetDropDownGripBarHeight(), scroll + 2 < size ? size + 1 : scroll + 3);
}

TEST(DropDownGrip, PaintedGripPointsIntoItsCorner) {
  const Integer cw = GetSystemMetrics(SM_CXVSCROLL), ch = GetSystemMetrics(SM_CYHSCROLL);
  const Integer w = cw - 2, h = ch - 2;
  // The system's own grip, drawn at the same size on the same background, is the model for the
  // pixel comparison. GDI batches drawing, so GdiFlush is needed before pixels are read.
  TPaintSurface reference(w, h, RGB(1, 2, 3));
  RECT all{0, 0, w, h};
  DrawFrameControl(reference.DC(), &all, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
  GdiFlush();
  const Cardinal face = GetSysColor(COLOR_BTNFACE);

  for (Integer corner : {0, 3}) {
    SCOPED_TRACE(corner);
    TPaintSurface canvas(100, 100, RGB(1, 2, 3));
    TRect rect{10, 10, 90, 90};
    // rect is changed by the call: it goes in as the whole area and comes back as the place of the
    // grip itself.
    PaintCornerSizeGrip(canvas.DC(), rect, corner);
    GdiFlush();
    const bool mirrored = corner == 0;
    // With scroll bars of 17 by 17, corner 3 gives the cell {73, 73, 90, 90} and a grip of {73,
    // 73, 88, 88}. Corner 0 gives {10, 10, 27, 27} and {12, 12, 27, 27}. The two spare pixels lie
    // on the outer edges.
    const TRect cell = mirrored ? TRect{10, 10, 10 + cw, 10 + ch} : TRect{90 - cw, 90 - ch, 90, 90};
    const TRect expected = mirrored ? TRect{cell.Left + 2, cell.Top + 2, cell.Right, cell.Bottom}
                                    : TRect{cell.Left, cell.Top, cell.Right - 2, cell.Bottom - 2};
    EXPECT_EQ(rect, expected);
    // The strips on the outer edges, then the grip turned towards the corner.
    Integer stripX = mirrored ? cell.Left : cell.Right - 1, stripY = mirrored ? cell.Top : cell.Bottom - 1;
    EXPECT_EQ(canvas.Pixel(stripX, cell.Top + ch / 2), face);
    EXPECT_EQ(canvas.Pixel(cell.Left + cw / 2, stripY), face);
    Integer mismatches = 0;
    for (Integer y = 0; y < h; ++y)
      for (Integer x = 0; x < w; ++x) {
        // For corner 0 the model is read back to front in both directions, a half turn: at 15 by
        // 15, pixel (0, 0) must match (14, 14). Mismatches are summed so that a failure prints one
        // number and not one line per pixel.
        Integer sx = mirrored ? w - 1 - x : x, sy = mirrored ? h - 1 - y : y;
        if (canvas.Pixel(expected.Left + x, expected.Top + y) != reference.Pixel(sx, sy)) ++mismatches;
      }
    EXPECT_EQ(mismatches, 0);
    // Nothing outside the cell.
    EXPECT_PIXEL(canvas, 50, 50, RGB(1, 2, 3));
  }
}

}  // namespace
