// Trimming, integer text, searching and path helpers.
#include "platform/rtl/Strings.h"

#include <limits>

#include "platform/rtl/Exceptions.h"

namespace {

// Each quote inside the text is doubled so it cannot be taken for the closing one: with q = ' the
// text it's becomes 'it''s'.
String Quote(const String& s, char q) {
  String r;
  r.reserve(s.size() + 2);
  r += q;
  for (char c : s) {
    r += c;
    if (c == q) r += q;
  }
  r += q;
  return r;
}

bool IsDelim(char c) {
#ifdef _WIN32
  return c == '\\' || c == '/' || c == ':';
#else
  return c == '\\' || c == '/';
#endif
}

// Index (0-based) of the last path or drive delimiter, or npos.
size_t LastDelim(const String& s) {
  // i runs one ahead of the index it tests, since an unsigned index counting down would wrap past
  // 0 instead of ending the loop.
  for (size_t i = s.size(); i > 0; --i)
    if (IsDelim(s[i - 1])) return i - 1;
  return String::npos;
}

// Index of the dot that starts the extension, or npos.
size_t ExtDot(const String& s) {
  for (size_t i = s.size(); i > 0; --i) {
    if (s[i - 1] == '.') return i - 1;
    // Dots left of a delimiter belong to a directory: for "a.b/c" the scan stops at '/' and finds
    // no extension.
    if (IsDelim(s[i - 1])) break;
  }
  return String::npos;
}

// Parses like the class library's Val: leading blanks, a sign, a '$' / "0x" / 'x'
// hex prefix, then digits up to the end. Hex may use the full unsigned range of
// `bits`, which wraps into the negatives.
bool ParseInt(const String& s, int bits, int64_t& out) {
  size_t i = 0;
  const size_t n = s.size();
  while (i < n && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool neg = false;
  if (i < n && (s[i] == '+' || s[i] == '-')) {
    neg = s[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < n && s[i] == '$') {
    hex = true;
    ++i;
  } else if (i + 1 < n && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true;
    i += 2;
  } else if (i < n && (s[i] == 'x' || s[i] == 'X')) {
    hex = true;
    ++i;
  }
  // No digits remain after the blanks, sign and prefix, so "", "-" and "$" fail instead of reading
  // as 0.
  if (i >= n) return false;
  // The largest magnitude accepted. A decimal minus sign allows one more, so 32 bits take
  // -2147483648 but not 2147483648; hex gets the full unsigned width with either sign.
  const uint64_t limit = hex ? (bits == 64 ? std::numeric_limits<uint64_t>::max() : 0xFFFFFFFFull)
                             : (bits == 64 ? static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + (neg ? 1 : 0)
                                           : 0x7FFFFFFFull + (neg ? 1 : 0));
  const unsigned base = hex ? 16 : 10;
  // v * base + d stays within limit while v is below the cut-off, or at it with d up to the rest:
  // one division for the text instead of one a digit.
  const uint64_t cutoff = limit / base;
  const unsigned rest = unsigned(limit % base);
  uint64_t v = 0;
  for (; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    unsigned d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    // Tested before multiplying, so v cannot overflow. For 2147483647 the cut-off is 214748364 and
    // the rest 7: after those nine digits a final 7 passes and an 8 fails.
    if (v > cutoff || (v == cutoff && d > rest)) return false;
    v = v * base + d;
  }
  out = static_cast<int64_t>(v);
  // Negated as unsigned because a magnitude of 2^63 has no positive int64_t counterpart; 0 - v
  // still gives the right bits.
  if (neg) out = static_cast<int64_t>(0ull - v);
  // Keeps the low 32 bits and extends their sign, which turns "$FFFFFFFF" into -1.
  if (bits == 32) out = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(out)));
  return true;
}

[[noreturn]] void NotAnInteger(const String& s) {
  throw EConvertError("'" + s + "' is not a valid integer value");
}

}  // namespace

String TrimLeft(const String& s) {
  // Bytes are compared as unsigned: where char is signed, letters from 0x80 up would be negative
  // and get trimmed like blanks.
  size_t i = 0;
  while (i < s.size() && static_cast<unsigned char>(s[i]) <= ' ') ++i;
  return s.substr(i);
}

String TrimRight(const String& s) {
  size_t n = s.size();
  while (n > 0 && static_cast<unsigned char>(s[n - 1]) <= ' ') --n;
  return s.substr(0, n);
}

