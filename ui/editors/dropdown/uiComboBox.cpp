/*
 * Implements a combo box editor together with its drop-down list, popup window, painting data and
 * properties. The properties hand out creator functions for the matching lookup, popup and view
 * classes, which ties these parts together. For sizing, the popup asks the editor for its content
 * size, the editor asks the lookup, and the lookup adds up row heights from the list. A row picked
 * in the list is reported as a selection change before the drop-down is closed. Item drawing and
 * measuring from any of these places end in the handlers held by the properties.
 */
#include "uiComboBox.h"

#include <algorithm>

#include "GraphicsTypes.h"
#include "platform/rtl/ScopeExit.h"
#include "uiEditConsts.h"
#include "uiPopupEdit.h"

namespace {

// Asked again on each call, so a changed system setting counts from the next layout on.
Integer vertBarWidth() { return GetSystemMetrics(SM_CXVSCROLL); }
Integer horzBarHeight() { return GetSystemMetrics(SM_CYHSCROLL); }

// Initialize calls not yet matched by Finalize; the editors stay registered while it is above
// zero.
Integer gUnitUsers = 0;

}  // namespace

// ---------------------------------------------------------------- properties

TuiCustomComboBoxProperties::TuiCustomComboBoxProperties(TPersistent* AOwner) : TuiCustomDropDownEditProperties(AOwner) {}

void TuiCustomComboBoxProperties::SetDropDownRows(Integer Value) {
  // Zero and negative values are ignored and the previous row count stays, so a sizing pass can
  // rely on at least the count set before.
  if (Value <= 0) return;
  FDropDownRows = Value;
}

TuiTextEditingStyle TuiCustomComboBoxProperties::GetEditingStyle() {
  switch (FDropDownListStyle) {
    case lsEditFixedList: return tesEditList;
    case lsFixedList: return tesFixedList;
    // Any other style, lsEditList included, leaves the text freely editable.
    default: return tesEdit;
  }
}

TuiTextEditLookupDataClass TuiCustomComboBoxProperties::GetLookupDataClass() {
  return [](TuiCustomTextEdit* Editor) -> TuiCustomTextEditLookupData* { return new TuiComboBoxLookupData(Editor); };
}

TuiEditPopupWindowClass TuiCustomComboBoxProperties::GetPopupWindowClass() {
  return [](TControl* Owner) -> TuiCustomEditPopupWindow* { return new TuiComboBoxPopupWindow(Owner); };
}

TuiCustomEditViewDataClass TuiCustomComboBoxProperties::GetViewDataClass() {
  return [](TuiCustomEditProperties* P, TuiCustomEditStyle* S, bool I) -> TuiCustomEditViewData* {
    return new TuiCustomComboBoxViewData(P, S, I);
  };
}

TuiContainerViewInfoClass TuiCustomComboBoxProperties::GetPaintInfoClass() {
  return []() -> TuiContainerViewInfo* { return new TuiCustomComboBoxViewInfo(); };
}

void TuiCustomComboBoxProperties::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TuiCustomComboBoxProperties*>(Source);
  // A source of another class is left to the base, without taking the update lock here.
  if (source == nullptr) return TuiCustomDropDownEditProperties::Assign(Source);
  LockUpdates();
  // Released on every way out, including an exception from a setter, so the properties cannot stay
  // locked.
  TScopeExit unlock([this] { UnlockUpdates(); });
  TuiCustomDropDownEditProperties::Assign(Source);
  SetDropDownListStyle(source->FDropDownListStyle);
  SetDropDownRows(source->FDropDownRows);
  SetItemHeight(source->FItemHeight);
  FRevertable = source->FRevertable;
  OnDrawItem = source->OnDrawItem;
  OnMeasureItem = source->OnMeasureItem;
}

// ---------------------------------------------------------------- view data and view info

