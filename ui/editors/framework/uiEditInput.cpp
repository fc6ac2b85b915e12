// How an editor reacts to keys, mouse, clipboard messages and hints, how an
// in-place host activates it, and how it sizes itself.
#include <algorithm>

#include "Application.h"
#include "Forms.h"
#include "Menus.h"
#include "SystemSeams.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"
#include "uiCanvas.h"
#include "uiContainerRoutines.h"
#include "uiEdit.h"

namespace {

// Has two uses here: as a width it puts no limit on the size calculation, and as an anchor it
// means that none is set.
constexpr Integer Unbounded = 2147483647;

// Keeps just Shift, Ctrl and Alt, since Shift may also hold mouse buttons that would spoil the
// comparison. A shortcut of 0 means none is assigned and matches no key.
bool IsShortCutOf(TShortCut Value, Word Key, TShiftState Shift) {
  TShiftState keys;
  for (TShiftStateItem s : {ssShift, ssCtrl, ssAlt})
    if (Shift.Contains(s)) keys.Include(s);
  return Value != 0 && ShortCut(Key, keys) == Value;
}

// Ch is the accelerator of Caption: the character after a single '&'.
bool IsAccel(char Ch, const String& Caption) {
  // Stops one short of the end, so a trailing '&' marks nothing. A doubled '&' is a literal one
  // and is skipped as a pair: in "Save && &Close" the first pair is passed over and C is compared.
  for (size_t i = 0; i + 1 < Caption.size(); ++i) {
    if (Caption[i] != '&') continue;
    if (Caption[i + 1] == '&') {
      ++i;
      continue;
    }
    // CharUpperA takes a single character in place of a pointer when the upper bits are zero. The
    // step through unsigned char ensures that: a character above 127 could otherwise be
    // sign-extended and read as an address.
    return ::CharUpperA(reinterpret_cast<LPSTR>(static_cast<uintptr_t>(static_cast<unsigned char>(Caption[i + 1])))) ==
           ::CharUpperA(reinterpret_cast<LPSTR>(static_cast<uintptr_t>(static_cast<unsigned char>(Ch))));
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------- keys

bool TuiCustomEdit::IsClickKey(Word Key, TShiftState Shift) {
  return GetDefaultButtonIndex() != -1 && IsShortCutOf(EffectiveProperties()->ButtonShortCut, Key, Shift);
}

bool TuiCustomEdit::IsEditorShortCut(TShortCut Value) {
  TuiCustomEditProperties* p = EffectiveProperties();
  return (Value != 0 && Value == p->ClearKey) || (Value == p->ButtonShortCut && GetDefaultButtonIndex() != -1);
}

void TuiCustomEdit::KeyDown(Word& Key, TShiftState Shift) {
  FEscapeHandled = false;
  // Holds for the length of this call; the scope exit clears it even if a handler raises an
  // exception.
  FEscapePressed = Key == VK_ESCAPE;
  TScopeExit clear([this] { FEscapePressed = false; });
  // The button shortcut skips the inherited handling and goes straight to HandleKeyDown. For other
  // keys the inherited step comes first and can end the matter by setting Key to 0.
  if (!IsClickKey(Key, Shift)) TuiContainer::KeyDown(Key, Shift);
  if (Key != 0) HandleKeyDown(Key, Shift);
}

void TuiCustomEdit::KeyUp(Word& Key, TShiftState Shift) {
  TuiContainer::KeyUp(Key, Shift);
  if (Key != 0) HandleKeyUp(Key, Shift);
}

void TuiCustomEdit::KeyPress(char& Key) {
  // Escape arrives twice, as a key and then as a character. When the key press has already
  // reverted the value, the character is swallowed here, so that it has no second effect.
  if (Key == '\x1B' && FEscapeHandled) {
    FEscapeHandled = false;
    Key = 0;
    return;
  }
  TuiContainer::KeyPress(Key);
  if (Key != 0) HandleKeyPress(Key);
}

bool TuiCustomEdit::CanProcessKeyDown(Word Key, TShiftState Shift) {
  // DoEditing comes last because it asks to start an edit. It is reached just when no edit is
  // under way and the key would change the value.
  return FDataBinding->IsEditing() || !IsValidInputKey(Key, Shift) || DoEditing();
}

void TuiCustomEdit::HandleKeyDown(Word& Key, TShiftState Shift) {
  TuiCustomEditProperties* properties = EffectiveProperties();
  if (IsShortCutOf(properties->ClearKey, Key, Shift)) {
    // Setting and posting the empty value are covered by one lock. On the way out FUserAction is
    // reset before the release, so handlers fired by the release no longer see it as true.
    SetChangeEventsLock(true);
    FUserAction = true;
    TScopeExit unlock([this] {
      FUserAction = false;
      SetChangeEventsLock(false, true);
    });
    TVariant empty;
    InitEmptyValue(empty);
    SetEditValueByUser(empty);
    if (properties->ImmediatePost && CanPostImmediately()) PostValue(false);
    // Comes after the value is set and perhaps posted, so that the empty value ends up marked as
    // validated whatever those steps did to the flag.
    FValueValidated = true;
    Key = 0;
    return;
  }
  if (IsClickKey(Key, Shift)) {
    // The Enter character must not reach the inner edit.
    MSG msg;
    if (HandleAllocated()) ::PeekMessageA(&msg, GetHandle(), WM_CHAR, WM_CHAR, PM_REMOVE);
    ClickDefaultButton();
    Key = 0;
    return;
  }
  // The editor may not change its value now, so the host is offered the key. It is dropped
  // afterwards whether or not the host used it.
  if (!CanProcessKeyDown(Key, Shift)) {
    if (OnPassKeyToHost) OnPassKeyToHost(this, Key, Shift);
    Key = 0;
    return;
  }
  switch (Key) {
    case VK_TAB:
      // Tab with Ctrl or Alt is left alone, as is a Tab that the properties want as input.
      if (Focused() && !Shift.Contains(ssAlt) && !Shift.Contains(ssCtrl) && !properties->IsTabKeyConsumed()) {
        HandleTabKey(Shift);
        if (OnPassKeyToHost) {
          OnPassKeyToHost(this, Key, Shift);
          if (Key == 0) return;
        }
        Key = 0;
        if (TCustomForm* form = GetParentForm(this))
          form->SelectNext(form->GetActiveControl(), !Shift.Contains(ssShift), true);
        // SelectNext may leave the focus on the editor's own window, for instance when no other
        // control can take it. The inner edit then gets it back, without selecting the text.
        if (HandleAllocated() && ::GetFocus() == GetHandle() && FInnerEdit != nullptr) FInnerEdit->SafeSetFocus();
        return;
      }
      break;
    case VK_RETURN:
      if (properties->ValidateOnEnter) {
        // Cleared before validating, so Enter is used up even when ValidateValue raises its error.
        // Validation is done at this point, hence PostValue(false).
        Key = 0;
        SetChangeEventsLock(true);
        TScopeExit unlock([this] { SetChangeEventsLock(false, true); });
        if (ValidateValue(true) && CanPostImmediately()) PostValue(false);
        return;
      }
      break;
    case VK_ESCAPE:
      // Reverts just when something was modified and there is a value to go back to. Otherwise Key
      // stays as it is, so Escape can still serve others, such as a dialog's cancel button.
      if (FValueModified && (FDataBinding->GetProvider()->IsDataBound() || properties->KeepsValueForRevert())) {
        {
          // The inner block ends the lock before FEscapeHandled is set, so held events go out
          // while the key is still being handled.
          SetChangeEventsLock(true);
          TScopeExit unlock([this] { SetChangeEventsLock(false, true); });
          FDataBinding->ResetValue();
          SetModifiedSinceEnter(true);
        }
        FEscapeHandled = true;
        Key = 0;
        return;
      }
      break;
    default: break;
  }
  if (WantsNavigationKeys()) return;
  // The range runs from Page Up (33) to Down (40) and takes in Page Down, End, Home and the
  // arrows. An editor that does not want them gives them to the host, so that a grid, say, can
  // move its cell.
  if (Key >= VK_PRIOR && Key <= VK_DOWN) {
    if (OnPassKeyToHost) OnPassKeyToHost(this, Key, Shift);
    Key = 0;
  }
}

bool TuiCustomEdit::ProcessKeyPress(char& Key) {
  // Control characters such as Backspace (8) and Enter (13) bypass the field's filter. The
  // unsigned comparison matters: as signed values, characters above 127 would be negative and
  // bypass it too.
  if (static_cast<unsigned char>(Key) > 31 && !IsCharAllowedByField(Key)) {
    Key = 0;
    SystemBeep(0);
  } else if (!FDataBinding->IsEditing() && IsTextChangingChar(Key) && !DoEditing()) {
    Key = 0;
  }
  return Key != 0;
}

// ---------------------------------------------------------------- mouse

void TuiCustomEdit::Click() {
  // Three reasons to stay silent: the control is being destroyed, a click lock is held, or it is
  // still loading and its class does not ask for clicks then.
  if (IsDestroying() || FClickLockDepth > 0 || (IsLoading() && !ClicksWhileLoading())) return;
  TuiContainer::Click();
}

void TuiCustomEdit::DblClick() {
  // Converting the screen origin gives the offset to client coordinates. With the client area at
  // (100, 50) this is (-100, -50), and a cursor at (130, 60) becomes (30, 10).
  const TPoint p = ScreenToClient(TPoint{0, 0});
  POINT cursor;
  ::GetCursorPos(&cursor);
  const TPoint local{cursor.x + p.X, cursor.y + p.Y};
  if (ViewInfo()->GetButtonIndexAt(local) < 0) return TuiContainer::DblClick();
  // Over a button a double click is a second press.
  TShiftState shift = GetKeyboardShiftState();
  shift.Include(ssLeft);
  MouseDown(mbLeft, shift, local.X, local.Y);
  Click();
}

void TuiCustomEdit::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  // The click that activated an in-place editor went to the host, so Windows reports the next
  // press as a plain one. If it comes while the timer runs and is not over a button, it is turned
  // into a double click here.
  if (Button == mbLeft && FDblClickTimer->GetEnabled()) {
    FDblClickTimer->SetEnabled(false);
    if (ViewInfo()->GetButtonIndexAt(TPoint{X, Y}) < 0) DblClick();
  }
  TuiContainer::MouseDown(Button, Shift, X, Y);
  // Having the capture shows that the container accepted the press. The button is recorded only if
  // the layout marks it pressed, which leaves out disabled ones.
  if (Button == mbLeft && HandleAllocated() && ::GetCapture() == GetHandle()) {
    const Integer index = ViewInfo()->GetButtonIndexAt(TPoint{X, Y});
    if (index >= 0 && ViewInfo()->ButtonAt(index)->State == ebsPressed) FCapturedButton = index;
  }
}

void TuiCustomEdit::MouseStateChanged() {
  TuiCustomEditViewInfo* vi = ViewInfo();
  const Integer before = vi->PrevPressedButton;
  const Integer now = vi->PressedIndex;
  if (before != -1 && before != now) {
    // Read before HandleButtonUp, which may change the view. A press counts as a click if the
    // mouse is still over the same button: from pressed 1 to -1 with 1 hot clicks, while with
    // another one hot it just goes up. The count is checked afterwards in case buttons have gone.
    const bool releasedOver = vi->HotButton == before;
    HandleButtonUp(before);
    if (releasedOver && before < vi->ButtonCount()) DoButtonClick(vi->ButtonAt(before)->Index);
  }
  // Raised just on the step from no pressed button to one; a direct change from one button to
  // another gives no second down.
  if (now != -1 && before == -1) HandleButtonDown(now);
}

// ---------------------------------------------------------------- messages

void TuiCustomEdit::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_COPY:
      CopySelectionToClipboard();
      return;
    case WM_CUT: {
      FUserAction = true;
      TScopeExit reset([this] { FUserAction = false; });
      // Cutting from an editor that cannot be changed still copies the text, while a paste in the
      // same state does nothing.
      if (IsReadOnlyEffective() || !FDataBinding->IsDataAvailable())
        CopySelectionToClipboard();
      else
        CutSelectionToClipboard();
      return;
    }
    case WM_PASTE:
      if (!IsReadOnlyEffective() && FDataBinding->IsDataAvailable()) {
        FUserAction = true;
        TScopeExit reset([this] { FUserAction = false; });
        PasteFromClipboard();
      }
      return;
    case WM_CONTEXTMENU:
      // Stops the message here, so an in-place editor brings up no context menu of its own.
      if (FInPlace) return;
      break;
    case CM_DIALOGCHAR: {
      TuiEditButtons* buttons = EffectiveProperties()->GetButtons();
      const char ch = static_cast<char>(Message.WParam);
      // The first enabled, visible button with a matching accelerator wins. The position in the
      // collection is what DoButtonClick expects, and a result of 1 tells the form that the
      // character is used up.
      for (Integer i = 0; i < buttons->GetCount(); ++i) {
        TuiEditButton* b = buttons->GetButton(i);
        if (b->GetEnabled() && b->GetVisible() && IsAccel(ch, b->GetCaption())) {
          DoButtonClick(i);
          Message.Result = 1;
          return;
        }
      }
      break;
    }
    case CM_HINTSHOW: {
      auto* info = reinterpret_cast<THintInfo*>(Message.LParam);
      if (info == nullptr) break;
      const Integer index = ViewInfo()->GetButtonIndexAt(info->CursorPos);
      if (index == -2) {
        // A result other than 0 tells the application not to show a hint.
        Message.Result = -1;
        return;
      }
      // A button's own hint goes first, and the editor's hint fills in if it is empty. The
      // button's rectangle becomes the hint's area, so moving to another button asks again.
      String text = index >= 0 ? ViewInfo()->ButtonAt(index)->Hint : String();
      if (text.empty() && GetShowHint()) text = GetHint();
      info->HintStr = GetShortHint(text);
      ViewInfo()->GetButtonRect(index, info->CursorRect);
      Message.Result = 0;
      return;
    }
    case CM_ENTER:
      TuiContainer::WndProc(Message);
      // Far-east input methods need a writable inner edit to compose in.
      if (::GetSystemMetrics(SM_DBCSENABLED) != 0 && FInnerEdit != nullptr && FDataBinding->IsDataAvailable() &&
          !IsReadOnlyEffective())
        FInnerEdit->SetReadOnly(false);
      return;
    case CM_SHOWINGCHANGED:
      TuiContainer::WndProc(Message);
      // Comes after the inherited call, which deals with the window itself, because positioning
      // does nothing without a handle.
      if (IsShowing()) AdjustInnerControlPosition();
      return;
    default: break;
  }
  TuiContainer::WndProc(Message);
}

