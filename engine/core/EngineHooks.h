#pragma once
// The replaceable behaviour of the engine: one slot per hook, empty until the application
// installs it. Every call chooses the hook when its slot is filled and the built-in behaviour
// otherwise. The cipher and compression slots live in TCipherHooks and TCompressionHooks.
#include <array>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

#include "engine/core/ParamBlock.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Types.h"

class TDataSession;
class TDataCursor;
class TDataDirectory;

inline constexpr size_t ServerLogRecordSize = 416;
using TServerLogRecord = std::array<Byte, ServerLogRecordSize>;

// Highest index of the parameter descriptor array of a custom-function call.
inline constexpr Integer CustomFunctionParamHighIndex = 1023;

using TTextIndexFilterEvent =
    std::function<void(const String& tableName, const String& fieldName, String& text)>;
using TTextIndexTokenFilterEvent =
    std::function<void(const String& tableName, const String& fieldName, bool& include, const String& word)>;
// paramDescs holds highIndex + 1 references to 768-byte descriptors (nullptr past the count).
// A result left empty means "no value".
using TCustomFunctionEvent = std::function<void(
    const String& name, Integer paramCount, const Byte* const* paramDescs, Integer highIndex, const Byte* data,
    Byte resultType, Integer& resultSize, std::optional<std::vector<Byte>>& result)>;
// Kinds 0 before insert, 1 after insert, 2 before update, 3 after update, 4 before delete,
// 5 after delete; record number -1 before an insert.
using TTriggerEvent = std::function<void(Integer kind, TDataSession* session, Byte* oldRecord, Byte* newRecord,
                                         Integer recordNo, TDataCursor* cursor, TDataDirectory* database)>;
// Kinds 0 insert, 1 update, 3 delete; action 0 raise, 1 abort silently, 2 retry.
using TRecordErrorEvent =
    std::function<void(Integer kind, TDataSession* session, Byte& action, const std::exception& error,
                       Byte* record, Integer recordNo, TDataCursor* cursor, TDataDirectory* database)>;
using TServerNotifyEvent = std::function<void()>;
using TServerLogEventEvent = std::function<void(const TServerLogRecord& record)>;
using TServerLogCountEvent = std::function<void(Integer& count)>;
using TServerLogRecordEvent = std::function<void(Integer number, TServerLogRecord& record)>;
using TServerConnectEvent = std::function<void(bool encrypted, const String& address, TObject*& userData)>;
using TServerReconnectEvent = std::function<void(bool encrypted, const String& address, TObject* userData)>;
using TServerLoginEvent = std::function<void(const String& userName, TObject* userData)>;
using TServerLogoutEvent = std::function<void(TObject*& userData)>;
using TServerDisconnectEvent = std::function<void(TObject* userData, const String& lastAddress)>;
using TServerScheduledEventEvent = std::function<void(const String& eventName, bool& completed)>;
// Fills results (cleared before the call) from params.
using TServerProcedureEvent = std::function<void(TDataSession* session, const String& procedureName,
                                                 const TParamBlock& params, TParamBlock& results)>;

// The slots besides cipher and compression, in their declared order.
struct TEngineHookSlots {
  TTextIndexFilterEvent OnTextIndexFilter;
  TTextIndexTokenFilterEvent OnTextIndexTokenFilter;
  TCustomFunctionEvent OnCustomFunction;
  // The function loader slot is TFunctionLoader (CustomFunctions.h), kept by the engine.
  TTriggerEvent OnTrigger;
  TRecordErrorEvent OnRecordError;
  TServerNotifyEvent OnServerStart;
  TServerNotifyEvent OnServerStop;
  TServerLogEventEvent OnServerLogEvent;
  TServerLogCountEvent OnServerLogCount;
  TServerLogRecordEvent OnServerLogRecord;
  TServerConnectEvent OnServerConnect;
  TServerReconnectEvent OnServerReconnect;
  TServerLoginEvent OnServerLogin;
  TServerLogoutEvent OnServerLogout;
  TServerDisconnectEvent OnServerDisconnect;
  TServerScheduledEventEvent OnServerScheduledEvent;
  TServerProcedureEvent OnServerProcedure;
};
