#include "engine/cursor/KeyStepping.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/core/FieldDescriptor.h"
#include "engine/core/text/LocaleCompare.h"

namespace detail {
namespace {

// Enough for every character of every byte of the longest key; only a
// table whose characters all compare equal could get near it.
constexpr Integer MaxRepeatedSteps = 256 * 64;

Integer OrderPosition(const Byte* order, Byte c) {
  for (Integer k = 0; k < 256; ++k)
    if (order[k] == c) return k;
  return 0;
}

bool SameChar(const TDataCursorKeys& keys, Byte a, Byte b) {
  return LocaleCompareOneChar(keys.GetKeyLocale(), static_cast<char>(a), static_cast<char>(b)) == 0;
}

void StepKey(const TDataCursorKeys& keys, Byte* key, Integer position, Integer length, bool up) {
  const Integer size = keys.GetKeySize();
  if (position < 0 || size <= 0) return;
  position = std::min(position, size - 1);
  length = std::clamp<Integer>(length, 0, size);
  const Byte* order = keys.GetCharOrder();
  std::array<Byte, KeyBufferSize> saved{};
  std::memcpy(saved.data(), key, static_cast<size_t>(size));

  // A byte counts upward when the step goes up an ascending field or down a
  // descending one; characters count in the locale's order.
  Integer p = position;
  for (; p > 0; --p) {
    const Byte b = key[p];
    const bool isString = keys.GetKeyPositionType(p) == FIELD_TYPE_STRING;
    const bool upward = up != keys.GetKeyPositionDescending(p);
    if (!isString) {
      if (upward && b == 255) key[p] = 0;
      else if (!upward && b == 0) key[p] = 255;
      else break;
    } else {
      if (upward && IsHighestOrderChar(keys, b)) key[p] = order[0];
      else if (!upward && IsLowestOrderChar(keys, b)) key[p] = order[255];
      else break;
    }
  }

  const Byte b = key[p];
  const bool isString = keys.GetKeyPositionType(p) == FIELD_TYPE_STRING;
  const bool upward = up != keys.GetKeyPositionDescending(p);
  if (!isString) {
    if (upward) {
      if (b < 255) key[p] = static_cast<Byte>(b + 1);
      else std::memset(key, 255, static_cast<size_t>(length));
    } else {
      if (b > 0) key[p] = static_cast<Byte>(b - 1);
      else std::memset(key, 0, static_cast<size_t>(length));
    }
    return;
  }
  if (upward ? !IsHighestOrderChar(keys, b) : !IsLowestOrderChar(keys, b)) {
    key[p] = upward ? NextOrderChar(keys, b) : PriorOrderChar(keys, b);
    return;
  }
  // The whole prefix overflowed: the wrapped bytes would put the key on the
  // wrong side of where it started, so keep the prefix and widen it instead,
  // toward the end of the index the step was heading for.
  std::memcpy(key, saved.data(), static_cast<size_t>(length));
  if (up) keys.PadKeyHigh(key, length);
  else keys.PadKeyLow(key, length);
}

void NextKey(const TDataCursorKeys& keys, Byte* key, const Byte* originalKey, Integer length, Byte lengthFlag,
             bool up) {
  const Integer size = keys.GetKeySize();
  if (keys.GetKeyLocale() != 0 && lengthFlag == 1) {
    if (length <= 0 || size <= 0) return;
    std::array<Byte, KeyBufferSize> before{};
    for (Integer n = 0; n < MaxRepeatedSteps; ++n) {
      std::memcpy(before.data(), key, static_cast<size_t>(size));
      StepKey(keys, key, length - 1, length, up);
      const int r = keys.CompareKeys(key, originalKey, size);
      if (up ? r > 0 : r < 0) return;
      if (std::memcmp(before.data(), key, static_cast<size_t>(size)) == 0) return;  // at the end of the index
    }
    return;
  }
  if (lengthFlag == 1) StepKey(keys, key, length - 1, length, up);
  else StepKey(keys, key, length, length + 1, up);
}

}  // namespace
}  // namespace detail

Byte NextOrderChar(const TDataCursorKeys& keys, Byte c) {
  const Byte* order = keys.GetCharOrder();
  for (Integer k = detail::OrderPosition(order, c) + 1; k < 256; ++k)
    if (!detail::SameChar(keys, order[k], c)) return order[k];
  return c;
}

Byte PriorOrderChar(const TDataCursorKeys& keys, Byte c) {
  const Byte* order = keys.GetCharOrder();
  for (Integer k = detail::OrderPosition(order, c) - 1; k >= 0; --k)
    if (!detail::SameChar(keys, order[k], c)) return order[k];
  return c;
}

bool IsLowestOrderChar(const TDataCursorKeys& keys, Byte c) {
  return detail::SameChar(keys, c, keys.GetCharOrder()[0]);
}

bool IsHighestOrderChar(const TDataCursorKeys& keys, Byte c) {
  return detail::SameChar(keys, c, keys.GetCharOrder()[255]);
}

void StepKeyUp(const TDataCursorKeys& keys, Byte* key, Integer position, Integer length) {
  detail::StepKey(keys, key, position, length, true);
}

void StepKeyDown(const TDataCursorKeys& keys, Byte* key, Integer position, Integer length) {
  detail::StepKey(keys, key, position, length, false);
}

void NextKeyAbove(const TDataCursorKeys& keys, Byte* key, const Byte* originalKey, Integer length, Byte lengthFlag) {
  detail::NextKey(keys, key, originalKey, length, lengthFlag, true);
}

void NextKeyBelow(const TDataCursorKeys& keys, Byte* key, const Byte* originalKey, Integer length, Byte lengthFlag) {
  detail::NextKey(keys, key, originalKey, length, lengthFlag, false);
}
