#pragma once
// Errors of the dataset framework.
#include <exception>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ResourceStrings.h"
#include "platform/rtl/Types.h"

class TComponent;

// A refusal of a dataset, field, definition, link or connection.
class EDatabaseError : public Exception {
 public:
  using Exception::Exception;
};

// A provider's report that applying one update failed.
class EUpdateError : public EDatabaseError {
 public:
  EUpdateError(const String& NativeError, const String& Context, Integer ErrCode, Integer PrevError,
               std::exception_ptr Original = nullptr)
      : EDatabaseError(NativeError),
        FContext(Context),
        FErrorCode(ErrCode),
        FPreviousError(PrevError),
        FOriginalException(std::move(Original)) {}

  const String& GetContext() const { return FContext; }
  Integer GetErrorCode() const { return FErrorCode; }
  Integer GetPreviousError() const { return FPreviousError; }
  // The exception the update failed with, when one was kept.
  std::exception_ptr GetOriginalException() const { return FOriginalException; }

 private:
  String FContext;
  Integer FErrorCode;
  Integer FPreviousError;
  std::exception_ptr FOriginalException;
};

// Raises EDatabaseError; a named Component puts "<name>: " before the message.
[[noreturn]] void DatabaseError(const String& Message, const TComponent* Component = nullptr);
template <class... A>
[[noreturn]] void DatabaseErrorFmt(const TResString& Res, const TComponent* Component, const A&... Args) {
  DatabaseError(Format(LoadResString(&Res), Args...), Component);
}
