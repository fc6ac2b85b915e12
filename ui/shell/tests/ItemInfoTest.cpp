/*
 * Follows one shell item's record from construction through fetching to a reset. The constructor
 * takes the item's attributes and name from the folder and its icons from the cached defaults,
 * without asking for file information. FetchInfo asks for the item's own icons once and sets
 * Updated, and Reset puts in another relative list and fetches again. The default icons and the
 * call counter are shared by the whole process, so the tests compare differences of the counter.
 * The last test covers ItemHasChildren under several enumeration flags.
 */
#include <gtest/gtest.h>

#include "ShellTestSupport.h"
#include "uiShellItemInfo.h"

namespace {

// A temp folder and the shell folder over it.
struct TFolderFixture {
  TTempFolder Temp;
  TuiComPtr<IShellFolder> Folder;
  TItemIdListHolder List;
  // Called once the test has put its files in place.
  void Bind() { BindPath(Temp.Path(), Folder, List); }
  // The last id lies inside the absolute list, which is freed on return, so a copy is handed out
  // and the caller owns it. The item has to exist, because its path is parsed.
  PItemIDList Relative(const std::wstring& Name) {
    TItemIdListHolder absolute(ParsePath(Temp.Sub(Name)));
    return DuplicateItemIdList(GetLastItemId(absolute.Get()));
  }
};

}  // namespace

TEST(ShellItemInfo, FailingAttributesGiveAnUsableNonFolder) {
  TFolderFixture f;
  f.Temp.MakeFolder(L"sub");
  f.Bind();
  auto* fake = new TForwardingShellFolder(f.Folder.Get());
  TuiComPtr<IShellFolder> failing(fake);
  // Set before the item is built, since the constructor is what asks for the attributes.
  fake->FailAttributes = true;
  TItemIdListHolder relative(f.Relative(L"sub"));
  TuiShellItemInfo item(nullptr, relative.Get(), f.List.Get(), failing.Get());
  EXPECT_TRUE(item.Initialized);
  // The directory is real, but without attributes the item counts as a plain file: what it is
  // falls back to false, while renaming and dropping stay allowed.
  EXPECT_FALSE(item.IsFolder);
  EXPECT_FALSE(item.HasSubfolder);
  EXPECT_FALSE(item.IsFileSystem);
  EXPECT_TRUE(item.CanRename);
  EXPECT_TRUE(item.IsDropTarget);
  EXPECT_EQ(item.Name, u"sub");
  EXPECT_EQ(item.IconIndex, GetDefaultFileIcon());
  EXPECT_EQ(item.OpenIconIndex, item.IconIndex);
  EXPECT_TRUE(SameItemIdLists(item.FolderObject->GetAbsoluteList(), item.AbsoluteList));
}

TEST(ShellItemInfo, DefaultIconsAreAskedOncePerProcess) {
  // Empties the cache first, or icons asked for by an earlier test would make the difference below
  // too small.
  detail::ResetDefaultShellIcons();
  const Integer before = detail::ShellFileInfoCallCount();
  for (int i = 0; i < 3; ++i) {
    GetDefaultFileIcon();
    GetDefaultFolderIcon();
    GetDefaultOpenFolderIcon();
  }
  // Nine calls reach the shell three times, once for each kind of icon.
  EXPECT_EQ(detail::ShellFileInfoCallCount() - before, 3);

  // Items only read the cache until their full information is fetched.
  TFolderFixture f;
  f.Temp.MakeFolder(L"a");
  f.Temp.MakeFile(L"b.txt", 3);
  f.Bind();
  TItemIdListHolder a(f.Relative(L"a")), b(f.Relative(L"b.txt"));
  const Integer cached = detail::ShellFileInfoCallCount();
  TuiShellItemInfo folder(nullptr, a.Get(), f.List.Get(), f.Folder.Get());
  TuiShellItemInfo file(nullptr, b.Get(), f.List.Get(), f.Folder.Get());
  // Building both items has added no call.
  EXPECT_EQ(detail::ShellFileInfoCallCount(), cached);
  EXPECT_TRUE(folder.IsFolder);
  EXPECT_EQ(folder.IconIndex, GetDefaultFolderIcon());
  EXPECT_EQ(folder.OpenIconIndex, GetDefaultOpenFolderIcon());
  EXPECT_FALSE(file.IsFolder);

  folder.FetchInfo(f.Folder.Get(), f.List.Get());
  EXPECT_TRUE(folder.Updated);
  EXPECT_FALSE(folder.Updating);
  EXPECT_EQ(detail::ShellFileInfoCallCount() - cached, 2);  // icon and open icon
  folder.FetchInfo(f.Folder.Get(), f.List.Get());            // already updated
  EXPECT_EQ(detail::ShellFileInfoCallCount() - cached, 2);
  file.FetchInfo(f.Folder.Get(), f.List.Get());
  // A file needs one call because its open icon is the same as its icon: 2 for the folder and 1
  // for the file make 3.
  EXPECT_EQ(detail::ShellFileInfoCallCount() - cached, 3);
  EXPECT_EQ(file.OpenIconIndex, file.IconIndex);
}

