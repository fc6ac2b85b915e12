/*
 * Implements a text editor with a popup window that opens by button, key, click, typing or paste.
 * Opening is split in two: DropDown leads through InitPopup, CanDropDown and PreparePopup to a
 * posted UI_POPUP_SHOW, and the window's after-show callback then calls PopupShown. CloseDropDown
 * may first take the list's selection, and the after-close callback ends in PopupClosed, which
 * raises the closing events. FPopupInitialized pairs InitPopup with FinalizePopup, and
 * FCloseReason carries the reason to those events. The view data draws from flags that
 * CreateViewData copies out of the editor.
 */
#include "uiDropDownEdit.h"

#include <algorithm>

#include "platform/rtl/ScopeExit.h"
#include "gxPlatform.h"
#include "uiGeometry.h"
#include "uiWindowUtils.h"
#include "uiContainerRoutines.h"
#include "uiTextEditLookupData.h"

namespace {

// These reasons commit the list's current item. KeyDown passes crClose for Alt+Up, Alt+Down and
// F4; crCancel and crUnknown leave the value as it is.
bool takesSelection(Integer Reason) { return Reason == crTab || Reason == crClose || Reason == crEnter; }

}  // namespace

// ---------------------------------------------------------------- properties

TuiCustomDropDownEditProperties::TuiCustomDropDownEditProperties(TPersistent* AOwner)
    : TuiCustomMaskEditProperties(AOwner) {}

void TuiCustomDropDownEditProperties::Initialize() {
  TuiCustomMaskEditProperties::Initialize();
  FDropButtonIndex = GetDropButtonIndex();
  // Existing buttons are kept. An empty collection gets one bkDown button at position 0, which
  // DropButton finds when FDropButtonIndex is 0.
  if (GetButtons()->GetCount() == 0) GetButtons()->Add()->SetKind(bkDown);
}

// Returns null when the index lies outside the collection, for example index 1 with a single
// button, so callers have to test the result.
TuiEditButton* TuiCustomDropDownEditProperties::DropButton() {
  TuiEditButtons* buttons = GetButtons();
  if (buttons == nullptr || FDropButtonIndex < 0 || FDropButtonIndex >= buttons->GetCount()) return nullptr;
  return buttons->GetButton(FDropButtonIndex);
}

// Keeps the button's kind in step with its picture: a non-empty glyph forces bkGlyph, and bkGlyph
// without a picture falls back to bkDown. Any other kind without a picture is left alone.
void TuiCustomDropDownEditProperties::CheckDropButtonKind() {
  TuiEditButton* button = DropButton();
  if (button == nullptr) return;
  TBitmap* glyph = button->PeekGlyph();
  if (glyph != nullptr && !glyph->GetEmpty())
    button->SetKind(bkGlyph);
  else if (button->GetKind() == bkGlyph)
    button->SetKind(bkDown);
}

TBitmap* TuiCustomDropDownEditProperties::GetButtonGlyph() {
  TuiEditButton* button = DropButton();
  return button != nullptr ? button->GetGlyph() : nullptr;
}

void TuiCustomDropDownEditProperties::SetButtonGlyph(TBitmap* Value) {
  TuiEditButton* button = DropButton();
  if (button == nullptr) return;
  button->SetGlyph(Value);
  CheckDropButtonKind();
}

// The kind is corrected first, so the owner is notified with the button already in its final
// state.
void TuiCustomDropDownEditProperties::NotifyOwnerChanged() {
  CheckDropButtonKind();
  TuiCustomMaskEditProperties::NotifyOwnerChanged();
}

TAlignment TuiCustomDropDownEditProperties::GetPopupAlignment() const {
  switch (FDropAlignHorz) {
    case pxaRight: return taRightJustify;
    case pxaCenter: return taCenter;
    default: return taLeftJustify;
  }
}

void TuiCustomDropDownEditProperties::SetPopupAlignment(TAlignment Value) {
  const TuiPopupXAlign align = Value == taRightJustify ? pxaRight : Value == taCenter ? pxaCenter : pxaLeft;
  SetField(FDropAlignHorz, align);
}

// Unlike the width, a height of 0 has no special meaning here and is raised too: with a minimum of
// 100, both 0 and 60 are stored as 100.
void TuiCustomDropDownEditProperties::SetPopupHeight(Integer Value) { FPopupHeight = std::max(Value, FPopupMinHeight); }

// Zero stays outside the minimum. With a minimum of 100, -5 becomes 0, 0 stays 0, 40 becomes 100
// and 150 stays 150.
void TuiCustomDropDownEditProperties::SetPopupWidth(Integer Value) {
  if (Value < 0) Value = 0;
  if (Value > 0) Value = std::max(Value, FPopupMinWidth);
  FPopupWidth = Value;
}

// Reapplies the height so that it never falls below the new minimum. Lowering the minimum does not
// bring an earlier height back: 60 raised to 100 stays 100 when the minimum drops to 20.
void TuiCustomDropDownEditProperties::SetPopupMinHeight(Integer Value) {
  FPopupMinHeight = std::max(Value, 0);
  SetPopupHeight(FPopupHeight);
}

// A width of 0 survives a new minimum, because SetPopupWidth raises only positive values.
void TuiCustomDropDownEditProperties::SetPopupMinWidth(Integer Value) {
  FPopupMinWidth = std::max(Value, 0);
  SetPopupWidth(FPopupWidth);
}

// Returns a factory and not a window; CreatePopupWindow calls it with the editor as owner and
// keeps the result in FPopupWindow.
TuiEditPopupWindowClass TuiCustomDropDownEditProperties::GetPopupWindowClass() {
  return [](TControl* Owner) -> TuiCustomEditPopupWindow* { return new TuiCustomEditPopupWindow(Owner); };
}

