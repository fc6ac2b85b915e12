/*
 * Reduces comparisons of names, offsets and numbers to -1, 0 or 1 through one shared sign helper.
 */
#include "engine/core/text/ListCompare.h"

#include "platform/rtl/Strings.h"

namespace detail {
namespace {

// Compares instead of subtracting, because a difference could wrap: for Cardinals 1 and 2, 1 - 2
// is a huge positive number, while this gives -1.
template <class T>
int Sign(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

int CompareTrimmedNames(const String& a, const String& b) {
  return Sign(AnsiCompareText(Trim(a), Trim(b)), 0);
}

}  // namespace
}  // namespace detail

int CompareFileName(const String& name1, const String& name2) { return detail::CompareTrimmedNames(name1, name2); }
int CompareTableName(const String& name1, const String& name2) { return detail::CompareTrimmedNames(name1, name2); }
int CompareRegionStart(Int64 start, Int64 offset) { return detail::Sign(start, offset); }
int CompareBufferNumber(Cardinal number1, Cardinal number2) { return detail::Sign(number1, number2); }
int CompareIntegers(Integer value1, Integer value2) { return detail::Sign(value1, value2); }
