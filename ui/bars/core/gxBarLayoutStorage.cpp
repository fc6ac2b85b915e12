/*
 * Finds the numbered sections of a stored layout by matching names against a prefix and parsing
 * the decimal tail. The count is the size of the list, so both follow the same rules. A separate
 * process-wide flag marks a toolbar reset.
 */
#include "gxBarLayoutStorage.h"

#include <algorithm>

#include "RegistryIniFile.h"
#include "platform/rtl/Strings.h"

namespace {

// Not a counter: one call with false ends the state however many calls set it.
bool gResettingToolbar = false;

bool allDigits(const String& S) {
  // Nine digits at most, so the number fits a 32-bit Integer.
  if (S.empty() || S.size() > 9) return false;
  return std::all_of(S.begin(), S.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// ---------------------------------------------------------------- indexed sections

std::vector<Integer> gxBarIndexedSections(TCustomIniFile* Ini, const String& Section, const String& Infix,
                                          bool Registry, Integer Limit) {
  TStringList names;
  String prefix;
  auto* registry = dynamic_cast<TRegistryIniFile*>(Ini);
  if (Registry && registry != nullptr) {
    // Link and bar sections are the keys right below the section's key.
    registry->ReadSubKeys(Section, &names);
    // Subkey names are relative to Section, so "\ItemLink" must match as "ItemLink".
    prefix = !Infix.empty() && Infix[0] == '\\' ? Infix.substr(1) : Infix;
  } else {
    Ini->ReadSections(&names);
    prefix = Section + Infix;
  }
  std::vector<Integer> result;
  for (Integer i = 0; i < names.GetCount(); ++i) {
    const String& name = names.Get(i);
    if (name.size() <= prefix.size() || !SameText(name.substr(0, prefix.size()), prefix)) continue;
    const String digits = name.substr(prefix.size());
    // Drops deeper sections too: after ".ItemLink", the tail "3.ItemLink0" isn't all digits.
    if (!allDigits(digits)) continue;
    const Integer n = StrToIntDef(digits, -1);
    // The round trip refuses leading zeros: "07" gives 7, which prints as "7".
    if (n >= 0 && n < Limit && IntToStr(n) == digits) result.push_back(n);
  }
  std::sort(result.begin(), result.end());
  // Names differing only in case yield the same number; unique needs the sort before it.
  result.erase(std::unique(result.begin(), result.end()), result.end());
  return result;
}

Integer gxBarCountIndexedSections(TCustomIniFile* Ini, const String& Section, const String& Infix, bool Registry,
                                  Integer Limit) {
  if (Limit <= 0) return 0;
  return static_cast<Integer>(gxBarIndexedSections(Ini, Section, Infix, Registry, Limit).size());
}

bool gxBarIsResettingToolbar() { return gResettingToolbar; }
void gxBarSetResettingToolbar(bool Value) { gResettingToolbar = Value; }