void TuiCustomComboBoxViewData::CalculateLayout(TuiCanvas* Canvas, const TRect& ABounds, const TPoint& P,
                                                Integer Button, TShiftState Shift, TuiCustomEditViewInfo* ViewInfo,
                                                bool IsMouseEvent) {
  TuiCustomDropDownEditViewData::CalculateLayout(Canvas, ABounds, P, Button, Shift, ViewInfo, IsMouseEvent);
  auto* vi = dynamic_cast<TuiCustomComboBoxViewInfo*>(ViewInfo);
  // View info of another class has had the base layout by now and needs nothing more.
  if (vi == nullptr) return;
  vi->DrawsAsComboBox = true;
  auto* properties = static_cast<TuiCustomComboBoxProperties*>(Properties);
  auto* combo = dynamic_cast<TuiCustomComboBox*>(Edit);
  // An item index is kept only for a fixed list with a drawing handler; -1 means that the ordinary
  // text is painted.
  vi->DrawnItemIndex = properties->GetDropDownListStyle() == lsFixedList && combo != nullptr && combo->HasItemDrawing()
                           ? combo->GetLookupItemIndex()
                           : -1;
  vi->HasCustomDraw = vi->DrawnItemIndex != -1;
}

void TuiCustomComboBoxViewData::CalculateEditContent(TuiCanvas* Canvas, const TVariant& Value,
                                                     TuiCustomEditViewInfo* ViewInfo) {
  TuiCustomDropDownEditViewData::CalculateEditContent(Canvas, Value, ViewInfo);
  auto* vi = dynamic_cast<TuiCustomComboBoxViewInfo*>(ViewInfo);
  if (vi == nullptr) return;
  auto* properties = static_cast<TuiCustomComboBoxProperties*>(Properties);
  // No editor is consulted here, so the item is looked up by the text of the value. Text that is
  // not in the list gives -1 and falls back to ordinary painting.
  vi->DrawnItemIndex = properties->GetDropDownListStyle() == lsFixedList && properties->OnDrawItem
                           ? properties->GetItems()->IndexOf(VarToStr(Value))
                           : -1;
  vi->HasCustomDraw = vi->DrawnItemIndex != -1;
}

TuiCustomComboBoxViewInfo::TuiCustomComboBoxViewInfo() {
  // The handler captures this object's address, so a copied view info would still draw through the
  // original.
  CustomDrawHandler = [this](TuiCanvas* ACanvas, TRect& R) { DrawFixedListItem(ACanvas, R); };
}

void TuiCustomComboBoxViewInfo::DrawFixedListItem(TuiCanvas* ACanvas, TRect& R) {
  TOwnerDrawState state{odComboBoxEdit};
  // The item state follows the focus, while the colours below follow the selection bar, so a
  // handler can get a focused state with normal colours.
  if (Focused) {
    state.Include(odSelected);
    state.Include(odFocused);
  }
  // The font goes in before its colour is set, since assigning a font afterwards would replace
  // that colour.
  if (Font != nullptr) ACanvas->SetFont(Font);
  ACanvas->GetBrush()->SetColor(SelectionBarVisible ? clHighlight : BackColor);
  ACanvas->GetFont()->SetColor(SelectionBarVisible ? clHighlightText : TextColor);
  if (auto* combo = dynamic_cast<TuiCustomComboBox*>(Edit)) {
    combo->DrawLookupItem(ACanvas, DrawnItemIndex, state, R);
  } else if (auto* properties = dynamic_cast<TuiCustomComboBoxProperties*>(PropertiesRef);
             properties != nullptr && properties->OnDrawItem) {
    // Without an editor the handler is called with a null sender, so handlers must be ready for
    // that.
    properties->OnDrawItem(nullptr, ACanvas, DrawnItemIndex, R, state);
  }
}

// ---------------------------------------------------------------- list

TuiCustomComboBoxListBox::TuiCustomComboBoxListBox(TComponent* AOwner) : TuiCustomEditListBox(AOwner) {
  // Only a starting value: TuiComboBoxListBox chooses between fixed and variable heights again in
  // ListInitialized.
  SetStyle(lbOwnerDrawVariable);
}

// Null when the list serves an editor that is not a combo box; callers test for it before use.
TuiCustomComboBox* TuiCustomComboBoxListBox::ComboBox() const { return dynamic_cast<TuiCustomComboBox*>(GetEditor()); }

void TuiCustomComboBoxListBox::CreateParams(TCreateParams& Params) {
  TuiCustomEditListBox::CreateParams(Params);
  // Handlers may lay items out by the row width, so a change of width has to repaint whole rows.
  if (TuiCustomComboBox* combo = ComboBox(); combo != nullptr && combo->HasItemDrawing())
    Params.WindowClass.style |= CS_HREDRAW;
}

bool TuiCustomComboBoxListBox::DrawItemCustom(Integer Index, const TRect& Rect, TOwnerDrawState State) {
  TuiCustomComboBox* combo = ComboBox();
  // False reports that nothing was drawn here, which leaves the row to the standard drawing.
  if (combo == nullptr || !combo->HasItemDrawing()) return false;
  combo->DrawLookupItem(GetListCanvas(), Index, State, Rect);
  return true;
}

