// The engine component's hooks: the engine calls them, they raise the component's events with
// component wrappers in place of bare engine objects.
#include <cstring>

#include "engine/components/ZDBDatabase.h"
#include "engine/components/ZDBEngine.h"
#include "engine/components/ZDBHookWrappers.h"
#include "engine/components/ZDBParams.h"
#include "engine/components/ZDBSession.h"
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/EngineErrorCodes.h"
#include "engine/core/FieldDescriptor.h"
#include "engine/core/storage/FieldTypes.h"
#include "engine/core/net/Session.h"
#include "engine/cursor/DataCursor.h"
#include "engine/expr/ExpConvert.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/Bcd.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/Fields.h"
#include "platform/rtl/ScopeExit.h"

namespace detail {
namespace {

// The room the engine gives a custom function's value.
constexpr Integer FunctionResultSize = 513;

// The bytes a value of the engine type holds in a result buffer.
Integer ResultValueSize(Byte type, const std::vector<Byte>& buffer, Integer storedSize) {
  // After a conversion the byte count follows from the target type, not from the type first
  // stored: an INTEGER turned into LARGEINT grows from 4 to 8. A string is measured up to its zero
  // byte, looking at 512 bytes at most, so its size with terminator never passes 513. Types not
  // listed keep the size the caller passes in.
  switch (type) {
    case FIELD_TYPE_BOOLEAN:
    case FIELD_TYPE_SMALLINT:
    case FIELD_TYPE_WORD: return 2;
    case FIELD_TYPE_DATE:
    case FIELD_TYPE_INTEGER:
    case FIELD_TYPE_TIME: return 4;
    case FIELD_TYPE_FLOAT:
    case FIELD_TYPE_TIMESTAMP:
    case FIELD_TYPE_LARGEINT: return 8;
    case FIELD_TYPE_BCD: return BcdSize;
    case FIELD_TYPE_STRING:
      return Integer(strnlen(reinterpret_cast<const char*>(buffer.data()), size_t(FunctionResultSize - 1))) + 1;
    default: return storedSize;
  }
}

// Stores the variant by its kind; the engine type it was stored as, 0 when none.
Byte StoreFunctionResult(const TVariant& value, std::vector<Byte>& buffer, Integer& size) {
  // Writes straight into the buffer without checking its length, so the caller must supply 513
  // bytes. They must also be zeroed, because the string case copies no terminator of its own.
  Byte* out = buffer.data();
  switch (value.VarType()) {
    case varSmallint:
    case varShortInt:
    case varByte: StoreI16(out, SmallInt(value.AsInteger())); size = 2; return FIELD_TYPE_SMALLINT;
    case varWord: StoreU16(out, Word(value.AsInteger())); size = 2; return FIELD_TYPE_WORD;
    case varInteger: StoreI32(out, value.AsInteger()); size = 4; return FIELD_TYPE_INTEGER;
    // An unsigned 32-bit value goes into 64 bits because its upper half, from 2147483648 on, does
    // not fit a signed INTEGER.
    case varLongWord:
    case varInt64: StoreI64(out, value.AsInt64()); size = 8; return FIELD_TYPE_LARGEINT;
    case varSingle:
    case varDouble: StoreDouble(out, value.AsDouble()); size = 8; return FIELD_TYPE_FLOAT;
    case varCurrency: {
      TBcd bcd;
      TryCurrencyToBcd(value.AsCurrency(), bcd, 32, 4);
      BcdToBytes(bcd, out);
      size = BcdSize;
      return FIELD_TYPE_BCD;
    }
    case varDate: DateTimeToNative(ftDateTime, value.AsDateTime(), out); size = 8; return FIELD_TYPE_TIMESTAMP;
    case varBoolean: StoreU16(out, value.AsBoolean() ? 1 : 0); size = 2; return FIELD_TYPE_BOOLEAN;
    case varString: {
      // The buffer keeps its last byte for the terminator: a longer text is cut.
      const String text = value.AsString();
      // A text of 600 bytes is cut to 512 and reports size 513; "abc" reports 4. The extra byte
      // counted is the zero already in the buffer.
      const size_t length = std::min<size_t>(text.size(), size_t(FunctionResultSize - 1));
      std::memcpy(out, text.data(), length);
      size = Integer(length) + 1;
      return FIELD_TYPE_STRING;
    }
    // Type 0 with size 0 tells CustomFunctionHook that this kind of variant can't be stored, and
    // the function then gives no value.
    default: size = 0; return 0;
  }
}

// Even kinds are the calls before an operation: 0 insert, 2 update, 4 delete. TriggerHook comes
// here only with one of these, so the default case stands for 4. The pointer refers to the
// component's own member and is never null, though the handler in it may be empty.
const TZDBEngine::TTriggerEvent* BeforeHandler(TZDBEngine& e, Integer kind) {
  switch (kind) {
    case 0: return &e.BeforeInsertTrigger;
    case 2: return &e.BeforeUpdateTrigger;
    default: return &e.BeforeDeleteTrigger;
  }
}

// Takes both kinds of each pair, for example 2 and 3 for update, because TriggerHook also asks
// during the before call whether an after handler is assigned.
const TZDBEngine::TTriggerEvent* AfterHandler(TZDBEngine& e, Integer kind) {
  switch (kind) {
    case 0:
    case 1: return &e.AfterInsertTrigger;
    case 2:
    case 3: return &e.AfterUpdateTrigger;
    default: return &e.AfterDeleteTrigger;
  }
}

}  // namespace
}  // namespace detail

