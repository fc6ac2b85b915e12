#pragma once
// What a server of cursor requests supplies of its own: the objects behind the request's handles,
// the user's rights, the engine that raises its errors, and the callbacks that ask the client.
#include <exception>
#include <functional>

#include "engine/core/EngineError.h"
#include "platform/rtl/Types.h"

class TDataCursor;
class TDataDirectory;
class TSafeObject;

class TCursorRequestHost {
 public:
  virtual ~TCursorRequestHost() = default;

  // Every version gate of a request reads it.
  virtual Int64 GetClientVersion() const = 0;
  // Raises the engine error of the code; never returns.
  virtual void RaiseError(Word code, const TEngineErrorContext& context) = 0;
  [[noreturn]] void Fail(Word code, const TEngineErrorContext& context = {}) {
    RaiseError(code, context);
    std::terminate();
  }

  // The live object of a handle the client sent; nullptr for an unknown or foreign one.
  virtual TSafeObject* FindObject(Cardinal handle) = 0;
  // A cursor just made for the client: it becomes the host's until FreeCursor.
  virtual void AdoptCursor(TDataCursor& cursor) = 0;
  virtual void FreeCursor(TDataCursor* cursor) = 0;

  // Refuses the request when the user lacks the right it needs on the database.
  virtual void CheckRight(Word code, TDataDirectory* database) = 0;
  // True when the user may not insert, update or delete in the database.
  virtual bool HasReadOnlyRights(TDataDirectory* database) = 0;

  // A callback filter's question to the client. The filter outlives the request that added it,
  // so what is returned may hold only what lives as long as the client's connection.
  using TClientFilter = std::function<bool(const Byte* record, Integer recordSize, Integer physicalRecord)>;
  virtual TClientFilter ClientFilter() = 0;
  // The callbacks of one operation; without an answer from the client the default of each kind holds.
  virtual void CallbackProgress(Word percent) = 0;
  virtual void CallbackSteppedProgress(const String& step, Word percent) = 0;
  virtual void CallbackLog(const String& line) = 0;
  virtual void CallbackDataLost(Byte cause, const String& context, bool& doContinue, bool& stopAsking) = 0;
  virtual Byte CallbackStreamError(const Byte* record, const Byte* otherRecord, Integer recordSize,
                                   Integer physicalRecord, Byte operation, bool retry,
                                   const std::exception& error) = 0;
};