// True means the message is used up and the inner control will not see it; false lets the control
// act on it. Cut and paste are done by the editor, unless the inner control handles the clipboard
// itself.
bool TuiCustomEdit::PreprocessInnerMessage(TMessage& Message) {
  if (TuiContainer::PreprocessInnerMessage(Message)) return true;
  const bool ownsClipboard = FInnerEdit != nullptr && FInnerEdit->OwnsClipboard();
  switch (Message.Msg) {
    case WM_CUT:
      if (ownsClipboard) return false;
      {
        FUserAction = true;
        TScopeExit reset([this] { FUserAction = false; });
        if (DoEditing())
          CutSelectionToClipboard();
        else
          CopySelectionToClipboard();
      }
      return true;
    case WM_PASTE:
      if (ownsClipboard || !DoEditing()) return false;
      {
        FUserAction = true;
        TScopeExit reset([this] { FUserAction = false; });
        PasteFromClipboard();
      }
      return true;
    case WM_UNDO:
      // Puts the binding into edit mode first; returning false then lets the inner control carry
      // out the undo.
      FDataBinding->EnterEditMode();
      return false;
    default: return false;
  }
}

void TuiCustomEdit::FocusInnerControl() {
  if (FInnerEdit != nullptr) FInnerEdit->SafeSetFocus();
}

