/*
 * Calls the application's hooks and supplies the result to use when a slot is empty. The two text
 * index filters catch whatever their hook throws and carry on as if unfiltered, while the other
 * calls let exceptions reach the caller. Server calls also need ServerEngine to be set.
 * DoServerConnect returns the object its hook supplies, and the later connection calls take such
 * an object as an argument.
 */
#include "engine/core/EngineHooks.h"

#include "engine/core/DataEngine.h"
#include "platform/rtl/Unthrowable.h"

// The result points either at the caller's text or into filtered, so filtered must stay alive and
// unchanged while the result is used. The hook edits a copy, which replaces filtered only once the
// hook has returned normally.
const char* TDataEngine::DoTextIndexFilter(const String& tableName, const String& fieldName, const char* text,
                                           Integer length, Integer& newLength, String& filtered) {
  newLength = length;
  if (!FHooks.OnTextIndexFilter) return text;
  try {
    String value(text, text + (length > 0 ? length : 0));
    FHooks.OnTextIndexFilter(tableName, fieldName, value);
    filtered = std::move(value);
  } catch (...) {
    // A failing filter must not stop the indexing: the text goes in unchanged.
    newLength = length;
    return text;
  }
  newLength = static_cast<Integer>(filtered.size());
  return filtered.data();
}

bool TDataEngine::DoTextIndexTokenFilter(const String& tableName, const String& fieldName, const String& word) {
  bool include = true;
  if (!FHooks.OnTextIndexTokenFilter) return include;
  try {
    FHooks.OnTextIndexTokenFilter(tableName, fieldName, include, word);
  } catch (...) {
    // A failing filter must not stop the index from being kept: the word stays indexed.
    ReportUnthrowable("Error in the text index word filter");
    // The hook may have set include to false before it threw, so it is set again.
    include = true;
  }
  return include;
}

void TDataEngine::DoCustomFunction(const String& name, Integer paramCount, const Byte* const* paramDescs,
                                   Integer highIndex, const Byte* data, Byte resultType, Integer& resultSize,
                                   std::optional<std::vector<Byte>>& result) {
  // Drops a value left from an earlier call, so without a hook the result is empty.
  result.reset();
  if (FHooks.OnCustomFunction)
    FHooks.OnCustomFunction(name, paramCount, paramDescs, highIndex, data, resultType, resultSize, result);
}

void TDataEngine::DoServerStart() {
  if (ServerEngine && FHooks.OnServerStart) FHooks.OnServerStart();
}

void TDataEngine::DoServerStop() {
  if (ServerEngine && FHooks.OnServerStop) FHooks.OnServerStop();
}

void TDataEngine::DoServerLogEvent(const TServerLogRecord& record) {
  if (!ServerEngine || !FHooks.OnServerLogEvent) return;
  const TServerLogRecord copy = record;
  FHooks.OnServerLogEvent(copy);
}

Integer TDataEngine::DoServerLogCount() {
  Integer count = 0;
  if (ServerEngine && FHooks.OnServerLogCount) FHooks.OnServerLogCount(count);
  return count;
}

void TDataEngine::DoServerLogRecord(Integer number, TServerLogRecord& record) {
  if (!ServerEngine || !FHooks.OnServerLogRecord) return;
  // Bytes the hook leaves alone read as 0; without a hook the caller's record is not touched.
  record.fill(0);
  FHooks.OnServerLogRecord(number, record);
}

TObject* TDataEngine::DoServerConnect(bool encrypted, const String& address) {
  TObject* userData = nullptr;
  if (ServerEngine && FHooks.OnServerConnect) FHooks.OnServerConnect(encrypted, address, userData);
  return userData;
}

void TDataEngine::DoServerReconnect(bool encrypted, const String& address, TObject* userData) {
  if (ServerEngine && FHooks.OnServerReconnect) FHooks.OnServerReconnect(encrypted, address, userData);
}

void TDataEngine::DoServerLogin(const String& userName, TObject* userData) {
  if (ServerEngine && FHooks.OnServerLogin) FHooks.OnServerLogin(userName, userData);
}

// The hook receives the caller's own pointer by reference and can replace or clear it.
void TDataEngine::DoServerLogout(TObject*& userData) {
  if (ServerEngine && FHooks.OnServerLogout) FHooks.OnServerLogout(userData);
}

void TDataEngine::DoServerDisconnect(TObject* userData, const String& lastAddress) {
  if (ServerEngine && FHooks.OnServerDisconnect) FHooks.OnServerDisconnect(userData, lastAddress);
}

// Without a hook, completed keeps the value the caller passed in.
void TDataEngine::DoServerScheduledEvent(const String& eventName, bool& completed) {
  if (ServerEngine && FHooks.OnServerScheduledEvent) FHooks.OnServerScheduledEvent(eventName, completed);
}