// Rows may differ in height, so they are added one by one: heights of 16, 16 and 24 give 56.
// RowCount must not exceed the number of items; GetListPreferredSize passes the smaller of the
// two.
Integer TuiCustomComboBoxListBox::GetListHeight(Integer RowCount) {
  Integer h = 0;
  for (Integer i = 0; i < RowCount; ++i) h += GetItemHeight(i);
  return h;
}

void TuiCustomComboBoxListBox::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  // PopupShown sets this flag when the list opens under a resting mouse. Dropping that one move
  // keeps the selection from jumping to the row under the cursor; later moves work normally.
  if (TuiCustomComboBox* combo = ComboBox(); combo != nullptr && combo->IgnoreListMouseMove) {
    combo->IgnoreListMouseMove = false;
    return;
  }
  TuiCustomEditListBox::MouseMove(Shift, X, Y);
}

void TuiCustomComboBoxListBox::WndProc(TMessage& Message) {
  // The editor keeps the focus: a press only highlights the row under it
  // and holds the mouse for the release.
  if ((Message.Msg == WM_LBUTTONDOWN || Message.Msg == WM_LBUTTONDBLCLK) && ComboBox() != nullptr) {
    // The coordinates are signed 16-bit halves, so 0xFFFB must become -5 and not 65531 when the
    // mouse is left of or above the list.
    const TPoint p{static_cast<short>(LOWORD(Message.LParam)), static_cast<short>(HIWORD(Message.LParam))};
    const Integer index = ItemAtPos(p, true);
    if (index >= 0 && index != GetItemIndex()) SetItemIndex(index);
    ::SetCapture(GetHandle());
    Message.Result = 0;
    return;
  }
  TuiCustomEditListBox::WndProc(Message);
}

// A positive item height from the properties replaces the list's own, and a measuring handler may
// then change it. With a property height of 20 and a handler that sets 32, a row gives 32, while
// index -1 skips the handler and gives the default of 20.
Integer TuiComboBoxListBox::GetItemHeight(Integer Index) {
  TuiCustomComboBox* combo = ComboBox();
  Integer h = 0;
  if (combo != nullptr && combo->ActiveProperties()->GetItemHeight() > 0)
    h = combo->ActiveProperties()->GetItemHeight();
  else
    h = TuiCustomComboBoxListBox::GetItemHeight(Index);
  if (Index >= 0 && combo != nullptr && combo->HasItemMeasuring()) combo->MeasureLookupItem(Index, h);
  return h;
}

void TuiComboBoxListBox::ListInitialized() {
  TuiCustomComboBox* combo = ComboBox();
  // Index -1 asks for the default height, which applies to all rows when the fixed style is chosen
  // next.
  SetItemHeight(GetItemHeight(-1));
  SetStyle(combo != nullptr && combo->HasItemMeasuring() ? lbOwnerDrawVariable : lbOwnerDrawFixed);
  TuiCustomComboBoxListBox::ListInitialized();
}

void TuiComboBoxListBox::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TuiCustomComboBoxListBox::MouseUp(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  if (::GetCapture() == GetHandle()) ::ReleaseCapture();
  const Integer index = ItemAtPos(TPoint{X, Y}, true);
  // Releasing outside the rows or beyond the side edges picks nothing and leaves the list open, so
  // a press can be abandoned by dragging away.
  if (index < 0 || X < 0 || X >= GetClientWidth()) return;
  SetItemIndex(index);
  // The selection is reported before the popup closes, so the editor learns of the new row while
  // the drop-down is still up.
  NotifySelectionChanged();
  if (TuiCustomComboBox* combo = ComboBox()) combo->CloseDropDown(crEnter);
}

void TuiComboBoxListBox::Resize() {
  TuiCustomComboBoxListBox::Resize();
  TuiCustomComboBox* combo = ComboBox();
  if (combo == nullptr || !combo->IsPopupVisible() || !HandleAllocated()) return;
  UpdateScrollBars();  // the corner lies where the moved bars meet
  const TRect grip = GetSizeGripRect();
  // An empty rectangle means there is no grip to repaint.
  if (grip.Right <= grip.Left || grip.Bottom <= grip.Top) return;
  // The region confines the non-client repaint to the grip corner. SendMessage returns only after
  // the message is handled, so the region can be deleted right after it.
  HRGN region = ::CreateRectRgn(grip.Left, grip.Top, grip.Right, grip.Bottom);
  ::SendMessageA(GetHandle(), WM_NCPAINT, reinterpret_cast<WPARAM>(region), 0);
  ::DeleteObject(region);
}

