/*
 * Checks which option changes reach the owning control and how the drag and drop settings
 * translate to OLE values. The visibility setters send UI_SHELL_OPTIONS_CHANGED even when the
 * value stays the same, the tool tip setter fires its own event only on a real change, and Assign
 * sends a single message for the lot. The drop source is driven through its COM interface.
 */
#include <gtest/gtest.h>

#include "ShellTestSupport.h"
#include "uiShellDropSource.h"
#include "uiShellOptions.h"

TEST(ShellOptions, VisibilitySettersAlwaysReload) {
  TRecordingControl owner;
  TuiShellOptions options(&owner);
  EXPECT_TRUE(options.GetShowFolders());
  EXPECT_TRUE(options.GetShowNonFolders());
  EXPECT_FALSE(options.GetShowHidden());
  EXPECT_TRUE(options.GetContextMenus());
  EXPECT_TRUE(options.GetTrackShellChanges());
  EXPECT_TRUE(options.GetShowToolTip());

  // All three values are already in force, yet each call sends a message; the real change further
  // down makes the fourth.
  options.SetShowFolders(true);
  options.SetShowNonFolders(true);
  options.SetShowHidden(false);
  EXPECT_EQ(owner.Of(UI_SHELL_OPTIONS_CHANGED).size(), 3u);
  options.SetShowHidden(true);
  EXPECT_TRUE(options.GetShowHidden());
  EXPECT_EQ(owner.Of(UI_SHELL_OPTIONS_CHANGED).size(), 4u);

  int tips = 0;
  options.OnShowToolTipChanged = [&](TObject*) { ++tips; };
  options.SetShowToolTip(true);
  EXPECT_EQ(tips, 0);
  options.SetShowToolTip(false);
  EXPECT_EQ(tips, 1);
  // These two options do not affect which items are shown, so the count stays at 4.
  options.SetContextMenus(false);
  options.SetTrackShellChanges(false);
  EXPECT_EQ(owner.Of(UI_SHELL_OPTIONS_CHANGED).size(), 4u);
}

TEST(ShellOptions, AssignCopiesAndReloadsOnce) {
  TRecordingControl owner;
  // The source has no owner, so its setters must work without one, and only the target's message
  // is counted.
  TuiShellListViewOptions source(nullptr), target(&owner);
  source.SetShowHidden(true);
  source.SetShowToolTip(false);
  source.SetContextMenus(false);
  source.AutoNavigate = false;
  int tips = 0;
  target.OnShowToolTipChanged = [&](TObject*) { ++tips; };
  target.Assign(&source);
  EXPECT_TRUE(target.GetShowHidden());
  EXPECT_FALSE(target.GetShowToolTip());
  EXPECT_FALSE(target.GetContextMenus());
  EXPECT_FALSE(target.AutoNavigate);
  EXPECT_TRUE(target.AutoExecute);
  EXPECT_EQ(tips, 1);
  EXPECT_EQ(owner.Of(UI_SHELL_OPTIONS_CHANGED).size(), 1u);
}

TEST(ShellDragDrop, SettingsAndDropSource) {
  TuiDragDropSettings settings;
  EXPECT_EQ(settings.GetDefaultDropEffectAPI(), static_cast<DWORD>(DROPEFFECT_MOVE));
  EXPECT_EQ(settings.GetDropEffectAPI(), static_cast<DWORD>(DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK));
  int changes = 0;
  settings.OnChange = [&](TObject*) { ++changes; };
  settings.SetAllowDragObjects(true);
  settings.SetAllowDragObjects(false);
  // The first call set the value already held, so only the second one counts as a change.
  EXPECT_EQ(changes, 1);
  settings.SetDropEffect(TuiDropEffectSet{deLink});
  EXPECT_EQ(settings.GetDropEffectAPI(), static_cast<DWORD>(DROPEFFECT_LINK));

  auto* source = new TuiDropSource(nullptr);
  IDropSource* drop = nullptr;
  ASSERT_HRESULT_SUCCEEDED(source->QueryInterface(IID_IDropSource, reinterpret_cast<void**>(&drop)));
  struct Case {
    BOOL Escape;
    DWORD Keys;
    HRESULT Expected;
  };
  // Either mouse button keeps the drag going. With neither held the drag ends, whether Shift is
  // down or not, with another code than the one for Escape.
  const Case cases[] = {
      {TRUE, MK_LBUTTON, 0x00040101},  // Escape cancels even with a button held
      {FALSE, MK_LBUTTON, S_OK},
      {FALSE, MK_RBUTTON, S_OK},
      {FALSE, MK_SHIFT, 0x00040100},
      {FALSE, 0, 0x00040100},
  };
  for (const auto& c : cases) EXPECT_EQ(drop->QueryContinueDrag(c.Escape, c.Keys), c.Expected);
  EXPECT_EQ(drop->GiveFeedback(DROPEFFECT_COPY), 0x00040102);
  // A result of 0 shows that the reference from QueryInterface was the only one, so this call
  // frees the object.
  EXPECT_EQ(drop->Release(), 0u);
}