String Trim(const String& s) { return TrimLeft(TrimRight(s)); }

String IntToStr(int64_t value) { return std::to_string(value); }

String IntToHex(uint64_t value, int digits) {
  static const char hexDigits[] = "0123456789ABCDEF";
  String r;
  // The body runs at least once, so zero gives "0" and not an empty string.
  do {
    r.insert(r.begin(), hexDigits[value & 15]);
    value >>= 4;
  } while (value != 0);
  if (digits > 16) digits = 16;
  // digits is a minimum width and never shortens: 255 with 4 gives "00FF", 4096 with 2 gives
  // "1000". The comparison is signed so that a negative digits adds nothing.
  if (static_cast<int>(r.size()) < digits) r.insert(0, static_cast<size_t>(digits) - r.size(), '0');
  return r;
}

bool TryStrToInt(const String& s, int32_t& value) {
  int64_t v;
  if (!ParseInt(s, 32, v)) return false;
  value = static_cast<int32_t>(v);
  return true;
}

// ParseInt writes its result only on success, so value keeps its old content when the text is
// refused.
bool TryStrToInt64(const String& s, int64_t& value) { return ParseInt(s, 64, value); }

int32_t StrToInt(const String& s) {
  int32_t v;
  // NotAnInteger does not return, so v is read only after a successful parse has set it.
  if (!TryStrToInt(s, v)) NotAnInteger(s);
  return v;
}

int64_t StrToInt64(const String& s) {
  int64_t v;
  if (!TryStrToInt64(s, v)) NotAnInteger(s);
  return v;
}

int32_t StrToIntDef(const String& s, int32_t def) {
  int32_t v;
  return TryStrToInt(s, v) ? v : def;
}

int64_t StrToInt64Def(const String& s, int64_t def) {
  int64_t v;
  return TryStrToInt64(s, v) ? v : def;
}

// Both forms read back through TryStrToBool, where "-1" is true because it is not zero.
String BoolToStr(bool value, bool useBoolStrs) {
  if (useBoolStrs) return value ? "True" : "False";
  return value ? "-1" : "0";
}

bool TryStrToBool(const String& s, bool& value) {
  if (SameText(s, "True")) {
    value = true;
    return true;
  }
  if (SameText(s, "False")) {
    value = false;
    return true;
  }
  // Other text must be an integer as ParseInt takes it, so "$0" is false and "-1" true.
  int64_t n;
  if (TryStrToInt64(s, n)) {
    value = n != 0;
    return true;
  }
  return false;
}

bool StrToBool(const String& s) {
  bool v;
  if (!TryStrToBool(s, v)) throw EConvertError("'" + s + "' is not a valid boolean value");
  return v;
}

String StringOfChar(char c, int count) { return count > 0 ? String(static_cast<size_t>(count), c) : String(); }

String QuotedStr(const String& s) { return Quote(s, '\''); }
String AnsiQuotedStr(const String& s, char quote) { return Quote(s, quote); }

String AnsiDequotedStr(const String& s, char quote) {
  if (s.empty() || s[0] != quote) return s;
  String r;
  size_t i = 1;
  while (i < s.size()) {
    if (s[i] == quote) {
      // A doubled quote stands for one literal quote and does not end the text: 'a''b' yields a'b.
      if (i + 1 < s.size() && s[i + 1] == quote) {
        r += quote;
        i += 2;
        continue;
      }
      return r;  // closing quote; anything after it is dropped
    }
    r += s[i++];
  }
  return s;  // no closing quote: not a quoted string
}

String StringReplace(const String& s, const String& from, const String& to, bool all, bool ignoreCase) {
  // An empty search text would match at start without moving it on, and the loop with all set
  // would never end.
  if (from.empty()) return s;
  // Only the search uses the folded copy; the kept pieces come from s at the same offsets, which
  // relies on case mapping preserving the length.
  const String hay = ignoreCase ? AnsiUpperCase(s) : s;
  const String needle = ignoreCase ? AnsiUpperCase(from) : from;
  String r;
  size_t start = 0;
  while (true) {
    const size_t at = hay.find(needle, start);
    if (at == String::npos) break;
    r.append(s, start, at - start);
    r += to;
    // The search resumes behind the match in the source, so inserted text is not searched again:
    // "a" to "aa" in "aba" gives "aabaa".
    start = at + from.size();
    if (!all) break;
  }
  r.append(s, start, String::npos);
  return r;
}

int Pos(const String& sub, const String& s) { return PosEx(sub, s, 1); }

