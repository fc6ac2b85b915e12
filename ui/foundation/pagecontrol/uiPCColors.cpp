/*
 * Caches a light face colour and a six-entry palette, and computes lighter shades on request. The
 * getters return what the last refresh stored, so a change of system colours or scheme shows only
 * after the matching refresh function has run. Until the first refresh the face colour is plain
 * clBtnFace and the palette entries are zero.
 */
#include "uiPCColors.h"

#include <algorithm>
#include <array>
#include "platform/rtl/Assert.h"
#include "gxOffice11.h"

namespace {

TColor lightFaceColor = clBtnFace;
std::array<TColor, 6> oneNotePalette{};

constexpr TColor Rgb(Integer R, Integer G, Integer B) { return static_cast<TColor>(R | (G << 8) | (B << 16)); }

const std::array<std::array<TColor, 6>, 4> oneNoteSchemes = {{
    {clBtnShadow, clBtnShadow, Rgb(255, 255, 255), Rgb(10, 36, 106), clBtnFace, clBtnFace},
    {Rgb(59, 97, 156), Rgb(0, 53, 154), Rgb(255, 255, 255), Rgb(0, 0, 128), Rgb(255, 255, 255), Rgb(117, 166, 241)},
    {Rgb(96, 128, 88), Rgb(96, 119, 107), Rgb(255, 255, 255), Rgb(63, 93, 56), Rgb(255, 255, 255), Rgb(176, 194, 140)},
    {Rgb(124, 124, 148), Rgb(118, 116, 146), Rgb(255, 255, 255), Rgb(75, 75, 111), Rgb(255, 255, 255),
     Rgb(186, 185, 206)},
}};

TColor ComputeLightFaceColor() {
  Cardinal face = ColorToRGB(clBtnFace);
  // A channel of 215 becomes 235 and stays so; 216 would give 236 and jumps to 255.
  auto raise = [](Integer Channel) { return Channel + 20 > 235 ? 255 : Channel + 20; };
  return Rgb(raise(face & 0xFF), raise((face >> 8) & 0xFF), raise((face >> 16) & 0xFF));
}

}  // namespace

TColor GetPCLightFaceColor() { return lightFaceColor; }

// Entries count from 1, the array from 0, hence the subtraction.
TColor GetOneNoteColor(Integer Entry) {
  ZDB_ASSERT(Entry >= 1 && Entry <= 6);
  return oneNotePalette[static_cast<size_t>(Entry - 1)];
}

void RefreshPCLightFaceColor() { lightFaceColor = ComputeLightFaceColor(); }

void RefreshOneNotePalette() {
  Byte scheme = CurrentOffice11ColorScheme();
  // A scheme number of 4 or more falls back to row 0, which keeps the lookup inside the table.
  oneNotePalette = oneNoteSchemes[scheme < 4 ? scheme : 0];
}

TColor LightenColor(TColor Color, Integer Percent) {
  Cardinal rgb = ColorToRGB(Color);
  long double r = rgb & 0xFF, g = (rgb >> 8) & 0xFF, b = (rgb >> 16) & 0xFF;
  long double max = std::max({r, g, b}), min = std::min({r, g, b});
  long double brightness = max * 100 / 255;
  long double saturation = max == 0 ? 0 : 100 - min * 100 / max;
  long double hue = 0;
  // A grey has max equal to min; skipping it avoids dividing by zero and leaves the hue at 0.
  if (saturation != 0) {
    if (r == max) hue = (g - b) * 60 / (max - min);
    else if (g == max) hue = (b - r) * 60 / (max - min) + 120;
    else hue = (r - g) * 60 / (max - min) + 240;
    if (hue < 0) hue += 360;
  }
  // Percent scales the present brightness: 40 raised by 20 gives 48, and the cap at 100 keeps the
  // strongest channel within 255.
  brightness = std::min<long double>(brightness * (Percent + 100) / 100, 100);
  if (brightness == 0) return clBlack;
  long double a = brightness * 255 / 100, c = a * (100 - saturation) / 100, d = a - c;
  long double channels[3];
  if (hue <= 60) channels[0] = a, channels[1] = c + d * hue / 60, channels[2] = c;
  else if (hue <= 120) channels[0] = a - d * (hue - 60) / 60, channels[1] = a, channels[2] = c;
  else if (hue <= 180) channels[0] = c, channels[1] = a, channels[2] = c + d * (hue - 120) / 60;
  else if (hue <= 240) channels[0] = c, channels[1] = a - d * (hue - 180) / 60, channels[2] = a;
  else if (hue <= 300) channels[0] = c + d * (hue - 240) / 60, channels[1] = c, channels[2] = a;
  else channels[0] = a, channels[1] = c, channels[2] = a - d * (hue - 300) / 60;
  auto channel = [](long double V) { return std::clamp(static_cast<Integer>(V), 0, 255); };
  return Rgb(channel(channels[0]), channel(channels[1]), channel(channels[2]));
}
