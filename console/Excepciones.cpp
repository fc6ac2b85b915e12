/*
 * Turns an exception nobody caught into a dialog and an entry in the error log. Report drives the
 * path: the filter may stop it, Classify stores kind, code and texts, NoticeText builds the dialog
 * from that stored state, WriteLog appends it to the file, and Clear ends it.
 * InstallExceptionHandler connects one shared object to the application's exception event, and
 * also to the hook for errors that cannot be thrown, which skips the notice. Classify has to run
 * before NoticeText or WriteLog, since both read what it stored.
 */
#include "console/Excepciones.h"

#include <windows.h>

#include "console/Avisos.h"
#include "console/Utilidades.h"
#include "engine/core/EngineError.h"
#include "Application.h"
#include "SystemSeams.h"
#include "platform/rtl/DBErrors.h"
#include "platform/rtl/InOutError.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unthrowable.h"

tExcepcion* Excepcion = nullptr;

namespace {

// Anything but Yes ends the retries, a box that could not be shown included. Without an
// Application the box simply has no owner window.
bool AskRetry() {
  return ShowMessageBox(Application ? Application->GetHandle() : nullptr,
                        "Cannot write to the error messages file.?Do you want to retry once more?",
                        "Writing error message to file", MB_YESNO | MB_ICONQUESTION) == IDYES;
}

bool AppendText(const String& Path, const String& Text) {
  // Append access puts the text at the end of the file whatever it already holds, and OPEN_ALWAYS
  // creates the file for the first entry. Others may read the log meanwhile, but a second writer
  // is refused, which comes back as false and leads to the retry question.
  HANDLE h = CreateFileA(Path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // A short write counts as a failure too, hence the comparison with the full size.
  bool ok = WriteFile(h, Text.data(), static_cast<DWORD>(Text.size()), &written, nullptr) &&
            written == Text.size();
  // CloseHandle stands first in the expression so that the handle is closed even when the write
  // failed; the other order would skip it.
  ok = CloseHandle(h) && ok;
  return ok;
}

}  // namespace

String LogComputerName() {
  char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  // The size goes in as the buffer's capacity and comes back as the name's length without the
  // terminator, so the string is cut exactly there. A failed call gives an empty name.
  DWORD size = sizeof(name);
  return GetComputerNameA(name, &size) ? String(name, size) : String();
}

String DatabaseErrorText(Integer Code) {
  switch (Code) {
    case 8708: return "The record you are trying to access has been deleted";
    case 8709:
    case 8710: return "Record not found";
    case 9217: return "An error has occurred while reading";
    case 9218: return "An error has occurred while writing";
    case 9219: return "We can not access a folder";
    case 9220: return "The record can not be deleted";
    case 9729: return "There is another record with the same key values";
    case 10241: return "This record is being modified by another user";
    case 10501: return "You are not authorized to modify the database";
    default: return String();
  }
}

// Not the same set as DatabaseErrorText: 8709, 9219, 9220 and 10501 have no text here, while 10258
// and the server codes do. An empty result makes NoticeText fall back to the exception's own
// message and code.
String EngineErrorText(Integer Code) {
  switch (Code) {
    case 8708: return "The record you are trying to access has been deleted";
    case 8710: return "Record not found";
    case 9217: return "An error has occurred while reading";
    case 9218: return "An error has occurred while writing";
    case 9729: return "There is another record with the same key values";
    case 10241:
    case 10258: return "This record is being modified by another user";
    case 11013: return "The database cannot be opened because it is being used by another user.";
    case 11276: return "The connection to the database server has been lost.";
    case 11280:
      return "The connection to the database server cannot be established due to one of these reasons:\r\r"
             "* The server is not running.\r* The server is not active.\r"
             "* Incorrect IP address or incorrect connection port.\r\r"
             "To get more information, please check the program help about Connecting to the Server.";
    case 11281:
      return "The connection to the database server cannot be established. Currently the server is not "
             "accepting new logins.\r\rPlease, contact the system administrator to get more information.";
    case 11282:
      return "The connection to the server cannot be stablished because the maximum number of simultaneous "
             "connections has been reached.";
    case 11283: return "A connection to the server is not allowed from this computer";
    case 11287:
      return "The connection to the database server cannot be established due to incorrect user name or "
             "password.";
    case 11288:
      return "You are not authorized to perform this operation.\r\rPlease, contact the system administrator if "
             "you want to perform such an action in the future.";
    case 11289:
      return "The selected user is not authorized to connect to the database server through the "
             "administration port.";
    case 11308: return "An invalid or unknown request was made to the database server.";
    default: return String();
  }
}

String ErrorLogName(const String& ExeFileName) {
  // The suffix replaces the extension, so AdminX.exe becomes AdminX_Errores.txt, then
  // adminx_errores.txt, and last gets its capital back.
  return CapitalizeFirst(LowerCaseLatin(ChangeFileExt(ExeFileName, "_Errores.txt")));
}

String ErrorLogFileName() { return JoinPath(GetRootFolder(), ErrorLogName(GetExeFileName(true))); }

void tExcepcion::Classify(const std::exception& E, const String& UserText) {
  // Read first: building the message below must not change it.
  const DWORD lastError = GetLastError();
  FUserText = UserText;
  FMessage = E.what();
  // The engine class is tested before the general database class, so an exception that matches
  // both keeps its engine code.
  if (auto* engine = dynamic_cast<const EZDBEngineError*>(&E)) {
    FKind = ekEngine;
    FErrorCode = engine->EngineErrorCode;
  } else if (dynamic_cast<const EDatabaseError*>(&E) != nullptr) {
    FKind = ekDatabase;
    // Zero means no code, and WriteLog then leaves the code line out of the entry.
    FErrorCode = 0;
  } else if (auto* io = dynamic_cast<const EInOutError*>(&E)) {
    FKind = ekOther;
    FErrorCode = io->ErrorCode;
  } else {
    FKind = ekOther;
    // Other exceptions bring no code of their own, so the thread's last Windows error on entry is
    // stored.
    FErrorCode = static_cast<Integer>(lastError);
  }
}

String tExcepcion::NoticeText() const {
  // A user text replaces the standard header; it does not follow it.
  String text = FUserText.empty() ? String("The following error has occurred:\r\r") : FUserText + "\r\r";
  String known;
  if (FKind == ekDatabase) known = DatabaseErrorText(FErrorCode);
  if (FKind == ekEngine) known = EngineErrorText(FErrorCode);
  // Kind ekOther shows the bare message, without its code. For the other kinds a known text
  // replaces the message, and an unknown code such as 9999 gives the message followed by "with the
  // error code 9999".
  if (FKind == ekOther)
    text += FMessage;
  else if (!known.empty())
    text += known;
  else
    text += Format("%s\r\r with the error code %d", FMessage, FErrorCode);
  return text;
}

void tExcepcion::Report(const std::exception& E, const String& UserText) {
  // The filter comes before Classify, so a swallowed exception leaves the stored state untouched.
  if (Filter && Filter(E)) return;
  Classify(E, UserText);
  if (FKind != ekNone) {
    const String text = NoticeText();
    try {
      ShowNotice("Error", text, mkError);
    } catch (...) {
      // The handler is the last stop: a dialog that cannot be shown must not
      // take the program down or lose the entry.
      ShowMessageBox(Application ? Application->GetHandle() : nullptr, text, "Error", MB_OK | MB_ICONSTOP);
    }
    if (LogFlag) WriteLog(UserText.empty() ? String() : UserText + "\r");
  }
  // Clear resets the kind alone; message and code stay readable until the next Classify.
  Clear();
}

void tExcepcion::WriteLog(const String& UserText) {
  const String path = ErrorLogFileName();
  String entry = "***** " + DateTimeToStr(Now()) + "   Pc: " + LogComputerName() +
                 ", Usuario: " + GetWindowsUserName() + "\r\n";
  if (!UserText.empty()) entry += "Mensaje de usuario: " + UserText + "\r\n";
  entry += FMessage + "\r\n";
  // The literal is split because a hexadecimal escape takes in all hex digits that follow, and the
  // "d" of the word is one.
  if (FErrorCode != 0) entry += "C\xF3" "digo de Error: " + IntToStr(FErrorCode) + "\r\n";
  // Up to three attempts with the same entry text, so its time stays that of the first. The user
  // is asked after the first and second failure; the third gives up silently.
  for (int attempt = 1; attempt <= 3; ++attempt) {
    if (AppendText(path, entry)) return;
    if (attempt == 3 || !AskRetry()) return;
  }
}

void InstallExceptionHandler(bool Log, tExcepcion::TFilter Filter) {
  // A second call keeps the existing object and replaces just its flag and filter. Application
  // must exist by now, as it is used below without a check.
  if (!Excepcion) Excepcion = new tExcepcion;
  Excepcion->LogFlag = Log;
  Excepcion->Filter = std::move(Filter);
  Application->OnException = [](TObject*, const std::exception& E) {
    if (Excepcion) Excepcion->Report(E, String());
  };
  // What cannot be thrown on (a destructor, a cleanup) goes to the log, without a dialog.
  SetUnthrowableHook([](const String& text) {
    if (!Excepcion || !Excepcion->LogFlag) return;
    // The hook delivers plain text, so it is wrapped in an Exception to pass through the same
    // classification as the rest.
    Excepcion->Classify(Exception(text), String());
    Excepcion->WriteLog(String());
    Excepcion->Clear();
  });
}

void InitializeExcepciones() { InstallExceptionHandler(true, nullptr); }

void FinalizeExcepciones() {
  try {
    // Both callbacks are detached before the object is deleted, so neither can reach it half
    // destroyed.
    SetUnthrowableHook(nullptr);
    if (Application) Application->OnException = nullptr;
    delete Excepcion;
  } catch (...) {
    // The error log itself is going: nothing is left to tell.
  }
  // Outside the try, so the pointer is reset even after a failure and a later install creates a
  // new object.
  Excepcion = nullptr;
}
