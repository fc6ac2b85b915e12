/*
 * Exercises the hint window and the screen tip repository on real windows, with the real cursor
 * and pixels read back from the screen. A hint test hands text to ShowHintText, which leaves a
 * view info behind; the tests then compare its bounds and texts with the window's own placement,
 * caption and pauses. The object set with SetHintObject on the manager may replace the view info
 * and the position. The repository tests need no visible window: they cover names, widths, fonts
 * and copying of tips.
 */
#include <gtest/gtest.h>

#include <vector>

#include "gxBarHintWindow.h"
#include "gxBarManager.h"
#include "gxBarScreenTips.h"
#include "Application.h"
#include "Forms.h"
#include "TestSeams.h"
#include "platform/rtl/Exceptions.h"
#include "ui/bars/testsupport/BarsTestSupport.h"
#include "ui/bars/testsupport/TestBarControl.h"
#include "uiWindowUtils.h"

using namespace bars_test;

namespace {

// The cursor is parked at 200, 200 because a hint without a provider takes its top left corner
// from the cursor, and the tests compare against that point.
struct THintFixture : ::testing::Test {
  void SetUp() override {
    form = NewForm<TForm>(nullptr);
    manager = new TgxBarManager(form);
    window = std::make_unique<TgxBarHintWindow>(nullptr);
    window->HandleNeeded();
    SetCursorPos(200, 200);
  }
  void TearDown() override {
    // The hint window was made without an owner, so the fixture destroys it itself, before the
    // form.
    window.reset();
    FreeObject(form);
  }
  // Text measured the way the hint measures it, on the hint's canvas.
  TSize Measure(const String& Text, Integer MaxWidth) {
    // DT_CALCRECT draws nothing and fits the rectangle to the text. As it starts at 0, 0, its
    // right and bottom are the size. DT_WORDBREAK wraps at MaxWidth, so a narrow limit makes the
    // result taller, and DT_NOPREFIX measures an ampersand as an ordinary character.
    RECT r{0, 0, MaxWidth, 0};
    DrawTextA(window->GetCanvas()->GetHandle(), Text.data(), static_cast<int>(Text.size()), &r,
              DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    return TSize{r.right, r.bottom};
  }
  TForm* form = nullptr;
  TgxBarManager* manager = nullptr;
  std::unique_ptr<TgxBarHintWindow> window;
};

class TScreenTipViewInfo : public TgxBarHintViewInfo {
 public:
  using TgxBarHintViewInfo::TgxBarHintViewInfo;
  bool IsScreenTipStyle() override { return true; }
};

// An object under the mouse with a view info and a place of its own.
class TProvider : public TObject, public IgxBarHintProvider {
 public:
  // No interface is handed out and the reference counts are constant, so references never end this
  // object's life. That lets a test keep it on the stack.
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override { return E_NOINTERFACE; }
  Integer _AddRef() override { return -1; }
  Integer _Release() override { return -1; }
  String GetHintText() override { return "tip"; }
  TgxBarCustomHintViewInfo* CreateHintViewInfo(const String& Text, const String& ShortCut) override {
    // The brackets mark the text, so a caption of "[Open]" proves that the view info came from
    // here.
    return new TScreenTipViewInfo(nullptr, "[" + Text + "]", ShortCut, TPoint{200, 200});
  }
  bool CanShowHint() override { return true; }
  // Puts the hint's bottom edge at the cursor: with the cursor at Y 200 and a height of 24, the
  // top is 176.
  TPoint GetHintPosition(const TPoint& Cursor, Integer Height) override { return TPoint{Cursor.X, Cursor.Y - Height}; }
};

}  // namespace

TEST_F(THintFixture, TextWithShortCutSuffix) {
  EXPECT_EQ(window->GetShowPause(), 1000);
  EXPECT_EQ(window->GetHidePause(), 10000);
  ASSERT_TRUE(window->ShowHintText(manager, "Save", " (Ctrl+S)"));
  Pump();
  EXPECT_TRUE(IsWindowVisible(window->GetHandle()));
  EXPECT_EQ(window->GetCaption(), "Save (Ctrl+S)");
  auto* info = dynamic_cast<TgxBarHintViewInfo*>(window->GetViewInfo());
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->GetText(), "Save (Ctrl+S)");
  // The bounds are the text's size + 6, the text 3 pixels in.
  const TSize text = Measure("Save (Ctrl+S)", 10000);
  // For a text of 80 by 13 the bounds are 86 by 19 and the text rectangle runs from 3, 3 to 85,
  // 18, which is 2 pixels more than the text needs each way.
  EXPECT_EQ(info->GetBounds(), (TRect{0, 0, text.cx + 6, text.cy + 6}));
  EXPECT_EQ(info->GetTextRect(), (TRect{3, 3, text.cx + 5, text.cy + 5}));
  EXPECT_EQ(window->GetWidth(), text.cx + 6);
  EXPECT_EQ(window->GetLeft(), 200);
  EXPECT_EQ(window->GetTop(), 200);
  EXPECT_NE(GetWindowLongPtrA(window->GetHandle(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  // Hiding frees the view info.
  ShowWindow(window->GetHandle(), SW_HIDE);
  EXPECT_EQ(window->GetViewInfo(), nullptr);
}

TEST_F(THintFixture, AHintAtTheCursorIsSeenButLetsTheClickThrough) {
  // The form covers 150 to 350 across and 150 to 300 down, so the point clicked below lies on both
  // the hint and the form.
  form->SetBounds(150, 150, 200, 150);
  form->Show();
  Pump();
  std::vector<TPoint> downs;
  form->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, Integer X, Integer Y) { downs.push_back(TPoint{X, Y}); };
  ASSERT_TRUE(window->ShowHintText(manager, "Save", ""));
  Pump();
  ASSERT_EQ(window->GetLeft(), 200);
  // The hint's colour is on the screen inside it.
  HDC screen = GetDC(nullptr);
  // Two pixels in from the left is still in the margin before the text, which starts at 3, so no
  // letter can be hit.
  const COLORREF inside = GetPixel(screen, 202, window->GetTop() + window->GetHeight() - 2);
  ReleaseDC(nullptr, screen);
  // ColorToRGB resolves a system colour constant to the real value, as a pixel read from the
  // screen holds only the latter.
  EXPECT_EQ(inside, static_cast<COLORREF>(ColorToRGB(Application->HintColor)));
  // A real click on it reaches the form below.
  ClickAt(TPoint{202, 202});
  ASSERT_EQ(downs.size(), 1u);
  // The click is given in screen coordinates but OnMouseDown reports client ones, so the expected
  // point is converted.
  POINT expected{202, 202};
  ScreenToClient(form->GetHandle(), &expected);
  EXPECT_EQ(downs[0], (TPoint{expected.x, expected.y}));
}

TEST_F(THintFixture, EmptyTextShowsNothing) {
  // A shortcut suffix alone does not make a hint; the main text decides.
  EXPECT_FALSE(window->ShowHintText(manager, "", " (Ctrl+S)"));
  EXPECT_FALSE(window->HandleAllocated() && IsWindowVisible(window->GetHandle()));
  TgxBarHintViewInfo info(manager, "", " (Ctrl+S)", TPoint{});
  EXPECT_EQ(info.GetText(), "");
}

TEST_F(THintFixture, WideTextWrapsAtTheWorkArea) {
  String text = "wrapping words";
  while (Measure(text, 100000).cx < 3000) text += " wrapping words";
  // The result is kept rather than asserted at once, because the failure message reads the view
  // info, which must first be known to exist.
  const bool shown = window->ShowHintText(manager, text, "");
  ASSERT_NE(window->GetViewInfo(), nullptr);
  ASSERT_TRUE(shown) << text.size() << " " << window->GetViewInfo()->GetBounds().Right << " "
                     << GetMonitorWorkAreaAt(TPoint{200, 200}).Right;
  const TRect work = GetMonitorWorkAreaAt(TPoint{200, 200});
  const TRect bounds = window->GetViewInfo()->GetBounds();
  const TSize wrapped = Measure(text, work.Width());
  // The text wraps at the work area's width and the margins of 6 come on top: a width of 1000
  // allows bounds up to 1006.
  EXPECT_LE(bounds.Width(), work.Width() + 6);
  EXPECT_EQ(bounds.Height(), wrapped.cy + 6);
  // A single letter gives the height of one line, so anything taller has wrapped.
  EXPECT_GT(bounds.Height(), Measure("w", 1000).cy + 6);
}

TEST_F(THintFixture, FontFromTheManagerOrTheSystem) {
  manager->SetUseSystemFont(false);
  manager->GetFont()->SetName("Courier New");
  ASSERT_TRUE(window->ShowHintText(manager, "Font", ""));
  EXPECT_EQ(window->GetCanvas()->GetFont()->GetName(), "Courier New");
  // Only the name follows the manager's font; the colour is still that of the screen's hint font.
  EXPECT_EQ(window->GetCanvas()->GetFont()->GetColor(), Screen->GetHintFont()->GetColor());
  manager->SetUseSystemFont(true);
  ASSERT_TRUE(window->ShowHintText(manager, "Font", ""));
  NONCLIENTMETRICSA metrics{};
  // The size must be filled in before the call, which uses it to tell which layout of the
  // structure it was given.
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  EXPECT_EQ(window->GetCanvas()->GetFont()->GetName(), String(metrics.lfStatusFont.lfFaceName));
}

TEST_F(THintFixture, ProviderAndScreenTipStyle) {
  TProvider provider;
  manager->SetHintObject(&provider);
  ASSERT_TRUE(window->ShowHintText(manager, "Open", ""));
  Pump();
  EXPECT_EQ(window->GetCaption(), "[Open]");
  EXPECT_TRUE(window->GetScreenTipStyle());
  EXPECT_EQ(window->GetShowPause(), 900);
  EXPECT_EQ(window->GetHidePause(), 200000);
  // Placed by the provider: above the mouse.
  EXPECT_EQ(window->GetTop(), 200 - window->GetHeight());
  // The rounded region of a screen tip.
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  // GetWindowRgn copies into a region that already exists, hence the empty one made above. It
  // returns ERROR for a window without a region.
  EXPECT_NE(GetWindowRgn(window->GetHandle(), region), ERROR);
  RECT box{};
  GetRgnBox(region, &box);
  EXPECT_EQ(box.right, window->GetWidth());
  DeleteObject(region);
  // The provider is a local and the manager lives until TearDown, so the manager must let go of it
  // here. Showing a second hint in the same window also proves that the screen tip style does not
  // stick.
  manager->SetHintObject(nullptr);
  ASSERT_TRUE(window->ShowHintText(manager, "Open", ""));
  EXPECT_FALSE(window->GetScreenTipStyle());
}

// ---------------------------------------------------------------- screen tips

namespace {

// The repository gets its name before any tip is added, because the names of new tips are built
// from it.
struct TTipFixture : ::testing::Test {
  void SetUp() override {
    form = NewForm<TForm>(nullptr);
    repository = new TgxBarScreenTipRepository(form);
    repository->SetName("Tips");
  }
  void TearDown() override {
    // Withdraws a forced resolution here rather than in the test, so that it cannot leak into
    // later tests when an assertion ends one early.
    ForceScreenPixelsPerInch(std::nullopt);
    FreeObject(form);
  }
  TForm* form = nullptr;
  TgxBarScreenTipRepository* repository = nullptr;
};

}  // namespace

TEST_F(TTipFixture, UniqueNamesAndRenaming) {
  auto* other = new TComponent(form);
  // Takes the first name a tip would get. Both belong to the same form, so numbering has to start
  // at 2.
  other->SetName("TipsScreenTip1");
  TgxBarScreenTip* a = repository->GetItems()->Add();
  TgxBarScreenTip* b = repository->GetItems()->Add();
  EXPECT_EQ(a->GetName(), "TipsScreenTip2");
  EXPECT_EQ(b->GetName(), "TipsScreenTip3");
  EXPECT_EQ(a->GetOwner(), form);
  EXPECT_EQ(a->GetRepository(), repository);
  // A header that read the old name follows; a custom header stays.
  a->GetHeader()->SetText("TipsScreenTip2");
  a->SetName("SaveTip");
  EXPECT_EQ(a->GetHeader()->GetText(), "SaveTip");
  // The display name joins the component's name and the quoted header text, which are equal here.
  EXPECT_EQ(a->GetDisplayName(), "SaveTip - 'SaveTip'");
  b->GetHeader()->SetText("Open a file");
  b->SetName("OpenTip");
  EXPECT_EQ(b->GetHeader()->GetText(), "Open a file");
  // Not while loading.
  a->BeginLoading();
  // The header text still equals the tip's name, so outside loading this rename would have carried
  // it along.
  a->SetName("Other");
  a->EndLoading();
  EXPECT_EQ(a->GetHeader()->GetText(), "SaveTip");
}

TEST_F(TTipFixture, TipWidth) {
  TgxBarScreenTip* tip = repository->GetItems()->Add();
  EXPECT_EQ(tip->GetTipWidth(), 210);
  TBitmap glyph(16, 16, pf24bit);
  tip->GetDescription()->SetGlyph(&glyph);
  // The glyph widens the default from 210 to 318. At 144 pixels per inch that is scaled by 144 /
  // 96, giving 477, whereas an explicit Width of 250 is returned unscaled.
  EXPECT_EQ(tip->GetTipWidth(), 318);
  ForceScreenPixelsPerInch(144);
  EXPECT_EQ(tip->GetTipWidth(), 477);
  tip->Width = 250;
  EXPECT_EQ(tip->GetTipWidth(), 250);
}

TEST_F(TTipFixture, FontsAndBands) {
  // System band fonts: the hint font in $004C4C4C, bold for header and
  // footer.
  for (auto type : {stbHeader, stbDescription, stbFooter}) {
    TFont* font = repository->GetBandFont(type);
    EXPECT_EQ(font->GetColor(), static_cast<TColor>(0x004C4C4C));
    EXPECT_EQ(font->GetStyle().Contains(fsBold), type != stbDescription) << type;
    EXPECT_EQ(font->GetName(), Screen->GetHintFont()->GetName());
  }
  EXPECT_EQ(repository->GetAssignedFonts(), TgxScreenTipRepositoryFonts{});
  // A change at run time assigns the font; while loading it does not.
  repository->BeginLoading();
  repository->GetFooterFont()->SetSize(20);
  repository->EndLoading();
  EXPECT_FALSE(repository->GetAssignedFonts().Contains(stbFooter));
  repository->GetHeaderFont()->SetSize(20);
  EXPECT_TRUE(repository->GetAssignedFonts().Contains(stbHeader));
  // Compares pointers, not settings: once assigned, the repository's own font object serves the
  // band, and the header of a new tip uses the same object.
  EXPECT_EQ(repository->GetBandFont(stbHeader), repository->GetHeaderFont());
  TgxBarScreenTip* tip = repository->GetItems()->Add();
  EXPECT_EQ(tip->GetHeader()->GetFont(), repository->GetHeaderFont());
  EXPECT_EQ(repository->GetStandardFooter()->GetFont()->GetStyle().Contains(fsBold), true);

  // Bands copy from bands; anything else raises the platform's error.
  TgxBarScreenTip* copy = repository->GetItems()->Add();
  tip->GetFooter()->SetText("Press F1");
  tip->GetFooter()->SetTextAlign(stbtaLeft);
  tip->UseStandardFooter = true;
  tip->Width = 300;
  copy->Assign(tip);
  EXPECT_EQ(copy->GetFooter()->GetText(), "Press F1");
  EXPECT_EQ(copy->GetFooter()->GetTextAlign(), stbtaLeft);
  EXPECT_TRUE(copy->UseStandardFooter);
  EXPECT_EQ(copy->Width, 300);
  TFont font;
  EXPECT_THROW(tip->GetHeader()->Assign(&font), EConvertError);

  // The repository copies tips, footer, fonts and their assignment.
  auto* other = new TgxBarScreenTipRepository(form);
  other->Assign(repository);
  // The two tips are tip and copy, in the order they were added, so item 0 is the one whose footer
  // was set directly.
  EXPECT_EQ(other->GetItems()->GetCount(), 2);
  EXPECT_EQ(other->GetItems()->GetItem(0)->GetFooter()->GetText(), "Press F1");
  EXPECT_EQ(other->GetAssignedFonts(), repository->GetAssignedFonts());
  EXPECT_EQ(other->GetHeaderFont()->GetSize(), 20);
}

// Runs the whole path with a real toolbar as the hint object, then checks the hint's place and one
// pixel of its background in a picture taken from the screen.
TEST(BarHints, ShownOverAToolbarItem) {
  TForm* form = NewForm<TForm>(nullptr);
  form->SetBounds(40, 40, 300, 200);
  auto* manager = new TgxBarManager(form);
  auto links = std::make_unique<TgxBarItemLinks>(manager);
  const TColor colours[] = {clRed, clLime, clBlue};
  for (TColor colour : colours) {
    auto* item = new TTestBarItem(form);
    item->Color = colour;
    links->AddItem(item);
  }
  auto* bar = new TTestBarControl(form);
  bar->AssignItemLinks(links.get());
  bar->SetParent(form);
  bar->SetBounds(10, 10, 120, 80);
  form->Show();
  bar->Show();
  bar->HandleNeeded();
  bar->Layout();
  Pump();
  // The mouse over the second item; the bar asks its painter.
  POINT over{20, 30};
  ClientToScreen(bar->GetHandle(), &over);
  SetCursorPos(over.x, over.y);
  manager->SetHintObject(bar);
  TgxBarHintWindow window(nullptr);
  ASSERT_TRUE(window.ShowHintText(manager, "Save", " (Ctrl+S)"));
  Pump();
  // RDW_UPDATENOW has the window painted before the call returns, so the copy below shows a
  // finished hint.
  RedrawWindow(window.GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  EXPECT_EQ(window.GetLeft(), over.x);
  EXPECT_EQ(window.GetTop(), over.y);
  // The screen around the bar and its hint, for a person to look at.
  RECT formRect{};
  GetWindowRect(form->GetHandle(), &formRect);
  // The picture is as large as the form's window, whose top left corner becomes pixel 0, 0. A
  // screen position is therefore found in it by subtracting formRect's left and top.
  TBitmap shot(formRect.right - formRect.left, formRect.bottom - formRect.top, pf24bit);
  HDC screen = GetDC(nullptr);
  BitBlt(shot.GetCanvas()->GetHandle(), 0, 0, shot.GetWidth(), shot.GetHeight(), screen, formRect.left, formRect.top,
         SRCCOPY);
  ReleaseDC(nullptr, screen);
  // The path is relative to the working directory. The result is not checked, as the call also
  // fails when the directory already exists.
  CreateDirectoryA("..\\..\\screenshots", nullptr);
  shot.SaveToFile("..\\..\\screenshots\\bars-hint.bmp");
  // With the form at 40 and the hint at 70 across, this reads column 32, two pixels inside the
  // hint and so in the margin before its text.
  EXPECT_EQ(GetPixel(shot.GetCanvas()->GetHandle(), over.x - formRect.left + 2, over.y - formRect.top + 2),
            GetSysColor(COLOR_INFOBK));
  // The order matters from here on. The manager drops the bar before the bar is freed, and the bar
  // goes before the links assigned to it. The hint window is a local that outlives the form, so
  // its handle is released while the form still exists.
  manager->SetHintObject(nullptr);
  window.ReleaseHandle();
  FreeObject(bar);
  links.reset();
  FreeObject(form);
}
