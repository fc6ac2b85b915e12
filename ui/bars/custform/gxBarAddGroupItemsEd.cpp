/*
 * Shows a modal list of a bar manager's groups and visible items and returns the rows picked for
 * one group. ShowGroupItemPicker creates the dialog, hands it the result vector and fills the list
 * before showing it; when the dialog closes with OK, the close query appends the selected rows to
 * that vector. Component rows carry their component as the attached object, and both drawing and
 * collecting work from it. The list paints its whole area itself, with background erasing turned
 * off.
 */
#include "gxBarAddGroupItemsEd.h"

#include "gxBarCategories.h"
#include "gxBarComponents.h"
#include "gxBarCustFormDialogs.h"
#include "gxBarItems.h"
#include "gxBarManager.h"
#include "Colors.h"
#include "platform/rtl/ScopeExit.h"

namespace {

TPanel* MakePanel(TForm* Owner, const char* Name, TAlign Align, Integer Size) {
  auto* p = new TPanel(Owner);
  p->SetName(Name);
  p->SetParent(Owner);
  // Size serves as both width and height, as the alignment stretches the panel in the other
  // direction.
  p->SetBounds(0, 0, Size, Size);
  p->SetAlign(Align);
  p->SetBevelOuter(bvNone);
  p->SetCaption("");
  return p;
}

void FillColor(HDC DC, const TRect& R, TColor Color) {
  HBRUSH b = CreateSolidBrush(ColorToRGB(Color));
  const RECT r{R.Left, R.Top, R.Right, R.Bottom};
  FillRect(DC, &r, b);
  // The brush lives for this one fill; without the delete, each painted row would leak a GDI
  // handle.
  DeleteObject(b);
}

}  // namespace

TfrmAddGroupItems::TfrmAddGroupItems() : TForm(nullptr) {
  SetCaption("Add Group Items");
  SetPosition(poScreenCenter);
  SetBounds(0, 0, 364, 400);
  pnlBottom = MakePanel(this, "pnlBottom", alBottom, 36);
  btnOk = new TButton(this);
  btnOk->SetParent(pnlBottom);
  btnOk->SetBounds(196, 6, 75, 23);
  btnOk->SetCaption("OK");
  btnOk->SetDefault(true);
  btnOk->SetModalResult(mrOk);
  btnCancel = new TButton(this);
  btnCancel->SetParent(pnlBottom);
  btnCancel->SetBounds(277, 6, 75, 23);
  btnCancel->SetCaption("Cancel");
  btnCancel->SetCancel(true);
  btnCancel->SetModalResult(mrCancel);
  pnlTop = MakePanel(this, "pnlTop", alTop, 5);
  pnlLeft = MakePanel(this, "pnlLeft", alLeft, 5);
  pnlRight = MakePanel(this, "pnlRight", alRight, 5);
  lbGroupItems = new TListBox(this);
  lbGroupItems->SetName("lbGroupItems");
  lbGroupItems->SetParent(this);
  lbGroupItems->SetAlign(alClient);
  lbGroupItems->SetStyle(lbOwnerDrawVariable);
  lbGroupItems->SetMultiSelect(true);
  // The row height follows from the list's font: the height of a text with both a capital and a
  // descender, plus 2 pixels.
  lbGroupItems->OnMeasureItem = [this](TWinControl*, Integer, Integer& Height) {
    Height = TextExtentIn(lbGroupItems->GetFont(), "Qq").cy + 2;
  };
  lbGroupItems->OnDrawItem = [this](TWinControl*, Integer I, TRect R, TOwnerDrawState S) {
    lbGroupItemsDrawItem(I, R, S);
  };
  // No erasing: the rows and the rest below them are painted in full.
  FPrevListProc = lbGroupItems->WindowProc;
  // Only the erase message is answered here, with 1 for done; everything else goes to the previous
  // procedure, or to the control's own when there was none.
  lbGroupItems->WindowProc = [this](TMessage& M) {
    if (M.Msg == WM_ERASEBKGND) {
      M.Result = 1;
      return;
    }
    if (FPrevListProc)
      FPrevListProc(M);
    else
      lbGroupItems->WndProc(M);
  };
  OnCloseQuery = [this](TObject*, bool& CanClose) { FormCloseQuery(CanClose); };
}

// The replacement procedure captures this form, so the old one is put back before the form's
// members go away while the list still exists.
TfrmAddGroupItems::~TfrmAddGroupItems() { lbGroupItems->WindowProc = FPrevListProc; }