void TuiCustomEdit::CreateHandle() {
  TuiContainer::CreateHandle();
  // When the window is recreated while the editor has the focus, the focus must be passed on to
  // the inner edit again.
  if (FInnerEdit != nullptr && Focused()) FInnerEdit->SafeSetFocus();
}

// ---------------------------------------------------------------- in-place activation

void TuiCustomEdit::AttachEditData(TuiCustomEditData*& Data) {
  if (Data == nullptr && GetEditDataClass() != nullptr) Data = GetEditDataClass()(this);
  FEditData = Data;
  if (FEditData != nullptr && FEditData->WasCleared) {
    InitializeEditData();
    FEditData->WasCleared = false;
  }
  // Has to come before CanFocus, which refuses a hidden control. Selecting the text depends on the
  // focus in turn, so these steps keep their order.
  SetVisible(true);
  if (HandleAllocated() && CanFocus()) {
    SetFocus();
    if (EffectiveProperties()->GetAutoSelect()) SelectAllText();
  }
  UpdateDisplayFromValue();
  // Reset after focusing and refreshing the display, so that nothing done during activation counts
  // as a change by the user.
  SetModifiedSinceEnter(false);
  FEditDataAttached = true;
}

void TuiCustomEdit::ActivateByKey(char Key, TuiCustomEditData*& Data) {
  // The inner edit's messages run through InnerEditWindowProc for the whole activation, including
  // the character sent at the end. The scope exit undoes this even after an exception.
  SubclassInnerEdit();
  TScopeExit restore([this] { RestoreInnerEditWindowProc(); });
  AttachEditData(Data);
  if (CanKeyPostValue(static_cast<Word>(static_cast<unsigned char>(Key))) && HandleAllocated())
    ::SendMessageA(GetHandle(), WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(Key)), 0);
}

