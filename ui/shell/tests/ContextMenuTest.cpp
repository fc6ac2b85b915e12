/*
 * Opens real popup menus and closes them by timer, without a user. An observer, called just before
 * tracking, records the menu and its owner and starts the timer. One test uses the shell's own
 * menu; the other puts a fake menu behind a forwarding folder, to check message forwarding, id
 * range and reference counts.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ShellTestSupport.h"
#include "uiShellContextMenu.h"

namespace {

// Ends the menu that the thread tracks, again and again until the ender goes: a menu loop that
// has not started yet (a busy machine) ignores it.
class TMenuEnder {
 public:
  TMenuEnder() = default;
  TMenuEnder(const TMenuEnder&) = delete;
  TMenuEnder& operator=(const TMenuEnder&) = delete;
  ~TMenuEnder() {
    if (FTimer != 0) KillTimer(nullptr, FTimer);
  }
  void Start() {
    // A timer without a window belongs to the thread, and the menu's own message loop dispatches
    // it, so EndMenu runs inside that loop every 50 ms. The guard keeps a second Start from losing
    // the first timer's id.
    if (FTimer == 0) FTimer = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) { EndMenu(); });
  }

 private:
  UINT_PTR FTimer = 0;
};

// Every command id of the menu and its submenus.
void CollectIds(HMENU Menu, std::vector<UINT>& Ids) {
  const int count = GetMenuItemCount(Menu);
  for (int i = 0; i < count; ++i) {
    // An item that opens a submenu is no command itself, so its contents are collected in its
    // place.
    if (HMENU sub = GetSubMenu(Menu, i)) {
      CollectIds(sub, Ids);
      continue;
    }
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE | MIIM_ID;
    // TRUE means that the item is named by position and not by id.
    GetMenuItemInfoW(Menu, static_cast<UINT>(i), TRUE, &info);
    if (!(info.fType & MFT_SEPARATOR)) Ids.push_back(info.wID);
  }
}

// Stands in for the shell's menu and records what it is asked. It lives on the test's stack, so
// Release only counts and never deletes; RefCount starts at 1 for the test itself.
class TFakeContextMenu : public IContextMenu2 {
 public:
  explicit TFakeContextMenu(bool AOffersMenu2) : FOffersMenu2(AOffersMenu2) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID IID, void** Object) override {
    *Object = nullptr;
    // The flag decides whether IContextMenu2 is found, and with it whether ShowShellContextMenu
    // makes a message window.
    if (IsEqualIID(IID, IID_IUnknown) || IsEqualIID(IID, IID_IContextMenu) ||
        (FOffersMenu2 && IsEqualIID(IID, IID_IContextMenu2))) {
      *Object = static_cast<IContextMenu2*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++RefCount; }
  ULONG STDMETHODCALLTYPE Release() override { return --RefCount; }
  HRESULT STDMETHODCALLTYPE QueryContextMenu(HMENU Menu, UINT Index, UINT First, UINT Last, UINT Flags) override {
    FirstCommand = First;
    LastCommand = Last;
    AppendMenuW(Menu, MF_STRING, First, L"One");
    AppendMenuW(Menu, MF_STRING, First + 1, L"Two");
    // By the interface's rule the code part is the highest command offset used plus one: offsets 0
    // and 1 give 2.
    return MAKE_HRESULT(SEVERITY_SUCCESS, 0, 2);
  }
  HRESULT STDMETHODCALLTYPE InvokeCommand(CMINVOKECOMMANDINFO*) override {
    ++Invoked;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetCommandString(UINT_PTR, UINT, UINT*, CHAR*, UINT) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE HandleMenuMsg(UINT Msg, WPARAM, LPARAM) override {
    Handled.push_back(Msg);
    return S_OK;
  }

  ULONG RefCount = 1;
  UINT FirstCommand = 0, LastCommand = 0;
  int Invoked = 0;
  std::vector<UINT> Handled;

 private:
  bool FOffersMenu2;
};

// Removes the observer at scope end, also when an assertion leaves the test early. The observers
// capture locals by reference and must not outlive them.
struct TObserverScope {
  explicit TObserverScope(detail::TContextMenuTrackObserver Observer) {
    detail::SetContextMenuTrackObserver(std::move(Observer));
  }
  ~TObserverScope() { detail::SetContextMenuTrackObserver(nullptr); }
};

}  // namespace

TEST(ShellContextMenu, TheShellsMenuEndsWithoutAChoice) {
  TTempFolder temp;
  temp.MakeFile(L"menu.txt", 1);
  TuiComPtr<IShellFolder> folder;
  TItemIdListHolder folderList;
  BindPath(temp.Path(), folder, folderList);
  TItemIdListHolder file(ParsePath(temp.Sub(L"menu.txt")));
  TRecordingControl owner;
  TList lists;
  // Points into the list that file holds, so file has to live as long as lists is used.
  lists.Add(const_cast<ITEMIDLIST*>(GetLastItemId(file.Get())));

  HMENU seenMenu = nullptr;
  HWND seenOwner = nullptr;
  std::vector<UINT> ids;
  TMenuEnder ender;
  TObserverScope observer([&](HMENU Menu, HWND Owner) {
    seenMenu = Menu;
    seenOwner = Owner;
    // The ids have to be read here: the menu no longer exists once ShowShellContextMenu returns.
    CollectIds(Menu, ids);
    ender.Start();
  });
  ShowShellContextMenu(owner.GetHandle(), folder.Get(), lists, TPoint{10, 10});
  ASSERT_NE(seenMenu, nullptr);
  ASSERT_FALSE(ids.empty());
  for (UINT id : ids) {
    EXPECT_GE(id, 1u);
    EXPECT_LE(id, 0x7FFFu);
  }
  EXPECT_FALSE(IsMenu(seenMenu));
  // The owner differs only when the shell's menu offers IContextMenu2. It is then the temporary
  // message window, which must be gone by now.
  if (seenOwner != owner.GetHandle()) {
    EXPECT_FALSE(IsWindow(seenOwner));
  }
}

TEST(ShellContextMenu, OwnerDrawnMessagesReachTheShellMenu) {
  TTempFolder temp;
  temp.MakeFile(L"menu.txt", 1);
  TuiComPtr<IShellFolder> real;
  TItemIdListHolder folderList;
  BindPath(temp.Path(), real, folderList);
  TItemIdListHolder file(ParsePath(temp.Sub(L"menu.txt")));
  TRecordingControl owner;
  TList lists;
  lists.Add(const_cast<ITEMIDLIST*>(GetLastItemId(file.Get())));

  // The first round goes through the message window, the second falls back to the caller's window.
  for (bool offersMenu2 : {true, false}) {
    SCOPED_TRACE(offersMenu2);
    TFakeContextMenu menu(offersMenu2);
    auto* fake = new TForwardingShellFolder(real.Get());
    TuiComPtr<IShellFolder> folder(fake);
    fake->ContextMenu = static_cast<IContextMenu*>(&menu);
    // Counts the reference held through the folder, raising 1 to 2; after folder.Reset the count
    // has to be 1 again.
    menu.AddRef();

    HWND seenOwner = nullptr;
    HMENU seenMenu = nullptr;
    std::vector<LRESULT> results;
    TMenuEnder ender;
    TObserverScope observer([&](HMENU Menu, HWND Owner) {
      seenMenu = Menu;
      seenOwner = Owner;
      // Sent before the menu loop starts, so these three messages come first in Handled, in this
      // order.
      results.push_back(SendMessageW(Owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(Menu), 0));
      results.push_back(SendMessageW(Owner, WM_DRAWITEM, 0, 0));
      results.push_back(SendMessageW(Owner, WM_MEASUREITEM, 0, 0));
      ender.Start();
    });
    ShowShellContextMenu(owner.GetHandle(), folder.Get(), lists, TPoint{10, 10});
    EXPECT_EQ(menu.FirstCommand, 1u);
    EXPECT_EQ(menu.LastCommand, 0x7FFFu);
    // EndMenu closes the menu without a choice, so no command may run.
    EXPECT_EQ(menu.Invoked, 0);
    EXPECT_FALSE(IsMenu(seenMenu));
    if (offersMenu2) {
      EXPECT_NE(seenOwner, owner.GetHandle());
      EXPECT_FALSE(IsWindow(seenOwner));
      // Ours first; the menu loop may send its own WM_INITMENUPOPUP after them.
      ASSERT_GE(menu.Handled.size(), 3u);
      EXPECT_EQ(std::vector<UINT>(menu.Handled.begin(), menu.Handled.begin() + 3),
                (std::vector<UINT>{WM_INITMENUPOPUP, WM_DRAWITEM, WM_MEASUREITEM}));
      // The message window's answers: 0 for WM_INITMENUPOPUP, 1 for drawing and measuring.
      EXPECT_EQ(results, (std::vector<LRESULT>{0, 1, 1}));
    } else {
      EXPECT_EQ(seenOwner, owner.GetHandle());
      EXPECT_TRUE(menu.Handled.empty());
    }
    folder.Reset();
    EXPECT_EQ(menu.RefCount, 1u);  // every reference given back
  }

  // Nothing without a folder or without items.
  TList none;
  // No ender is running here, so both calls have to return before a menu is tracked; an open menu
  // would wait for a user.
  ShowShellContextMenu(owner.GetHandle(), real.Get(), none, TPoint{0, 0});
  ShowShellContextMenu(owner.GetHandle(), nullptr, lists, TPoint{0, 0});
}