// ---------------------------------------------------------------- lookup

TuiCustomComboBoxProperties* TuiComboBoxLookupData::ComboProperties() {
  // The static casts require the lookup's edit control to be a text editor with combo box
  // properties.
  return static_cast<TuiCustomComboBoxProperties*>(
      static_cast<TuiCustomTextEdit*>(GetEditor()->GetLookupEditControl())->ActiveProperties());
}

TuiEditListBoxClass TuiComboBoxLookupData::GetListBoxClass() {
  return [](TComponent* Owner) -> TuiCustomEditListBox* { return new TuiComboBoxListBox(Owner); };
}

void TuiComboBoxLookupData::PrepareListBox(TWinControl* Parent) {
  TuiCustomTextEditLookupData::PrepareListBox(Parent);
  auto* combo = dynamic_cast<TuiCustomDropDownEdit*>(GetEditor());
  // The list takes the popup's look and feel as its master, so both are painted in the same style.
  if (GetListControl() != nullptr && combo != nullptr && GetListControl()->GetListLookAndFeel() != nullptr)
    GetListControl()->GetListLookAndFeel()->SetMasterLookAndFeel(combo->GetPopupLookAndFeel());
}

// Computes the size at which the list needs the fewest scroll bars. With 20 items of height 16, 8
// rows and a widest item of 100, the height is 128 and the width 104 plus the vertical bar. A
// limit of 0 means no limit.
void TuiComboBoxLookupData::GetListPreferredSize(Integer MaxHeight, Integer MaxWidth, TSize& Size) {
  TuiCustomEditListBox* list = GetListControl();
  Size = TSize{0, 0};
  if (list == nullptr) return;
  const Integer count = GetItemCount();
  const Integer rows = ComboProperties()->GetDropDownRows();
  Size.cy = list->GetListHeight(std::min(rows, count));
  Integer widest = 0;
  // All items are measured, not just the visible rows, so scrolling does not bring up a wider one.
  for (Integer i = 0; i < count; ++i) widest = std::max(widest, list->GetItemWidth(i));
  Size.cx = widest + 4;
  // The scroll width is that of the content alone, so it is set before room for the vertical bar
  // is added.
  if (list->HandleAllocated()) list->ResetScrollWidth(Size.cx);
  if (rows < count || (MaxHeight > 0 && MaxHeight < Size.cy)) Size.cx += vertBarWidth();
  // A horizontal bar takes its space from the rows, so its height is added to keep the promised
  // number visible.
  if (MaxWidth > 0 && MaxWidth < Size.cx) Size.cy += horzBarHeight();
}

// Snaps the requested height to whole rows by changing Size, and accepts in every case. With rows
// of 16, no horizontal bar and a request of 90, growing from 64 gives 80 and shrinking from 128
// gives 96.
bool TuiComboBoxLookupData::CanResizeList(TSize& Size, Integer MaxHeight, Integer MaxWidth) {
  TuiCustomEditListBox* list = GetListControl();
  if (list == nullptr) return true;
  const TSize current{list->GetWidth(), list->GetHeight()};
  // An unchanged size is accepted as it is, because snapping could otherwise alter a size nobody
  // asked to change.
  if (Size.cx == current.cx && Size.cy == current.cy) return true;
  const Integer count = GetItemCount();
  const Integer scrollWidth = list->HandleAllocated() ? list->GetScrollWidth() : 0;
  // Set as a side effect of heightOf, so after the loop it describes the last height computed; the
  // minimum width below depends on that.
  bool horzBar = false;
  // Height of rows 0..Last, with the horizontal bar when the rows do not fit.
  auto heightOf = [&](Integer Last, bool RowsRemain) {
    Integer h = 0;
    for (Integer i = 0; i <= Last; ++i) h += list->GetItemHeight(i);
    const Integer visible = Size.cx - (RowsRemain ? vertBarWidth() : 0);
    horzBar = visible < scrollWidth || (MaxWidth > 0 && visible > MaxWidth);
    if (horzBar) h += horzBarHeight();
    return h;
  };
  const bool enlarging = Size.cy >= current.cy;
  Integer h = 0;
  bool remain = false;
  bool chosen = false;
  for (Integer i = 0; i < count && !chosen; ++i) {
    remain = i < count - 1;
    h = heightOf(i, remain);
    const bool tooHigh = MaxHeight > 0 && h > MaxHeight;
    if (h == Size.cy && !tooHigh) {
      chosen = true;
    } else if (h > Size.cy || tooHigh) {
      // The row that overshoots is dropped when growing or when it breaks the limit, and kept when
      // shrinking. Dropping it leaves rows below, so the height is worked out again with a
      // vertical bar.
      if (tooHigh || enlarging) {
        remain = true;
        h = heightOf(i - 1, true);
      }
      chosen = true;
    }
  }
  // The request exceeds the height of all rows together, so the list ends after the last row and
  // needs no vertical bar.
  if (!chosen) {
    remain = false;
    h = heightOf(count - 1, false);
  }
  Size.cy = h;
  const Integer minWidth = (remain ? vertBarWidth() : 0) + (horzBar ? vertBarWidth() : 0);
  Size.cx = std::max<Integer>(Size.cx, minWidth);
  return true;
}

