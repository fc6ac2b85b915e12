/*
 * Watches one item id list per registration record and unpacks the messages that the shell then
 * posts to the window. The record owns a copy of the list and the shell's handle, and both go when
 * it is deregistered. The shell functions come from a table of entry points and are tested for
 * null before use.
 */
#include "uiShellChangeNotify.h"

#include "platform/rtl/ScopeExit.h"
#include "uiShellCommon.h"
#include "uiShellItemIdLists.h"

namespace {
constexpr LONG WatchedEvents = SHCNE_RENAMEITEM | SHCNE_CREATE | SHCNE_DELETE | SHCNE_MKDIR | SHCNE_RMDIR |
                               SHCNE_ATTRIBUTES | SHCNE_UPDATEDIR | SHCNE_UPDATEITEM | SHCNE_UPDATEIMAGE |
                               SHCNE_RENAMEFOLDER;
static_assert(WatchedEvents == 0x0002B81F);
}  // namespace

void RegisterChangeNotify(PCItemIDList List, HWND Window, UINT Message, TuiShellChangeNotifyRegistration& Registration,
                          bool Recursive) {
  // The list alone decides: with an equal list, another window, message or Recursive value leaves
  // the present registration as it is.
  if (SameItemIdLists(List, Registration.List)) return;
  DeregisterChangeNotify(Registration);
  // DeregisterChangeNotify returns early when Handle is 0 and then keeps List, so a list held
  // without a handle is freed here.
  FreeItemIdList(Registration.List);
  Registration.List = DuplicateItemIdList(List);
  const auto& e = GetShellEntryPoints();
  if (!e.SHChangeNotifyRegister) return;
  SHChangeNotifyEntry entry{};
  entry.pidl = Registration.List;
  entry.fRecursive = Recursive ? TRUE : FALSE;
  // With SHCNRF_NewDelivery the message carries a handle to shared data instead of pointers, which
  // is why DecodeChangeNotification has to lock it.
  Registration.Handle = e.SHChangeNotifyRegister(Window, SHCNRF_InterruptLevel | SHCNRF_ShellLevel | SHCNRF_NewDelivery,
                                                 WatchedEvents, Message, 1, &entry);
}

void DeregisterChangeNotify(TuiShellChangeNotifyRegistration& Registration) {
  if (Registration.Handle == 0) return;
  if (const auto& e = GetShellEntryPoints(); e.SHChangeNotifyDeregister) e.SHChangeNotifyDeregister(Registration.Handle);
  Registration.Handle = 0;
  FreeItemIdList(Registration.List);
  Registration.List = nullptr;
}

bool DecodeChangeNotification(WPARAM WParam, LPARAM LParam, LONG& Event, PItemIDList& List1, PItemIDList& List2) {
  // Set before the early returns, so both lists are null whenever the result is false.
  Event = 0;
  List1 = nullptr;
  List2 = nullptr;
  const auto& e = GetShellEntryPoints();
  if (!e.SHChangeNotificationLock || !e.SHChangeNotificationUnlock) return false;
  PIDLIST_ABSOLUTE* lists = nullptr;
  HANDLE lock = e.SHChangeNotificationLock(reinterpret_cast<HANDLE>(WParam), static_cast<DWORD>(LParam), &lists, &Event);
  if (!lock) return false;
  TScopeExit unlock([&e, lock] { e.SHChangeNotificationUnlock(lock); });
  if (lists) {
    // The shell's lists are valid only until the unlock at scope end, hence the copies.
    List1 = DuplicateItemIdList(lists[0]);
    List2 = DuplicateItemIdList(lists[1]);
  }
  return true;
}
