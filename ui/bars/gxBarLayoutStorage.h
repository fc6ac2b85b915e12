#pragma once
// The stored layout of a bar manager (toolbars, their links, sub-menus and
// the manager's options) in an ini text (a file or a stream) or below a key
// of the current user's registry. One algorithm serves every store; the
// registry flag changes the section names ("\" between a collection's and
// its links' sections, the manager's values in the base key itself) and
// adds the links' user glyphs.
#include "gxBarManager.h"
#include "platform/rtl/IniFile.h"

class TgxBarDockControl;

// The number of sections Section + Infix + n (n decimal, below Limit) the
// store holds: links of a collection (Infix ".ItemLink" or "\ItemLink") or
// the manager's toolbars (Section the base, Infix "Bar").
Integer gxBarCountIndexedSections(TCustomIniFile* Ini, const String& Section, const String& Infix, bool Registry,
                                  Integer Limit);
// Their numbers, ascending.
std::vector<Integer> gxBarIndexedSections(TCustomIniFile* Ini, const String& Section, const String& Infix,
                                          bool Registry, Integer Limit);

// A dock control's stored path: its name below the manager's owner, else
// its owners' names up to its form, each followed by ".".
String gxBarDockControlPath(TgxBarManager* Manager, TgxDockControl* Control);
// nil unless the path names a user dock control (before the first ".": a
// form found with FindGlobalComponent; without ".": below the manager's
// owner).
TgxBarDockControl* gxBarFindDockControl(TgxBarManager* Manager, const String& Path);

// Integer keys whose stored value must be one of the type's ordinals: the
// value in force stays when the stored one is not.
template <typename E>
E gxBarReadOrdinal(TCustomIniFile* Ini, const String& Section, const String& Key, E Current, Integer Count) {
  const Integer v = Ini->ReadInteger(Section, Key, static_cast<Integer>(Current));
  return v >= 0 && v < Count ? static_cast<E>(v) : Current;
}
