#pragma once
// The Office 11 palette by what each colour is for: the Office 11 look and
// the customization form's matching drawing both read it.
#include "Colors.h"
#include "platform/rtl/Types.h"

// The palette colours the painter uses, by what they are for.
enum TgxBarOffice11Role {
  o11ToolbarLight,
  o11ToolbarDark,
  o11DockColor1,
  o11DockColor2,
  o11MarkLight,  // + mark state (normal 0, hot 1, pressed 2) * o11MarkStateStep
  o11MarkDark,
  o11MarkCorner,
  o11MarkLightHot,
  o11MarkDarkHot,
  o11MarkCornerHot,
  o11MarkLightPressed,
  o11MarkDarkPressed,
  o11MarkCornerPressed,
  o11BarShadow,
  o11BarCorner,
  o11GripDark,
  o11GripLight,
  o11SeparatorDark,
  o11SeparatorLight,
  o11MarkGlyphDark,
  o11MarkGlyphLight,
  o11FloatingBorder,
  o11FloatingInner,
  o11Caption,
  o11CaptionText,
  o11CaptionGlyphHot,
  o11CaptionGlyphPressed,
  o11Window,
  o11Border,
  o11Selection,
  o11HotFirst,
  o11HotSecond,
  o11HighlightFrame,
  o11PressedFirst,
  o11PressedSecond,
  o11Checked,
  o11CheckedHot,
  o11Parent,
  o11DetachCaption,
  o11Text,
  o11DisabledText,
  o11SelectedText,
  o11MenuBandLight,
  o11MenuBandDark,
  o11MenuBandLightNonRecent,
  o11MenuBandDarkNonRecent,
  o11Shadow,
  o11CalendarHeader,
  o11RoleCount
};
inline constexpr Integer o11MarkStateStep = o11MarkLightHot - o11MarkLight;

// The role's colour in the palette as it is now (an RGB value).
TColor GetOffice11RoleColor(TgxBarOffice11Role Role);
// The palette entry a role reads, or -1 for the roles the palette derives.
Integer GetOffice11RoleEntry(TgxBarOffice11Role Role);