// ---------------------------------------------------------------- popup window

void TuiComboBoxPopupWindow::AdjustClientSize() {
  ViewInfo()->GripCorner = 3;
  TuiCustomDropDownEdit* edit = GetEdit();
  if (edit == nullptr) return TuiCustomEditPopupWindow::AdjustClientSize();
  // The anchor is refreshed first because the owner width below is taken from it.
  edit->GetOwnerRect(AnchorBounds);
  TRect e;
  ViewInfo()->GetBorderExtents(e);
  TSize m;
  GetMinSize(m);
  TSize c;
  edit->GetPopupContentSize(c);
  const bool resized = edit->GetPopupResized();
  const Integer ownerWidth = AnchorBounds.Width();
  // A size dragged by the user, or a preferred width without content fitting, wins. Otherwise
  // fitted content is used but never narrower than the editor: content of 150 plus borders of 2
  // under a 200 wide editor gives 200, content of 260 gives 262.
  Integer w;
  if ((resized && GetIsSizeable()) || (!FitContent && PreferredWidth > 0))
    w = PreferredWidth;
  else if (FitContent)
    w = std::max<Integer>(c.cx + e.Left + e.Right, ownerWidth);
  else
    w = ownerWidth;
  // The preferred height is used after a user resize or when it is not 0, except in a popup that
  // fits its content and cannot be resized; the rest follow the content plus borders.
  Integer h;
  if (((resized && GetIsSizeable()) || PreferredHeight != 0) && (GetIsSizeable() || !FitContent))
    h = PreferredHeight;
  else
    h = c.cy + e.Top + e.Bottom;
  if (GetIsSizeable()) {
    w = std::max(w, MinPopupWidth);
    h = std::max(h, MinPopupHeight);
  }
  // The window's own minimum is applied last, so it holds for every choice made above.
  SetWidth(std::max<Integer>(w, m.cx));
  SetHeight(std::max<Integer>(h, m.cy));
}

// ---------------------------------------------------------------- editor

TuiCustomComboBox::TuiCustomComboBox(TComponent* AOwner, bool AInPlace, TuiCustomEditPropertiesClass APropertiesClass)
    : TuiCustomDropDownEdit(AOwner, AInPlace, APropertiesClass != nullptr ? APropertiesClass : GetPropertiesClass()) {
  // Clicks come from picking items, not from mouse releases.
  TControlStyle style = GetControlStyle();
  style.Exclude(csClickEvents);
  SetControlStyle(style);
}

bool TuiCustomComboBox::HasItemDrawing() {
  if (Properties()->OnDrawItem) return true;
  // A handler on the active properties is enough, even when the editor's own properties have none.
  return ActiveProperties()->OnDrawItem != nullptr;
}

bool TuiCustomComboBox::HasItemMeasuring() {
  if (Properties()->OnMeasureItem) return true;
  return ActiveProperties()->OnMeasureItem != nullptr;
}

void TuiCustomComboBox::DrawLookupItem(TuiCanvas* ACanvas, Integer Index, TOwnerDrawState State, const TRect& R) {
  ForEachPropertiesOf<TuiCustomComboBoxProperties>(this, [&](TuiCustomComboBoxProperties* p) {
    if (p->OnDrawItem) p->OnDrawItem(this, ACanvas, Index, R, State);
  });
}

