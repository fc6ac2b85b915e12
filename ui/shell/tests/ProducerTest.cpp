/*
 * Runs a producer over a temp folder and checks the list it builds, the messages its owner gets
 * and the texts it copies into buffers. SetFolder enumerates the folder, puts subfolders before
 * files and sends one UI_SHELL_ITEMS_READY with the number of items. RefreshProducerItems later
 * compares that list with the folder and reports each difference by index. Such an index fits the
 * list only as it stands when the message arrives, so the owner has to use it right then.
 */
#include <gtest/gtest.h>

#include "ShellTestSupport.h"

namespace {

struct TProducerFixture {
  TTempFolder Temp;
  TRecordingControl Owner;
  TuiComPtr<IShellFolder> Folder;
  TItemIdListHolder List;
  void Bind() { BindPath(Temp.Path(), Folder, List); }
};

}  // namespace

TEST(ShellItemProducer, EnumeratesFoldersFirstInTheShellsOrder) {
  TProducerFixture f;
  f.Temp.MakeFile(L"c.txt", 1);
  f.Temp.MakeFolder(L"b_dir");
  f.Temp.MakeFile(L"a.txt", 1);
  f.Temp.MakeFolder(L"a_dir");
  f.Bind();
  TTestProducer producer(&f.Owner);
  producer.SetFolder(f.Folder.Get(), f.List.Get(), 1);

  const auto ready = f.Owner.Of(UI_SHELL_ITEMS_READY);
  ASSERT_EQ(ready.size(), 1u);
  EXPECT_EQ(ready[0].WParam, 4u);
  ASSERT_EQ(producer.GetItemCount(), 4);
  EXPECT_TRUE(producer.GetItem(0)->IsFolder);
  EXPECT_TRUE(producer.GetItem(1)->IsFolder);
  EXPECT_FALSE(producer.GetItem(2)->IsFolder);
  EXPECT_FALSE(producer.GetItem(3)->IsFolder);
  // Compares 0 with 1 and 2 with 3, that is, within the folders and within the files; the step
  // from folder to file is left out.
  for (Integer i : {0, 2}) {
    const HRESULT order = f.Folder->CompareIDs(0, producer.GetItem(i)->RelativeList, producer.GetItem(i + 1)->RelativeList);
    // CompareIDs puts its result in the low 16 bits as a signed number, so the cast is needed to
    // see a negative value, which means the first item comes earlier.
    EXPECT_LT(static_cast<int16_t>(LOWORD(order)), 0);
  }
  // N = 1: the first enumerated item got its full information at once.
  Integer updated = 0;
  for (Integer i = 0; i < 4; ++i) updated += producer.GetItem(i)->Updated ? 1 : 0;
  EXPECT_EQ(updated, 1);
  EXPECT_TRUE(SameItemIdLists(producer.GetFolderItemIdList(), f.List.Get()));

  TItemIdListHolder a(ParsePath(f.Temp.Sub(L"a.txt")));
  const Integer index = producer.IndexOfItemIdList(GetLastItemId(a.Get()));
  ASSERT_GE(index, 0);
  EXPECT_EQ(producer.GetItem(index)->Name.substr(0, 1), u"a");
  TItemIdListHolder elsewhere(ParsePath(L"C:\\windows"));
  EXPECT_EQ(producer.IndexOfItemIdList(GetLastItemId(elsewhere.Get())), -1);

  // Clearing drops the folder and its list as well as the items.
  producer.ClearItems();
  EXPECT_EQ(producer.GetItemCount(), 0);
  EXPECT_EQ(producer.GetShellFolder(), nullptr);
  EXPECT_EQ(producer.GetFolderItemIdList(), nullptr);
}

TEST(ShellItemProducer, AnEnumerationThatCannotStartReportsNone) {
  TProducerFixture f;
  f.Temp.MakeFile(L"x.txt", 1);
  f.Bind();
  auto* fake = new TForwardingShellFolder(f.Folder.Get());
  TuiComPtr<IShellFolder> failing(fake);
  fake->FailEnumeration = true;
  TTestProducer producer(&f.Owner);
  producer.SetFolder(failing.Get(), f.List.Get(), 0);
  const auto ready = f.Owner.Of(UI_SHELL_ITEMS_READY);
  // The owner is told even when the enumeration fails, with a count of 0.
  ASSERT_EQ(ready.size(), 1u);
  EXPECT_EQ(ready[0].WParam, 0u);
  EXPECT_FALSE(RefreshProducerItems(&producer));
}