TuiCustomEditViewDataClass TuiCustomDropDownEditProperties::GetViewDataClass() {
  return [](TuiCustomEditProperties* P, TuiCustomEditStyle* S, bool I) -> TuiCustomEditViewData* {
    return new TuiCustomDropDownEditViewData(P, S, I);
  };
}

void TuiCustomDropDownEditProperties::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TuiCustomDropDownEditProperties*>(Source);
  // A source of another class has no drop-down settings to copy, so the base alone deals with it.
  if (source == nullptr) return TuiCustomMaskEditProperties::Assign(Source);
  LockUpdates();
  // The guard ends the update lock on every way out, also when a setter throws.
  TScopeExit unlock([this] { UnlockUpdates(); });
  TuiCustomMaskEditProperties::Assign(Source);
  TuiEditButton* button = source->DropButton();
  SetButtonGlyph(button != nullptr ? button->PeekGlyph() : nullptr);
  FDropButtonIndex = source->FDropButtonIndex;
  FImmediateDropDown = source->FImmediateDropDown;
  FImmediatePopup = source->FImmediatePopup;
  FPopupAutoSize = source->FPopupAutoSize;
  SetPopupClientEdge(source->FPopupClientEdge);
  FDropDirection = source->FDropDirection;
  SetField(FDropAlignHorz, source->FDropAlignHorz);
  FDropAlignVert = source->FDropAlignVert;
  // The minimums go in before the sizes, because the size setters clamp against them. With an old
  // minimum of 200 still in place, a source height of 100 would be stored as 200.
  FPopupMinHeight = source->FPopupMinHeight;
  FPopupMinWidth = source->FPopupMinWidth;
  SetPopupHeight(source->FPopupHeight);
  SetPopupWidth(source->FPopupWidth);
  SetPopupSizeable(source->FPopupSizeable);
  SetPopupSysPanelStyle(source->FPopupSysPanelStyle);
  FPostPopupValueOnTab = source->FPostPopupValueOnTab;
  OnCloseQuery = source->OnCloseQuery;
  OnCloseUp = source->OnCloseUp;
  OnInitPopup = source->OnInitPopup;
  OnPopup = source->OnPopup;
  OnPopupClosed = source->OnPopupClosed;
}

// ---------------------------------------------------------------- view data

bool TuiCustomDropDownEditViewData::IsDropButton(TuiCustomEditViewInfo* ViewInfo, Integer ButtonIndex) {
  // ButtonIndex counts the buttons in the view, while the drop index refers to the button
  // collection, so the Index kept in the view button is compared. View button 0 with Index 1 is
  // the drop button when the drop index is 1.
  auto* properties = dynamic_cast<TuiCustomDropDownEditProperties*>(Properties);
  return properties != nullptr && ButtonIndex >= 0 && ButtonIndex < ViewInfo->ButtonCount() &&
         ViewInfo->ButtonAt(ButtonIndex)->Index == properties->GetDropButtonIndexValue();
}

void TuiCustomDropDownEditViewData::CalculateLayout(TuiCanvas* Canvas, const TRect& ABounds, const TPoint& P,
                                                    Integer Button, TShiftState Shift,
                                                    TuiCustomEditViewInfo* ViewInfo, bool IsMouseEvent) {
  // Set ahead of the base layout so that an IsButtonDown call made during it reads the current
  // value.
  ArrowStaysDown = NativeStyle && IsWinVistaOrLater;
  TuiCustomTextEditViewData::CalculateLayout(Canvas, ABounds, P, Button, Shift, ViewInfo, IsMouseEvent);
  auto* vi = dynamic_cast<TuiCustomTextEditViewInfo*>(ViewInfo);
  if (vi == nullptr) return;
  vi->PopupShown = PopupOpen;
  const TuiTextEditingStyle style = TextProperties()->GetEditingStyle();
  auto* text = dynamic_cast<TuiCustomTextEdit*>(Edit);
  // Type-ahead in a fixed list shows its own progress in the text, so an active completion
  // switches the selection bar off below.
  const bool typingAhead =
      text != nullptr && style == tesFixedList && TextProperties()->GetTypeAheadInFixedList() && text->GetCompletionActive();
  // The bar marks a focused, closed fixed list. It is left out in place, on a transparent editor,
  // and with native style on Vista or later.
  bool bar = !IsInplace && !typingAhead;
  if (bar)
    bar = style == tesFixedList && Focused && !vi->Transparent && !PopupOpen && !(NativeStyle && IsWinVistaOrLater);
  vi->SelectionBarVisible = bar;
}

bool TuiCustomDropDownEditViewData::IsButtonDown(TuiCustomEditViewInfo* ViewInfo, Integer ButtonIndex) {
  if (TuiCustomTextEditViewData::IsButtonDown(ViewInfo, ButtonIndex)) return true;
  // Keeps the drop button drawn as pressed while the popup is open, but only where ArrowStaysDown
  // is set, that is with native style on Vista or later.
  return Edit != nullptr && (PopupOpen || HotWhileOpen) && ArrowStaysDown && IsDropButton(ViewInfo, ButtonIndex);
}

bool TuiCustomDropDownEditViewData::CanPressButton(TuiCustomEditViewInfo* ViewInfo, Integer ButtonIndex) {
  // Refuses a press on the drop button while HotWhileOpen is set, so that the click which closes
  // the popup does not open it again.
  return !(HotWhileOpen && IsDropButton(ViewInfo, ButtonIndex));
}

