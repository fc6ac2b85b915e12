/*
 * Converts text one character at a time through one table, read by index on the way to UTF-16 and
 * searched by value on the way back. Bytes the table leaves at 0 keep their own value both ways:
 * 0x81 becomes U+0081 and returns as 0x81.
 */
#include "platform/rtl/WideStrings.h"

namespace {

// 0x80..0x9F of Windows-1252; 0 where the code page leaves the byte unassigned
// (those map to the control character of the same value).
constexpr char16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char16_t ToWide(unsigned char c) {
  if (c >= 0x80 && c <= 0x9F && kHigh[c - 0x80] != 0) return kHigh[c - 0x80];
  return c;
}

}  // namespace

WideString AnsiToWide(const String& Text) {
  WideString result;
  result.reserve(Text.size());
  for (char c : Text) result.push_back(ToWide(static_cast<unsigned char>(c)));
  return result;
}

String WideToAnsi(const WideString& Text) {
  String result;
  result.reserve(Text.size());
  for (char16_t w : Text) {
    char out = '?';
    // U+0080 fails this test because its slot holds the euro sign, and as no slot holds 0x80 it
    // ends as '?'. A zero character passes here, so it never matches an unassigned slot in the
    // search.
    if (w < 0x100 && !(w >= 0x80 && w <= 0x9F && kHigh[w - 0x80] != 0)) {
      out = static_cast<char>(w);
    } else {
      for (int i = 0; i < 32; ++i)
        if (kHigh[i] == w) {
          out = static_cast<char>(0x80 + i);
          break;
        }
    }
    result.push_back(out);
  }
  return result;
}