// --- wrappers ------------------------------------------------------------------------------------------

TZDBHookWrapperFactories& ZDBHookWrapperFactories() {
  // Built on first use, so code that fills in the factories during static initialisation can't run
  // ahead of the object. One instance serves the whole process, and an entry that is still null
  // makes the functions below return null or skip the step.
  static TZDBHookWrapperFactories factories;
  return factories;
}

// Gives the component that stands for an engine session in event handlers. It is made on the first
// call and kept in the engine session, so later calls return the same component, and callers must
// not delete it. A null session gives null.
TZDBSession* TriggerSessionOf(TDataSession* Session) {
  if (Session == nullptr) return nullptr;
  if (!Session->TriggerSessionComponent) {
    auto component = std::make_unique<TZDBSession>(nullptr);
    // Attached while still held locally: if this throws, the component is freed and the engine
    // session's slot stays empty for the next call to try again.
    component->AttachEngineSession(Session);
    Session->TriggerSessionComponent = std::move(component);
  }
  auto* component = static_cast<TZDBSession*>(Session->TriggerSessionComponent.get());
  // Stopping the engine closes every session component, this one too: it stands for its
  // engine session again.
  if (component->GetEngineSession() != Session) component->AttachEngineSession(Session);
  return component;
}

// Like TriggerSessionOf, it keeps one wrapper per engine database object. SessionComponent matters
// only on the call that makes the wrapper; later calls return the existing one whatever session is
// passed. The result is null without a database or a registered factory, so handlers can receive a
// null database.
TZDBDatabase* TriggerDatabaseOf(TZDBSession* SessionComponent, TDataDirectory* Database) {
  if (Database == nullptr) return nullptr;
  if (!Database->TriggerDatabaseComponent) {
    auto factory = ZDBHookWrapperFactories().NewDatabase;
    if (factory == nullptr) return nullptr;
    Database->TriggerDatabaseComponent.reset(factory(SessionComponent, Database));
  }
  return static_cast<TZDBDatabase*>(Database->TriggerDatabaseComponent.get());
}

// One record wrapper is kept per cursor, so its edit state lasts from one hook call to the next.
// TriggerHook and RecordErrorHook rely on that to carry an edit from the before call to the after
// call or into a retry.
IZDBTriggerRecord* TriggerRecordOf(TDataCursor* Cursor) {
  if (Cursor == nullptr) return nullptr;
  if (!Cursor->TriggerRecord) {
    auto factory = ZDBHookWrapperFactories().NewRecord;
    if (factory == nullptr) return nullptr;
    Cursor->TriggerRecord = factory(Cursor);
  }
  // Gives null if the stored object does not implement the interface, which is why both hooks test
  // the record before each use.
  return dynamic_cast<IZDBTriggerRecord*>(Cursor->TriggerRecord.get());
}

// --- installation -------------------------------------------------------------------------------------------

