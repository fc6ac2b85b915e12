#pragma once
// The types of the engine component's events raised from the engine's hooks. They live in a
// base of TZDBEngine (TZDBEngine::TTriggerEvent ...) because the engine core's hook types carry
// several of the same names.
#include <exception>
#include <functional>

#include "engine/core/codec/EngineCipher.h"
#include "engine/core/EngineHooks.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/DBTypes.h"
#include "platform/rtl/Variant.h"

class TZDBDatabase;
class TZDBParams;
class TZDBRecord;
class TZDBSession;

// The server's 416-byte log record.
using TLogRecord = TServerLogRecord;

struct TZDBEngineEventTypes {
  // OutData is the cipher context; its size is the context's size in bytes.
  using TCryptoInitEvent =
      std::function<void(TObject* Sender, const Byte* Key, Integer KeyLen, TCryptoContext& OutData)>;
  // BlockBuffer: one 8-byte block, transformed in place.
  using TEncryptBlockEvent = std::function<void(TObject* Sender, TCryptoContext& Data, Byte* BlockBuffer)>;
  using TDecryptBlockEvent = TEncryptBlockEvent;
  using TCryptoResetEvent = std::function<void(TObject* Sender, TCryptoContext& Data)>;
  // OutBuffer receives the new buffer; its size is OutBytes.
  using TCompressEvent = std::function<void(TObject* Sender, const Byte* InBuffer, Integer InBytes, Byte Level,
                                            std::vector<Byte>& OutBuffer)>;
  using TDecompressEvent =
      std::function<void(TObject* Sender, const Byte* InBuffer, Integer InBytes, std::vector<Byte>& OutBuffer)>;
  using TTextIndexFilterEvent =
      std::function<void(TObject* Sender, const String& TableName, const String& FieldName, String& TextToIndex)>;
  using TTextIndexTokenFilterEvent = std::function<void(TObject* Sender, const String& TableName,
                                                        const String& FieldName, const String& TextIndexToken,
                                                        bool& Include)>;
  using TCustomFunctionEvent = std::function<void(TObject* Sender, const String& FunctionName,
                                                  TZDBParams* FunctionParams, TVariant& Result)>;
  using TTriggerEvent = std::function<void(TObject* Sender, TZDBSession* TriggerSession,
                                           TZDBDatabase* TriggerDatabase, const String& TableName,
                                           TZDBRecord* CurrentRecord)>;
  using TErrorEvent = std::function<void(TObject* Sender, TZDBSession* ErrorSession, TZDBDatabase* ErrorDatabase,
                                         const String& TableName, TZDBRecord* CurrentRecord,
                                         const std::exception& E, TDataAction& Action)>;
  // LogRecord is a copy: changing it changes nothing.
  using TServerLogEvent = std::function<void(TObject* Sender, const TLogRecord& LogRecord)>;
  using TServerLogCountEvent = std::function<void(TObject* Sender, Integer& LogCount)>;
  using TServerLogRecordEvent = std::function<void(TObject* Sender, Integer Number, TLogRecord& LogRecord)>;
  using TServerConnectEvent =
      std::function<void(TObject* Sender, bool IsEncrypted, const String& ConnectAddress, TObject*& UserData)>;
  using TServerReconnectEvent =
      std::function<void(TObject* Sender, bool IsEncrypted, const String& ConnectAddress, TObject* UserData)>;
  using TServerLoginEvent = std::function<void(TObject* Sender, const String& UserName, TObject* UserData)>;
  using TServerLogoutEvent = std::function<void(TObject* Sender, TObject*& UserData)>;
  using TServerDisconnectEvent =
      std::function<void(TObject* Sender, TObject* UserData, const String& LastConnectAddress)>;
  using TServerScheduledEvent = std::function<void(TObject* Sender, const String& EventName, bool& Completed)>;
  // The parameters are the session's ProcedureParams, which the handler leaves as the results.
  using TServerProcedureEvent =
      std::function<void(TObject* Sender, TZDBSession* ServerSession, const String& ProcedureName)>;
};
