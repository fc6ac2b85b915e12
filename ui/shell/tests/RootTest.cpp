/*
 * Tests how a shell root turns a browse folder or a custom path into an item id list and a folder,
 * and when it reports a change. The setters and Assign resolve at once; if that fails they raise
 * EuiEditError and the old values stay. ResolveRoot does not raise and leaves the root invalid
 * instead. A change shows in RootChanged and in the OnChange event, which an assignment from a
 * linked root leaves silent. The tests choose bfCustomPath first and then set a path.
 */
#include <gtest/gtest.h>

#include <string>

#include "ShellTestSupport.h"
#include "uiEditErrors.h"
#include "uiShellRoot.h"

namespace {

class TCountingRoot : public TuiCustomShellRoot {
 public:
  TCountingRoot() : TuiCustomShellRoot(nullptr, nullptr) {}
  int Changes = 0;

 protected:
  // Counts the call and passes it on, so that the base class still does its own part.
  void RootChanged() override {
    ++Changes;
    TuiCustomShellRoot::RootChanged();
  }
};

}  // namespace

TEST(ShellRoot, AnEmptyCustomPathIsTheDesktop) {
  TCountingRoot root;
  int changes = 0;
  root.OnChange = [&](TObject*) { ++changes; };
  root.SetBrowseFolder(bfCustomPath);
  EXPECT_TRUE(root.IsValid());
  // The desktop is the start of the shell's tree, so its list is empty but not null: a count of 0
  // is a valid root here.
  EXPECT_EQ(CountItemIds(root.GetItemIdList()), 0);
  EXPECT_EQ(root.GetAttributes(), static_cast<ULONG>(SFGAO_FILESYSTEM));
  ASSERT_NE(root.GetFolder(), nullptr);
  EXPECT_EQ(changes, 1);
}

TEST(ShellRoot, ACustomPathResolvesToItsFolder) {
  TTempFolder temp;
  TCountingRoot root;
  root.SetBrowseFolder(bfCustomPath);
  root.SetCustomPath(ToWideString(temp.Path().c_str()));
  ASSERT_TRUE(root.IsValid());
  TItemIdListHolder expected(ParsePath(temp.Path()));
  // Parsed apart, the ids may differ in bytes: they carry the times of the folders on the path,
  // which other programs change while they make and remove their temporary files.
  EXPECT_TRUE(SameShellItem(root.GetItemIdList(), expected.Get()));
  EXPECT_NE(root.GetShellFolder(), nullptr);
  WideString path;
  root.GetPathName(path);
  EXPECT_EQ(std::wstring(AsWide(path)), temp.Path());
}

TEST(ShellRoot, AnUnparsablePathRaisesAndKeepsTheOldValue) {
  TTempFolder temp;
  TCountingRoot root;
  root.SetBrowseFolder(bfCustomPath);
  const WideString good = ToWideString(temp.Path().c_str());
  root.SetCustomPath(good);
  const std::wstring missing = temp.Sub(L"no\\such\\folder");
  // ParseDisplayName takes a writable buffer, so it gets a copy of its own.
  std::wstring parseText = missing;
  PIDLIST_RELATIVE unused = nullptr;
  // Asks the shell directly for the error, so the expected message follows the code this system
  // really returns.
  const HRESULT shellResult = Desktop()->ParseDisplayName(nullptr, nullptr, parseText.data(), nullptr, &unused, nullptr);
  ASSERT_TRUE(FAILED(shellResult));
  try {
    root.SetCustomPath(ToWideString(missing.c_str()));
    FAIL() << "no exception";
  } catch (const EuiEditError& E) {
    EXPECT_EQ(E.Message(), ShellErrorText(shellResult));
    EXPECT_FALSE(E.Message().empty());
  }
  // The failed path must leave no trace: the old path, its list and the valid state are all still
  // there.
  EXPECT_EQ(root.GetCustomPath(), good);
  EXPECT_TRUE(root.IsValid());
  TItemIdListHolder expected(ParsePath(temp.Path()));
  EXPECT_TRUE(SameShellItem(root.GetItemIdList(), expected.Get()));
}

TEST(ShellRoot, LazyResolutionOfAVanishedFolderLeavesTheRootInvalid) {
  // Held by pointer so that the folder can be removed in the middle of the test.
  auto temp = std::make_unique<TTempFolder>();
  temp->MakeFolder(L"gone");
  TCountingRoot root;
  root.SetBrowseFolder(bfCustomPath);
  root.SetCustomPath(ToWideString(temp->Sub(L"gone").c_str()));
  ASSERT_TRUE(root.IsValid());
  temp.reset();
  // Resolves again, now that the folder is gone. The failure shows only in the state: the list and
  // the folder are cleared, not left over from the earlier success.
  EXPECT_NO_THROW(root.ResolveRoot());
  EXPECT_FALSE(root.IsValid());
  EXPECT_EQ(root.GetItemIdList(), nullptr);
  EXPECT_EQ(root.GetFolder(), nullptr);
}