void TuiCustomComboBox::MeasureLookupItem(Integer Index, Integer& Height) {
  // Height is passed on by reference, so a handler called later starts from what an earlier one
  // left.
  ForEachPropertiesOf<TuiCustomComboBoxProperties>(this, [&](TuiCustomComboBoxProperties* p) {
    if (p->OnMeasureItem) p->OnMeasureItem(this, Index, Height);
  });
}

// An editor without lookup data may still open; one whose lookup is empty may not.
bool TuiCustomComboBox::CanDropDown() { return GetLookupData() == nullptr || !GetLookupData()->IsEmpty(); }

void TuiCustomComboBox::GetPopupContentSize(TSize& Size) {
  Size = TSize{0, 0};
  TuiCustomEditPopupWindow* w = GetPopupWindow();
  if (w == nullptr || GetLookupData() == nullptr) return;
  const TSize largest = w->GetLargestContentSize();
  TuiCustomComboBoxProperties* p = ActiveProperties();
  Integer limit = largest.cx;
  // A popup that neither resizes nor sizes itself has a set width, so the list is limited to the
  // space inside the borders. For a width of 120 with borders of 1 the limit is 118, and wider
  // content gets room for a horizontal bar.
  if (!p->GetPopupSizeable() && !p->GetPopupAutoSize()) {
    TRect e;
    w->ViewInfo()->GetBorderExtents(e);
    Integer width = p->GetDropDownWidth();
    // A width below 1 stands for the width of the owner.
    if (width < 1) {
      TRect owner;
      GetOwnerRect(owner);
      width = owner.Width();
    }
    limit = std::min<Integer>(width - e.Left - e.Right, largest.cx);
  }
  GetLookupData()->GetListPreferredSize(largest.cy, limit, Size);
}

void TuiCustomComboBox::ApplyPopupSettings() {
  TuiCustomDropDownEdit::ApplyPopupSettings();
  GetPopupWindow()->SetHasSysPanel(ActiveProperties()->GetPopupSizeable());
}

void TuiCustomComboBox::PreparePopup() {
  TuiCustomDropDownEdit::PreparePopup();
  if (GetLookupData() != nullptr && GetLookupData()->GetListControl() != nullptr)
    GetLookupData()->GetListControl()->Invalidate();
}

bool TuiCustomComboBox::NeedsLookupSync() {
  // The lookup-update lock of the text editor is private to it; its effect
  // shows in the lookup itself, so only the other rules are asked here.
  if (IsPopupVisible()) return true;
  TuiCustomComboBoxProperties* p = ActiveProperties();
  const TuiTextEditingStyle style = p->GetEditingStyle();
  // These are the modes where typing itself moves the lookup; in the others a popup about to show
  // needs the lookup brought into line first.
  const bool typingDrives = (style == tesEdit && p->GetIncrementalSearch()) || style == tesEditList || style == tesFixedList;
  if (!typingDrives && IsShowPending()) return true;
  if (style == tesEditList || style == tesFixedList || style == tesNoEdit) return true;
  // For free text, an unfocused editor leaves the lookup alone, and a focused one syncs only if
  // its text differs from that of the active key.
  if (!Focused()) return false;
  String display;
  if (GetLookupData() != nullptr) GetLookupData()->GetDisplayText(GetLookupData()->GetActiveKey(), display);
  return GetText() != display;
}

void TuiCustomComboBox::HandleValueChanged() {
  TuiCustomTextEditLookupData* lookup = GetLookupData();
  const Integer before = lookup != nullptr ? lookup->GetActiveKey() : -1;
  // Guards run in reverse order of declaration, so this one comes last, after the click lock and
  // then the change lock are released. Declared later, it would flag the click while the locks
  // still held.
  TScopeExit compare([this, lookup, before] {
    if (lookup != nullptr && lookup->GetActiveKey() != before && ActiveProperties()->GetIncrementalSearch())
      FlagModifiedAndClick();
  });
  SetChangeEventsLock(true);
  TScopeExit unlock([this] { SetChangeEventsLock(false, true); });
  AdjustClickLock(true);
  TScopeExit clickUnlock([this] { AdjustClickLock(false); });
  TuiCustomDropDownEdit::HandleValueChanged();
  if (lookup != nullptr && NeedsLookupSync()) lookup->TextChanged();
}

