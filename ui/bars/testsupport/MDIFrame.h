#pragma once
// An MDI frame that is the application's main form while it lives, with MDI
// children shown on it; the main form before it comes back afterwards.
#include <vector>

#include "Forms.h"
#include "platform/rtl/GeometryTypes.h"
#include "platform/rtl/Types.h"

namespace bars_test {

class TMDIFrame {
 public:
  // Shown at Left, Top with the given size.
  TMDIFrame(Integer Left, Integer Top, Integer Width, Integer Height, const String& Caption = String());
  // The children first, then the frame; the owners' managers go with them.
  ~TMDIFrame();
  TMDIFrame(const TMDIFrame&) = delete;
  TMDIFrame& operator=(const TMDIFrame&) = delete;

  TForm* Frame() const { return FFrame; }
  // A new child, shown.
  TForm* AddChild(const String& Caption = String());
  // Frees a child before the frame goes.
  void FreeChild(TForm* Child);

 private:
  TCustomForm* FSavedMain;
  TForm* FFrame;
  std::vector<TForm*> FChildren;
};

}  // namespace bars_test
