/*
 * Gives the editors a common exception base, so a handler for EuiEditError also catches the
 * validation and mask errors.
 */
#pragma once
// The editors' exceptions.
#include "gxCore.h"

class EuiEditError : public EgxException {
 public:
  explicit EuiEditError(std::string Message) : EgxException(std::move(Message)) {}
};

class EuiEditValidationError : public EuiEditError {
 public:
  using EuiEditError::EuiEditError;
};

class EuiMaskEditError : public EuiEditError {
 public:
  using EuiEditError::EuiEditError;
};
