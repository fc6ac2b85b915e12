#include "platform/rtl/DBLogin.h"

#include <mutex>

namespace {
std::mutex hookLock;
TRemoteLoginDialogProc& LoginHook() {
  static TRemoteLoginDialogProc proc;
  return proc;
}
TPasswordDialogProc& PasswordHook() {
  static TPasswordDialogProc proc;
  return proc;
}
}  // namespace

TRemoteLoginDialogProc SetRemoteLoginDialogProc(TRemoteLoginDialogProc Proc) {
  std::lock_guard<std::mutex> lock(hookLock);
  std::swap(LoginHook(), Proc);
  return Proc;
}

TPasswordDialogProc SetPasswordDialogProc(TPasswordDialogProc Proc) {
  std::lock_guard<std::mutex> lock(hookLock);
  std::swap(PasswordHook(), Proc);
  return Proc;
}

bool IsRemoteLoginDialogSet() {
  std::lock_guard<std::mutex> lock(hookLock);
  return static_cast<bool>(LoginHook());
}

bool IsPasswordDialogSet() {
  std::lock_guard<std::mutex> lock(hookLock);
  return static_cast<bool>(PasswordHook());
}

bool RemoteLoginDialog(const String& DatabaseName, String& UserName, String& Password) {
  TRemoteLoginDialogProc proc;
  {
    std::lock_guard<std::mutex> lock(hookLock);
    proc = LoginHook();
  }
  return proc ? proc(DatabaseName, UserName, Password) : false;
}

bool PasswordDialog(IDBSession* Session) {
  TPasswordDialogProc proc;
  {
    std::lock_guard<std::mutex> lock(hookLock);
    proc = PasswordHook();
  }
  return proc ? proc(Session) : false;
}
