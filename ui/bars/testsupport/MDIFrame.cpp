/*
 * Puts an MDI frame in the main form's place for a test and undoes it in the destructor. Children
 * are tracked in a list, so those a test doesn't free itself go with the frame.
 */
#include "ui/bars/testsupport/MDIFrame.h"

#include <algorithm>

#include "Application.h"
#include "ui/bars/testsupport/BarsTestSupport.h"

namespace bars_test {

TMDIFrame::TMDIFrame(Integer Left, Integer Top, Integer Width, Integer Height, const String& Caption)
    : FSavedMain(Application->GetMainForm()), FFrame(NewForm<TForm>(nullptr)) {
  FFrame->SetFormStyle(fsMDIForm);
  FFrame->SetBounds(Left, Top, Width, Height);
  if (!Caption.empty()) FFrame->SetCaption(Caption);
  Application->SetMainForm(FFrame);
  ParkPointer();
  FFrame->Show();
}

TMDIFrame::~TMDIFrame() {
  for (TForm* c : FChildren) FreeObject(c);
  // The old main form returns before the frame is freed, so Application isn't left pointing at a
  // dead form.
  Application->SetMainForm(FSavedMain);
  FreeObject(FFrame);
}

TForm* TMDIFrame::AddChild(const String& Caption) {
  TForm* child = NewForm<TForm>(nullptr);
  child->SetFormStyle(fsMDIChild);
  if (!Caption.empty()) child->SetCaption(Caption);
  child->Show();
  FChildren.push_back(child);
  return child;
}

void TMDIFrame::FreeChild(TForm* Child) {
  // Dropped from the list first, or the destructor would free it again.
  FChildren.erase(std::remove(FChildren.begin(), FChildren.end(), Child), FChildren.end());
  FreeObject(Child);
}

}  // namespace bars_test
