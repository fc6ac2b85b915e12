#pragma once
// A failed input or output operation, with the operating system's code.
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Types.h"

class EInOutError : public Exception {
 public:
  EInOutError(const String& Message, Integer Code) : Exception(Message), ErrorCode(Code) {}
  Integer ErrorCode = 0;
};
