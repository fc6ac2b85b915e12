#pragma once
// The console's handler of exceptions nobody else caught: it classifies the
// exception, shows it through the message dialog and appends it to the error
// log beside the program.
#include <exception>
#include <functional>

#include "platform/rtl/Types.h"

// Exception kinds as the handler classifies them.
inline constexpr Byte ekNone = 0;
inline constexpr Byte ekOther = 1;
inline constexpr Byte ekDatabase = 2;
inline constexpr Byte ekEngine = 3;

class tExcepcion {
 public:
  // True swallows the exception.
  using TFilter = std::function<bool(const std::exception& E)>;

  // Classifies, shows, logs (when the log flag is set) and clears.
  void Report(const std::exception& E, const String& UserText);
  // Appends one entry from the message and code last classified.
  void WriteLog(const String& UserText);
  bool HasError() const { return FKind != ekNone; }
  void Clear() { FKind = ekNone; }

  // Stores kind, code, message and user text for E.
  void Classify(const std::exception& E, const String& UserText);
  // The dialog text for what was classified last (header and body).
  String NoticeText() const;

  Byte GetKind() const { return FKind; }
  Integer GetErrorCode() const { return FErrorCode; }
  const String& GetMessageText() const { return FMessage; }
  bool LogFlag = false;
  TFilter Filter;

 private:
  Byte FKind = ekNone;
  Integer FErrorCode = 0;
  String FUserText;
  String FMessage;
};

// The process-wide handler; exists between InitializeExcepciones and FinalizeExcepciones.
extern tExcepcion* Excepcion;

// Makes the handler the application's exception event.
void InstallExceptionHandler(bool Log, tExcepcion::TFilter Filter);
// Unit start-up: creates the handler and installs it with logging on.
void InitializeExcepciones();
void FinalizeExcepciones();

// Texts for well-known codes: of other database errors (kind 2) and of engine
// errors (kind 3); empty for a code without one.
String DatabaseErrorText(Integer Code);
String EngineErrorText(Integer Code);

// The computer name the log entries give.
String LogComputerName();

// The log's file name for a program file name: AdminX.exe logs to Adminx_errores.txt.
String ErrorLogName(const String& ExeFileName);
// Full path of the error log in the program root folder.
String ErrorLogFileName();
