/*
 * Lets callers catch editor failures apart from other exceptions.
 */
#pragma once
// The editors' exception.
#include "platform/rtl/Exceptions.h"

class EuiEditError : public Exception {
 public:
  explicit EuiEditError(std::string Message) : Exception(std::move(Message)) {}
};
