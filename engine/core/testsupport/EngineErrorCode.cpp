#include "engine/core/testsupport/EngineErrorCode.h"

Word EngineErrorCodeOf(const std::function<void()>& action, EZDBEngineError* copy) {
  try {
    action();
  } catch (const EZDBEngineError& e) {
    if (copy) *copy = e;
    return e.EngineErrorCode;
  }
  return 0;
}
