#pragma once
// The stored layout of a bar manager (toolbars, their links, sub-menus and
// the manager's options) in an ini text (a file or a stream) or below a key
// of the current user's registry. One algorithm serves every store; the
// registry flag changes the section names ("\" between a collection's and
// its links' sections, the manager's values in the base key itself) and
// adds the links' user glyphs.
#include "gxBarManager.h"
#include "platform/rtl/IniFile.h"

// The number of sections Section + Infix + n (n decimal, below Limit) the
// store holds: links of a collection (Infix ".ItemLink" or "\ItemLink") or
// the manager's toolbars (Section the base, Infix "Bar").
Integer gxBarCountIndexedSections(TCustomIniFile* Ini, const String& Section, const String& Infix, bool Registry,
                                  Integer Limit);
// Their numbers, ascending.
std::vector<Integer> gxBarIndexedSections(TCustomIniFile* Ini, const String& Section, const String& Infix,
                                          bool Registry, Integer Limit);

// True while a toolbar is being reset from the saved state (its links then
// read as they were saved, not merged with new items).
bool gxBarIsResettingToolbar();
void gxBarSetResettingToolbar(bool Value);

// Integer keys whose stored value must be one of the type's ordinals: the
// value in force stays when the stored one is not.
template <typename E>
E gxBarReadOrdinal(TCustomIniFile* Ini, const String& Section, const String& Key, E Current, Integer Count) {
  const Integer v = Ini->ReadInteger(Section, Key, static_cast<Integer>(Current));
  return v >= 0 && v < Count ? static_cast<E>(v) : Current;
}