Integer TuiCustomDropDownEditViewData::GetNativeEditState() {
  const Integer state = TuiCustomTextEditViewData::GetNativeEditState();
  // For a closed fixed list, state 3 from the base is replaced by 2 when the mouse is over the
  // editor and by 1 otherwise. With the popup open, 3 is kept.
  if (state == 3 && TextProperties()->GetEditingStyle() == tesFixedList && !PopupOpen)
    return ControlStateSet.Contains(cstHot) ? 2 : 1;
  return state;
}

// ---------------------------------------------------------------- popup look and feel

TuiEditPopupControlLookAndFeel::TuiEditPopupControlLookAndFeel(TuiCustomDropDownEdit* AEdit)
    : TuiLookAndFeel(AEdit), FEdit(AEdit) {
  // Start from the base values, so that the first Refresh reports just what differs from them.
  FKind = TuiLookAndFeel::GetKind();
  FNativeStyle = TuiLookAndFeel::GetNativeStyle();
  FSkinName = TuiLookAndFeel::GetSkinName();
}

// In place, the kind comes from the editor's style. Otherwise it follows the drawing style of the
// first visible button, so popup and button match; an editor without view info or buttons gets
// lfStandard.
TuiLookAndFeelKind TuiEditPopupControlLookAndFeel::GetEffectiveKind() const {
  if (FEdit->GetInPlace()) return FEdit->Style()->GetLookAndFeel()->GetKind();
  TuiCustomEditViewInfo* vi = FEdit->ViewInfo();
  if (vi == nullptr || vi->ButtonCount() == 0) return lfStandard;
  switch (vi->ButtonAt(0)->Style) {
    case btsDefault:
    case bts3D: return lfStandard;
    case btsUltraFlat: return lfUltraFlat;
    case btsOffice11: return lfOffice11;
    default: return lfFlat;
  }
}

bool TuiEditPopupControlLookAndFeel::GetEffectiveNativeStyle() const {
  return FEdit->ViewInfo() != nullptr && FEdit->ViewInfo()->UseNativeStyle;
}

TgxSkinName TuiEditPopupControlLookAndFeel::GetEffectiveSkinName() const {
  return FEdit->Style()->GetLookAndFeel()->GetSkinName();
}

void TuiEditPopupControlLookAndFeel::Refresh() {
  TuiLookAndFeelValues changed;
  const TuiLookAndFeelKind kind = GetEffectiveKind();
  const bool native = GetEffectiveNativeStyle();
  const TgxSkinName skin = GetEffectiveSkinName();
  if (kind != FKind) changed.Include(lfvKind);
  if (native != FNativeStyle) changed.Include(lfvNativeStyle);
  if (skin != FSkinName) changed.Include(lfvSkinName);
  // The new values are stored before MasterChanged, so a Refresh nested in the notification
  // compares against them and does not report the same change again.
  FKind = kind;
  FNativeStyle = native;
  FSkinName = skin;
  if (!changed.Empty()) MasterChanged(this, changed);
}

// ---------------------------------------------------------------- editor

TuiCustomDropDownEdit::TuiCustomDropDownEdit(TComponent* AOwner, bool AInPlace,
                                             TuiCustomEditPropertiesClass APropertiesClass)
    : TuiCustomMaskEdit(AOwner, AInPlace, APropertiesClass != nullptr ? APropertiesClass : GetPropertiesClass()) {
  FPopupLookAndFeel = std::make_unique<TuiEditPopupControlLookAndFeel>(this);
  FPopupLookAndFeel->OnChangeNotify = [this](TuiLookAndFeel*, TuiLookAndFeelValues) {
    HandlePopupLookAndFeelChange();
  };
  // At design time no popup window exists, which is why methods such as OpenPopup and DestroyWnd
  // test FPopupWindow first.
  if (!GetComponentState().Contains(csDesigning)) CreatePopupWindow();
}

TuiCustomDropDownEdit::~TuiCustomDropDownEdit() {
  // Takes a queued show out while the popup window still has its handle, so that nothing opens
  // during destruction.
  CancelPendingShow();
  // The popup frees the controls it holds; the lookup's list is not its.
  if (GetLookupData() != nullptr && GetLookupData()->GetListControl() != nullptr && FPopupWindow &&
      GetLookupData()->GetListControl()->GetParent() == FPopupWindow.get())
    GetLookupData()->GetListControl()->SetParent(nullptr);
  // Freed in the destructor body, while the members that the window's callbacks reach through the
  // captured editor still exist.
  FPopupWindow.reset();
  FPopupLookAndFeel.reset();
}

bool TuiCustomDropDownEdit::IsPopupVisible() { return FPopupWindow != nullptr && FPopupWindow->IsOpen(); }

bool TuiCustomDropDownEdit::IsDropButtonIndex(Integer VisibleIndex) {
  TuiCustomEditViewInfo* vi = ViewInfo();
  return VisibleIndex >= 0 && VisibleIndex < vi->ButtonCount() &&
         vi->ButtonAt(VisibleIndex)->Index == ActiveProperties()->GetDropButtonIndexValue();
}

