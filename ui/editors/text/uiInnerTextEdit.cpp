/*
 * Wraps the native edit so that the owning editor sees keys, mouse events and otherwise unhandled
 * messages and can consume them. WndProc is the hub: it snapshots text and selection around a key,
 * lets the base class dispatch to KeyDown or KeyPress, then uses FKeyHandled and the snapshot to
 * decide what to tell the owner. Alignment and password mode are window styles, so changing them
 * may recreate the window. Between WM_IME_CHAR and its last WM_CHAR, selection reads and writes go
 * to kept fields instead of the window.
 */
#include "uiInnerTextEdit.h"

#include "GraphicsTypes.h"
#include "SystemSeams.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"
#include "gxThemes.h"
#include "uiWindowUtils.h"
#include "uiContainerRoutines.h"
#include "uiTextEdit.h"

TuiCustomInnerTextEdit::TuiCustomInnerTextEdit(TuiCustomTextEdit* AOwner) : TCustomEdit(AOwner), FOwnerEdit(AOwner) {
  FControlStyle.Include(csDoubleClicks);
  SetParentColor(true);
  SetParentFont(false);
  // SetBounds ignores calls until this flag drops, so the setup above cannot move the control.
  FCreatingInner = false;
}

TuiCustomInnerTextEdit::~TuiCustomInnerTextEdit() = default;

TuiContainer* TuiCustomInnerTextEdit::GetControlContainer() { return FOwnerEdit; }
TuiCustomEdit* TuiCustomInnerTextEdit::GetOwnerEdit() { return FOwnerEdit; }

LRESULT TuiCustomInnerTextEdit::CallDefaultWindowProc(UINT Msg, WPARAM WParam, LPARAM LParam) {
  TMessage message{Msg, WParam, LParam, 0};
  // The qualified call bypasses this class's own DefaultHandler, so the owner can use it without
  // being asked about the same message again.
  TCustomEdit::DefaultHandler(message);
  return message.Result;
}

// Locks nest: two locks need two unlocks before SetBounds works again, and a surplus unlock is
// ignored.
void TuiCustomInnerTextEdit::LockInnerChanges(bool Lock) {
  if (Lock)
    ++FBoundsLock;
  else if (FBoundsLock > 0)
    --FBoundsLock;
}

void TuiCustomInnerTextEdit::SafeSetFocus() {
  const bool autoSelect = TCustomEdit::GetAutoSelect();
  // With auto-select on, taking the focus would select the whole text. The scope guard puts the
  // setting back even if SetFocus throws.
  TCustomEdit::SetAutoSelect(false);
  TScopeExit restore([this, autoSelect] { TCustomEdit::SetAutoSelect(autoSelect); });
  SetFocus();
}

void TuiCustomInnerTextEdit::SetInnerValue(const TVariant& Value) {
  const String text = VarToStr(Value);
  // Only a change of letter case during completion keeps the selection, for example "abc" becoming
  // "Abc". Other texts may differ in length, so the old positions would mean nothing.
  const bool keepSelection = HandleAllocated() && FOwnerEdit->GetCompletionActive() && AnsiSameText(text, GetText()) &&
                             text != GetText();
  const Integer start = keepSelection ? GetSelStart() : 0;
  const Integer length = keepSelection ? GetSelLength() : 0;
  SetText(text);
  if (keepSelection) {
    // Start comes before length, because setting the start collapses the selection.
    SetSelStart(start);
    SetSelLength(length);
  }
}

Integer TuiCustomInnerTextEdit::GetFirstVisibleCharIndex() {
  if (!HandleAllocated()) return 0;
  // The character nearest the client origin is the first one in view; the low word of the reply
  // holds its index.
  return LOWORD(::SendMessageA(GetHandle(), EM_CHARFROMPOS, 0, 0));
}

TAlignment TuiCustomInnerTextEdit::EffectiveAlignment() const {
  // This decides the window style only. At run time the native edit may stay left-aligned while
  // PaintAlignedText shows the real alignment.
  return FUseLeftAlignmentOnEditing && !IsDesigning() ? taLeftJustify : FAlignment;
}

