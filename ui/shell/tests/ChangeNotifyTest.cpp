/*
 * Runs change notification against the real shell with a temporary folder. It checks that an equal
 * list keeps its registration, that a new subfolder arrives as a message that can be decoded, and
 * that deregistering empties the record and may be repeated.
 */
#include <gtest/gtest.h>

#include "ShellTestSupport.h"
#include "uiShellChangeNotify.h"

TEST(ShellChangeNotify, RegistersOncePerListAndDeliversChanges) {
  TTempFolder temp;
  TRecordingControl owner;
  TItemIdListHolder watched(ParsePath(temp.Path()));
  TuiShellChangeNotifyRegistration registration;
  RegisterChangeNotify(watched.Get(), owner.GetHandle(), UI_SHELL_CHANGE_NOTIFY, registration, false);
  ASSERT_NE(registration.Handle, 0u);
  const ULONG first = registration.Handle;
  // A separate copy, so the unchanged handle shows that lists are compared by content and not by
  // address.
  TItemIdListHolder again(DuplicateItemIdList(watched.Get()));
  RegisterChangeNotify(again.Get(), owner.GetHandle(), UI_SHELL_CHANGE_NOTIFY, registration, false);
  EXPECT_EQ(registration.Handle, first);
  EXPECT_TRUE(SameItemIdLists(registration.List, watched.Get()));

  // The tree's registration (recursive) is the one that hears about a new
  // child on every system; a plain one may hear only of the folder itself.
  TuiShellChangeNotifyRegistration tree;
  RegisterChangeNotify(watched.Get(), owner.GetHandle(), UI_SHELL_CHANGE_NOTIFY, tree, true);
  ASSERT_NE(tree.Handle, 0u);

  LONG event = 0;
  TItemIdListHolder list1, list2;
  bool decoded = false;
  owner.OnShellMessage = [&](TMessage& M) {
    // Only the first readable notification is kept; later ones would replace the event and lists
    // checked below.
    if (M.Msg != UI_SHELL_CHANGE_NOTIFY || decoded) return;
    PItemIDList a = nullptr, b = nullptr;
    decoded = DecodeChangeNotification(M.WParam, M.LParam, event, a, b);
    list1.Reset(a);
    list2.Reset(b);
  };
  temp.MakeFolder(L"made");
  const std::wstring made = temp.Sub(L"made");
  // Reports the new folder explicitly, and SHCNF_FLUSH makes the call wait until the notification
  // has been delivered to the affected components.
  SHChangeNotify(SHCNE_MKDIR, SHCNF_PATHW | SHCNF_FLUSH, made.c_str(), nullptr);
  ASSERT_TRUE(PumpUntil([&] { return decoded; }));
  // 8 is SHCNE_MKDIR.
  EXPECT_EQ(event, 8);
  WideString path;
  ItemIdListToPath(list1.Get(), path);
  EXPECT_EQ(std::wstring(AsWide(path)), made);
  DeregisterChangeNotify(tree);

  DeregisterChangeNotify(registration);
  EXPECT_EQ(registration.Handle, 0u);
  EXPECT_EQ(registration.List, nullptr);
  DeregisterChangeNotify(registration);  // nothing held: nothing to do
}