void TuiCustomEdit::ActivateByMouse(TShiftState Shift, Integer X, Integer Y, TuiCustomEditData*& Data) {
  AttachEditData(Data);
  TPoint p{X, Y};
  // X and Y come in the parent's coordinates. For an editor at (100, 40), ignoring borders, a
  // click at (120, 45) becomes (20, 5).
  if (GetParent() != nullptr) p = ScreenToClient(GetParent()->ClientToScreen(p));
  if (HandleAllocated()) {
    const LPARAM at = MAKELPARAM(p.X, p.Y);
    // Replays the host's click on the editor. The move comes first, so that the button under the
    // mouse is hot before the press; if the left button was not down, a release is sent instead.
    if (Shift.Contains(ssLeft)) {
      ::SendMessageA(GetHandle(), WM_MOUSEMOVE, 0, at);
      WPARAM keys = MK_LBUTTON;
      if (Shift.Contains(ssShift)) keys |= MK_SHIFT;
      if (Shift.Contains(ssCtrl)) keys |= MK_CONTROL;
      ::SendMessageA(GetHandle(), WM_LBUTTONDOWN, keys, at);
      // If the user let go during activation, the real button-up message went elsewhere. The
      // capture taken by the replayed press would then stay, so it is given up here.
      if (::GetCapture() == GetHandle() && (::GetKeyState(VK_LBUTTON) & 0x8000) == 0) ::ReleaseCapture();
    } else {
      ::SendMessageA(GetHandle(), WM_LBUTTONUP, 0, at);
    }
  }
  FDblClickTimer->SetEnabled(true);
}

