#pragma once
// What a session is to its databases and tables: its engine, its settings, its table passwords
// with their handler, and the exchange its remote requests go through. The session itself,
// with its connection and its open databases, is TDataSession (net/Session.h).
#include <functional>
#include <vector>

#include "engine/core/PasswordList.h"
#include "engine/core/SessionOptions.h"
#include "engine/core/storage/RemoteExchange.h"
#include "platform/rtl/Types.h"

class TDataEngine;
class TDataSession;

using TSessionPasswordHandler = std::function<bool()>;

class TStorageSession {
 public:
  TStorageSession(const TStorageSession&) = delete;
  TStorageSession& operator=(const TStorageSession&) = delete;

  TDataEngine* GetEngine() const { return FEngine; }
  // The whole session, for the callers above storage.
  TDataSession* GetDataSession() const { return FWhole; }
  // The connection of a remote session; unused while local.
  virtual TRemoteExchange& GetExchange() = 0;

  bool Trusted = false;
  const TSessionOptions& GetOptions() const { return FOptions; }
  bool GetRemote() const { return FRemote; }

  // --- passwords: a remote session's are kept by its server ------------------------------
  void AddPassword(const String& text);
  void RemovePassword(const String& text);
  void RemoveAllPasswords();
  bool HasPassword(const String& text) const { return FindPassword(text) != nullptr; }
  TDataPassword* FindPassword(const String& text) const { return FPasswordList.Find(text); }
  TDataPassword* FindPasswordForDigest(const Byte* encryptedDigest) const {
    return FPasswordList.FindForDigest(encryptedDigest);
  }
  const std::vector<TDataPassword*>& GetPasswords() const { return FPasswordList.GetActive(); }
  const std::vector<TDataPassword*>& GetRemovedPasswords() const { return FPasswordList.GetRemoved(); }

  void SetPasswordHandler(TSessionPasswordHandler h) { FOnPassword = std::move(h); }
  bool DoPassword() { return FOnPassword ? FOnPassword() : false; }
  // Sets or clears Trusted; while set, the password handler waits in its saved slot.
  void SetInTrigger(bool flag);

 protected:
  TStorageSession(TDataEngine* engine, TDataSession* whole);
  virtual ~TStorageSession() = default;

  TDataEngine* FEngine;
  TSessionOptions FOptions;
  bool FRemote = false;

 private:
  void RemoteRequest(Word code, const String* text);

  TDataSession* FWhole;
  TPasswordList FPasswordList;  // local sessions only
  TSessionPasswordHandler FOnPassword;
  TSessionPasswordHandler FSavedOnPassword;
};

inline TSessionLock::TSessionLock(TStorageSession& session) : FExchange(session.GetExchange()) { FExchange.Lock(); }

// True when the engine is a server and the session is not running trusted code: callers then
// show database names instead of directories.
bool HidePathsForSession(const TStorageSession* session);