void TuiCustomDropDownEdit::CreatePopupWindow() {
  TuiCustomDropDownEditProperties* properties = ActiveProperties();
  FPopupWindow.reset(properties->GetPopupWindowClass()(this));
  FPopupWindow->SetGrabsFocus(properties->PopupTakesFocus());
  FPopupWindow->SetTopmostLikeParent(!GetInPlace());
  // With the editor's look and feel as its master, the popup's style follows the editor's.
  if (TuiLookAndFeel* lf = FPopupWindow->GetPopupStyle()->GetLookAndFeel())
    lf->SetMasterLookAndFeel(Style()->GetLookAndFeel());
  FPopupWindow->SetBiDiMode(GetBiDiMode());
  FPopupWindow->OnCloseQuery = [this](TObject*, bool& CanClose) {
    // The handlers share one CanClose, so a later handler sees the answer of an earlier one and
    // can overrule it.
    ForEachPropertiesOf<TuiCustomDropDownEditProperties>(this, [&](TuiCustomDropDownEditProperties* p) {
      if (p->OnCloseQuery) p->OnCloseQuery(this, CanClose);
    });
  };
  FPopupWindow->OnAfterClose = [this](TObject*) { PopupClosed(); };
  FPopupWindow->OnAfterShow = [this](TObject*) { PopupShown(); };
  FPopupWindow->OnBeforeClose = [](TObject*) {};
  FPopupWindow->OnBeforeShow = [](TObject*) {};
}

void TuiCustomDropDownEdit::CreateHandle() {
  TuiCustomMaskEdit::CreateHandle();
  AttachPopupContent();
}

void TuiCustomDropDownEdit::DestroyWnd() {
  if (FPopupWindow) {
    CloseDropDown(crUnknown);
    // Needed for an opening that was prepared but not yet shown: CloseDropDown returns at once
    // then, since the popup is not visible. After a normal close the flag is already clear and
    // this does nothing.
    FinalizePopup();
    FPopupWindow->ReleaseWindow();
  }
  TuiCustomMaskEdit::DestroyWnd();
}

bool TuiCustomDropDownEdit::IsShowPending() {
  if (!FPopupWindow || !FPopupWindow->HandleAllocated()) return false;
  MSG msg;
  // PM_NOREMOVE only looks: the message has to stay in the queue, because it is what opens the
  // popup.
  return ::PeekMessageA(&msg, FPopupWindow->GetHandle(), UI_POPUP_SHOW, UI_POPUP_SHOW, PM_NOREMOVE) != FALSE;
}

void TuiCustomDropDownEdit::CancelPendingShow() {
  if (!FPopupWindow || !FPopupWindow->HandleAllocated()) return;
  // A removed show never reaches the window, so its after-close callback will not come either.
  // PopupClosed is called here instead, to undo InitPopup and raise the closing events.
  if (RemovePendingMessages(FPopupWindow->GetHandle(), UI_POPUP_SHOW, UI_POPUP_SHOW, true)) PopupClosed();
}

// ---------------------------------------------------------------- opening

void TuiCustomDropDownEdit::DropDown(bool Open) {
  if (Open == IsPopupVisible()) return;
  if (!Open) return CloseDropDown(crUnknown);
  // The popup is not visible until the posted message is handled; a second request in that gap
  // would prepare it again and post another show.
  if (IsShowPending()) return;
  OpenPopup();
}

void TuiCustomDropDownEdit::OpenPopup() {
  if (!FPopupWindow || !HandleAllocated() || !::IsWindowVisible(GetHandle())) return;
  // Handlers of OnInitPopup may fill the list, so they run before CanDropDown decides. A refusal
  // has to undo the initialization, or the next opening would skip those handlers.
  InitPopup();
  if (!CanDropDown()) return FinalizePopup();
  PreparePopup();
  // The post below needs a window handle. Posting lets the current key or mouse message finish
  // before the popup appears.
  FPopupWindow->HandleNeeded();
  FPopupWindow->SetInitialFocus(GetPopupFocusedControl());
  ::PostMessageA(FPopupWindow->GetHandle(), UI_POPUP_SHOW, 0, 0);
}

void TuiCustomDropDownEdit::InitPopup() {
  if (FPopupInitialized) return;
  // Set before the handlers run, so that one which calls DropDown does not start them again.
  FPopupInitialized = true;
  // If a handler throws, the flag is cleared and the next opening starts afresh; Dismiss keeps it
  // set once the handlers have succeeded.
  TScopeExit clear([this] { FPopupInitialized = false; });
  ForEachPropertiesOf<TuiCustomDropDownEditProperties>(this, [this](TuiCustomDropDownEditProperties* p) {
    if (p->OnInitPopup) p->OnInitPopup(this);
  });
  clear.Dismiss();
  // Comes after the handlers, so the lookup opens with whatever items they have set.
  if (GetLookupData() != nullptr) GetLookupData()->ListOpening();
}

void TuiCustomDropDownEdit::FinalizePopup() {
  // Acts once for each InitPopup, so the various closing paths may all call it.
  if (!FPopupInitialized) return;
  FPopupInitialized = false;
  if (GetLookupData() != nullptr) GetLookupData()->SyncListToActiveKey();
}

void TuiCustomDropDownEdit::DoPopup() {
  // CloseDropDown records a reason only while this is crUnknown, so without the reset the previous
  // reason would be reported for this popup too.
  FCloseReason = crUnknown;
  ForEachPropertiesOf<TuiCustomDropDownEditProperties>(this, [this](TuiCustomDropDownEditProperties* p) {
    if (p->OnPopup) p->OnPopup(this);
  });
}

void TuiCustomDropDownEdit::PopupShown() {
  UpdateMouseState(false);
  // The list is placed in a freshly calculated client area before the OnPopup handlers run, so
  // they find it in its final place.
  FPopupWindow->CalculateViewInfo();
  SetPopupContentBounds(FPopupWindow->ViewInfo()->ClientArea);
  DoPopup();
  UpdateDisplayedText();
}

// The list gets the focus only if the popup is meant to take it and has a list; otherwise the
// inner edit keeps it. Without an inner edit the result is null, which the callers that forward
// characters test for.
TWinControl* TuiCustomDropDownEdit::GetPopupFocusedControl() {
  TuiCustomDropDownEditProperties* properties = ActiveProperties();
  if (GetLookupData() != nullptr && properties->HasPopupList() && properties->PopupTakesFocus())
    if (auto* list = dynamic_cast<TWinControl*>(GetLookupData()->GetListControl())) return list;
  return GetInnerEdit() != nullptr ? GetInnerEdit()->GetControl() : nullptr;
}

