/*
 * Routes password changes by FRemote: a remote session sends them to its server through the locked
 * exchange, a local one edits its own list.
 */
#include "engine/core/storage/StorageSession.h"

#include "engine/core/DataEngine.h"
#include "engine/core/codec/RequestCodes.h"

TStorageSession::TStorageSession(TDataEngine* engine, TDataSession* whole)
    : FEngine(engine), FWhole(whole), FPasswordList(engine) {}

void TStorageSession::RemoteRequest(Word code, const String* text) {
  TRemoteExchange& exchange = GetExchange();
  // Held from connecting until the reply is checked, because everyone on this exchange shares its
  // two packets.
  TSessionLock lock(exchange);
  exchange.EnsureConnected();
  exchange.SetRequestCode(code);
  exchange.ClearRequest();
  if (text) exchange.GetRequest().WriteText(*text);
  exchange.FinishAndExchange();
}

void TStorageSession::AddPassword(const String& text) {
  if (FRemote) {
    RemoteRequest(REQUEST_ADDPASSWORD, &text);
    return;
  }
  FPasswordList.Add(text);
}

void TStorageSession::RemovePassword(const String& text) {
  if (FRemote) {
    RemoteRequest(REQUEST_DELPASSWORD, &text);
    return;
  }
  FPasswordList.Remove(text);
}

void TStorageSession::RemoveAllPasswords() {
  if (FRemote) {
    RemoteRequest(REQUEST_DELALLPASSWORDS, nullptr);
    return;
  }
  FPasswordList.RemoveAll();
}

void TStorageSession::SetInTrigger(bool flag) {
  // Without this return, a second false would move the emptied slot over the handler and lose it.
  if (Trusted == flag) return;
  if (flag) {
    FSavedOnPassword = FOnPassword;
  } else {
    FOnPassword = std::move(FSavedOnPassword);
    FSavedOnPassword = nullptr;
  }
  Trusted = flag;
}

bool HidePathsForSession(const TStorageSession* session) {
  // A null session gives false, so callers show directories.
  return session && session->GetEngine()->ServerEngine && !session->Trusted;
}