TEST(ShellRoot, AltStartupIsStartup) {
  // The folder may not exist yet in a fresh profile.
  wchar_t created[MAX_PATH];
  SHGetFolderPathW(nullptr, CSIDL_STARTUP | CSIDL_FLAG_CREATE, nullptr, 0, created);
  TCountingRoot startUp, altStartup;
  // Separate flags let both roots be tried and show which of them failed.
  bool startUpFailed = false, altFailed = false;
  try {
    startUp.SetBrowseFolder(bfStartUp);
  } catch (const EuiEditError&) {
    startUpFailed = true;
  }
  try {
    altStartup.SetBrowseFolder(bfAltStartup);
  } catch (const EuiEditError&) {
    altFailed = true;
  }
  EXPECT_FALSE(startUpFailed);
  EXPECT_FALSE(altFailed);
  EXPECT_TRUE(startUp.IsValid());
  EXPECT_TRUE(altStartup.IsValid());
  // A count of 0 would mean the desktop, so this makes sure a folder below it was found.
  EXPECT_GT(CountItemIds(startUp.GetItemIdList()), 0);
  // Compare the folders, not the lists' bytes: a folder the profile has just created can carry other
  // time stamps in its second list.
  wchar_t startUpPath[MAX_PATH] = {}, altPath[MAX_PATH] = {};
  ASSERT_TRUE(SHGetPathFromIDListW(startUp.GetItemIdList(), startUpPath));
  ASSERT_TRUE(SHGetPathFromIDListW(altStartup.GetItemIdList(), altPath));
  EXPECT_EQ(std::wstring(startUpPath), std::wstring(altPath));
  EXPECT_EQ(BrowseFolderCSIDL(bfAltStartup), BrowseFolderCSIDL(bfStartUp));
}

TEST(ShellRoot, TheSameBrowseFolderResolvesOnlyWithoutAList) {
  TCountingRoot root;
  EXPECT_EQ(root.GetItemIdList(), nullptr);
  root.SetBrowseFolder(bfDesktop);  // same value, no list yet
  EXPECT_EQ(root.Changes, 1);
  ASSERT_NE(root.GetItemIdList(), nullptr);
  // Now there is a list, so the same value does nothing.
  root.SetBrowseFolder(bfDesktop);
  EXPECT_EQ(root.Changes, 1);
  root.SetBrowseFolder(bfDrives);
  EXPECT_EQ(root.Changes, 2);
  // The drives folder lies directly below the desktop, hence one id.
  EXPECT_EQ(CountItemIds(root.GetItemIdList()), 1);
  // Nothing is left to resolve, so no further change is counted.
  root.EnsureResolved();
  EXPECT_EQ(root.Changes, 2);
}

TEST(ShellRoot, AssignCopiesAndLinkedAssignDoesNotReportBack) {
  TTempFolder temp;
  TCountingRoot source, target;
  source.SetBrowseFolder(bfCustomPath);
  source.SetCustomPath(ToWideString(temp.Path().c_str()));
  int changes = 0;
  target.OnChange = [&](TObject*) { ++changes; };
  target.Assign(&source);
  EXPECT_EQ(target.GetBrowseFolder(), bfCustomPath);
  EXPECT_TRUE(SameShellItem(target.GetItemIdList(), source.GetItemIdList()));
  EXPECT_EQ(changes, 1);
  source.SetBrowseFolder(bfDrives);
  target.AssignFromLinked(&source);
  EXPECT_EQ(target.GetBrowseFolder(), bfDrives);
  // Still 1, from Assign: the linked assignment took over the new folder without firing OnChange.
  EXPECT_EQ(changes, 1);

  // A failing Assign restores both values and raises.
  temp.MakeFolder(L"gone");
  TCountingRoot vanishing;
  vanishing.SetBrowseFolder(bfCustomPath);
  vanishing.SetCustomPath(ToWideString(temp.Sub(L"gone").c_str()));
  // Removed after the source has resolved it, so the source still holds the path and it is the
  // target's own attempt that fails.
  RemoveDirectoryW(temp.Sub(L"gone").c_str());
  EXPECT_THROW(target.Assign(&vanishing), EuiEditError);
  // Back to what the linked assignment left: the drives folder, with the custom path still that of
  // the temp folder.
  EXPECT_EQ(target.GetBrowseFolder(), bfDrives);
  EXPECT_TRUE(target.GetCustomPath() == ToWideString(temp.Path().c_str()));
  EXPECT_TRUE(target.IsValid());
}
