/*
 * Compares the item id list helpers with the shell's own IL functions, then covers null lists, the
 * count limit and the conversion to text. A list is a run of ids, each starting with a 16-bit size
 * that counts itself, closed by a size of zero. Helpers that build a list hand it to the caller,
 * hence the holders, while GetLastItemId and GetNextItemId point into the list they are given. Two
 * lists for the same item can differ in bytes, so SameItemIdLists and SameShellItem answer
 * different questions.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ShellTestSupport.h"

namespace {

// Lists of 0, 1 and 3 ids from the shell itself.
struct TSampleLists {
  TItemIdListHolder Empty{EmptyItemIdList()};
  TItemIdListHolder One;
  TItemIdListHolder Three;
  TSampleLists() {
    PItemIDList drives = nullptr;
    SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &drives);
    // The shell allocated this list; the holder takes it over and frees it.
    One.Reset(drives);
    // Three ids: the drives folder, the drive and the directory.
    Three.Reset(ParsePath(L"C:\\windows"));
  }
  // Hands out borrowed pointers, which are good only while this object lives.
  std::vector<PItemIDList> All() const { return {Empty.Get(), One.Get(), Three.Get()}; }
};

}  // namespace

TEST(ItemIdLists, AgreeWithTheShellsOwnRoutines) {
  TSampleLists lists;
  // These are fatal checks because the comparisons below are meant to cover exactly the lengths 0,
  // 1 and 3.
  ASSERT_EQ(CountItemIds(lists.Empty.Get()), 0);
  ASSERT_EQ(CountItemIds(lists.One.Get()), 1);
  ASSERT_EQ(CountItemIds(lists.Three.Get()), 3);

  for (PItemIDList list : lists.All()) {
    SCOPED_TRACE(CountItemIds(list));
    // Our size leaves out the two-byte terminator that ILGetSize counts, so an empty list gives 0
    // here and 2 there.
    EXPECT_EQ(static_cast<UINT>(GetItemIdListSize(list)) + 2, ILGetSize(list));
    TItemIdListHolder copy(DuplicateItemIdList(list));
    EXPECT_NE(copy.Get(), list);
    EXPECT_TRUE(ILIsEqual(copy.Get(), list));

    // The parent: ILRemoveLastID leaves an empty list alone, and so do we.
    PItemIDList shellParent = ILClone(list);
    ILRemoveLastID(shellParent);
    TItemIdListHolder parent(GetItemIdListParent(list));
    EXPECT_TRUE(SameItemIdLists(parent.Get(), shellParent));
    ILFree(shellParent);

    EXPECT_EQ(GetLastItemId(list), ILFindLastID(list));
    PCItemIDList next = GetNextItemId(list);
    PCItemIDList shellNext = ILGetNext(list);
    // At the end of a list ILGetNext may return the terminator, where ours returns null; this
    // brings both to null before the comparison.
    if (shellNext && shellNext->mkid.cb == 0) shellNext = nullptr;
    EXPECT_EQ(next, shellNext);

    // Runs all nine pairs, each list with itself and with the empty one included.
    for (PItemIDList other : lists.All()) {
      TItemIdListHolder joined(ConcatItemIdLists(list, other));
      PIDLIST_ABSOLUTE shellJoined = ILCombine(list, other);
      EXPECT_TRUE(SameItemIdLists(joined.Get(), shellJoined));
      ILFree(shellJoined);
      EXPECT_EQ(SameItemIdLists(list, other), ILIsEqual(list, other) != FALSE);
      // The shell calls no list a parent of itself; we call it a prefix.
      if (list != other) {
        // FALSE asks about an ancestor at any depth, not just the direct parent, which is what a
        // prefix means.
        EXPECT_EQ(IsItemIdListPrefix(list, other), ILIsParent(list, other, FALSE) != FALSE);
      }
    }
    EXPECT_TRUE(IsItemIdListPrefix(lists.Empty.Get(), list));
    EXPECT_TRUE(IsItemIdListPrefix(list, list));
  }

  TItemIdListHolder first(GetFirstItemIdCopy(lists.Three.Get()));
  EXPECT_EQ(CountItemIds(first.Get()), 1);
  // The size in mkid.cb includes its own two bytes, so this compares the whole first id.
  EXPECT_EQ(std::memcmp(first.Get(), lists.Three.Get(), lists.Three.Get()->mkid.cb), 0);
  EXPECT_EQ(GetFirstItemIdCopy(lists.Empty.Get()), nullptr);
}

TEST(ItemIdLists, NilAndEmptyLists) {
  TSampleLists lists;
  EXPECT_EQ(ConcatItemIdLists(nullptr, nullptr), nullptr);
  // With one side null the result is a copy of the other, never the same pointer, so the caller
  // can always free it.
  TItemIdListHolder copy(ConcatItemIdLists(lists.Three.Get(), nullptr));
  ASSERT_NE(copy.Get(), nullptr);
  EXPECT_NE(copy.Get(), lists.Three.Get());
  EXPECT_TRUE(SameItemIdLists(copy.Get(), lists.Three.Get()));
  TItemIdListHolder other(ConcatItemIdLists(nullptr, lists.One.Get()));
  EXPECT_TRUE(SameItemIdLists(other.Get(), lists.One.Get()));

  EXPECT_EQ(DuplicateItemIdList(nullptr), nullptr);
  EXPECT_EQ(GetItemIdListParent(nullptr), nullptr);
  EXPECT_EQ(GetNextItemId(nullptr), nullptr);
  EXPECT_EQ(GetItemIdListSize(nullptr), 0);
  EXPECT_EQ(CountItemIds(nullptr), 0);
  EXPECT_TRUE(SameItemIdLists(nullptr, nullptr));
  // Null and empty are different lists: null equals only null.
  EXPECT_FALSE(SameItemIdLists(nullptr, lists.Empty.Get()));
  EXPECT_TRUE(IsItemIdListPrefix(nullptr, lists.Three.Get()));
  EXPECT_FALSE(IsItemIdListPrefix(lists.Three.Get(), lists.One.Get()));
  // An empty list has no last id, so the pointer to its terminator comes back, which is the list
  // itself.
  EXPECT_EQ(GetLastItemId(lists.Empty.Get()), lists.Empty.Get());
  FreeItemIdList(nullptr);
}

TEST(ItemIdLists, AFolderChangedSinceItsListWasMadeStillPrefixesItsChildren) {
  TTempFolder temp;
  temp.MakeFolder(L"Child");
  TItemIdListHolder before(ParsePath(temp.Path()));
  ASSERT_NE(before.Get(), nullptr);
  // Another time on the folder: its id now has other bytes.
  temp.AgeFolder();
  TItemIdListHolder after(ParsePath(temp.Path()));
  TItemIdListHolder child(ParsePath(temp.Sub(L"Child")));
  // Without different bytes the checks below would prove nothing, so the test ends here.
  ASSERT_FALSE(SameItemIdLists(before.Get(), after.Get())) << "the shell's ids carry no times here";
  // The list made earlier differs in bytes from the start of the child's list, so the prefix test
  // has to compare items, not memory.
  EXPECT_TRUE(IsItemIdListPrefix(before.Get(), child.Get()));
  EXPECT_TRUE(IsItemIdListPrefix(after.Get(), child.Get()));
  EXPECT_TRUE(SameShellItem(before.Get(), after.Get()));
  TItemIdListHolder parent(GetItemIdListParent(child.Get()));
  TItemIdListHolder grandParent(GetItemIdListParent(parent.Get()));
  // The grandparent's list is shorter than the folder's, so the folder cannot be a prefix of it.
  EXPECT_FALSE(IsItemIdListPrefix(before.Get(), grandParent.Get()));
  EXPECT_FALSE(SameShellItem(before.Get(), child.Get()));
  EXPECT_FALSE(SameShellItem(before.Get(), grandParent.Get()));
}

TEST(ItemIdLists, CountStopsAtTheLimit) {
  // Ids of 3 bytes each; 262 of them without a terminator, then one with.
  auto build = [](int Ids, bool Terminated) {
    std::vector<BYTE> bytes;
    // The bytes 3, 0 are the size, low byte first, and one byte of data follows. That byte wraps
    // after 255, which does no harm because counting uses only the sizes.
    for (int i = 0; i < Ids; ++i) bytes.insert(bytes.end(), {3, 0, static_cast<BYTE>(i)});
    if (Terminated) bytes.insert(bytes.end(), {0, 0});
    return bytes;
  };
  auto unterminated = build(262, false);
  // No terminator turns up within the limit, so the result is -1 instead of a count; 261 ids with
  // a terminator still count in full.
  EXPECT_EQ(CountItemIds(reinterpret_cast<PCItemIDList>(unterminated.data())), -1);
  auto full = build(261, true);
  EXPECT_EQ(CountItemIds(reinterpret_cast<PCItemIDList>(full.data())), 261);
}

TEST(ItemIdLists, ArrayHoldsTheListsThemselves) {
  TSampleLists lists;
  TList source;
  for (PItemIDList list : lists.All()) source.Add(list);
  PCItemIDList* array = ItemIdListArray(source);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(array[i], source.Get(i));
  // The array holds the same pointers, not copies. Only the array goes back to the shell's
  // allocator; the lists still belong to their holders.
  GetShellMalloc()->Free(array);
}

TEST(ItemIdLists, PathsAndDisplayNames) {
  TTempFolder temp;
  temp.MakeFile(L"note.txt", 1);
  TItemIdListHolder list(ParsePath(temp.Sub(L"note.txt")));
  WideString path;
  ItemIdListToPath(list.Get(), path);
  EXPECT_EQ(std::wstring(AsWide(path)), temp.Sub(L"note.txt"));
  // A null list must also clear the path left by the call before.
  ItemIdListToPath(nullptr, path);
  EXPECT_TRUE(path.empty());

  TuiComPtr<IShellFolder> folder;
  TItemIdListHolder folderList;
  BindPath(temp.Path(), folder, folderList);
  WideString name;
  GetItemDisplayName(folder.Get(), GetLastItemId(list.Get()), name);
  // Only the start is compared, since the shell may be set to hide the extension.
  EXPECT_EQ(name.substr(0, 4), u"note");

  STRRET cstr{};
  cstr.uType = STRRET_CSTR;
  std::strcpy(cstr.cStr, "plain");
  WideString text;
  StrRetToText(cstr, nullptr, text);
  EXPECT_EQ(text, u"plain");
  // An offset text is read inside the id only.
  BYTE id[8] = {6, 0, 'a', 'b', 'c', 'd', 0, 0};
  STRRET offset{};
  offset.uType = STRRET_OFFSET;
  // The offset counts from the start of the id, so 2 skips the size field. The id is 6 bytes long,
  // which leaves 6 - 2 = 4 characters.
  offset.uOffset = 2;
  StrRetToText(offset, reinterpret_cast<PCItemIDList>(id), text);
  EXPECT_EQ(text, u"abcd");
}