void TuiCustomComboBox::AttachEditData(TuiCustomEditData*& Data) {
  TuiCustomDropDownEdit::AttachEditData(Data);
  // New data may bring new text, so the lookup has to find its matching row again.
  if (GetLookupData() != nullptr) GetLookupData()->TextChanged();
}

bool TuiCustomComboBox::IsPlainEditable() {
  // The other list styles bind the text to the items, so only lsEditList counts as plain editing.
  return TuiCustomDropDownEdit::IsPlainEditable() && ActiveProperties()->GetDropDownListStyle() == lsEditList;
}

void TuiCustomComboBox::DblClick() {
  TuiCustomDropDownEdit::DblClick();
  TuiCustomTextEditLookupData* lookup = GetLookupData();
  // Stepping to another item by double click is only for revertable properties with the list
  // closed.
  if (lookup == nullptr || IsPopupVisible() || !ActiveProperties()->GetRevertable()) return;
  SetChangeEventsLock(true);
  TScopeExit unlock([this] { SetChangeEventsLock(false, true); });
  const Integer before = lookup->GetActiveKey();
  lookup->Go(ldNext, true);
  // If the step found no other item, nothing is posted. The order matters too: validation runs
  // only when an immediate post is possible and wanted.
  if (lookup->GetActiveKey() != before && CanPostImmediately() && ActiveProperties()->ImmediatePost &&
      ValidateValue(true))
    PostValue(false);
}

void TuiCustomComboBox::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  TuiCustomDropDownEdit::MouseMove(Shift, X, Y);
  TuiCustomTextEditLookupData* lookup = GetLookupData();
  // Only a drag that began in the editor, which then holds the capture, and with an open popup can
  // pass over to the list.
  if (lookup == nullptr || !HandleAllocated() || ::GetCapture() != GetHandle() || !IsPopupVisible()) return;
  TuiCustomEditListBox* list = lookup->GetListControl();
  if (list == nullptr || !list->HandleAllocated()) return;
  const TPoint screen = ClientToScreen(TPoint{X, Y});
  if (!lookup->IsMouseOverList(screen)) return;
  // Dragging from the editor into the list selects there.
  ::ReleaseCapture();
  // The position is converted to the list's own coordinates before the press is sent; its WndProc
  // then highlights the row and captures the mouse for the release.
  const TPoint p = list->ScreenToClient(screen);
  ::SendMessageA(list->GetHandle(), WM_LBUTTONDOWN, 0, MAKELPARAM(p.X, p.Y));
}

void TuiCustomComboBox::PopupShown() {
  TuiCustomDropDownEdit::PopupShown();
  TuiCustomTextEditLookupData* lookup = GetLookupData();
  if (lookup == nullptr || lookup->GetListControl() == nullptr) return;
  POINT cursor;
  ::GetCursorPos(&cursor);
  // The flag is consumed by the list's MouseMove, which skips one move.
  if (lookup->IsMouseOverList(TPoint{cursor.x, cursor.y})) IgnoreListMouseMove = true;
}

void TuiCustomComboBox::WndProc(TMessage& Message) {
  // The clicked state is cleared before the base sees the release, so the release does not count
  // as a click.
  if (Message.Msg == WM_LBUTTONUP) {
    TControlState state = GetControlState();
    state.Exclude(csClicked);
    SetControlState(state);
  }
  TuiCustomDropDownEdit::WndProc(Message);
}

// ---------------------------------------------------------------- unit

void InitializeDropDownEditUnit() {
  // Only the first call registers; later ones just raise the count.
  if (gUnitUsers++ > 0) return;
  GetEditPropertiesRegistry()->Register(TuiComboBoxProperties::StaticClass(),
                                        GetResourceStringText(&suiSEditRepositoryComboBoxItem));
  GetEditPropertiesRegistry()->Register(TuiPopupEditProperties::StaticClass(),
                                        GetResourceStringText(&suiSEditRepositoryPopupItem));
}

void FinalizeDropDownEditUnit() {
  // Calls without a matching Initialize are ignored. After two Initialize calls the first Finalize
  // lowers the count to 1 and returns, and the second unregisters in reverse order of
  // registration.
  if (gUnitUsers <= 0 || --gUnitUsers > 0) return;
  GetEditPropertiesRegistry()->Unregister(TuiPopupEditProperties::StaticClass());
  GetEditPropertiesRegistry()->Unregister(TuiComboBoxProperties::StaticClass());
}