void TuiCustomDropDownEdit::AttachPopupContent() {
  if (GetLookupData() == nullptr || !FPopupWindow || GetComponentState().Contains(csDesigning)) return;
  if (ActiveProperties()->HasPopupList()) GetLookupData()->PrepareListBox(FPopupWindow.get());
}

void TuiCustomDropDownEdit::SetPopupContentBounds(const TRect& R) {
  if (GetLookupData() != nullptr) GetLookupData()->PositionList(R);
}

// Gives the editor's rectangle in its parent's coordinates, with 3 pixels added at the right for a
// shadow. An inner rectangle of 0, 0, 100, 20 in an editor at 10, 30 with a shadow becomes 10, 30,
// 113, 50.
void TuiCustomDropDownEdit::GetOwnerRect(TRect& R) {
  R = GetInplaceRect();
  // The in-place rectangle counts only when it has an area; otherwise the inner control's
  // rectangle is used.
  if (!GetInPlace() || IsRectEmptyOrInverted(R)) GetInnerControlRect(R);
  if (ViewInfo()->ShadowOn) R.Right += 3;
  R = TRect{R.Left + GetLeft(), R.Top + GetTop(), R.Right + GetLeft(), R.Bottom + GetTop()};
}

void TuiCustomDropDownEdit::ApplyPopupSettings() {
  TuiCustomDropDownEditProperties* p = ActiveProperties();
  TuiCustomEditPopupWindow* w = FPopupWindow.get();
  w->AnchorControl = GetParent();
  w->OpenDirection = p->GetDropDirection();
  w->HorzPlacement = p->GetDropAlignHorz();
  w->VertPlacement = p->GetDropAlignVert();
  w->SetHasClientEdge(p->GetPopupClientEdge());
  w->MinPopupHeight = p->GetPopupMinHeight();
  w->MinPopupWidth = p->GetPopupMinWidth();
  w->FitContent = p->GetPopupAutoSize();
  w->SetIsSizeable(p->GetPopupSizeable());
  w->SetHasSysPanel(p->GetPopupSysPanelStyle());
  auto* data = dynamic_cast<TuiCustomDropDownEditData*>(GetEditData());
  // An in-place editor with a sizeable popup takes the size from its edit data, where
  // StorePopupSize puts it. Other cases read the size from the properties.
  if (GetInPlace() && p->GetPopupSizeable() && data != nullptr) {
    w->PreferredWidth = data->StoredWidth;
    w->PreferredHeight = data->StoredHeight;
  } else {
    w->PreferredWidth = p->GetPopupWidth();
    w->PreferredHeight = p->GetPopupHeight();
  }
  auto* style = dynamic_cast<TuiCustomEditStyle*>(Style());
  w->SetHasCloseButton(style != nullptr && style->GetPopupCloseGlyph());
  w->SetFrameStyle(ViewInfo()->PopupBorderStyle);
  w->SetNativeLook(ViewInfo()->UseNativeStyle);
  w->SetHasShadow(ViewInfo()->ShadowOn);
}

void TuiCustomDropDownEdit::PreparePopup() {
  TuiCustomEditPopupWindow* w = FPopupWindow.get();
  // Set again on each run, since the properties may have changed after the window was created.
  w->SetGrabsFocus(ActiveProperties()->PopupTakesFocus());
  AttachPopupContent();
  // The settings must be on the window before its size and position are worked out, because they
  // include the minimums, the preferred size and the placement.
  ApplyPopupSettings();
  TPoint p;
  {
    w->PositioningLock = true;
    // The inner block ends the lock before ApplyBounds, so the window is moved once, with the
    // corrected position.
    TScopeExit unlock([w] { w->PositioningLock = false; });
    w->AdjustClientSize();
    p = w->CalculatePosition();
    w->CorrectBoundsToWorkArea(p);
  }
  // p is the top left corner and the size is the window's own: p at 40, 60 with a window of 120 by
  // 200 gives 40, 60, 160, 260.
  w->ApplyBounds(TRect{p.X, p.Y, p.X + w->GetWidth(), p.Y + w->GetHeight()});
  SetPopupContentBounds(w->ViewInfo()->ClientArea);
  w->UpdateWindowRegion();
  if (IsWinXPOrLater)
    if (TCustomForm* form = GetParentForm(this)) {
      w->SetAlphaBlend(form->GetAlphaBlend());
      w->SetAlphaBlendValue(form->GetAlphaBlendValue());
      w->SetTransparentColor(form->GetTransparentColor());
      w->SetTransparentColorValue(form->GetTransparentColorValue());
    }
}

void TuiCustomDropDownEdit::UpdateHotWhileOpen() {
  // Apart from PopupClosed without a handle, this is recomputed in RefreshContainer on mouse
  // events. The flag can therefore outlast the popup for a moment, which lets MouseDown ignore the
  // click that closed it.
  FHotWhileOpen = IsPopupVisible() && ViewInfo()->StateFlags.Contains(cstHot);
}

// ---------------------------------------------------------------- closing