TEST(ShellItemProducer, RefreshReportsRemovedAndAddedItems) {
  TProducerFixture f;
  f.Temp.MakeFolder(L"dir");
  f.Temp.MakeFile(L"a.txt", 1);
  f.Temp.MakeFile(L"c.txt", 1);
  f.Temp.MakeFile(L"d.txt", 1);
  f.Bind();
  TTestProducer producer(&f.Owner);
  producer.SetFolder(f.Folder.Get(), f.List.Get(), 0);
  ASSERT_EQ(producer.GetItemCount(), 4);  // dir, a, c, d

  DeleteFileW(f.Temp.Sub(L"c.txt").c_str());
  f.Temp.MakeFile(L"b.txt", 1);
  // The owner sees the list as it stands when each message arrives.
  std::vector<std::pair<UINT, WideString>> seen;
  // Notes the name found at the reported index while the message is being handled, reading it
  // under the items' read lock.
  f.Owner.OnShellMessage = [&](TMessage& M) {
    producer.LockItemsForRead();
    seen.emplace_back(M.Msg, producer.GetItem(static_cast<Integer>(M.WParam))->Name);
    producer.UnlockItemsForRead();
  };
  // Drops the messages from SetFolder, so that 0 and 1 below are those of the refresh.
  f.Owner.Messages.clear();
  ASSERT_TRUE(RefreshProducerItems(&producer));

  ASSERT_EQ(f.Owner.Messages.size(), 2u);
  EXPECT_EQ(f.Owner.Messages[0].Msg, UI_SHELL_ITEM_REMOVED);
  // In dir, a, c, d the removed file has index 2. The message arrives while c is still in the
  // list, so its name can be read.
  EXPECT_EQ(f.Owner.Messages[0].WParam, 2u);
  EXPECT_EQ(seen[0].second.substr(0, 1), u"c");
  EXPECT_EQ(f.Owner.Messages[1].Msg, UI_SHELL_ITEM_ADDED);
  // With c gone the list is dir, a, d. The new file goes to the end at index 3 instead of its
  // sorted place, and is already there when the message arrives.
  EXPECT_EQ(f.Owner.Messages[1].WParam, 3u);
  EXPECT_EQ(seen[1].second.substr(0, 1), u"b");
  EXPECT_TRUE(producer.GetItem(3)->Updated);

  const auto names = producer.Names();
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(names[0], u"dir");
  EXPECT_EQ(names[1].substr(0, 1), u"a");
  EXPECT_EQ(names[2].substr(0, 1), u"d");
  EXPECT_EQ(names[3].substr(0, 1), u"b");
}

TEST(ShellItemProducer, InfoTipBufferLimits) {
  TProducerFixture f;
  f.Temp.MakeFile(L"tip.txt", 10);
  f.Bind();
  TTestProducer producer(&f.Owner);
  producer.SetFolder(f.Folder.Get(), f.List.Get(), 0);
  // Filled with x so that any byte written shows up.
  char buffer[4] = {'x', 'x', 'x', 'x'};
  // A size of zero or less leaves no room even for a terminator, so the buffer stays untouched.
  producer.GetInfoTip(nullptr, 0, 0, buffer);
  producer.GetInfoTip(nullptr, 0, -5, buffer);
  EXPECT_EQ(buffer[0], 'x');
  // A size of 1 holds the terminator only; the byte after it must survive.
  producer.GetInfoTip(nullptr, 0, 1, buffer);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(buffer[1], 'x');
  producer.GetInfoTip(nullptr, 7, 4, buffer);  // no such item
  EXPECT_EQ(buffer[0], '\0');
  producer.GetInfoTip(nullptr, 0, 4, buffer);
  // The size includes the terminator, so 4 bytes hold at most 3 characters.
  EXPECT_LE(strlen(buffer), 3u);
}