void TuiCustomInnerTextEdit::SetAlignment(TAlignment Value) {
  if (FAlignment == Value) return;
  FAlignment = Value;
  // Recreation is needed when the style carries the alignment. Otherwise the repaint below is
  // enough for an unfocused edit.
  if (!FUseLeftAlignmentOnEditing && HandleAllocated()) RecreateWnd();
  Invalidate();
}

void TuiCustomInnerTextEdit::SetEchoMode(TuiEditEchoMode Value) {
  if (FEchoMode == Value) return;
  FEchoMode = Value;
  if (HandleAllocated()) RecreateWnd();
}

void TuiCustomInnerTextEdit::SetPasswordChar(char Value) {
  if (FInnerPasswordChar == Value) return;
  FInnerPasswordChar = Value;
  // CreateWnd sends the character to the window only in password mode, so in normal mode it is
  // just stored.
  if (FEchoMode == eemPassword && HandleAllocated()) RecreateWnd();
}

void TuiCustomInnerTextEdit::SetUseLeftAlignmentOnEditing(bool Value) {
  if (FUseLeftAlignmentOnEditing == Value) return;
  FUseLeftAlignmentOnEditing = Value;
  // Left-aligned text gets the same style either way, so the window can stay.
  if (FAlignment != taLeftJustify && HandleAllocated()) RecreateWnd();
}

void TuiCustomInnerTextEdit::CreateParams(TCreateParams& Params) {
  TCustomEdit::CreateParams(Params);
  // The alignment bits are cleared first because ES_CENTER is 1 and ES_RIGHT is 2; a leftover from
  // the base class would mix with the one chosen below.
  Params.Style &= ~static_cast<DWORD>(ES_LEFT | ES_RIGHT | ES_CENTER | WS_CAPTION | WS_THICKFRAME | ES_PASSWORD);
  switch (EffectiveAlignment()) {
    case taRightJustify: Params.Style |= ES_RIGHT; break;
    case taCenter: Params.Style |= ES_CENTER; break;
    default: Params.Style |= ES_LEFT; break;
  }
  Params.Style |= ES_AUTOHSCROLL;
  if (FEchoMode == eemPassword) Params.Style |= ES_PASSWORD;
  Params.ExStyle &= ~static_cast<DWORD>(WS_EX_CLIENTEDGE);
}

void TuiCustomInnerTextEdit::CreateWnd() {
  TCustomEdit::CreateWnd();
  if (FEchoMode == eemPassword) {
    const bool native = AreVclThemesEnabled() && FOwnerEdit->GetStyle()->GetLookAndFeel()->GetNativeStyle();
    // The system's own mask character is kept only for a themed native look with none set
    // explicitly. It is given up where PaintAlignedText may draw the unfocused text, since that
    // uses '*' and the mask would change on focus.
    const bool systemChar = FInnerPasswordChar == 0 && native && !(FUseLeftAlignmentOnEditing && FAlignment != taLeftJustify);
    if (!systemChar)
      ::SendMessageA(GetHandle(), EM_SETPASSWORDCHAR, static_cast<Byte>(FInnerPasswordChar != 0 ? FInnerPasswordChar : '*'), 0);
  } else {
    ::SendMessageA(GetHandle(), EM_SETPASSWORDCHAR, 0, 0);
  }
  SetInnerMargins();
}

void TuiCustomInnerTextEdit::SetInnerMargins() {
  // The low word is the left margin and the high word the right one, so 0x10000 means 0 on the
  // left and 1 pixel on the right.
  if (HandleAllocated()) ::SendMessageA(GetHandle(), EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0x10000);
}

void TuiCustomInnerTextEdit::SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) {
  if (FCreatingInner || FBoundsLock > 0) return;
  TCustomEdit::SetBounds(ALeft, ATop, AWidth, AHeight);
}

TuiCustomInnerTextEdit::TPrevState TuiCustomInnerTextEdit::SaveState(bool WithText) {
  TPrevState state;
  if (!HandleAllocated()) return state;
  state.SelStart = GetSelStart();
  state.SelLength = GetSelLength();
  if (WithText) {
    state.Text = GetText();
    state.TextSaved = true;
  }
  return state;
}

