#pragma once
// The engine's error exception and the routines that raise it.
#include "engine/core/EngineErrorCodes.h"
#include "platform/rtl/DBErrors.h"
#include "platform/rtl/Types.h"

class TDataEngine;

// What an engine error names besides its code; what does not apply stays empty or 0.
// Field order is the order failure replies carry them, so designated initialisers
// read naturally: RaiseEngineError(ZDB_KEYVIOL, {.Table = t, .Index = i}).
struct TEngineErrorContext {
  String Server{};
  String User{};
  String Database{};
  String Table{};
  String Field{};
  String Index{};
  String Message{};
  String Procedure{};
  String Event{};
  Integer Line = 0;
  Integer Column = 0;
};

// Every engine failure reaches callers as this exception. Its message is
// "ZDB Engine Error # <code> <message of the code>". A database error, so that
// callers catching those catch it too.
class EZDBEngineError : public EDatabaseError {
 public:
  // Copies the context the process's engine recorded for its most recent error.
  explicit EZDBEngineError(Word code);
  // The same from a given engine object.
  EZDBEngineError(const TDataEngine& engine, Word code);

  Word EngineErrorCode = 0;
  Integer OSErrorCode = 0;
  Integer SocketErrorCode = 0;
  String ContextServer;
  String ContextUser;
  String ContextDatabase;
  String ContextTable;
  String ContextField;
  String ContextIndex;
  String ContextMessage;
  String ContextProcedure;
  String ContextEvent;
  Integer ContextLine = 0;
  Integer ContextColumn = 0;
};

// Raises the code with the context the engine recorded last (no new context).
[[noreturn]] void RaiseEngineError(Word code);
// Records the context in the process's engine and raises: the usual way to fail
// inside the engine (same as Engine()->RaiseError(code, context)).
[[noreturn]] void RaiseEngineError(Word code, const TEngineErrorContext& context);
