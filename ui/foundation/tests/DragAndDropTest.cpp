/*
 * Follows TuiControl's own drag operation from the mouse press through threshold and moves to its
 * end, then covers mouse capture, cursors, drag images and the class library's drag objects.
 * TDragControl registers TLoggingObject as its drag class, so the steps of an operation land in
 * gLog in the order they happen, and tests compare whole sequences. Down, Move and Up call the
 * mouse handlers directly. The fixture resets the globals, so a test must set them after creating
 * its fixture and before the press they should affect.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Application.h"
#include "uiControls.h"
#include "uiDragAndDrop.h"

namespace {

// The control makes the drag object itself, so a test has no instance to prepare. These globals
// carry the settings in and the log out.
std::vector<std::string> gLog;
bool gImmediate = false;
TuiControl* gCancelOnEnd = nullptr;

class TLoggingObject : public TuiDragAndDropObject {
 public:
  using TuiDragAndDropObject::TuiDragAndDropObject;
  bool GetImmediateStart() override { return gImmediate; }
  // Logs the state after the change: "clean" follows a begin, "dirty" follows an end.
  void DirtyChanged() override { gLog.push_back(GetDirty() ? "dirty" : "clean"); }
  void BeginDragAndDrop() override {
    gLog.push_back("begin");
    TuiDragAndDropObject::BeginDragAndDrop();
  }
  void DragAndDrop(const TPoint& P, bool& Accepted) override {
    // Set before the base call, which goes on to use it for the cursor: X at 60 shows crDrag, X at
    // 30 shows crNoDrop.
    Accepted = P.X > 50;
    TuiDragAndDropObject::DragAndDrop(P, Accepted);
  }
  void EndDragAndDrop(bool Accepted) override {
    gLog.push_back(Accepted ? "end accepted" : "end refused");
    // A cancel caused by ending must not end the operation twice.
    if (gCancelOnEnd) gCancelOnEnd->Perform(WM_CANCELMODE, 0, 0);
    TuiDragAndDropObject::EndDragAndDrop(Accepted);
  }
  void AfterDragAndDrop(bool Accepted) override { gLog.push_back("after"); }
};

// Counts how often it is told that it lost the capture. Tests keep it on the stack, so the
// reference counts are dummies.
class TCaptureOwner : public TObject, public IuiMouseCaptureOwner {
 public:
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override { return InterfaceQuery<IuiMouseCaptureOwner>(this, IID, Obj); }
  Integer _AddRef() override { return -1; }
  Integer _Release() override { return -1; }
  void CaptureLost() override { ++Lost; }
  Integer Lost = 0;
};

class TDragControl : public TuiControl {
 public:
  explicit TDragControl(TComponent* AOwner) : TuiControl(AOwner) {
    // Registered in the constructor, so the first object the control makes is already a logging
    // one.
    SetCustomDragAndDropClass(&CreateDragAndDropObjectOf<TLoggingObject>);
  }
  // Answers for the overrides below. The defaults let both kinds of drag start, with no copy
  // cursor and no images.
  bool Starts = true, Copy = false, Images = false, AllowDrag = true;
  TPoint ImageSize{0, 0};
  bool StartDragAndDrop(const TPoint&) override { return Starts; }
  bool IsDragCopy() override { return Copy; }
  bool HasDragImages() override { return Images; }
  TPoint GetDragImagesSize() override { return ImageSize; }
  void PaintDragImage(TuiCanvas* ACanvas, const TRect& R) override { ACanvas->FillRectColor(R, clRed); }
  bool CanStartDrag(TObject*) override { return AllowDrag; }
  void Down(Integer X, Integer Y, TShiftState Shift = TShiftState{}) { MouseDown(mbLeft, Shift, X, Y); }
  void Move(Integer X, Integer Y) { MouseMove(TShiftState{ssLeft}, X, Y); }
  void Up(Integer X, Integer Y) { MouseUp(mbLeft, TShiftState{}, X, Y); }
};

struct TFixture {
  TForm* Form;
  TDragControl* Control;
  TFixture() {
    gLog.clear();
    gImmediate = false;
    gCancelOnEnd = nullptr;
    Form = NewForm<TForm>(nullptr);
    Form->SetBounds(0, 0, 300, 200);
    Control = new TDragControl(Form);
    Control->SetBounds(10, 10, 200, 150);
    Control->SetParent(Form);
    Control->HandleNeeded();
    // The screen cursor is shared by the whole program, so it is reset before and after each test;
    // one test leaves an hourglass behind.
    Screen->SetCursor(crDefault);
  }
  ~TFixture() {
    Screen->SetCursor(crDefault);
    FreeObject(Form);
  }
};

TEST(UiDragAndDrop, ObjectDefaults) {
  TFixture f;
  // Made directly and never begun, so both mouse positions still hold (-1, -1).
  TuiDragAndDropObject o(f.Control);
  EXPECT_EQ(o.GetControl(), f.Control);
  EXPECT_EQ(o.GetCanvas(), f.Control->GetUICanvas());
  EXPECT_EQ(o.GetCurMousePos(), (TPoint{-1, -1}));
  EXPECT_EQ(o.GetPrevMousePos(), (TPoint{-1, -1}));
  EXPECT_FALSE(o.GetImmediateStart());
  EXPECT_EQ(o.GetDragAndDropCursor(true), crDrag);
  EXPECT_EQ(o.GetDragAndDropCursor(false), crNoDrop);
  EXPECT_NE(dynamic_cast<TLoggingObject*>(f.Control->GetDragAndDropObject()), nullptr)
      << "the custom class makes the object";
}

TEST(UiDragAndDrop, ImmediateStartBeginsOnMouseDown) {
  TFixture f;
  gImmediate = true;
  f.Control->Down(20, 20);
  EXPECT_EQ(f.Control->GetDragAndDropPhase(), dpRunning);
  EXPECT_TRUE(f.Control->GetMouseCapture());
  EXPECT_EQ(gLog, (std::vector<std::string>{"begin", "clean"}));
  TuiDragAndDropObject* o = f.Control->GetDragAndDropObject();
  // The start position comes from the real cursor and not from the (20, 20) of the press. The test
  // cannot know it and checks only that both are equal and set.
  EXPECT_EQ(o->GetCurMousePos(), o->GetPrevMousePos()) << "both start at the cursor";
  EXPECT_NE(o->GetCurMousePos(), (TPoint{-1, -1}));
  f.Control->Move(60, 25);
  EXPECT_EQ(o->GetCurMousePos(), (TPoint{60, 25}));
  EXPECT_EQ(Screen->GetCursor(), crDrag);
  f.Control->Move(30, 25);
  // Each move hands the current position on to the previous one.
  EXPECT_EQ(o->GetPrevMousePos(), (TPoint{60, 25}));
  EXPECT_EQ(Screen->GetCursor(), crNoDrop);
  gLog.clear();
  f.Control->Up(30, 25);
  // Releasing the button ends the operation as accepted, even though the last move at X 30 was
  // refused and showed crNoDrop.
  EXPECT_EQ(gLog, (std::vector<std::string>{"end accepted", "dirty", "after"}));
  EXPECT_EQ(f.Control->GetDragAndDropPhase(), dpNone);
  EXPECT_EQ(Screen->GetCursor(), crDefault);
  EXPECT_FALSE(f.Control->GetMouseCapture());
}

TEST(UiDragAndDrop, PendingBeginsAtTheThreshold) {
  TFixture f;
  const Integer t = Mouse->DragThreshold;
  f.Control->Down(40, 40);
  EXPECT_EQ(f.Control->GetDragAndDropPhase(), dpPending);
  // Both axes stop one short of the threshold and are judged separately. With a threshold of 5 the
  // move is 4 across and 4 up, about 5.7 in a straight line, and still does not begin.
  f.Control->Move(40 + t - 1, 40 - (t - 1));
  EXPECT_EQ(f.Control->GetDragAndDropPhase(), dpPending);
  f.Control->Move(40, 40 + t);
  EXPECT_EQ(f.Control->GetDragAndDropPhase(), dpRunning) << "exactly the threshold begins";
  f.Control->Up(40, 40 + t);
}

TEST(UiDragAndDrop, EscapeRestoresCursorAndCapture) {
  TFixture f;
  gImmediate = true;
  // Set before the press, so that restoring the former cursor can be told from merely resetting it
  // to crDefault.
  Screen->SetCursor(crHourGlass);
  TuiDragAndDropObject* first = nullptr;
  f.Control->Down(20, 20);
  first = f.Control->GetDragAndDropObject();
  f.Control->Move(80, 20);
  ASSERT_EQ(Screen->GetCursor(), crDrag);
  gLog.clear();
  EXPECT_EQ(f.Control->Perform(CN_KEYDOWN, VK_ESCAPE, 0), 1) << "the key is consumed";
  EXPECT_EQ(gLog, (std::vector<std::string>{"end refused", "dirty", "after"}));
  EXPECT_EQ(Screen->GetCursor(), crHourGlass);
  EXPECT_FALSE(f.Control->GetMouseCapture());
  EXPECT_EQ(f.Control->GetDragAndDropPhase(), dpNone);
  (void)first;
  // The next operation gets a fresh object.
  gLog.clear();
  f.Control->Down(20, 20);
  // A new "begin" shows that the cancelled operation left nothing behind that blocks the next one.
  EXPECT_EQ(gLog.front(), "begin");
  f.Control->Up(20, 20);
}

TEST(UiDragAndDrop, CancelWhileEndingEndsOnce) {
  TFixture f;
  gImmediate = true;
  // Makes EndDragAndDrop send a second WM_CANCELMODE while the first is still being handled. If
  // that one were obeyed, "end refused" would be logged again.
  gCancelOnEnd = f.Control;
  f.Control->Down(20, 20);
  gLog.clear();
  f.Control->Perform(WM_CANCELMODE, 0, 0);
  EXPECT_EQ(gLog, (std::vector<std::string>{"end refused", "dirty", "after"}));
  EXPECT_EQ(f.Control->GetDragAndDropPhase(), dpNone);
}

TEST(UiDragAndDrop, RefusedStartEndsARunningOperation) {
  TFixture f;
  gImmediate = true;
  f.Control->Down(20, 20);
  gLog.clear();
  // The second press arrives while the first operation is still running. Because the start is now
  // refused, the press only ends the old operation and leaves none pending.
  f.Control->Starts = false;
  f.Control->Down(30, 30);
  EXPECT_EQ(gLog, (std::vector<std::string>{"end refused", "dirty", "after"}));
  EXPECT_EQ(f.Control->GetDragAndDropPhase(), dpNone);
  f.Control->Up(30, 30);
}

TEST(UiDragAndDrop, MouseCaptureObject) {
  TFixture f;
  TCaptureOwner a, b;
  f.Control->SetMouseCaptureObject(&a);
  EXPECT_TRUE(f.Control->GetMouseCapture());
  // Setting the same owner again is no loss, so it must not be notified.
  f.Control->SetMouseCaptureObject(&a);
  EXPECT_EQ(a.Lost, 0);
  f.Control->SetMouseCaptureObject(&b);
  // The old owner is told, but the control keeps the mouse captured on behalf of the new one.
  EXPECT_EQ(a.Lost, 1);
  EXPECT_TRUE(f.Control->GetMouseCapture());
  // Losing the capture while pending cancels the pending operation.
  f.Control->Down(20, 20);
  ASSERT_EQ(f.Control->GetDragAndDropPhase(), dpPending);
  f.Control->SetMouseCaptureObject(nullptr);
  // Exactly one loss: the press before it did not take the capture from this owner.
  EXPECT_EQ(b.Lost, 1);
  EXPECT_FALSE(f.Control->GetMouseCapture());
  EXPECT_EQ(f.Control->GetDragAndDropPhase(), dpNone);
}

TEST(UiDragAndDrop, DragCursorShowsCopyWithCtrl) {
  TFixture f;
  f.Control->SetDragCursor(crHandPoint);
  TuiDragControlObject o(f.Control);
  EXPECT_EQ(o.GetDragCursor(true, 0, 0), crHandPoint);
  EXPECT_EQ(o.GetDragCursor(false, 0, 0), crNoDrop);
  // Stands in for holding Ctrl by changing the IsDragCopy answer. Copying changes the accepted
  // cursor only; a refused drop still shows crNoDrop.
  f.Control->Copy = true;
  EXPECT_EQ(o.GetDragCursor(true, 0, 0), crDragCopy);
  EXPECT_EQ(o.GetDragCursor(false, 0, 0), crNoDrop);
}

TEST(UiDragAndDrop, DragImages) {
  TFixture f;
  EXPECT_EQ(f.Control->GetDragImages(), nullptr);
  // ImageSize is still (0, 0), so wanting images is not enough to get a list.
  f.Control->Images = true;
  EXPECT_EQ(f.Control->GetDragImages(), nullptr) << "a (0, 0) size paints no image";
  TFixture g;
  g.Control->Images = true;
  g.Control->ImageSize = TPoint{16, 12};
  // The list holds a single image, as large as GetDragImagesSize says.
  TDragImageList* list = g.Control->GetDragImages();
  ASSERT_NE(list, nullptr);
  EXPECT_NE(dynamic_cast<TuiDragImageList*>(list), nullptr);
  EXPECT_EQ(list->GetCount(), 1);
  EXPECT_EQ(list->GetWidth(), 16);
  EXPECT_EQ(list->GetHeight(), 12);
  EXPECT_EQ(g.Control->GetDragImages(), list) << "made once";
}

TEST(UiDragAndDrop, LibraryDragObjectAndLastSeenDrag) {
  TFixture f;
  f.Control->Images = true;
  f.Control->ImageSize = TPoint{8, 8};
  ASSERT_NE(f.Control->GetDragImages(), nullptr);
  f.Control->BeginDrag(false);
  ASSERT_TRUE(f.Control->Dragging());
  TDragObject* drag = DragObject();
  ASSERT_NE(dynamic_cast<TuiDragControlObject*>(drag), nullptr);
  bool accept = false;
  // Called directly with each drag state in turn: entering and moving record the object as last
  // seen, leaving clears it.
  f.Control->DragOver(drag, 1, 1, dsDragEnter, accept);
  EXPECT_EQ(GetLastDragOverObject(), drag);
  f.Control->DragOver(drag, 1, 1, dsDragLeave, accept);
  EXPECT_EQ(GetLastDragOverObject(), nullptr);
  // Records the drag once more, so that EndDrag has something to clear.
  f.Control->DragOver(drag, 1, 1, dsDragMove, accept);
  f.Control->EndDrag(false);
  EXPECT_FALSE(f.Control->Dragging());
  EXPECT_EQ(GetLastDragOverObject(), nullptr) << "a finished drag is never seen again";
  FreeFinishedDragObject();

  // A refused start frees the object and leaves nothing dragging.
  f.Control->AllowDrag = false;
  f.Control->BeginDrag(true);
  EXPECT_FALSE(f.Control->Dragging());
  EXPECT_EQ(DragObject(), nullptr);
}

}  // namespace
