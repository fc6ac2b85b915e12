/*
 * Turns a colour role into an RGB value from the current Office 11 palette. GetOffice11RoleColor
 * first asks GetOffice11RoleEntry for a direct palette index; roles without one fall through to a
 * switch over the palette's softened, darkened and scheme colours. The palette is fetched on each
 * call and nothing is cached here.
 */
#include "gxBarOffice11Colors.h"

#include "Colors.h"
#include "gxOffice11.h"

namespace {

// The roles the palette keeps as entries, and those it derives.
struct TRoleSource {
  TgxBarOffice11Role Role;
  Integer Entry;
};
// Several roles may share an entry: o11Caption reads 16 like o11FloatingBorder, and the menu band
// pair reads 0 and 1 like the toolbar pair. A role must stand here or in the switch of
// GetOffice11RoleColor.
constexpr TRoleSource kRoleEntries[] = {
    {o11ToolbarLight, 0},      {o11ToolbarDark, 1},       {o11DockColor1, 2},         {o11DockColor2, 3},
    {o11MarkDark, 4},          {o11MarkLight, 5},         {o11MarkDarkHot, 6},        {o11MarkLightHot, 7},
    {o11MarkDarkPressed, 8},   {o11MarkLightPressed, 9},  {o11BarShadow, 10},         {o11BarCorner, 11},
    {o11GripDark, 12},         {o11GripLight, 13},        {o11SeparatorDark, 14},     {o11SeparatorLight, 15},
    {o11FloatingBorder, 16},   {o11FloatingInner, 17},    {o11Border, 18},            {o11Window, 19},
    {o11Selection, 20},        {o11HighlightFrame, 21},   {o11HotFirst, 22},          {o11HotSecond, 23},
    {o11PressedFirst, 24},     {o11PressedSecond, 25},    {o11Parent, 26},            {o11Checked, 27},
    {o11CheckedHot, 28},       {o11DetachCaption, 29},    {o11Text, 30},              {o11DisabledText, 31},
    {o11CalendarHeader, 34},   {o11Shadow, 37},           {o11Caption, 16},           {o11MenuBandLight, 0},
    {o11MenuBandDark, 1},
};

}  // namespace

Integer GetOffice11RoleEntry(TgxBarOffice11Role Role) {
  for (const TRoleSource& s : kRoleEntries)
    if (s.Role == Role) return s.Entry;
  return -1;
}

TColor GetOffice11RoleColor(TgxBarOffice11Role Role) {
  const TOffice11Palette& p = Office11Palette();
  const Integer entry = GetOffice11RoleEntry(Role);
  if (entry >= 0) return static_cast<TColor>(ColorToRGB(p.Colors[static_cast<size_t>(entry)]));
  // Reached only for entry -1. A role that has no case below, such as o11RoleCount, comes out
  // black.
  TColor c = clBlack;
  switch (Role) {
    case o11MarkCorner: c = p.SoftenedColors[0]; break;
    case o11MarkCornerHot: c = p.SoftenedColors[1]; break;
    case o11MarkCornerPressed: c = p.SoftenedColors[2]; break;
    case o11MarkGlyphDark:
    case o11CaptionGlyphHot:
    case o11CaptionGlyphPressed: c = p.SchemeTextColor; break;
    case o11MarkGlyphLight: c = p.SchemeWindowColor; break;
    case o11CaptionText:
    case o11SelectedText: c = p.SchemeLightColor; break;
    case o11MenuBandLightNonRecent: c = p.DarkenedColors[0]; break;
    case o11MenuBandDarkNonRecent: c = p.DarkenedColors[1]; break;
    default: break;
  }
  return static_cast<TColor>(ColorToRGB(c));
}