void TfrmAddGroupItems::FillList(TgxBarGroup* AGroup) {
  Group = AGroup;
  TgxBarManager* m = AGroup->GetBarManager();
  if (m == nullptr) return;
  AssignManagerFont(this, m);
  TStrings* items = lbGroupItems->GetItems();
  items->BeginUpdate();
  TScopeExit end([items] { items->EndUpdate(); });
  // The group being edited is one of those counted, so the heading appears only when at least one
  // other group exists. The group itself is left out and cannot be offered as its own member.
  if (m->GetGroupCount() > 1) {
    items->Add("~< Groups >");
    for (Integer i = 0; i < m->GetGroupCount(); ++i)
      if (m->GetGroup(i) != AGroup) items->AddObject(m->GetGroup(i)->GetName(), m->GetGroup(i));
  }
  TgxBarManagerCategories* categories = m->GetCategories();
  for (Integer c = 0; c < categories->GetCount(); ++c) {
    const std::vector<TgxBarItem*> list = m->GetVisibleItemsByCategory(c);
    // A category without visible items gets no heading either.
    if (list.empty()) continue;
    items->Add("~" + categories->Get(c));
    for (TgxBarItem* item : list) items->AddObject(item->GetCaption(), item);
  }
}

void TfrmAddGroupItems::FormCloseQuery(bool&) {
  // Any way of closing other than OK leaves the caller's vector untouched. CanClose is never
  // changed, so this query does not hold the dialog open.
  if (GetModalResult() != mrOk || List == nullptr) return;
  for (Integer i = 0; i < lbGroupItems->GetItems()->GetCount(); ++i)
    if (lbGroupItems->GetSelected(i)) List->push_back(dynamic_cast<TComponent*>(lbGroupItems->GetItems()->Objects(i)));
}

void TfrmAddGroupItems::lbGroupItemsDrawItem(Integer Index, TRect Rect, TOwnerDrawState State) {
  TCanvas* c = lbGroupItems->GetCanvas();
  HDC dc = c->GetHandle();
  String text = lbGroupItems->GetItems()->Get(Index);
  TObject* o = lbGroupItems->GetItems()->Objects(Index);
  const bool selected = State.Contains(odSelected);
  if (!text.empty() && text[0] == '~') {
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, ColorToRGB(clBtnFace));
    SetTextColor(dc, ColorToRGB(clBtnText));
    const RECT r{Rect.Left, Rect.Top, Rect.Right, Rect.Bottom};
    // ETO_OPAQUE fills the whole row and draws the text in one call. The text starts one character
    // in, which drops the "~" that marks a heading.
    ExtTextOutA(dc, Rect.Left + 2, Rect.Top + 1, ETO_OPAQUE, &r, text.c_str() + 1, static_cast<UINT>(text.size() - 1),
                nullptr);
  } else {
    text = "   " + text;
    auto* item = dynamic_cast<TgxBarItem*>(o);
    auto* member = dynamic_cast<TgxBarComponent*>(o);
    // Rows already in the group are drawn in the button face colour on the window background, even
    // when selected, so they look disabled.
    const bool inGroup = Group != nullptr && member != nullptr && Group->IndexOf(member) >= 0;
    const TColor back = inGroup ? clWindow : (selected ? clHighlight : clWindow);
    const TColor fore = inGroup ? clBtnFace : (selected ? clHighlightText : clWindowText);
    // An item row is split in the middle, with the caption on the left and the component name on
    // the right. In a row from 0 to 200 the divider is at 100 and the name area starts at 101. A
    // group has only a name and uses the full width.
    const Integer split = item != nullptr ? Rect.Left + Rect.Width() / 2 : Rect.Right;
    const TRect left{Rect.Left, Rect.Top, split, Rect.Bottom};
    FillColor(dc, left, back);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ColorToRGB(fore));
    RECT r{left.Left, left.Top, left.Right, left.Bottom};
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (item != nullptr) {
      FillColor(dc, TRect{split, Rect.Top, split + 1, Rect.Bottom}, selected ? clHighlightText : clWindowText);
      SetBkMode(dc, OPAQUE);
      SetBkColor(dc, ColorToRGB(back));
      const String name = item->GetName();
      const RECT right{split + 1, Rect.Top, Rect.Right, Rect.Bottom};
      ExtTextOutA(dc, split + 2, Rect.Top + 1, ETO_OPAQUE, &right, name.c_str(), static_cast<UINT>(name.size()), nullptr);
    }
  }
  // As erasing is suppressed, the last row also paints the space between itself and the bottom of
  // the list.
  if (Index == lbGroupItems->GetItems()->GetCount() - 1)
    FillColor(dc, TRect{Rect.Left, Rect.Bottom, Rect.Right, lbGroupItems->GetClientHeight()}, clBtnFace);
}

bool ShowGroupItemPicker(TgxBarGroup* AGroup, std::vector<TComponent*>& AList) {
  TfrmAddGroupItems* dialog = NewForm<TfrmAddGroupItems>();
  TScopeExit free([dialog] { FreeObject(dialog); });
  // The vector must be set before ShowModal, as the close query fills it while the dialog is still
  // open. The guard frees the dialog even when an exception leaves the function.
  dialog->List = &AList;
  dialog->FillList(AGroup);
  return dialog->ShowModal() == mrOk;
}