TEST(ShellItemInfo, ResetTakesTheNewNameAndFetchesAgain) {
  TFolderFixture f;
  f.Temp.MakeFile(L"old.txt", 1);
  f.Bind();
  TItemIdListHolder old(f.Relative(L"old.txt"));
  TuiShellItemInfo item(nullptr, old.Get(), f.List.Get(), f.Folder.Get());
  item.FetchInfo(f.Folder.Get(), f.List.Get());
  // The rename happens behind the item's back, so its list is out of date until Reset brings the
  // new one.
  MoveFileW(f.Temp.Sub(L"old.txt").c_str(), f.Temp.Sub(L"new.txt").c_str());
  TItemIdListHolder renamed(f.Relative(L"new.txt"));
  item.Reset(f.Folder.Get(), f.List.Get(), renamed.Get());
  // Reset fetches at once; no separate FetchInfo is needed.
  EXPECT_TRUE(item.Updated);
  EXPECT_EQ(item.Name.substr(0, 3), u"new");
  EXPECT_TRUE(SameItemIdLists(item.RelativeList, renamed.Get()));
  item.Reset(f.Folder.Get(), f.List.Get(), nullptr);  // nothing for nil
  EXPECT_TRUE(SameItemIdLists(item.RelativeList, renamed.Get()));
}

TEST(ShellItemInfo, ItemHasChildren) {
  TFolderFixture f;
  f.Temp.MakeFolder(L"files");
  f.Temp.MakeFile(L"files\\one.txt", 1);
  f.Temp.MakeFolder(L"empty");
  f.Temp.MakeFolder(L"hidden");
  f.Temp.MakeFile(L"hidden\\secret.txt", 1, FILE_ATTRIBUTE_HIDDEN);
  f.Temp.MakeFile(L"plain.txt", 1);
  f.Bind();

  // The shell's own answer for a folder holding only files.
  TItemIdListHolder filesId(f.Relative(L"files"));
  // The variable works both ways: it names the attribute asked for and then holds the answer.
  SFGAOF attributes = SFGAO_HASSUBFOLDER;
  PCUITEMID_CHILD ids[1] = {filesId.Get()};
  ASSERT_HRESULT_SUCCEEDED(f.Folder->GetAttributesOf(1, ids, &attributes));
  // Used as the expected value below, because the test does not fix in advance whether the shell
  // reports subfolders for a folder that holds only files.
  const bool shellSaysSubfolders = (attributes & SFGAO_HASSUBFOLDER) != 0;

  const DWORD folders = SHCONTF_FOLDERS;
  const DWORD all = SHCONTF_FOLDERS | SHCONTF_NONFOLDERS;
  struct Case {
    const wchar_t* Name;
    DWORD Flags;
    bool Expected;
  };
  // Asking for folders alone gives the shell's own answer, while asking for files too goes by the
  // contents: a hidden file counts only with SHCONTF_INCLUDEHIDDEN, and a plain file has no
  // children.
  const Case cases[] = {
      {L"files", folders, shellSaysSubfolders},
      {L"files", all, true},
      {L"empty", all, false},
      {L"hidden", all, false},
      {L"hidden", all | SHCONTF_INCLUDEHIDDEN, true},
      {L"plain.txt", all, false},
  };
  for (const auto& c : cases) {
    TItemIdListHolder absolute(ParsePath(f.Temp.Sub(c.Name)));
    EXPECT_EQ(ItemHasChildren(f.Folder.Get(), absolute.Get(), c.Flags), c.Expected)
        << std::string(c.Name, c.Name + wcslen(c.Name)) << " flags " << c.Flags;
  }
}