void TuiCustomDropDownEdit::CloseDropDown(Integer Reason) {
  if (!IsPopupVisible()) return;
  // The first reason wins: a nested close made while this one is running does not replace it.
  if (FCloseReason == crUnknown) FCloseReason = Reason;
  {
    SetChangeEventsLock(true);
    // Change events are held while the selection is taken and posted, and let go before
    // ClosePopup, so the value is settled when the popup closes.
    TScopeExit unlock([this] { SetChangeEventsLock(false, true); });
    if (takesSelection(Reason)) {
      if (TuiCustomTextEditLookupData* lookup = GetLookupData()) {
        const Integer before = lookup->GetActiveKey();
        // Guards end in reverse order, so the click lock is released before this comparison runs
        // and the click it raises is not held back. An unchanged key, such as 3 before and after,
        // raises nothing.
        TScopeExit compare([this, lookup, before] {
          if (GetValueModified() && lookup->GetActiveKey() != before) FlagModifiedAndClick();
        });
        AdjustClickLock(true);
        TScopeExit clickUnlock([this] { AdjustClickLock(false); });
        lookup->SelectItem();
      }
      if (ActiveProperties()->ImmediatePost && CanPostImmediately()) PostValue(true);
    }
  }
  FPopupWindow->ClosePopup();
}

void TuiCustomDropDownEdit::PopupClosed() {
  FinalizePopup();
  if (ActiveProperties()->GetEditingStyle() == tesFixedList) UpdateMouseState(false);
  DoCloseUp();
  UpdateMouseState(false);
  // Without a window no mouse event will come to refresh the flag, so it is recomputed here.
  if (!HandleAllocated()) UpdateHotWhileOpen();
}

void TuiCustomDropDownEdit::DoCloseUp() {
  // Copied first, because a handler may lead to a new opening, which resets FCloseReason.
  const Integer reason = FCloseReason;
  ForEachPropertiesOf<TuiCustomDropDownEditProperties>(this, [&](TuiCustomDropDownEditProperties* p) {
    if (p->OnPopupClosed) p->OnPopupClosed(this, reason);
  });
  // A separate pass, so that each OnPopupClosed handler has run before the first OnCloseUp.
  ForEachPropertiesOf<TuiCustomDropDownEditProperties>(this, [this](TuiCustomDropDownEditProperties* p) {
    if (p->OnCloseUp) p->OnCloseUp(this);
  });
}

void TuiCustomDropDownEdit::DoExit() {
  // crUnknown means that leaving the editor closes the list without taking its current item.
  CloseDropDown(crUnknown);
  FocusChanged();
  TuiCustomMaskEdit::DoExit();
}

void TuiCustomDropDownEdit::FocusChanged() {
  TuiCustomMaskEdit::FocusChanged();
  // A popup that takes the focus is excepted: the editor loses the focus when it opens, and this
  // would close it at once.
  if (FPopupWindow && !ActiveProperties()->PopupTakesFocus() && IsPopupVisible() && !Focused())
    CloseDropDown(crUnknown);
}

bool TuiCustomDropDownEdit::DeactivateInplace() {
  if (IsPopupVisible()) CloseDropDown(crUnknown);
  // AttachEditData reads this back to restore FPopupResized when the data is attached again.
  if (auto* data = dynamic_cast<TuiCustomDropDownEditData*>(GetEditData())) data->PopupSized = FPopupResized;
  const bool result = TuiCustomMaskEdit::DeactivateInplace();
  // A show still in the queue must not open the popup after the in-place editor has been
  // deactivated.
  CancelPendingShow();
  return result;
}

// ---------------------------------------------------------------- size memory

TuiCustomEditDataClass TuiCustomDropDownEdit::GetEditDataClass() {
  return [](TuiCustomEdit* Edit) -> TuiCustomEditData* { return new TuiCustomDropDownEditData(Edit); };
}

void TuiCustomDropDownEdit::InitializeEditData() {
  auto* data = dynamic_cast<TuiCustomDropDownEditData*>(GetEditData());
  if (data == nullptr) return;
  data->PopupSized = false;
  // Seeds the stored size from the properties, because ApplyPopupSettings reads it at the first
  // in-place opening, before the user has resized anything.
  data->StoredWidth = ActiveProperties()->GetPopupWidth();
  data->StoredHeight = ActiveProperties()->GetPopupHeight();
}

void TuiCustomDropDownEdit::AttachEditData(TuiCustomEditData*& Data) {
  TuiCustomMaskEdit::AttachEditData(Data);
  auto* data = dynamic_cast<TuiCustomDropDownEditData*>(GetEditData());
  // A remembered resize counts only while the popup is still sizeable.
  FPopupResized = data != nullptr && data->PopupSized && ActiveProperties()->GetPopupSizeable();
  // Opening comes last, since the popup's stored size is read from the data attached above.
  if (ActiveProperties()->GetImmediatePopup()) DropDown(true);
}

void TuiCustomDropDownEdit::ActivateByKey(char Key, TuiCustomEditData*& Data) {
  TuiCustomMaskEdit::ActivateByKey(Key, Data);
  TuiCustomDropDownEditProperties* p = ActiveProperties();
  // The step through unsigned char keeps codes above 127 from being sign-extended: 0xE9 becomes
  // 233 and not 65513.
  const Word key = static_cast<Word>(static_cast<unsigned char>(Key));
  // With ImmediatePopup the opening is left to AttachEditData. CanKeyPostValue answers true when
  // the popup does not take the focus, so the code below serves popups that do.
  if (!IsPrintableCharCode(Key) || !p->GetImmediateDropDown() || p->GetImmediatePopup() || CanKeyPostValue(key))
    return;
  DropDown(true);
  // Posted to the same window after the show message, so the character arrives once the popup has
  // been asked to open.
  if (CanDropDown() && GetPopupFocusedControl() != nullptr && FPopupWindow->HandleAllocated())
    ::PostMessageA(FPopupWindow->GetHandle(), UI_DROPDOWN_PASSCHAR, key, 0);
}

