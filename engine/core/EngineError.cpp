/*
 * Turns an error code and its context into a thrown engine exception with a finished message.
 * RaiseError records the code, the system and socket error numbers and the context in the engine,
 * then throws. The exception's constructor asks GetErrorMessage to fill the code's template from
 * that recorded state and copies the context into itself, so recording must come before
 * construction. The free functions forward to the process's engine.
 */
#include "engine/core/EngineError.h"

#include <mutex>
#include <vector>

#include "engine/core/DataEngine.h"
#include "engine/core/EngineMessages.h"
#include "platform/rtl/Format.h"

namespace {

const char* const kUnknownError = "An unknown error occurred";

String ShortText(const String& text) { return text.size() > 255 ? text.substr(0, 255) : text; }

}  // namespace

// --- the exception ------------------------------------------------------------------

EZDBEngineError::EZDBEngineError(Word code) : EZDBEngineError(*Engine(), code) {}

// The base class starts with an empty string because the message needs the engine's template text
// first. RaiseError gets here while holding ErrorsLock, so the copied fields and the text belong
// to the same failure.
EZDBEngineError::EZDBEngineError(const TDataEngine& engine, Word code) : EDatabaseError(String()) {
  EngineErrorCode = code;
  const String text = engine.GetErrorMessage(code);
  const TEngineErrorContext& c = engine.ErrorContext;
  ContextServer = c.Server;
  ContextUser = c.User;
  ContextDatabase = c.Database;
  ContextTable = c.Table;
  ContextField = c.Field;
  ContextIndex = c.Index;
  ContextMessage = c.Message;
  ContextProcedure = c.Procedure;
  ContextEvent = c.Event;
  ContextLine = c.Line;
  ContextColumn = c.Column;
  OSErrorCode = engine.ErrorOSCode;
  SocketErrorCode = engine.ErrorSocketCode;
  SetMessage(Format("ZDB Engine Error # %u %s", static_cast<Cardinal>(code), text));
}

void RaiseEngineError(Word code) { throw EZDBEngineError(*Engine(), code); }

void RaiseEngineError(Word code, const TEngineErrorContext& context) { Engine()->RaiseError(code, context); }

// --- the engine's error routines ------------------------------------------------------

void TDataEngine::ClearErrorContext() {
  ErrorCode = 0;
  ErrorOSCode = 0;
  ErrorSocketCode = 0;
  ErrorContext = TEngineErrorContext();
}

void TDataEngine::SetErrorContext(Word code, Integer osCode, Integer socketCode,
                                  const TEngineErrorContext& context) {
  ErrorCode = code;
  ErrorOSCode = osCode;
  ErrorSocketCode = socketCode;
  // Each text is cut to its first 255 characters, so a 300-character message loses its last 45.
  ErrorContext.Server = ShortText(context.Server);
  ErrorContext.User = ShortText(context.User);
  ErrorContext.Database = ShortText(context.Database);
  ErrorContext.Table = ShortText(context.Table);
  ErrorContext.Field = ShortText(context.Field);
  ErrorContext.Index = ShortText(context.Index);
  ErrorContext.Message = ShortText(context.Message);
  ErrorContext.Procedure = ShortText(context.Procedure);
  ErrorContext.Event = ShortText(context.Event);
  ErrorContext.Line = context.Line;
  ErrorContext.Column = context.Column;
}

void TDataEngine::RaiseError(Word code, const TEngineErrorContext& context) {
  // The lock is left by unwinding, after the exception has copied the context.
  std::lock_guard<std::recursive_mutex> lock(ErrorsLock);
  // Clearing comes before the context is read, so the caller must not pass the engine's own
  // ErrorContext, which would already be empty.
  ClearErrorContext();
  // Exchanging with 0 takes the pending system and socket errors, so a later unrelated failure
  // does not report them again.
  SetErrorContext(code, LastOSError.exchange(0), LastSocketError.exchange(0), context);
  throw EZDBEngineError(*this, code);
}

void TDataEngine::RaiseError(Word code, const String& server, const String& user, const String& database,
                             const String& table, const String& field, const String& index,
                             const String& message, const String& procedure, const String& event,
                             Integer line, Integer column) {
  TEngineErrorContext context;
  context.Server = server;
  context.User = user;
  context.Database = database;
  context.Table = table;
  context.Field = field;
  context.Index = index;
  context.Message = message;
  context.Procedure = procedure;
  context.Event = event;
  context.Line = line;
  context.Column = column;
  RaiseError(code, context);
}

// Fields is a string of letters, one per template argument, and its order is the argument order:
// "TI" supplies the table name first and the index name second. A letter without a case adds no
// argument.
String TDataEngine::GetErrorMessage(Word code) const {
  const TEngineMessage* entry = FindEngineMessage(code);
  if (!entry || !entry->Message) return kUnknownError;
  const TEngineErrorContext& c = ErrorContext;
  std::vector<TFormatArg> args;
  for (const char* f = entry->Fields; *f; ++f) {
    switch (*f) {
      case 'S': args.emplace_back(c.Server); break;
      case 'U': args.emplace_back(c.User); break;
      case 'D': args.emplace_back(c.Database); break;
      case 'T': args.emplace_back(c.Table); break;
      case 'F': args.emplace_back(c.Field); break;
      case 'I': args.emplace_back(c.Index); break;
      case 'M': args.emplace_back(c.Message); break;
      case 'P': args.emplace_back(c.Procedure); break;
      case 'E': args.emplace_back(c.Event); break;
      case 'O': args.emplace_back(static_cast<Cardinal>(ErrorOSCode)); break;
      case 'L': args.emplace_back(static_cast<Cardinal>(c.Line)); break;
      case 'C': args.emplace_back(static_cast<Cardinal>(c.Column)); break;
      default: break;
    }
  }
  const TFormatArg* list = args.data();
  String text = Format(String(entry->Message), list, args.size());
  // The limit applies before the constructor adds the "ZDB Engine Error" prefix, so the
  // exception's full message can be longer than 254.
  if (text.size() > 254) text.resize(254);
  return text;
}

// An unknown code gives an empty name, whereas GetErrorMessage gives a general text.
String TDataEngine::GetErrorName(Word code) {
  const TEngineMessage* entry = FindEngineMessage(code);
  return entry ? String(entry->Name) : String();
}

Word TDataEngine::GetErrorCode(const std::exception& e) {
  // The cast looks at the dynamic type, so an engine error caught as a plain std::exception still
  // yields its own code.
  if (const auto* engineError = dynamic_cast<const EZDBEngineError*>(&e)) return engineError->EngineErrorCode;
  return ZDB_OSUNKNOWN;
}
