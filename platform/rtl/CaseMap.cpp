// The fixed Windows-1252 case table and the comparisons built on it.
#include <array>

#include "platform/rtl/Strings.h"

namespace detail {
namespace {

// Both directions of the mapping, indexed by unsigned byte. Each byte starts as its own
// counterpart, so whatever the constructor doesn't pair is left unchanged by either table.
struct CaseTables {
  std::array<unsigned char, 256> up{};
  std::array<unsigned char, 256> low{};
  CaseTables() {
    for (int c = 0; c < 256; ++c) {
      up[c] = static_cast<unsigned char>(c);
      low[c] = static_cast<unsigned char>(c);
    }
    auto pair = [this](int lower, int upper) {
      up[lower] = static_cast<unsigned char>(upper);
      low[upper] = static_cast<unsigned char>(lower);
    };
    for (int c = 'a'; c <= 'z'; ++c) pair(c, c - 32);
    // Accented letters also lie 32 apart, except that 0xF7 and 0xD7 are the division and
    // multiplication signs.
    for (int c = 0xE0; c <= 0xFE; ++c)
      if (c != 0xF7) pair(c, c - 32);
    pair(0x9A, 0x8A);
    pair(0x9C, 0x8C);
    pair(0x9E, 0x8E);
    // Subtracting 32 would give 0xDF, the sharp s, so this pair is set by hand.
    pair(0xFF, 0x9F);
  }
};

const CaseTables& Tables() {
  // Built on first use, which C++ makes thread-safe and which also serves calls made during static
  // initialization.
  static const CaseTables tables;
  return tables;
}

inline unsigned char AsciiUp(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

// Compares folded bytes as unsigned values, then lengths, so a prefix sorts first: ab before abc.
// Only the sign of the result has meaning, since a mismatch returns the byte difference: a against
// c gives -2.
template <class Fold>
int CompareFolded(const String& a, const String& b, Fold fold) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const int ca = fold(static_cast<unsigned char>(a[i]));
    const int cb = fold(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca - cb;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace
}  // namespace detail

// The cast matters where char is signed: 0xE9 would otherwise index below the table.
char UpCaseChar(char c) { return static_cast<char>(detail::Tables().up[static_cast<unsigned char>(c)]); }
char LowCaseChar(char c) { return static_cast<char>(detail::Tables().low[static_cast<unsigned char>(c)]); }
char UpCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
char LoCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

String UpperCase(const String& s) {
  String r(s);
  for (char& c : r) c = UpCase(c);
  return r;
}

String LowerCase(const String& s) {
  String r(s);
  for (char& c : r) c = LoCase(c);
  return r;
}

String AnsiUpperCase(const String& s) {
  String r(s);
  for (char& c : r) c = UpCaseChar(c);
  return r;
}

String AnsiLowerCase(const String& s) {
  String r(s);
  for (char& c : r) c = LowCaseChar(c);
  return r;
}

int CompareStr(const String& a, const String& b) {
  return detail::CompareFolded(a, b, [](unsigned char c) { return static_cast<int>(c); });
}

// Folds ASCII letters only, so accented capitals and small letters differ here but match in
// AnsiCompareText. Folding upwards also fixes the order: an underscore sorts after Z, where
// folding down would put it before a.
int CompareText(const String& a, const String& b) {
  return detail::CompareFolded(a, b, [](unsigned char c) { return static_cast<int>(detail::AsciiUp(c)); });
}

int AnsiCompareStr(const String& a, const String& b) { return CompareStr(a, b); }

int AnsiCompareText(const String& a, const String& b) {
  const auto& up = detail::Tables().up;
  return detail::CompareFolded(a, b, [&up](unsigned char c) { return static_cast<int>(up[c]); });
}

bool SameStr(const String& a, const String& b) { return a == b; }
// Folding maps one byte to one byte, so texts of different length can't match and skip the
// comparison.
bool SameText(const String& a, const String& b) { return a.size() == b.size() && CompareText(a, b) == 0; }
bool AnsiSameText(const String& a, const String& b) { return a.size() == b.size() && AnsiCompareText(a, b) == 0; }
bool AnsiSameStr(const String& a, const String& b) { return a == b; }
