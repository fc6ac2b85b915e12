/*
 * Gives typed access to the two login dialog slots kept among the runtime hooks: the setters swap
 * a slot's content, and the runners call it or answer false.
 */
#include "platform/rtl/DBLogin.h"

#include "platform/rtl/RtlHooks.h"

TRemoteLoginDialogProc SetRemoteLoginDialogProc(TRemoteLoginDialogProc Proc) {
  return SetRtlHook(&TRtlHooks::RemoteLoginDialog, std::move(Proc));
}

TPasswordDialogProc SetPasswordDialogProc(TPasswordDialogProc Proc) {
  return SetRtlHook(&TRtlHooks::PasswordDialog, std::move(Proc));
}

bool IsRemoteLoginDialogSet() { return static_cast<bool>(RtlHook(&TRtlHooks::RemoteLoginDialog)); }

bool IsPasswordDialogSet() { return static_cast<bool>(RtlHook(&TRtlHooks::PasswordDialog)); }

bool RemoteLoginDialog(const String& DatabaseName, String& UserName, String& Password) {
  // Held in a local copy, so the dialog being run stays alive even if the hook is replaced
  // meanwhile.
  const TRemoteLoginDialogProc proc = RtlHook(&TRtlHooks::RemoteLoginDialog);
  return proc ? proc(DatabaseName, UserName, Password) : false;
}

bool PasswordDialog(IDBSession* Session) {
  const TPasswordDialogProc proc = RtlHook(&TRtlHooks::PasswordDialog);
  return proc ? proc(Session) : false;
}
