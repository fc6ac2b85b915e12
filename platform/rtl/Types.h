#pragma once
// Basic value types of the class library, with the widths the stored and wire formats use.
#include <cstdint>
#include <string>

using Integer = int32_t;
using Cardinal = uint32_t;
using LongWord = uint32_t;
using LongInt = int32_t;
using SmallInt = int16_t;
using ShortInt = int8_t;
using Word = uint16_t;
using Byte = uint8_t;
using Int64 = int64_t;
using LargeInt = int64_t;
using UInt64 = uint64_t;
using Double = double;
using Extended = double;
using TDateTime = double;  // days since 1899-12-30, fraction = time of day

// Single-byte text in Windows-1252.
using String = std::string;
using AnsiString = std::string;
// Wide text where an interface works with UTF-16.
using WideString = std::u16string;

// Fixed-point currency: the value times 10,000.
struct Currency {
  int64_t Scaled = 0;
  static constexpr int64_t Scale = 10000;
  constexpr Currency() = default;
  static constexpr Currency FromScaled(int64_t v) { Currency c; c.Scaled = v; return c; }
  friend constexpr bool operator==(Currency a, Currency b) { return a.Scaled == b.Scaled; }
  friend constexpr auto operator<=>(Currency a, Currency b) { return a.Scaled <=> b.Scaled; }
};