void TZDBEngine::InstallEngineHooks() {
  // Every hook captures this component by pointer, so the engine must not call one once the
  // component is gone. Except for the function loader, each hook looks at its event when it is
  // called, here or in the hook body, so handlers can be assigned or cleared without installing
  // anything again.
  TDataEngine* e = FEngine;
  e->SetFunctionLoader([this](Word& count, TCustomFunctionEntries& entries, Integer capacity) {
    // The definitions are read from FFunctions when the engine asks for them, not when the hook is
    // installed, so later changes to the list are seen by the next load.
    count = FFunctions->ToEngineDefs(entries, capacity);
  });
  e->SetTriggerHandler([this](Integer kind, TDataSession* session, Byte* oldRecord, Byte* newRecord,
                              Integer recordNo, TDataCursor* cursor, TDataDirectory* database) {
    TriggerHook(kind, session, oldRecord, newRecord, recordNo, cursor, database);
  });
  e->SetRecordErrorHandler([this](Integer kind, TDataSession* session, Byte& action, const std::exception& error,
                                  Byte* record, Integer recordNo, TDataCursor* cursor, TDataDirectory* database) {
    RecordErrorHook(kind, session, action, error, record, recordNo, cursor, database);
  });
  e->SetOnServerStart([this] {
    if (OnServerStart) OnServerStart(this);
  });
  e->SetOnServerStop([this] {
    if (OnServerStop) OnServerStop(this);
  });
  e->SetOnServerLogEvent([this](const TServerLogRecord& record) {
    if (OnServerLogEvent) {
      const TLogRecord copy = record;
      OnServerLogEvent(this, copy);
    }
  });
  e->SetOnServerLogCount([this](Integer& count) {
    if (OnServerLogCount) OnServerLogCount(this, count);
  });
  e->SetOnServerLogRecord([this](Integer number, TServerLogRecord& record) {
    // Unlike the log event above, this passes the engine's own record, so what the handler writes
    // reaches the engine.
    if (OnServerLogRecord) OnServerLogRecord(this, number, record);
  });
  // Connect and logout pass userData by reference, so the handler can set or replace the pointer.
  // Reconnect, login and disconnect pass it by value and can only use the object it points to.
  e->SetOnServerConnect([this](bool encrypted, const String& address, TObject*& userData) {
    if (OnServerConnect) OnServerConnect(this, encrypted, address, userData);
  });
  e->SetOnServerReconnect([this](bool encrypted, const String& address, TObject* userData) {
    if (OnServerReconnect) OnServerReconnect(this, encrypted, address, userData);
  });
  e->SetOnServerLogin([this](const String& userName, TObject* userData) {
    if (OnServerLogin) OnServerLogin(this, userName, userData);
  });
  e->SetOnServerLogout([this](TObject*& userData) {
    if (OnServerLogout) OnServerLogout(this, userData);
  });
  e->SetOnServerDisconnect([this](TObject* userData, const String& lastAddress) {
    if (OnServerDisconnect) OnServerDisconnect(this, userData, lastAddress);
  });
  e->SetOnServerScheduledEvent([this](const String& eventName, bool& completed) {
    if (OnServerScheduledEvent) OnServerScheduledEvent(this, eventName, completed);
  });
  e->SetOnServerProcedure([this](TDataSession* session, const String& name, const TParamBlock& params,
                                 TParamBlock& results) { ProcedureHook(session, name, params, results); });
}

void TZDBEngine::ClearHookEvents() {
  // These nine go through their setters because emptying the field alone would leave the engine
  // hook installed. The events after them can be assigned directly, as their hooks stay and test
  // for an empty handler.
  SetOnCryptoInit(nullptr);
  SetOnEncryptBlock(nullptr);
  SetOnDecryptBlock(nullptr);
  SetOnCryptoReset(nullptr);
  SetOnCompress(nullptr);
  SetOnDecompress(nullptr);
  SetOnTextIndexFilter(nullptr);
  SetOnTextIndexTokenFilter(nullptr);
  SetOnCustomFunction(nullptr);
  for (TTriggerEvent* t : {&BeforeInsertTrigger, &AfterInsertTrigger, &BeforeUpdateTrigger, &AfterUpdateTrigger,
                           &BeforeDeleteTrigger, &AfterDeleteTrigger})
    *t = nullptr;
  OnInsertError = OnUpdateError = OnDeleteError = nullptr;
  OnServerStart = OnServerStop = nullptr;
  OnServerLogEvent = nullptr;
  OnServerLogCount = nullptr;
  OnServerLogRecord = nullptr;
  OnServerConnect = nullptr;
  OnServerReconnect = nullptr;
  OnServerLogin = nullptr;
  OnServerLogout = nullptr;
  OnServerDisconnect = nullptr;
  OnServerScheduledEvent = nullptr;
  OnServerProcedure = nullptr;
}