bool TuiCustomInnerTextEdit::StateChanged(const TPrevState& Prev) {
  // A window lost while the key was handled counts as a change, so the key is not passed on to the
  // host afterwards. The text comparison below ignores letter case.
  if (!HandleAllocated()) return true;
  if (Prev.SelStart != GetSelStart() || Prev.SelLength != GetSelLength()) return true;
  return Prev.TextSaved && !AnsiSameText(Prev.Text, GetText());
}

void TuiCustomInnerTextEdit::KeyDown(Word& Key, TShiftState Shift) {
  FKeyHandled = false;
  // The owner goes first and consumes a key by setting it to 0. FKeyHandled then tells WndProc not
  // to offer that key to the host.
  FOwnerEdit->KeyDown(Key, Shift);
  if (Key == 0) {
    FKeyHandled = true;
    return;
  }
  TCustomEdit::KeyDown(Key, Shift);
}

void TuiCustomInnerTextEdit::KeyPress(char& Key) {
  FKeyHandled = false;
  // A tab character is dropped before the owner sees it, and is reported as handled.
  if (Key == '\t') Key = 0;
  if (Key != 0) FOwnerEdit->KeyPress(Key);
  if (Key == 0) {
    FKeyHandled = true;
    return;
  }
  // Enter and Escape are swallowed here when the base edit should not get them and beep. A
  // standalone editor with BeepOnEnter off swallows Enter, but lets Escape through unless the
  // escape flag is set; the flag is used up by this.
  if ((Key == '\r' || Key == '\x1B') &&
      (FOwnerEdit->GetInPlace() || FOwnerEdit->GetEscapeFlag() || (Key == '\r' && !FOwnerEdit->GetBeepOnEnter()))) {
    FOwnerEdit->SetEscapeFlag(false);
    Key = 0;
    FKeyHandled = true;
    return;
  }
  TCustomEdit::KeyPress(Key);
}

void TuiCustomInnerTextEdit::KeyUp(Word& Key, TShiftState Shift) {
  FKeyHandled = false;
  if (Key == VK_TAB) Key = 0;
  if (Key != 0) FOwnerEdit->KeyUp(Key, Shift);
  if (Key == 0) {
    FKeyHandled = true;
    return;
  }
  TCustomEdit::KeyUp(Key, Shift);
}

void TuiCustomInnerTextEdit::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TCustomEdit::MouseDown(Button, Shift, X, Y);
  // The flag is up only during the forwarded call, so the owner can tell that the press came from
  // the inner edit. Coordinates become the owner's: X 10 with Left 3 arrives as 13.
  FOwnerEdit->SetInnerMouseDown(true);
  TScopeExit reset([this] { FOwnerEdit->SetInnerMouseDown(false); });
  FOwnerEdit->MouseDown(Button, Shift, X + GetLeft(), Y + GetTop());
}

void TuiCustomInnerTextEdit::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  TCustomEdit::MouseMove(Shift, X, Y);
  FOwnerEdit->MouseMove(Shift, X + GetLeft(), Y + GetTop());
}

void TuiCustomInnerTextEdit::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TCustomEdit::MouseUp(Button, Shift, X, Y);
  FOwnerEdit->MouseUp(Button, Shift, X + GetLeft(), Y + GetTop());
}

bool TuiCustomInnerTextEdit::OwnerAlive() const { return FOwnerEdit != nullptr && !FOwnerEdit->IsDestroying(); }

void TuiCustomInnerTextEdit::DefaultHandler(TMessage& Message) {
  if (OwnerAlive() && FOwnerEdit->HandleInnerMessage(Message)) return;
  TCustomEdit::DefaultHandler(Message);
}

