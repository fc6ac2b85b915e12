/*
 * Switches a live toolbar manager through its styles and checks that the painter is replaced, the
 * bar is marked for repainting and no GDI objects or palette references are left behind. A second
 * test draws a sample sheet of the flat, Office 11 and XP looks into bitmap files. The counts are
 * compared in the same style and after pending messages are handled, since a different painter may
 * hold different objects.
 */
#include <gtest/gtest.h>

#include "gxBarControl.h"
#include "gxBarFlatPainter.h"
#include "gxBarManager.h"
#include "gxBarOffice11Painter.h"
#include "gxBarToolbars.h"
#include "gxBarXPPainter.h"
#include "Forms.h"
#include "ui/bars/testsupport/BarsTestSupport.h"
#include "ui/bars/testsupport/FakeToolbarWindow.h"
#include "ui/bars/testsupport/PainterSheet.h"
#include "gxOffice11.h"

using namespace bars_test;

namespace {

// The process's GDI objects. Where the system does not count them (Wine
// answers 0), the live handles of the 16-bit handle space are counted.
Integer GdiObjects() {
  const Integer counted = static_cast<Integer>(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS));
  if (counted > 0) return counted;
  Integer live = 0;
  // GetObjectType answers 0 for a value that is not a live handle, so trying each value from 1 to
  // 0xFFFF gives the count.
  for (ULONG_PTR h = 1; h < 0x10000; ++h)
    if (GetObjectType(reinterpret_cast<HGDIOBJ>(h)) != 0) ++live;
  return live;
}

}  // namespace

TEST(PainterStyles, SwitchingStyleRecreatesThePainterAndRepaintsEveryBar) {
  TForm* form = NewForm<TForm>(nullptr);
  form->SetBounds(40, 40, 400, 200);
  auto* manager = new TgxBarManager(form);
  form->Show();
  TgxBar* bar = manager->AddToolBar(false, false);
  ASSERT_NE(bar, nullptr);
  bar->SetVisible(true);
  Pump();
  ASSERT_NE(bar->GetControl(), nullptr);
  ASSERT_TRUE(bar->GetControl()->HandleAllocated());
  const HWND wnd = bar->GetControl()->GetHandle();
  const Integer paletteUsers = Office11Palette().RefCount;
  // One round first, so that whatever is made once and kept is made.
  const TgxBarManagerStyle styles[] = {bmsEnhanced, bmsFlat, bmsXP, bmsOffice11, bmsUseLookAndFeel, bmsStandard};
  for (TgxBarManagerStyle style : styles) manager->SetStyle(style);
  manager->SetStyle(bmsStandard);
  Pump();
  const Integer before = GdiObjects();
  // A count of zero on both sides would make the comparison at the end meaningless.
  ASSERT_GT(before, 0);
  for (TgxBarManagerStyle style : styles) {
    // Empties the window's update region, so that an update found after SetStyle comes from the
    // switch itself.
    ValidateRect(wnd, nullptr);
    manager->SetStyle(style);
    EXPECT_EQ(PainterClassOf(manager->DefaultPainter()), manager->GetPainterClass()) << style;
    EXPECT_EQ(manager->DefaultPainter()->GetBarManager(), manager);
    RECT update{};
    // Asked before Pump, because painting the bar would clear the update region again.
    EXPECT_TRUE(GetUpdateRect(wnd, &update, FALSE)) << "style " << style << " left the bar unpainted";
    Pump();
  }
  manager->SetStyle(bmsStandard);
  Pump();
  EXPECT_EQ(GdiObjects(), before);
  EXPECT_EQ(Office11Palette().RefCount, paletteUsers);
  FreeObject(form);
}

TEST(PainterStyles, SheetsOfTheFlatOffice11AndXPLooks) {
  TForm* form = NewForm<TForm>(nullptr);
  auto* manager = new TgxBarManager(form);
  {
    TgxBarFlatPainter flat;
    flat.SetBarManager(manager);
    DrawPainterSheet(flat, "..\\..\\screenshots\\bars-flat-painter.bmp");
  }
  const struct {
    Byte Scheme;
    const char* File;
  } schemes[] = {{Office11SchemeNone, "..\\..\\screenshots\\bars-office11-painter.bmp"},
                 {Office11SchemeBlue, "..\\..\\screenshots\\bars-office11-blue-painter.bmp"},
                 {Office11SchemeOlive, "..\\..\\screenshots\\bars-office11-olive-painter.bmp"},
                 {Office11SchemeSilver, "..\\..\\screenshots\\bars-office11-silver-painter.bmp"}};
  for (const auto& c : schemes) {
    // Declared before the painter, so the scheme is in force when the painter is made and until
    // after it is destroyed.
    TOffice11SchemeForce scheme(c.Scheme);
    TgxBarOffice11Painter office11;
    office11.SetBarManager(manager);
    DrawPainterSheet(office11, c.File);
  }
  TgxBarXPPainter xp;
  xp.SetBarManager(manager);
  DrawPainterSheet(xp, "..\\..\\screenshots\\bars-xp-painter.bmp");
  FreeObject(form);
}