void TZDBEngine::SetOnCryptoInit(TCryptoInitEvent Value) {
  FOnCryptoInit = std::move(Value);
  // An empty event removes the engine hook altogether instead of leaving one that does nothing,
  // since an installed hook takes the place of the engine's own behaviour. The other eight setters
  // below work the same way.
  if (!FOnCryptoInit) return FEngine->SetOnCryptoInit(nullptr);
  // The hook reads the field through the component and holds no copy of the handler, so the field
  // stays the single place where the current handler lives.
  FEngine->SetOnCryptoInit([this](const Byte* key, Integer keyLength, TCryptoContext& context) {
    if (FOnCryptoInit) FOnCryptoInit(this, key, keyLength, context);
  });
}

void TZDBEngine::SetOnEncryptBlock(TEncryptBlockEvent Value) {
  FOnEncryptBlock = std::move(Value);
  if (!FOnEncryptBlock) return FEngine->SetOnEncryptBlock(nullptr);
  FEngine->SetOnEncryptBlock([this](TCryptoContext& context, Byte* block) {
    if (FOnEncryptBlock) FOnEncryptBlock(this, context, block);
  });
}

void TZDBEngine::SetOnDecryptBlock(TDecryptBlockEvent Value) {
  FOnDecryptBlock = std::move(Value);
  if (!FOnDecryptBlock) return FEngine->SetOnDecryptBlock(nullptr);
  FEngine->SetOnDecryptBlock([this](TCryptoContext& context, Byte* block) {
    if (FOnDecryptBlock) FOnDecryptBlock(this, context, block);
  });
}

void TZDBEngine::SetOnCryptoReset(TCryptoResetEvent Value) {
  FOnCryptoReset = std::move(Value);
  if (!FOnCryptoReset) return FEngine->SetOnCryptoReset(nullptr);
  FEngine->SetOnCryptoReset([this](TCryptoContext& context) {
    if (FOnCryptoReset) FOnCryptoReset(this, context);
  });
}

void TZDBEngine::SetOnCompress(TCompressEvent Value) {
  FOnCompress = std::move(Value);
  if (!FOnCompress) return FEngine->SetOnCompress(nullptr);
  // The engine passes the level last, the event takes it before the output buffer. The cast keeps
  // only the low 8 bits of the level.
  FEngine->SetOnCompress([this](const Byte* data, Integer size, std::vector<Byte>& result, Integer level) {
    if (FOnCompress) FOnCompress(this, data, size, Byte(level), result);
  });
}

void TZDBEngine::SetOnDecompress(TDecompressEvent Value) {
  FOnDecompress = std::move(Value);
  if (!FOnDecompress) return FEngine->SetOnDecompress(nullptr);
  FEngine->SetOnDecompress([this](const Byte* data, Integer size, std::vector<Byte>& result) {
    if (FOnDecompress) FOnDecompress(this, data, size, result);
  });
}

void TZDBEngine::SetOnTextIndexFilter(TTextIndexFilterEvent Value) {
  FOnTextIndexFilter = std::move(Value);
  if (!FOnTextIndexFilter) return FEngine->SetOnTextIndexFilter(nullptr);
  FEngine->SetOnTextIndexFilter([this](const String& table, const String& field, String& text) {
    if (FOnTextIndexFilter) FOnTextIndexFilter(this, table, field, text);
  });
}

void TZDBEngine::SetOnTextIndexTokenFilter(TTextIndexTokenFilterEvent Value) {
  FOnTextIndexTokenFilter = std::move(Value);
  if (!FOnTextIndexTokenFilter) return FEngine->SetOnTextIndexTokenFilter(nullptr);
  // The engine passes include ahead of the word, the event takes them the other way round. The
  // handler's decision goes back through the include reference.
  FEngine->SetOnTextIndexTokenFilter([this](const String& table, const String& field, bool& include,
                                            const String& word) {
    if (FOnTextIndexTokenFilter) FOnTextIndexTokenFilter(this, table, field, word, include);
  });
}

void TZDBEngine::SetOnCustomFunction(TCustomFunctionEvent Value) {
  FOnCustomFunction = std::move(Value);
  if (!FOnCustomFunction) return FEngine->SetOnCustomFunction(nullptr);
  // The unnamed Integer is not used. No test for an empty handler is needed here because
  // CustomFunctionHook makes it.
  FEngine->SetOnCustomFunction([this](const String& name, Integer count, const Byte* const* descs, Integer,
                                      const Byte* data, Byte resultType, Integer& resultSize,
                                      std::optional<std::vector<Byte>>& result) {
    CustomFunctionHook(name, count, descs, data, resultType, resultSize, result);
  });
}