void TuiCustomDropDownEdit::StorePopupSize() {
  TuiCustomDropDownEditProperties* p = ActiveProperties();
  if (!p->GetPopupSizeable()) return;
  auto* data = dynamic_cast<TuiCustomDropDownEditData*>(GetEditData());
  // In place, the size belongs to the edit data and the properties stay untouched. Otherwise it
  // goes into the properties, whose setters raise it to the minimums.
  if (GetInPlace() && data != nullptr) {
    data->PopupSized = true;
    data->StoredWidth = FPopupWindow->GetWidth();
    data->StoredHeight = FPopupWindow->GetHeight();
  } else {
    p->SetPopupWidth(FPopupWindow->GetWidth());
    p->SetPopupHeight(FPopupWindow->GetHeight());
  }
}

void TuiCustomDropDownEdit::HandlePropertiesChange(TuiCustomEditProperties* AProperties) {
  if (FPopupWindow) {
    if (!ActiveProperties()->GetPopupSizeable()) FPopupResized = false;
    // An open popup is prepared again so that the new settings apply to it at once.
    if (IsPopupVisible()) PreparePopup();
  }
  TuiCustomMaskEdit::HandlePropertiesChange(AProperties);
}

// ---------------------------------------------------------------- keys and mouse

void TuiCustomDropDownEdit::KeyDown(Word& Key, TShiftState Shift) {
  const bool alt = Shift.Contains(ssAlt);
  // Alt+Up, Alt+Down and plain F4 toggle the popup. Alt+F4 is left out because Windows uses it to
  // close the window.
  if (((Key == VK_UP || Key == VK_DOWN) && alt) || (Key == VK_F4 && !alt)) {
    if (IsPopupVisible())
      CloseDropDown(crClose);
    else
      DropDown(true);
    Key = 0;
    return;
  }
  if ((Key == VK_RETURN || Key == VK_ESCAPE) && !alt && IsPopupVisible()) {
    SetEscapeFlag(true);
    SetUserAction(true);
    {
      TScopeExit reset([this] { SetUserAction(false); });
      // Enter commits the list's item only if DoEditing agrees; otherwise it closes the popup like
      // Escape does.
      if (Key == VK_RETURN)
        CloseDropDown(DoEditing() ? crEnter : crCancel);
      else
        CloseDropDown(crCancel);
    }
    // A close query can keep the popup open, and then the key goes on to the base. After a real
    // close the key is used up, so one Escape does not also cancel the edit.
    if (!IsPopupVisible()) {
      if (Key == VK_ESCAPE && ::GetCapture() != nullptr) ::ReleaseCapture();
      Key = 0;
      return;
    }
  }
  TuiCustomMaskEdit::KeyDown(Key, Shift);
}

void TuiCustomDropDownEdit::KeyPress(char& Key) {
  TuiCustomDropDownEditProperties* p = ActiveProperties();
  if (IsPrintableCharCode(Key) && p->GetImmediateDropDown() && !IsPopupVisible()) {
    DropDown(true);
    // A popup that takes the focus gets the character by message, and Key is cleared so that it is
    // not typed into the editor as well. With other popups the character goes on to the base and
    // is typed as usual.
    if (p->PopupTakesFocus() && Key != '\r' && CanDropDown() && GetPopupFocusedControl() != nullptr &&
        FPopupWindow->HandleAllocated()) {
      ::PostMessageA(FPopupWindow->GetHandle(), UI_DROPDOWN_PASSCHAR, static_cast<unsigned char>(Key), 0);
      Key = 0;
      return;
    }
  }
  TuiCustomMaskEdit::KeyPress(Key);
}

void TuiCustomDropDownEdit::HandleTabKey(TShiftState Shift) {
  // The selection is taken before the base handles Tab and the editor can lose the focus, since
  // DoExit closes without taking it.
  if (IsPopupVisible() && ActiveProperties()->GetPostPopupValueOnTab()) CloseDropDown(crTab);
  TuiCustomMaskEdit::HandleTabKey(Shift);
}

bool TuiCustomDropDownEdit::IsClickKey(Word Key, TShiftState Shift) {
  if (TuiCustomMaskEdit::IsClickKey(Key, Shift)) return true;
  // In place with an open popup, Alt or Ctrl combinations and non-character keys count too; Shift
  // alone does not.
  return GetInPlace() && IsPopupVisible() && (Shift.Contains(ssAlt) || Shift.Contains(ssCtrl) || IsNonCharKey(Key));
}

bool TuiCustomDropDownEdit::IsPopupOrInplace() {
  return TuiCustomMaskEdit::IsPopupOrInplace() || (IsPopupVisible() && ActiveProperties()->GetPostPopupValueOnTab());
}

bool TuiCustomDropDownEdit::AllowsLookupInput(Integer Kind) {
  if (LacksInnerEdit()) return false;
  // Kind 1 passes wherever there is an inner edit. Other kinds are refused to an in-place editor
  // with attached data while its popup is closed.
  return !(Kind != 1 && GetInPlace() && GetEditDataAttached() && !IsPopupVisible());
}

bool TuiCustomDropDownEdit::CanKeyPostValue(Word Key) {
  TuiCustomDropDownEditProperties* p = ActiveProperties();
  if (!p->GetImmediateDropDown()) return true;
  // With ImmediateDropDown, a popup that takes the focus holds back every key but Enter.
  return !(p->PopupTakesFocus() && Key != VK_RETURN);
}

void TuiCustomDropDownEdit::HandleButtonDown(Integer Index) {
  TuiCustomMaskEdit::HandleButtonDown(Index);
  if (IsDropButtonIndex(Index)) DropDown(true);
}