void TuiCustomEdit::SubclassInnerEdit() {
  // A second call must not save again: it would store our own lambda as the saved procedure, and
  // InnerEditWindowProc would call itself without end.
  if (FInnerEdit == nullptr || FInnerSubclassed) return;
  TWinControl* control = FInnerEdit->GetControl();
  FSavedInnerWindowProc = control->WindowProc;
  control->WindowProc = [this](TMessage& Message) { InnerEditWindowProc(Message); };
  FInnerSubclassed = true;
}

void TuiCustomEdit::RestoreInnerEditWindowProc() {
  if (!FInnerSubclassed) return;
  if (FInnerEdit != nullptr) FInnerEdit->GetControl()->WindowProc = FSavedInnerWindowProc;
  FSavedInnerWindowProc = nullptr;
  FInnerSubclassed = false;
}

void TuiCustomEdit::InnerEditWindowProc(TMessage& Message) {
  // A control without a window procedure of its own is served by WndProc.
  if (FSavedInnerWindowProc)
    FSavedInnerWindowProc(Message);
  else if (FInnerEdit != nullptr)
    FInnerEdit->GetControl()->WndProc(Message);
}

// ---------------------------------------------------------------- auto-size

bool TuiCustomEdit::IsAutoWidth() {
  const TAlign align = GetAlign();
  // With top, bottom or client alignment the parent dictates the width, so it cannot follow the
  // content.
  return IsAutoSizeActive() && AutoSizeFitsWidth() && align != alTop && align != alBottom && align != alClient &&
         align != alCustom;
}

void TuiCustomEdit::GetSizeProperties(TuiEditSizeProperties& Size) {
  Size = TuiEditSizeProperties{};
  Size.LineLimit = 1;
  // Without a limit the content determines the width; otherwise the present width is the limit.
  Size.Width = IsAutoWidth() && !KeepsWidthWhenAutoSizing() ? Unbounded : GetWidth();
}

void TuiCustomEdit::CalculateAutoSize(Integer& W, Integer& H) {
  // W and H are both input and output, and here they keep the caller's values.
  if (!IsAutoSizeActive()) return;
  TuiEditSizeProperties sizeProperties;
  GetSizeProperties(sizeProperties);
  std::unique_ptr<TuiCustomEditViewData> data = CreateViewData();
  TuiScreenCanvas* canvas = GetScreenCanvas();
  TScopeExit release([canvas] { canvas->ReleaseDC(); });
  TSize size{0, 0};
  data->GetEditSize(canvas, GetEditValue(), size, nullptr, sizeProperties);
  if (IsAutoWidth()) W = size.cx;
  const TAlign align = GetAlign();
  // Left and right alignment let the parent set the height, so the computed one is used just for
  // the remaining alignments.
  if (align != alLeft && align != alRight && align != alClient && align != alCustom) H = size.cy;
}

