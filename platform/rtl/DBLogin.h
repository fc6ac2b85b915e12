#pragma once
// The database login and password dialog hooks: slots that an application
// fills with its dialogs. An unset slot refuses (answers false).
#include <functional>

#include "platform/rtl/Classes.h"

// The password list of a database session, as the password dialog fills it.
struct IDBSession : public virtual IInterface {
  static constexpr TGUID IID = {0x8AA4B3C1, 0x5E2D, 0x4C7A, {0x9B, 0x11, 0x3D, 0x6E, 0x20, 0x41, 0x7C, 0x05}};
  virtual void AddPassword(const String& Password) = 0;
  virtual void RemovePassword(const String& Password) = 0;
  virtual void RemoveAllPasswords() = 0;

 protected:
  ~IDBSession() = default;
};

// Asks for a user name and password for DatabaseName; false cancels.
using TRemoteLoginDialogProc = std::function<bool(const String& DatabaseName, String& UserName, String& Password)>;
// Asks for passwords and adds them to Session; true when one was added.
using TPasswordDialogProc = std::function<bool(IDBSession* Session)>;

// Installs a hook (empty: none) and answers the one it replaces.
TRemoteLoginDialogProc SetRemoteLoginDialogProc(TRemoteLoginDialogProc Proc);
TPasswordDialogProc SetPasswordDialogProc(TPasswordDialogProc Proc);
bool IsRemoteLoginDialogSet();
bool IsPasswordDialogSet();

// Runs the hook; without one the answer is false and nothing changes.
bool RemoteLoginDialog(const String& DatabaseName, String& UserName, String& Password);
bool PasswordDialog(IDBSession* Session);
