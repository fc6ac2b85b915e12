/*
 * Builds one small form per visual look, opens its File menu and saves the result as a bitmap. The
 * gallery's constructor fills a menu bar and two toolbars, then shows and docks them; OpenFile
 * clicks the File item and hands back the menu window for the shot. A fresh gallery is made for
 * each row of the table, and a forced colour scheme is set up before it and outlives it. One pixel
 * of the status toolbar is compared as well, except in the themed look.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "gxBarButtons.h"
#include "gxBarControl.h"
#include "gxBarItemLinks.h"
#include "gxBarManager.h"
#include "gxBarSubItemControl.h"
#include "gxBarSubItems.h"
#include "gxBarSubMenu.h"
#include "gxBarToolbars.h"
#include "gxBarXPPainter.h"
#include "Forms.h"
#include "ui/bars/testsupport/BarsTestSupport.h"
#include "ui/bars/testsupport/MenuTestSupport.h"

using namespace bars_test;

namespace {

// One form in one look: a main menu (File open), a toolbar of plain,
// pictured, checked and drop-down buttons, and a status-bar-like toolbar.
struct TGallery {
  // Declared first, so it is constructed before the form and destroyed after the destructor body
  // has freed the manager and the form.
  TBarUnitUser Unit;
  TForm* Form = NewForm<TForm>(nullptr);
  TgxBarManager* Manager;
  TgxBar* Menu;
  TgxBar* Tools;
  TgxBar* Status;
  TgxBarSubItem* File;
  // Initialized before the constructor body runs, so AddButton can already hand it out there. The
  // gallery keeps ownership.
  std::unique_ptr<TBitmap> Glyph = FramedGlyph();

  // A red square on white: the white corner is the transparent colour.
  static std::unique_ptr<TBitmap> FramedGlyph() {
    auto b = std::make_unique<TBitmap>(16, 16, pf24bit);
    // FillRect leaves out the right and bottom edges, so the inner square covers pixels 3 to 12
    // each way and a white border of 3 pixels remains.
    const RECT all{0, 0, 16, 16}, inside{3, 3, 13, 13};
    FillRect(b->GetCanvas()->GetHandle(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    TSolidBrush red(clRed);
    FillRect(b->GetCanvas()->GetHandle(), &inside, red);
    return b;
  }

  explicit TGallery(TgxBarManagerStyle Style) {
    Form->SetBounds(100, 100, 420, 300);
    Form->SetCaption("Gallery");
    Manager = new TgxBarManager(Form);
    Manager->SetStyle(Style);
    File = new TgxBarSubItem(Form);
    File->SetCaption("&File");
    AddButton(File->GetItemLinks(), "&New", false);
    AddButton(File->GetItemLinks(), "&Open...", true);
    AddButton(File->GetItemLinks(), "E&xit", false, true);
    auto* edit = new TgxBarSubItem(Form);
    edit->SetCaption("&Edit");
    AddButton(edit->GetItemLinks(), "&Copy", true);
    Menu = Manager->GetBars()->Add();
    Menu->SetCaption("Menu");
    Menu->SetIsMainMenu(true);
    // File has to be added first: OpenFile takes link 0 of this bar.
    Menu->GetItemLinks()->AddItem(File);
    Menu->GetItemLinks()->AddItem(edit);

    Tools = Manager->GetBars()->Add();
    Tools->SetCaption("Tools");
    AddButton(Tools->GetItemLinks(), "Cut", true);
    TgxBarButton* bold = AddButton(Tools->GetItemLinks(), "Bold", true);
    bold->SetButtonStyle(bsChecked);
    bold->SetDown(true);
    AddButton(Tools->GetItemLinks(), "Plain", false, true);
    AddButton(Tools->GetItemLinks(), "More", true)->SetButtonStyle(bsDropDown);

    Status = Manager->GetBars()->Add();
    Status->SetCaption("Status");
    Status->SetBorderStyle(bbsNone);
    Status->SetWholeRow(true);
    AddButton(Status->GetItemLinks(), "Ready", false);

    Form->Show();
    Menu->SetDockingStyle(dsTop);
    Menu->SetVisible(true);
    Tools->SetDockingStyle(dsTop);
    Tools->SetRow(1);
    Tools->SetVisible(true);
    Status->SetDockingStyle(dsBottom);
    Status->SetVisible(true);
    Pump();
  }
  // Open menus are closed while their manager still exists, and the manager is freed before the
  // form it was created on.
  ~TGallery() {
    TMenuCloser::CloseOpenMenus();
    FreeObject(Manager);
    FreeObject(Form);
  }
  // The group flag belongs to the link that AddItem returns, not to the button. The button is
  // returned so that the caller can change its style.
  TgxBarButton* AddButton(TgxBarItemLinks* Links, const String& Caption, bool Pictured, bool BeginGroup = false) {
    auto* b = new TgxBarButton(Form);
    b->SetCaption(Caption);
    if (Pictured) b->SetGlyph(Glyph.get());
    Links->AddItem(b)->SetBeginGroup(BeginGroup);
    return b;
  }
  // Imitates a mouse click: select File, put the bar in its pressed state, then click. The result
  // is null when link 0 has no sub-item control or no menu came up, so callers must check it.
  TgxBarSubMenuControl* OpenFile() {
    auto* control = dynamic_cast<TgxBarSubItemControl*>(Menu->GetItemLinks()->GetLink(0)->GetControl());
    if (control == nullptr) return nullptr;
    TgxBarControl* bar = Menu->GetControl();
    bar->SetSelectedItemControl(control);
    bar->SetPressed(true);
    control->ClickPart(true, false);
    Pump();
    auto* menu = dynamic_cast<TgxBarSubMenuControl*>(File->GetItemLinks()->GetBarControl());
    if (menu == nullptr) return nullptr;
    // RDW_UPDATENOW paints before the call returns, so the screen is complete when the picture is
    // taken. The docked bars are children of the form and need RDW_ALLCHILDREN.
    RedrawWindow(Form->GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    RedrawWindow(menu->GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
    Pump();
    return menu;
  }
};

}  // namespace

// The same form in every look, with its File menu open: one picture per
// look under build/ for a person to compare. The status-bar-like toolbar
// keeps the button face in every look.
TEST(BarStyleGallery, OneScreenshotPerLook) {
  // Name labels a failure and also forms the file name, so two rows with the same name would write
  // the same picture.
  const struct {
    const char* Name;
    TgxBarManagerStyle Style;
    std::optional<Byte> Scheme;
  } looks[] = {
      {"standard", bmsStandard, std::nullopt},
      {"enhanced", bmsEnhanced, std::nullopt},
      {"flat", bmsFlat, std::nullopt},
      {"office11", bmsOffice11, Office11SchemeNone},
      {"office11-blue", bmsOffice11, Office11SchemeBlue},
      {"office11-olive", bmsOffice11, Office11SchemeOlive},
      {"office11-silver", bmsOffice11, Office11SchemeSilver},
      {"xp", bmsXP, std::nullopt},
  };
  for (const auto& look : looks) {
    SCOPED_TRACE(look.Name);
    std::optional<TOffice11SchemeForce> scheme;
    // Tests whether the row has a scheme, not its value, so Office11SchemeNone is forced like the
    // others.
    if (look.Scheme) scheme.emplace(*look.Scheme);
    TGallery g(look.Style);
    TgxBarSubMenuControl* menu = g.OpenFile();
    // A failed ASSERT leaves the whole test, so the looks after this one are not drawn; a failed
    // EXPECT goes on.
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(IsWindowVisible(menu->GetHandle()));
    const std::string file = std::string("bars-gallery-") + look.Name + ".bmp";
    EXPECT_TRUE(SaveScreenOfForm(g.Form->GetHandle(), menu->GetHandle(), file.c_str()));
    if (look.Style == bmsXP) continue;  // themed: its pixels are the theme's
    TgxBarControl* status = g.Status->GetControl();
    ASSERT_NE(status, nullptr);
    RECT r;
    GetWindowRect(status->GetHandle(), &r);
    // The bar fills its row and holds one short button, so a point 3 pixels in from the right edge
    // at half height shows bare background.
    EXPECT_EQ(ScreenPixel(r.right - 3, (r.top + r.bottom) / 2), ColorToRGB(clBtnFace));
  }
}
