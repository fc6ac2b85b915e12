/*
 * Function-local statics create the slots and their lock on first use.
 */
#include "platform/rtl/RtlHooks.h"

namespace detail {

TRtlHooks& RtlHookSlots() {
  static TRtlHooks hooks;
  return hooks;
}

std::mutex& RtlHookLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace detail