void TuiCustomDropDownEdit::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  // Read before the base handles the press, which may itself close the popup. Otherwise the click
  // that closed it would open it again.
  const bool wasOpen = IsPopupVisible();
  TuiCustomMaskEdit::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft || wasOpen || IsPopupVisible() || FHotWhileOpen || FMouseActivating) return;
  if (!ActiveProperties()->ClickOpensPopup() || !Focused()) return;
  // -1 means that no button lies under the point; a press on the drop button is handled in
  // HandleButtonDown.
  if (ViewInfo()->GetButtonIndexAt(TPoint{X, Y}) == -1) DropDown(true);
}

bool TuiCustomDropDownEdit::DoMouseWheel(TShiftState Shift, Integer WheelDelta, TPoint MousePos) {
  if (TuiCustomMaskEdit::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
  TuiCustomTextEditLookupData* lookup = GetLookupData();
  if (!AllowsLookupInput(1) || !IsPopupVisible() || lookup == nullptr || lookup->IsEmpty()) return false;
  // Passes the wheel on to the list with no key flags. The delta is cut to 16 bits and keeps its
  // sign there: -120 travels as 0xFF88. The wheel counts as handled even if the list has no window
  // yet.
  if (TuiCustomEditListBox* list = lookup->GetListControl(); list != nullptr && list->HandleAllocated())
    ::SendMessageA(list->GetHandle(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(WheelDelta)),
                   MAKELPARAM(MousePos.X, MousePos.Y));
  return true;
}

void TuiCustomDropDownEdit::PasteFromClipboard() {
  if (!Focused()) return TuiCustomMaskEdit::PasteFromClipboard();
  SetUserAction(true);
  TScopeExit reset([this] { SetUserAction(false); });
  String before, after;
  GetInnerText(before);
  TuiCustomMaskEdit::PasteFromClipboard();
  GetInnerText(after);
  // Comparing the text keeps the popup closed when the paste changed nothing.
  if (before == after || !ActiveProperties()->GetImmediateDropDown() || IsPopupVisible()) return;
  DropDown(true);
  // Posted after the show message, so the popup has had its turn to open when the editor looks up
  // the pasted text.
  if (GetLookupData() != nullptr && HandleAllocated()) ::PostMessageA(GetHandle(), UI_DROPDOWN_PASTED, 0, 0);
}

std::unique_ptr<TuiCustomEditViewData> TuiCustomDropDownEdit::CreateViewData() {
  std::unique_ptr<TuiCustomEditViewData> data = TuiCustomMaskEdit::CreateViewData();
  if (auto* d = dynamic_cast<TuiCustomDropDownEditViewData*>(data.get())) {
    // The view data works on these copies, so a change in the editor shows at the next
    // calculation.
    d->PopupOpen = IsPopupVisible();
    d->HotWhileOpen = FHotWhileOpen;
  }
  return data;
}

bool TuiCustomDropDownEdit::RefreshContainer(const TPoint& P, Integer Button, TShiftState Shift, bool IsMouseEvent) {
  // The base goes first, so that PressedIndex below already belongs to this press.
  const bool result = TuiCustomMaskEdit::RefreshContainer(P, Button, Shift, IsMouseEvent);
  // A press beside the buttons closes an open popup.
  if (IsMouseEvent && Button == cebLeft && Shift.Contains(ssLeft) && IsPopupVisible() && ViewInfo()->PressedIndex < 0)
    CloseDropDown(crUnknown);
  if (IsMouseEvent) UpdateHotWhileOpen();
  // The object is created in the constructor body, so a refresh made by the base constructor finds
  // none.
  if (FPopupLookAndFeel) FPopupLookAndFeel->Refresh();
  return result;
}

void TuiCustomDropDownEdit::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case UI_DROPDOWN_PASTED: {
      TuiCustomTextEditLookupData* lookup = GetLookupData();
      // The popup may have been refused or closed since the paste, and then there is no list to
      // bring in line.
      if (!IsPopupVisible() || lookup == nullptr) return;
      const Integer before = lookup->GetActiveKey();
      {
        AdjustClickLock(true);
        // The lock ends before the keys are compared, so the text lookup itself raises no click
        // and a changed key raises one afterwards.
        TScopeExit unlock([this] { AdjustClickLock(false); });
        lookup->TextChanged();
      }
      if (lookup->GetActiveKey() != before) FlagModifiedAndClick();
      switch (ActiveProperties()->GetEditingStyle()) {
        case tesEdit: {
          const String text = GetText();
          // Completion goes on only if the caret is at the end and the list knows the text: five
          // characters need a selection start of 5.
          SetCompletionActive(GetSelStart() == static_cast<Integer>(text.size()) && lookup->ContainsText(text));
          break;
        }
        case tesFixedList: SetCompletionActive(true); break;
        default: break;
      }
      return;
    }
    case CM_HINTSHOW:
      if (IsPopupVisible()) {
        // A result of 1 tells the sender not to show the hint.
        Message.Result = 1;
        return;
      }
      break;
    case CM_BIDIMODECHANGED:
      TuiCustomMaskEdit::WndProc(Message);
      // The base takes in the change first, so the mode copied to the popup is the new one.
      if (FPopupWindow) FPopupWindow->SetBiDiMode(GetBiDiMode());
      return;
    default: break;
  }
  TuiCustomMaskEdit::WndProc(Message);
}

bool TuiCustomDropDownEdit::PreprocessInnerMessage(TMessage& Message) {
  // No hint over the inner edit while the popup covers its neighbourhood.
  if (Message.Msg == CM_HINTSHOW && IsPopupVisible()) {
    Message.Result = 1;
    return true;
  }
  return TuiCustomMaskEdit::PreprocessInnerMessage(Message);
}
