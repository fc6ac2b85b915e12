/*
 * Checks that a control can have what lies behind it painted into a bitmap: its parent and, on
 * request, the siblings below it. The form lays overlapping coloured boxes around a target, and
 * the pixels of the bitmap tell which of them were painted and in what order. The form owns the
 * boxes, so freeing it ends them too.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "Forms.h"
#include "uiDrawing.h"

namespace {

// A windowed box filled with its colour.
class TFilledBox : public TCustomControl {
 public:
  using TCustomControl::TCustomControl;

 protected:
  void Paint() override {
    GetCanvas()->GetBrush()->SetColor(GetColor());
    GetCanvas()->FillRect(GetClientRect());
  }
};

class TBoxForm : public TForm {
 public:
  TFilledBox *A, *B, *Target, *After;
  explicit TBoxForm(TComponent* AOwner) : TForm(AOwner) {
    SetBounds(0, 0, 300, 200);
    A = Make(0, 0, 40, 40, clBlue);
    B = Make(20, 0, 20, 40, clLime);
    Target = Make(10, 10, 60, 60, clRed);
    After = Make(50, 50, 40, 40, clYellow);
  }

 private:
  // The order of the calls matters: SetParent adds each box above the earlier ones, so A and B lie
  // below Target and After lies above it.
  TFilledBox* Make(Integer L, Integer T, Integer W, Integer H, TColor C) {
    auto* box = new TFilledBox(this);
    box->SetBounds(L, T, W, H);
    box->SetColor(C);
    box->SetParent(this);
    return box;
  }
};

Cardinal pixelAt(TBitmap& b, Integer x, Integer y) { return static_cast<Cardinal>(b.GetCanvas()->GetPixels(x, y)); }

TEST(ParentPainting, PaintsTheParentAndOnlyTheSiblingsBeforeTheControl) {
  auto* form = NewForm<TBoxForm>(nullptr);
  TBitmap bitmap(60, 60, pf24bit);
  PaintParentOnCanvas(form->Target, bitmap.GetCanvas(), TRect{0, 0, 60, 60}, true);
  // Control coordinates: the parent's (10, 10) is the bitmap's (0, 0).
  EXPECT_EQ(pixelAt(bitmap, 5, 5), ColorToRGB(clBlue));
  // Bitmap (15, 5) is (25, 15) on the form, where A and B overlap.
  EXPECT_EQ(pixelAt(bitmap, 15, 5), ColorToRGB(clLime)) << "the later sibling lies above the earlier";
  // Bitmap (45, 45) is (55, 55) on the form, inside After, whose yellow must not show.
  EXPECT_EQ(pixelAt(bitmap, 45, 45), ColorToRGB(form->GetColor())) << "a sibling after the control is left out";
  EXPECT_EQ(pixelAt(bitmap, 35, 5), ColorToRGB(form->GetColor()));
  // The paint copy state may last only as long as the call; left set, it would also affect normal
  // painting.
  EXPECT_EQ(form->GetControlState().Contains(csPaintCopy), false);

  // Without siblings only the parent itself.
  TBitmap plain(60, 60, pf24bit);
  PaintParentOnCanvas(form->Target, plain.GetCanvas(), TRect{0, 0, 60, 60}, false);
  EXPECT_EQ(pixelAt(plain, 5, 5), ColorToRGB(form->GetColor()));
  FreeObject(form);
}

}  // namespace