// --- custom functions ------------------------------------------------------------------------------------------

void TZDBEngine::CustomFunctionHook(const String& Name, Integer ParamCount, const Byte* const* ParamDescs,
                                    const Byte* Data, Byte ResultType, Integer& ResultSize,
                                    std::optional<std::vector<Byte>>& Result) {
  // Cleared first, so every early return below means "no value": size 0 and no result.
  ResultSize = 0;
  Result.reset();
  if (!FOnCustomFunction) return;
  TZDBParams params(this);
  // Clamped before narrowing because a plain cast to Word would wrap: 65536 would become 0 and -1
  // would become 65535.
  params.FromEngineRecord(Word(std::clamp<Integer>(ParamCount, 0, 0xFFFF)), ParamDescs, Data);
  TVariant value = TVariant::Null();
  FOnCustomFunction(this, Name, &params, value);
  if (value.IsEmpty() || value.IsNull()) return;

  // A blob result bypasses the 513-byte buffer, so its text is not cut. Only a string variant is
  // accepted; any other kind gives no value. The closing zero counts in the size: "abc" gives 4
  // bytes and an empty string gives 1.
  if (ResultType == FIELD_TYPE_BLOB) {
    if (value.VarType() != varString) return;
    const String text = value.AsString();
    std::vector<Byte> bytes(text.begin(), text.end());
    bytes.push_back(0);
    ResultSize = Integer(bytes.size());
    Result = std::move(bytes);
    return;
  }

  std::vector<Byte> buffer(size_t(detail::FunctionResultSize), 0);
  Integer size = 0;
  const Byte storedType = detail::StoreFunctionResult(value, buffer, size);
  if (storedType == 0 || size == 0) return;
  const Integer targetSize = MaxFieldSizeForType(ResultType, 0);
  // Converts in place when the variant's natural type differs from the declared one. An Integer 7
  // for a LARGEINT function is stored as 4 bytes, converted within the same buffer and then
  // measured as 8. A failed conversion returns with the result still empty. A negative target size
  // is raised to 0 so that it can't wrap as a Word.
  if (storedType != ResultType) {
    if (!ConvertFieldValue(storedType, Word(size), 4, ResultType, Word(std::max<Integer>(targetSize, 0)), 4,
                           buffer.data(), detail::FunctionResultSize))
      return;
    // The size of the value as converted: the engine never reads more than it holds.
    size = std::min(detail::ResultValueSize(ResultType, buffer, size), detail::FunctionResultSize);
  }
  // Trims the 513-byte work buffer so that the vector's length and ResultSize agree.
  buffer.resize(size_t(size));
  ResultSize = size;
  Result = std::move(buffer);
}

// --- triggers and record errors ------------------------------------------------------------------------------------

