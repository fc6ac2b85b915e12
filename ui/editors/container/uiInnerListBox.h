#pragma once
// A native list box made to live inside a container: it hands its events
// and keys to the container first, covers its native scroll bars with
// library scroll bars of the container's look and feel, and searches its
// items as letters are typed.
#include <functional>
#include <memory>

#include "StdCtrls.h"
#include "uiLookAndFeel.h"
#include "uiScrollBar.h"
#include "uiContainer.h"

class TuiCustomInnerListBox : public TListBox, public IuiContainerInnerControl {
 public:
  explicit TuiCustomInnerListBox(TComponent* AOwner);
  ~TuiCustomInnerListBox() override;

  HRESULT QueryInterface(const TGUID& IID, void** Obj) override {
    return InterfaceQuery<IuiContainerInnerControl>(this, IID, Obj);
  }
  Integer _AddRef() override { return -1; }
  Integer _Release() override { return -1; }
  TWinControl* GetInnerWindowControl() override { return this; }
  TuiContainer* GetControlContainer() override { return FOwnerContainer; }

  Cardinal GetAutoCompleteDelay() const { return FAutoCompleteDelay; }
  void SetAutoCompleteDelay(Cardinal Value) { FAutoCompleteDelay = Value; }
  TuiContainer* GetOwnerContainer() const { return FOwnerContainer; }
  void SetOwnerContainer(TuiContainer* Value) { FOwnerContainer = Value; }
  const String& GetSearchText() const { return FSearchText; }
  TuiScrollBar* GetHorzBar() const { return FHorzBar; }
  TuiScrollBar* GetVertBar() const { return FVertBar; }
  TuiLookAndFeel* GetListLookAndFeel() const { return FListLookAndFeel.get(); }
  TuiCanvas* GetListCanvas() const { return FListCanvas.get(); }
  bool IsRedrawLocked() const { return FRedrawLocked; }
  bool BothBarsVisible() const;
  // The corner between the two scroll bars, in window coordinates; empty
  // unless both are shown.
  TRect GetSizeGripRect();
  TPopupMenu* GetPopupMenu() override;

  // Virtual operations in slot order.
  virtual void HandleKeyPressSearch(char& Key);
  virtual void InvalidateIfHandle();
  virtual bool UsesDefaultDrawing() { return !OnDrawItem; }
  virtual void UpdateScrollBars();

  void Click() override;
  void DblClick() override;
  void DragOver(TObject* Source, Integer X, Integer Y, TDragState State, bool& Accept) override;
  void DragDrop(TObject* Source, Integer X, Integer Y) override;
  void WndProc(TMessage& Message) override;
  void DefaultHandler(TMessage& Message) override;

 protected:
  virtual void MouseEnterFrom(TControl* AControl) {}
  virtual void MouseLeaveFrom(TControl* AControl);
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void KeyDown(Word& Key, TShiftState Shift) override;
  void KeyUp(Word& Key, TShiftState Shift) override;
  void KeyPress(char& Key) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  bool DoMouseWheel(TShiftState Shift, Integer WheelDelta, TPoint MousePos) override;
  void DestroyWindowHandle() override;
  void CNDrawItem(TMessage& Message) override;
  // The index of the first item that starts with Text, or -1.
  Integer FindListItem(const String& Text);
  // The container, while it is not being destroyed.
  TuiContainer* Container() const {
    return FOwnerContainer != nullptr && !FOwnerContainer->IsBeingDestroyed() ? FOwnerContainer : nullptr;
  }

 private:
  void CreateScrollBars();
  void HorzBarScroll(TObject* Sender, TScrollCode Code, Integer& Position);
  void VertBarScroll(TObject* Sender, TScrollCode Code, Integer& Position);
  void UpdateMirrorBar(TuiScrollBar* Bar, TScrollBarKind Kind);
  void PaintSizeGrip();
  void WMLButtonDown(TMessage& Message);

  Cardinal FAutoCompleteDelay = 500;
  Cardinal FLastKeyTime = 0;
  std::unique_ptr<TuiCanvas> FListCanvas;
  TuiScrollBar* FHorzBar = nullptr;
  bool FRedrawLocked = false;
  std::unique_ptr<TuiLookAndFeel> FListLookAndFeel;
  String FSearchText;
  bool FMirrorCalculating = false;
  Integer FMirrorLockCount = 0;
  TuiScrollBar* FVertBar = nullptr;
  TuiContainer* FOwnerContainer = nullptr;
};

class TuiInnerListBox : public TuiCustomInnerListBox {
 public:
  using TuiCustomInnerListBox::TuiCustomInnerListBox;
};
