// The format controller's notify window (Win32 only).
#include <gtest/gtest.h>

#include "Application.h"
#include "LocaleFormats.h"
#include "uiFormats.h"

namespace {

// The count goes up before the throw, so a failing listener still shows that it was called.
struct TFormatListener : public TuiIUnknownObject, public IFormatChangeListener {
  int Changes = 0;
  bool Throw = false;
  void FormatChanged() override {
    ++Changes;
    if (Throw) throw Exception("listener failed");
  }
};

// Keeps its own counter for time changes, so a test can tell the two kinds of notification apart.
struct TTimeListener : public TFormatListener, public ITimeChangeListener {
  int TimeChanges = 0;
  void TimeChanged() override { ++TimeChanges; }
};

// The format settings, the update flag and the exception handler belong to the whole process, so
// each test puts them back whatever it did to them.
class FormatsNotifyTest : public ::testing::Test {
 protected:
  void SetUp() override { FSaved = FormatSettings(); }
  void TearDown() override {
    FormatSettings() = FSaved;
    Application->SetUpdateFormatSettings(true);
    Application->OnException = nullptr;
  }

 private:
  TFormatSettings FSaved;
};

// SendMessage returns after the window has handled the message, so the listeners' counters can be
// read straight away.
LRESULT SettingChange(HWND Wnd, const char* Area) {
  return SendMessageA(Wnd, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(Area));
}

}  // namespace

TEST_F(FormatsNotifyTest, TheWindowLivesWhileThereAreListeners) {
  TuiFormatController controller;
  TFormatListener a, b;
  EXPECT_EQ(controller.GetNotifyWindow(), nullptr);
  controller.AddListener(&a);
  const HWND wnd = controller.GetNotifyWindow();
  ASSERT_NE(wnd, nullptr);
  EXPECT_TRUE(IsWindow(wnd));
  controller.AddListener(&b);
  // The second listener shares the window that the first one brought into being; it goes with the
  // last listener, in whatever order they leave.
  EXPECT_EQ(controller.GetNotifyWindow(), wnd);
  controller.RemoveListener(&a);
  EXPECT_EQ(controller.GetNotifyWindow(), wnd);
  controller.RemoveListener(&b);
  EXPECT_EQ(controller.GetNotifyWindow(), nullptr);
  // The old handle is kept to show that the window was destroyed and not merely forgotten by the
  // controller.
  EXPECT_FALSE(IsWindow(wnd));
}

TEST_F(FormatsNotifyTest, IntlSettingChangeRereadsAndTellsEveryListenerOnce) {
  TuiFormatController controller;
  TFormatListener a, b;
  controller.AddListener(&a);
  controller.AddListener(&b);
  const HWND wnd = controller.GetNotifyWindow();

  // "yy" serves as a marker: if the locale is read again it is overwritten, and if the message is
  // ignored it stays.
  FormatSettings().ShortDateFormat = "yy";
  EXPECT_EQ(SettingChange(wnd, "intl"), 0);
  EXPECT_EQ(a.Changes, 1);
  EXPECT_EQ(b.Changes, 1);
  EXPECT_NE(FormatSettings().ShortDateFormat, "yy");  // the locale was read again
  EXPECT_FALSE(controller.GetDateMask().empty());

  FormatSettings().ShortDateFormat = "yy";
  // Four messages that must change nothing: the area in other letter case, a null area, a nonzero
  // WPARAM, and the right message with updating switched off. The count is still 1 afterwards and
  // the marker is intact.
  SettingChange(wnd, "INTL");
  EXPECT_EQ(SendMessageA(wnd, WM_SETTINGCHANGE, 0, 0), 0);  // a null area is harmless
  SendMessageA(wnd, WM_SETTINGCHANGE, 1, reinterpret_cast<LPARAM>("intl"));
  Application->SetUpdateFormatSettings(false);
  SettingChange(wnd, "intl");
  EXPECT_EQ(a.Changes, 1);
  EXPECT_EQ(FormatSettings().ShortDateFormat, "yy");
  // The listeners are declared after the controller and so are destroyed before it; they are taken
  // off the list while they still exist.
  controller.RemoveListener(&a);
  controller.RemoveListener(&b);
}

TEST_F(FormatsNotifyTest, TimeChangesReachOnlyTimeListeners) {
  TuiFormatController controller;
  TFormatListener plain;
  TTimeListener timed;
  controller.AddListener(&plain);
  controller.AddListener(&timed);
  // The message goes to both listeners' controller, but just the one with the time interface hears
  // of it, and neither gets a format change.
  EXPECT_EQ(SendMessageA(controller.GetNotifyWindow(), WM_TIMECHANGE, 0, 0), 0);
  EXPECT_EQ(timed.TimeChanges, 1);
  EXPECT_EQ(plain.Changes + timed.Changes, 0);
  controller.RemoveListener(&plain);
  controller.RemoveListener(&timed);
}

TEST_F(FormatsNotifyTest, ListenerFailuresGoToTheApplication) {
  TuiFormatController controller;
  TFormatListener failing, next;
  failing.Throw = true;
  controller.AddListener(&failing);
  controller.AddListener(&next);
  String reported;
  // The handler writes to a local variable by reference, so it must not outlive the test; TearDown
  // clears it.
  Application->OnException = [&](TObject*, const std::exception& E) { reported = E.what(); };
  SettingChange(controller.GetNotifyWindow(), "intl");
  EXPECT_EQ(reported, "listener failed");
  EXPECT_EQ(failing.Changes, 1);
  controller.RemoveListener(&failing);
  controller.RemoveListener(&next);
}

TEST(LocaleFormats, PicturesBecomeFormatSettings) {
  // The designator "tt" turns into AMPM, while a quoted 't' is literal text and passes through
  // untouched, as does a date picture.
  EXPECT_EQ(LocalePictureToFormat("h:mm:ss tt"), "h:mm:ss AMPM");
  EXPECT_EQ(LocalePictureToFormat("HH:mm 't'"), "HH:mm 't'");
  EXPECT_EQ(LocalePictureToFormat("d/M/yyyy"), "d/M/yyyy");
}