void TuiCustomEdit::SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) {
  // Turns a requested size into the automatic one. Skipped while AdjustInnerControlPosition
  // applies a size already computed, and before the properties exist, since the calculation needs
  // them.
  if (!FAdjustingSize && !IsLoading() && !IsDestroying() && FProperties) CalculateAutoSize(AWidth, AHeight);
  TuiContainer::SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TuiCustomEdit::AdjustInnerControlPosition() {
  if (!HandleAllocated() || IsDestroying()) return;
  Integer w = GetWidth();
  Integer h = GetHeight();
  CalculateAutoSize(w, h);
  Integer left = GetLeft();
  Integer top = GetTop();
  if (HasAutoSizeAnchor() && IsAutoWidth() && !KeepsWidthWhenAutoSizing()) {
    if (!FAnchorsPending) UpdateAutoSizeAnchors();
    FAnchorsPending = false;
    TuiEditAlignment* alignment = EffectiveProperties()->GetAlignment();
    // Keeps the centre or the right edge in place as the width changes. With an anchor at 200 and
    // a width of 51, centred text gives 200 - 25 - 1 = 174, and right-aligned text gives 149. The
    // remainder sends the odd pixel to the left.
    if (HasHorzAnchor() && FAnchorX != Unbounded)
      left = alignment->GetHorz() == taCenter ? FAnchorX - w / 2 - w % 2 : FAnchorX - w;
    if (HasVertAnchor() && FAnchorY != Unbounded)
      top = alignment->GetVert() == taVCenter ? FAnchorY - h / 2 - h % 2 : FAnchorY - h;
  }
  {
    FAdjustingSize = true;
    TScopeExit reset([this] { FAdjustingSize = false; });
    TuiContainer::SetBounds(left, top, w, h);
  }
  // Comes last, because the inner edit is placed within the final bounds.
  AdjustInnerEditPosition();
}

void TuiCustomEdit::ApplyAutoSize(bool Value) {
  if (Value == FAutoSize || FInPlace) return;
  FAutoSize = Value;
  AutoSizeChanged();
  if (Value) {
    // AdjustInnerControlPosition returns at once without a window, so the handle has to be made
    // first.
    EnsureHandle();
    AdjustInnerControlPosition();
    UpdateMouseState(false);
  }
}

void TuiCustomEdit::EnsureHandle() {
  if (FHandleCreating || HandleAllocated() || IsDestroying()) return;
  TWinControl* p = GetParent();
  while (p != nullptr && p->GetParent() != nullptr) p = p->GetParent();
  // A child window needs something to sit in: with neither a parent control nor a parent window,
  // creating the handle would fail.
  if (p == nullptr && GetParentWindow() == nullptr) return;
  FHandleCreating = true;
  TScopeExit reset([this] { FHandleCreating = false; });
  HandleNeeded();
}

// ---------------------------------------------------------------- painting

void TuiCustomEdit::Paint() {
  if (IsPaintingCopy()) return PaintCopy();
  TuiContainer::Paint();
}

void TuiCustomEdit::PaintCopy() {
  TuiCanvas* canvas = GetUICanvas();
  // Uses a temporary view info, so the live one keeps its hot and pressed state. The point (-1,
  // -1) and no mouse button make the copy look untouched by the mouse.
  std::unique_ptr<TuiCustomEditViewInfo> info(static_cast<TuiCustomEditViewInfo*>(GetPaintInfoClass()()));
  info->Edit = this;
  std::unique_ptr<TuiCustomEditViewData> data = CreateViewData();
  const TVariant value = FDataBinding->GetStoredValue();
  data->CalculateEditContent(canvas, value, info.get());
  TRect bounds;
  GetLocalBounds(this, bounds);
  data->CalculateLayout(canvas, bounds, TPoint{-1, -1}, cebNone, TShiftState{}, info.get(), false);
  // Draws first and then takes the rectangle out of the clip region, so later drawing on the same
  // device context does not paint over the copy.
  info->DrawOnCanvas(canvas);
  ::ExcludeClipRect(canvas->GetDeviceContext(), bounds.Left, bounds.Top, bounds.Right, bounds.Bottom);
}