bool TuiCustomInnerTextEdit::PaintAlignedText() {
  // This test must come before BeginPaint, which validates the update region and would leave the
  // native edit nothing to paint.
  if (!FUseLeftAlignmentOnEditing || FAlignment == taLeftJustify || Focused()) return false;
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(GetHandle(), &ps);
  TScopeExit end([&] { ::EndPaint(GetHandle(), &ps); });
  String text = GetText();
  const char echo = FInnerPasswordChar != 0 ? FInnerPasswordChar : (FEchoMode == eemPassword ? '*' : 0);
  // The text is masked before measuring, so its width matches what is drawn.
  if (echo != 0) text.assign(text.size(), echo);
  RECT client;
  ::GetClientRect(GetHandle(), &client);
  HGDIOBJ oldFont = ::SelectObject(dc, GetFont()->GetHandle());
  ::SetTextColor(dc, ColorToRGB(GetFont()->GetColor()));
  ::SetBkColor(dc, ColorToRGB(GetColor()));
  const LRESULT margins = ::SendMessageA(GetHandle(), EM_GETMARGINS, 0, 0);
  const Integer left = LOWORD(margins);
  const Integer right = HIWORD(margins);
  SIZE size{};
  ::GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
  const Integer width = client.right - client.left;
  // With a width of 100, margins 0 and 1 and a text 40 wide, right alignment gives 0 + 100 - 40 -
  // 1 = 59 and centring gives (100 - 1 - 0 - 40) / 2 = 29.
  const Integer x = FAlignment == taRightJustify ? left + width - size.cx - right
                                                  : left + (width - right - left - size.cx) / 2;
  ::ExtTextOutA(dc, x, 0, ETO_CLIPPED | ETO_OPAQUE, &client, text.c_str(), static_cast<UINT>(text.size()), nullptr);
  ::SelectObject(dc, oldFont);
  return true;
}

Integer TuiCustomInnerTextEdit::GetSelLength() {
  if (FImeState > 0) return FImeSelLength;
  return HandleAllocated() ? TCustomEdit::GetSelLength() : 0;
}

Integer TuiCustomInnerTextEdit::GetSelStart() {
  if (FImeState > 0) return FImeSelStart;
  return HandleAllocated() ? TCustomEdit::GetSelStart() : 0;
}

void TuiCustomInnerTextEdit::SetSelLength(Integer Value) {
  if (!HandleAllocated()) return;
  if (FImeState > 0)
    FImeSelLength = Value;
  else
    TCustomEdit::SetSelLength(Value);
}

void TuiCustomInnerTextEdit::SetSelStart(Integer Value) {
  if (!HandleAllocated()) return;
  if (FImeState > 0)
    FImeSelStart = Value;
  else
    TCustomEdit::SetSelStart(Value);
}

