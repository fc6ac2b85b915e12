// Every cursor and picture the UI library loads by name is linked into the
// programs that use it, and the module carries no others.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <set>
#include <string>

namespace {

// One expected resource. Cursor rows leave the size and depth at 0, and those fields are read for
// bitmaps only.
struct TNamedResource {
  const char* Name;
  bool Cursor;
  // Bitmaps: their size and colour depth.
  int Width, Height, Bits;
};

// The names loaded under ui/: the foundation's screen cursors, anchors,
// indicators and Office 11 pictures, the editors' wheel cursor, and the
// toolbar manager's drag cursors and caption-button glyphs.
const TNamedResource kResources[] = {
    {"UI_DRAGCOPYCURSOR", true, 0, 0, 0},
    {"UI_FULLSCROLLCURSOR", true, 0, 0, 0},
    {"UI_HORSCROLLCURSOR", true, 0, 0, 0},
    {"UI_VERSCROLLCURSOR", true, 0, 0, 0},
    {"UI_UPSCROLLCURSOR", true, 0, 0, 0},
    {"UI_RIGHTSCROLLCURSOR", true, 0, 0, 0},
    {"UI_DOWNSCROLLCURSOR", true, 0, 0, 0},
    {"UI_LEFTSCROLLCURSOR", true, 0, 0, 0},
    {"UI_REMOVECURSOR", true, 0, 0, 0},
    {"UI_VERTSIZECURSOR", true, 0, 0, 0},
    {"UI_HORZSIZECURSOR", true, 0, 0, 0},
    {"UI_MULTIDRAGCURSOR", true, 0, 0, 0},
    {"UI_NODROPCURSOR", true, 0, 0, 0},
    {"UI_DRAGCURSOR", true, 0, 0, 0},
    {"UI_COLORPICKERCURSOR", true, 0, 0, 0},
    {"UI_MULTIDRAGCOPYCURSOR", true, 0, 0, 0},
    {"UIEDIT_MOUSEWHEEL", true, 0, 0, 0},
    {"GXBARDRAGCURSOR", true, 0, 0, 0},
    {"GXBARDRAGCOPYCURSOR", true, 0, 0, 0},
    {"GXBARDRAGNODROPCURSOR", true, 0, 0, 0},
    {"GXBAREDITSIZINGCURSOR", true, 0, 0, 0},
    {"UI_FULLSCROLLBITMAP", false, 28, 28, 4},
    {"UI_HORSCROLLBITMAP", false, 28, 28, 4},
    {"UI_VERSCROLLBITMAP", false, 28, 28, 4},
    {"UI_ARROWBITMAP", false, 8, 9, 4},
    {"UI_EDITBITMAP", false, 8, 9, 4},
    {"UI_INSERTBITMAP", false, 8, 9, 4},
    {"UI_MULTIDOTBITMAP", false, 8, 9, 4},
    {"UI_MULTIARROWBITMAP", false, 8, 9, 4},
    {"UI_FILTERBITMAP", false, 8, 9, 4},
    {"GXSUBMENUEXPAND", false, 16, 16, 8},
    {"GXEXPANDBUTTON_MINUS", false, 11, 11, 8},
    {"GXEXPANDBUTTON_PLUS", false, 11, 11, 8},
    {"GXBARCLOSE", false, 9, 9, 4},
    {"GXBARRESTORE", false, 9, 9, 4},
    {"GXBARMAXIMIZE", false, 9, 9, 4},
    {"GXBARMINIMIZE", false, 9, 9, 4},
};

// A resource may be identified by a number packed into the pointer, which must not be read as a
// string, so such entries are skipped. Returning TRUE keeps the enumeration going.
BOOL CALLBACK CollectName(HMODULE, LPCSTR, LPSTR Name, LONG_PTR Names) {
  if (!IS_INTRESOURCE(Name)) reinterpret_cast<std::set<std::string>*>(Names)->insert(Name);
  return TRUE;
}

std::set<std::string> ModuleNames(LPCSTR Type) {
  std::set<std::string> names;
  EnumResourceNamesA(GetModuleHandleA(nullptr), Type, CollectName, reinterpret_cast<LONG_PTR>(&names));
  return names;
}

// Loads each listed name the way its kind requires. A name that fails to load ends the test there,
// while a wrong size or depth is reported and the loop goes on.
TEST(Resources, EveryNameLoadsFromTheProgram) {
  HINSTANCE module = GetModuleHandleA(nullptr);
  for (const TNamedResource& r : kResources) {
    SCOPED_TRACE(r.Name);
    if (r.Cursor) {
      // LoadCursor returns a shared cursor, so it is not destroyed here.
      HCURSOR cursor = LoadCursorA(module, r.Name);
      ASSERT_NE(cursor, nullptr);
      ICONINFO info{};
      ASSERT_TRUE(GetIconInfo(cursor, &info));
      EXPECT_FALSE(info.fIcon);
      BITMAP mask{};
      GetObjectA(info.hbmMask, sizeof(mask), &mask);
      // The mask of a monochrome cursor holds two stacked images and is twice as tall, so the
      // width is the measure that holds for both kinds.
      EXPECT_EQ(mask.bmWidth, 32);
      // GetIconInfo hands over new bitmaps that the caller must delete. A monochrome cursor has no
      // colour bitmap.
      if (info.hbmMask) DeleteObject(info.hbmMask);
      if (info.hbmColor) DeleteObject(info.hbmColor);
      continue;
    }
    // As a DIB section the picture keeps the colour depth stored in the resource; otherwise it
    // would be converted to the display's depth and the Bits check would fail. Zero width and
    // height ask for the stored size.
    HANDLE image = LoadImageA(module, r.Name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION);
    ASSERT_NE(image, nullptr);
    DIBSECTION dib{};
    // GetObject fills the whole DIBSECTION only for a DIB section, so the returned size confirms
    // the kind.
    ASSERT_EQ(GetObjectA(image, sizeof(dib), &dib), static_cast<int>(sizeof(dib)));
    EXPECT_EQ(dib.dsBm.bmWidth, r.Width);
    EXPECT_EQ(dib.dsBm.bmHeight, r.Height);
    EXPECT_EQ(dib.dsBm.bmBitsPixel, r.Bits);
    DeleteObject(image);
  }
}

// Compares whole sets, so a missing name and an extra name both fail.
TEST(Resources, TheProgramCarriesNoNameBeyondTheList) {
  std::set<std::string> cursors, bitmaps;
  for (const TNamedResource& r : kResources) (r.Cursor ? cursors : bitmaps).insert(r.Name);
  // A named cursor is stored as a group that refers to its numbered images, so the names are found
  // under the group type.
  EXPECT_EQ(ModuleNames(RT_GROUP_CURSOR), cursors);
  EXPECT_EQ(ModuleNames(RT_BITMAP), bitmaps);
}

}  // namespace
