#pragma once
// What the file objects, the open-file registry and the compressed sections give back: a value,
// or the engine code of the failure. Nothing below TEngineFile raises for a failed transfer;
// TEngineFile raises the code naming the file.
#include <utility>

#include "platform/rtl/Assert.h"
#include "platform/rtl/Types.h"

// A failure's engine code; becomes a result of any type.
struct TFileFailure {
  Word Code;
};

template <class T>
class [[nodiscard]] TFileResult {
 public:
  TFileResult(T value) : FValue(std::move(value)) {}
  TFileResult(TFileFailure failure) : FCode(failure.Code) { ZDB_ASSERT(failure.Code != 0); }

  bool Ok() const { return FCode == 0; }
  explicit operator bool() const { return Ok(); }
  const T& Value() const {
    ZDB_ASSERT(Ok());
    return FValue;
  }
  // The value, or `fallback` after a failure.
  T ValueOr(T fallback) const { return Ok() ? FValue : fallback; }
  Word Code() const { return FCode; }  // 0 after success
  // Passes a failure on as a result of another type.
  TFileFailure Failure() const {
    ZDB_ASSERT(!Ok());
    return {FCode};
  }

 private:
  T FValue{};
  Word FCode = 0;
};

template <>
class [[nodiscard]] TFileResult<void> {
 public:
  TFileResult() = default;
  TFileResult(TFileFailure failure) : FCode(failure.Code) { ZDB_ASSERT(failure.Code != 0); }

  bool Ok() const { return FCode == 0; }
  explicit operator bool() const { return Ok(); }
  Word Code() const { return FCode; }
  TFileFailure Failure() const {
    ZDB_ASSERT(!Ok());
    return {FCode};
  }

 private:
  Word FCode = 0;
};