void TuiCustomInnerTextEdit::WndProc(TMessage& Message) {
  // A dying editor hears nothing more from its inner edit.
  if (!OwnerAlive()) return TCustomEdit::WndProc(Message);
  if (FOwnerEdit->HandleShortCutMessage(Message)) return;
  switch (Message.Msg) {
    case WM_KEYDOWN: {
      // The snapshot has to precede the base call. Left arrow at the start of the text changes
      // neither text nor selection, so unless it was handled it goes to OnPassKeyToHost.
      const TPrevState prev = SaveState(true);
      TCustomEdit::WndProc(Message);
      Word key = static_cast<Word>(Message.WParam);
      if (key != 0 && !FKeyHandled && !StateChanged(prev) && FOwnerEdit->OnPassKeyToHost)
        FOwnerEdit->OnPassKeyToHost(FOwnerEdit, key, KeyDataToShiftState(Message.LParam));
      return;
    }
    case WM_CHAR: {
      const TPrevState prev = SaveState(true);
      TCustomEdit::WndProc(Message);
      // A double-byte character counts 2, 1, 0, so the kept selection reaches the window only
      // after its last byte. The base setters are called directly to write to the window itself.
      if (FImeState > 0 && --FImeState == 0 && FOwnerEdit->GetCompletionActive()) {
        TCustomEdit::SetSelStart(FImeSelStart);
        TCustomEdit::SetSelLength(FImeSelLength);
      }
      FOwnerEdit->SetLookupUpdateLock(false);
      // A change the owner did not handle itself ends the completion.
      if (!FKeyHandled && StateChanged(prev)) FOwnerEdit->SetCompletionActive(false);
      return;
    }
    case WM_GETDLGCODE: {
      TCustomEdit::WndProc(Message);
      Message.Result |= DLGC_WANTCHARS;
      const bool inPlace = FOwnerEdit->GetInPlace();
      // An editor in place asks for keys that a form would use for navigation; the Tab bit is
      // added only while Ctrl is up.
      if (inPlace && (::GetKeyState(VK_CONTROL) & 0x8000) == 0) Message.Result |= DLGC_WANTTAB;
      if (inPlace) Message.Result |= DLGC_WANTALLKEYS;
      return;
    }
    case WM_IME_CHAR: {
      const auto code = static_cast<unsigned>(Message.WParam);
      // 0x8140 has a high byte, so two WM_CHAR messages are expected and the lead byte is 0x81;
      // 0x41 expects one.
      FImeState = (code & 0xFF00) != 0 ? 2 : 1;
      FImeLeadChar = FImeState == 2 ? static_cast<char>((code >> 8) & 0xFF) : 0;
      // The base getters are needed because the state is already set, and the overrides would now
      // return the old kept values.
      FImeSelStart = TCustomEdit::GetSelStart();
      FImeSelLength = TCustomEdit::GetSelLength();
      break;
    }
    case WM_IME_COMPOSITION:
      if (!FOwnerEdit->DoEditing()) return;
      break;
    case EM_REPLACESEL:
      // Replacement is put to DoEditing only while the editor has the focus; otherwise it passes
      // through.
      if (FOwnerEdit->Focused() && !FOwnerEdit->DoEditing()) return;
      break;
    case EM_SETSEL:
      // The window is updated first, so the handler reads the new selection.
      TCustomEdit::WndProc(Message);
      if (FOnSelChange) FOnSelChange(this);
      return;
    case WM_CLEAR:
      // The native clear never runs: the owner deletes the text, with the action marked as the
      // user's for the length of the call.
      if (!TCustomEdit::GetReadOnly()) {
        FOwnerEdit->SetUserAction(true);
        TScopeExit reset([this] { FOwnerEdit->SetUserAction(false); });
        FOwnerEdit->DeleteSelectedText();
      }
      return;
    case WM_UNDO:
      // Undo brings back the text as the native edit remembers it, so the owner's formatting is
      // applied afterwards.
      TCustomEdit::WndProc(Message);
      FOwnerEdit->ReapplyTextFormat();
      return;
    case WM_SIZE:
    case WM_SETFONT:
      TCustomEdit::WndProc(Message);
      // Resizing or a new font can reset the native margins, so they are sent again.
      SetInnerMargins();
      return;
    case WM_PAINT:
      if (PaintAlignedText()) {
        Message.Result = 0;
        return;
      }
      break;
    case WM_ERASEBKGND:
      // Erasing is reported as done to avoid flicker; PaintAlignedText fills the background with
      // ETO_OPAQUE.
      Message.Result = 1;
      return;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      TCustomEdit::WndProc(Message);
      if (Message.Msg == WM_SETFOCUS)
        ApplyImeSettings(GetHandle(), FImeMode, FImeName, FImeSettingsState);
      else
        ResetImeSettings(FImeSettingsState);
      // WParam names the window that lost the focus. If it is the editor itself, the focus only
      // moved inward and no change is reported.
      if (!IsDestroying() && !(Message.Msg == WM_SETFOCUS && FOwnerEdit->HandleAllocated() &&
                               reinterpret_cast<HWND>(Message.WParam) == FOwnerEdit->GetHandle()))
        FOwnerEdit->InnerFocusChanged();
      return;
    default: break;
  }
  TCustomEdit::WndProc(Message);
}

bool TuiCustomInnerTextEdit::HasFocusedWindow() { return HandleAllocated() && ::GetFocus() == GetHandle(); }

void TuiCustomInnerTextEdit::SetImeMode(TImeMode Value) {
  if (FImeMode == Value) return;
  FImeMode = Value;
  if (HasFocusedWindow()) ApplyImeSettings(GetHandle(), FImeMode, FImeName, FImeSettingsState);
}

void TuiCustomInnerTextEdit::SetImeName(const TImeName& Value) {
  if (FImeName == Value) return;
  FImeName = Value;
  if (!HasFocusedWindow()) return;
  // The layout of the old name goes before the new one is looked for.
  ResetImeSettings(FImeSettingsState);
  ApplyImeSettings(GetHandle(), FImeMode, FImeName, FImeSettingsState);
}