void TZDBEngine::TriggerHook(Integer Kind, TDataSession* Session, Byte* OldRecord, Byte* NewRecord, Integer RecordNo,
                             TDataCursor* Cursor, TDataDirectory* Database) {
  // With no trigger assigned the call ends before any wrapper is made, which keeps ordinary record
  // changes cheap.
  if (!BeforeInsertTrigger && !AfterInsertTrigger && !BeforeUpdateTrigger && !AfterUpdateTrigger &&
      !BeforeDeleteTrigger && !AfterDeleteTrigger)
    return;
  const String tableName = Cursor != nullptr ? Cursor->GetTableName() : String();
  try {
    TZDBSession* session = TriggerSessionOf(Session);
    TZDBDatabase* database = TriggerDatabaseOf(session, Database);
    IZDBTriggerRecord* record = TriggerRecordOf(Cursor);
    TZDBRecord* current = record != nullptr ? record->GetTriggerRecord() : nullptr;
    const bool before = Kind == 0 || Kind == 2 || Kind == 4;
    if (before) {
      const TTriggerEvent& handler = *detail::BeforeHandler(*this, Kind);
      // This is the only place where the blobs are opened, so an after handler alone is reason
      // enough to do it during the before call. Inserts, kind 0, skip it.
      if ((Kind == 2 || Kind == 4) && (handler || *detail::AfterHandler(*this, Kind)) && Cursor != nullptr &&
          Cursor->GetBlobFieldCount() > 0 && ZDBHookWrapperFactories().OpenRecordBlobs != nullptr)
        ZDBHookWrapperFactories().OpenRecordBlobs(Cursor, NewRecord);
      if (handler) {
        // A record already in edit comes from a retry granted in RecordErrorHook. It is not bound
        // again, so the handler carries on with the edit in progress.
        if (record != nullptr && !record->IsEditing()) {
          record->Bind(Cursor, RecordNo, true, NewRecord, OldRecord);
          record->BeginEdit();
        }
        // A failing handler leaves no record half in edit.
        TScopeExit endEdit([record] {
          if (record != nullptr && record->IsEditing()) record->EndEdit();
        });
        handler(this, session, database, tableName, current);
        // On success the record stays in edit past this call, and the after call for the same
        // operation ends it. An update runs kind 2, which binds, begins the edit and calls the
        // handler, then kind 3, which ends the edit, binds again and calls the after handler.
        endEdit.Dismiss();
      }
    } else {
      // Runs even without an after handler, because a before handler may have left the record in
      // edit.
      if (record != nullptr && record->IsEditing()) record->EndEdit();
      const TTriggerEvent& handler = *detail::AfterHandler(*this, Kind);
      if (handler) {
        if (record != nullptr) record->Bind(Cursor, RecordNo, true, NewRecord, OldRecord);
        handler(this, session, database, tableName, current);
      }
    }
  } catch (const EZDBEngineError&) {
    // Engine errors pass through unchanged and keep their own code. This clause has to stay ahead
    // of the general one, which turns other standard exceptions into ZDB_TRIGGERERROR with the
    // table name and the first 255 characters of the message.
    throw;
  } catch (const std::exception& e) {
    const String message = String(e.what()).substr(0, 255);
    FEngine->RaiseError(ZDB_TRIGGERERROR, TEngineErrorContext{.Table = tableName, .Message = message});
  }
}

void TZDBEngine::RecordErrorHook(Integer Kind, TDataSession* Session, Byte& Action, const std::exception& Error,
                                 Byte* Record, Integer RecordNo, TDataCursor* Cursor, TDataDirectory* Database) {
  TDataAction action = daFail;
  // The engine gets daFail unless a handler returns normally with another choice: it is set before
  // the early return, and an exception from the handler skips the assignment at the end.
  Action = Byte(action);
  if (!OnInsertError && !OnUpdateError && !OnDeleteError) return;
  TZDBSession* session = TriggerSessionOf(Session);
  TZDBDatabase* database = TriggerDatabaseOf(session, Database);
  IZDBTriggerRecord* record = TriggerRecordOf(Cursor);
  // Only a retry keeps the record in edit, for the before trigger of the retried operation.
  TScopeExit endEdit([record, &action] {
    if (action != daRetry && record != nullptr && record->IsEditing()) record->EndEdit();
  });
  // Kinds are numbered differently here than in TriggerHook: 1 means update, where there it means
  // after insert, and any value other than 0 and 1 counts as delete.
  const TErrorEvent& handler = Kind == 0 ? OnInsertError : Kind == 1 ? OnUpdateError : OnDeleteError;
  if (handler) {
    // If a before trigger left the record in edit, the error handler sees it as that trigger left
    // it. Otherwise the failed record is bound as both the new and the old values.
    if (record != nullptr && !record->IsEditing()) {
      record->Bind(Cursor, RecordNo, true, Record, Record);
      record->BeginEdit();
    }
    handler(this, session, database, Cursor != nullptr ? Cursor->GetTableName() : String(),
            record != nullptr ? record->GetTriggerRecord() : nullptr, Error, action);
  }
  Action = Byte(action);
}

// --- server procedures ------------------------------------------------------------------------------------------------

void TZDBEngine::ProcedureHook(TDataSession* Session, const String& ProcedureName, const TParamBlock& Params,
                               TParamBlock& Results) {
  // Cleared first, so without a handler, or when the handler throws, the results stay empty.
  Results.Clear();
  if (!OnServerProcedure) return;
  // TriggerSessionOf returns null for a null session, and the next statements use its result
  // without a test.
  ZDB_ASSERT(Session != nullptr && "a server procedure runs on a session");
  TZDBSession* session = TriggerSessionOf(Session);
  TZDBParams* params = session->GetProcedureParams();
  // The same parameter list carries input and output. It is filled from the call, the handler
  // works on it through the session, and whatever it holds afterwards is written to the results,
  // so a parameter the handler leaves alone is sent back too.
  params->FromEngineRecord(Params);
  OnServerProcedure(this, session, ProcedureName);
  params->ToEngineRecord(Results);
}