int PosEx(const String& sub, const String& s, int offset) {
  if (sub.empty() || offset < 1 || static_cast<size_t>(offset) > s.size()) return 0;
  // Offsets are 1-based outside and 0-based in find: "a" in "banana" from offset 3 searches from
  // index 2, hits index 3 and returns 4.
  const size_t at = s.find(sub, static_cast<size_t>(offset) - 1);
  return at == String::npos ? 0 : static_cast<int>(at) + 1;
}

String Copy(const String& s, int index1, int count) {
  // A start below 1 moves to 1 without shortening count, so index 0 with count 2 still gives the
  // first two characters.
  if (index1 < 1) index1 = 1;
  if (count <= 0 || static_cast<size_t>(index1) > s.size()) return String();
  return s.substr(static_cast<size_t>(index1) - 1, static_cast<size_t>(count));
}

void Delete(String& s, int index1, int count) {
  // Unlike in Copy and Insert, a start below 1 is not moved to 1: the text stays as it is.
  if (index1 < 1 || count <= 0 || static_cast<size_t>(index1) > s.size()) return;
  s.erase(static_cast<size_t>(index1) - 1, static_cast<size_t>(count));
}

void Insert(const String& sub, String& s, int index1) {
  if (index1 < 1) index1 = 1;
  // One past the last character is the furthest valid position, so larger indexes append.
  if (static_cast<size_t>(index1) > s.size() + 1) index1 = static_cast<int>(s.size()) + 1;
  s.insert(static_cast<size_t>(index1) - 1, sub);
}

bool StartsStr(const String& prefix, const String& s) { return s.compare(0, prefix.size(), prefix) == 0 && s.size() >= prefix.size(); }
bool EndsStr(const String& suffix, const String& s) {
  // The length test comes first because the subtraction would wrap for a suffix longer than s.
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}
bool StartsText(const String& prefix, const String& s) {
  return s.size() >= prefix.size() && AnsiSameText(s.substr(0, prefix.size()), prefix);
}
bool EndsText(const String& suffix, const String& s) {
  return s.size() >= suffix.size() && AnsiSameText(s.substr(s.size() - suffix.size()), suffix);
}

bool IsPathDelimiter(const String& s, int index1) {
  // A colon does not count here, although IsDelim accepts it on Windows.
  return index1 >= 1 && static_cast<size_t>(index1) <= s.size() && (s[index1 - 1] == '\\' || s[index1 - 1] == '/');
}

String IncludeTrailingPathDelimiter(const String& s) {
  if (!s.empty() && (s.back() == '\\' || s.back() == '/')) return s;
  return s + PathDelim;
}

String ExcludeTrailingPathDelimiter(const String& s) {
  if (!s.empty() && (s.back() == '\\' || s.back() == '/')) return s.substr(0, s.size() - 1);
  return s;
}

String ExtractFilePath(const String& s) {
  const size_t at = LastDelim(s);
  return at == String::npos ? String() : s.substr(0, at + 1);
}

String ExtractFileDir(const String& s) {
  size_t at = LastDelim(s);
  if (at == String::npos) return String();
  // Keep a root delimiter ("/", "C:\"); drop any other trailing one.
  if (at > 0 && s[at] != ':' && !IsDelim(s[at - 1])) return s.substr(0, at);
  // "/x" gives "/". A doubled delimiter also stays whole: "a//b" gives "a//".
  return s.substr(0, at + 1);
}

String ExtractFileName(const String& s) {
  const size_t at = LastDelim(s);
  return at == String::npos ? s : s.substr(at + 1);
}

String ExtractFileExt(const String& s) {
  // A leading dot counts too, so a file named ".cfg" is all extension.
  const size_t dot = ExtDot(s);
  return dot == String::npos ? String() : s.substr(dot);
}

String ChangeFileExt(const String& s, const String& ext) {
  const size_t dot = ExtDot(s);
  // ext is appended as given and must bring its own dot; an empty ext removes the old extension.
  return (dot == String::npos ? s : s.substr(0, dot)) + ext;
}

// Without a bar, find returns npos and substr yields the whole hint, so short and long parts are
// then equal.
String GetShortHint(const String& Hint) { return Hint.substr(0, Hint.find('|')); }

String GetLongHint(const String& Hint) {
  const size_t bar = Hint.find('|');
  // Only the first bar splits: "a|b|c" gives "b|c".
  return bar == String::npos ? Hint : Hint.substr(bar + 1);
}
