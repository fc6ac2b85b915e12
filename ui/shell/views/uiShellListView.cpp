/*
 * Wraps the native shell list in a container that draws its scroll bars, and paints the column
 * header itself through a window hook. The list's messages pass through ContainerWndProc first,
 * and several that can move or resize its content end in Synchronize, so the drawn bars follow. In
 * the other direction, Scroll turns a move of a drawn bar into messages for the list. A header
 * paint asks the list about each section with UI_SHELL_HEADER_ITEM_INFO and hands the answer to
 * the look-and-feel painter. A folder chosen while there is no window waits in FPendingList until
 * CreateWnd.
 */
#include "uiShellListView.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <utility>

#include "SystemSeams.h"
#include "platform/rtl/ScopeExit.h"
#include "uiContainerRoutines.h"
#include "uiLookAndFeel.h"
#include "uiPainters.h"
#include "uiShellItemIdLists.h"
#include "uiShellPaths.h"

namespace {

TuiButtonState ButtonStateOf(Byte State) {
  switch (State) {
    case hssHot: return uibsHot;
    case hssPressed: return uibsPressed;
    case hssDisabled: return uibsDisabled;
    default: return uibsNormal;
  }
}

}  // namespace

// The section's data comes by message: the hooked header passes UI_SHELL_HEADER_ITEM_INFO on to
// its list, which fills info. The canvas must arrive with its device context, font and brush
// colour set, because the brush colour fills a header without items and is also handed to the
// painter.
void DrawHeaderSection(HWND Header, Integer Index, TuiCanvas* Canvas, HIMAGELIST Images, TuiLookAndFeel* LookAndFeel) {
  RECT client{};
  GetClientRect(Header, &client);
  const Integer count = Integer(SendMessageW(Header, HDM_GETITEMCOUNT, 0, 0));
  if (count <= 0) {
    Canvas->GetCanvas()->FillRect(TRect{client.left, client.top, client.right, client.bottom});
    return;
  }
  THeaderItemInfo info;
  SendMessageW(Header, UI_SHELL_HEADER_ITEM_INFO, WPARAM(Index), reinterpret_cast<LPARAM>(&info));
  // The area after the last column ends 10 pixels past the client width (310 for a width of 300),
  // so its right edge falls outside the window. An ultra-flat section is one pixel wider and
  // reaches into its right neighbour.
  if (Index == count)
    info.Rect.Right = client.right - client.left + 10;
  else if (LookAndFeel && !LookAndFeel->GetNativeStyle() && LookAndFeel->GetKind() == lfUltraFlat)
    ++info.Rect.Right;
  TuiLookAndFeelPainterClass painter = LookAndFeel ? LookAndFeel->GetPainter() : GetLookAndFeelKindPainter(lfStandard);
  const TuiButtonState state = ButtonStateOf(info.State);
  const TRect content = painter->GetHeaderSectionContentRect(info.Rect, state);
  TRect text{content.Left + 4, content.Top, content.Right - 4, content.Bottom};
  TRect image;
  bool hasImage = false;
  int imageWidth = 0, imageHeight = 0;
  // Without an image list, with a negative image index or when the icon size cannot be read, the
  // text keeps the whole width.
  if (Images && info.ImageIndex >= 0 && ImageList_GetIconSize(Images, &imageWidth, &imageHeight)) {
    hasImage = true;
    const Integer textWidth = Canvas->GetCanvas()->TextWidth(info.Text);
    // The image takes the left end and the text starts 2 pixels after it: with text from 4 and an
    // image 16 wide, the image covers 4 to 20 and the text starts at 22.
    auto placeLeft = [&] {
      image = TRect{text.Left, text.Top, text.Left + imageWidth, text.Bottom};
      text.Left += imageWidth + 2;
    };
    switch (info.Alignment) {
      // The image stands just before the right-aligned text. With text from 4 to 96, a caption 50
      // wide and an image 16 wide, left is 96 - 50 - 16 - 2 = 28. A caption 80 wide gives -2,
      // which is less than 4, so the section falls back to left alignment and the image stays
      // visible.
      case taRightJustify: {
        const Integer left = text.Right - textWidth - imageWidth - 2;
        if (left < text.Left) {
          info.Alignment = taLeftJustify;
          placeLeft();
        } else {
          image = TRect{left, text.Top, left + imageWidth, text.Bottom};
        }
        break;
      }
      // Image, gap and caption are centred as one block. With the same numbers left is 4 + (92 -
      // 16 - 50 - 2) / 2 = 16, so the image ends at 32. Moving text.Left to 22 makes the caption,
      // centred in 22 to 96, start at 34, right after the gap.
      case taCenter: {
        const Integer left = text.Left + (text.Right - text.Left - imageWidth - textWidth - 2) / 2;
        if (left < text.Left) {
          info.Alignment = taLeftJustify;
          placeLeft();
        } else {
          image = TRect{left, text.Top, left + imageWidth, text.Bottom};
          text.Left += imageWidth + 2;
        }
        break;
      }
      default: placeLeft(); break;
    }
  }
  TBrush* brush = Canvas->GetBrush();
  const TColor brushColor = brush->GetColor();
  Canvas->PushClipRegion();
  // The caller draws further sections on the same canvas, so the clip region and brush colour are
  // put back however this function is left.
  TScopeExit restored([&] {
    Canvas->PopClipRegion();
    brush->SetColor(brushColor);
  });
  Canvas->ClipToRect(info.Rect);
  painter->PaintHeaderSection(Canvas, info.Rect, text, TuiNeighbors{}, uiAllBorders, state, info.Alignment, vaCenter,
                              false, true, info.Text, Canvas->GetFont(), Canvas->GetFont()->GetColor(), brushColor);
  if (hasImage) {
    Canvas->ClipToRect(content);
    // The image is centred vertically: 16 pixels in a section 20 high start 2 below its top.
    const Integer top = image.Top + (image.Bottom - image.Top - imageHeight) / 2;
    ImageList_Draw(Images, info.ImageIndex, Canvas->GetDeviceContext(), image.Left, top, ILD_TRANSPARENT);
  }
}

// ---------------------------------------------------------------- TuiInnerShellListView

TuiInnerShellListView::TuiInnerShellListView(TComponent* AOwner)
    : TuiShellInnerControl(AOwner),
      FHeaderCanvas(std::make_unique<TCanvas>()),
      FCanvas(std::make_unique<TuiCanvas>(FHeaderCanvas.get())),
      FHeaderHook([this](TMessage& Message) { HeaderWndProc(Message); }) {
  FControlStyle.Include(csDoubleClicks);
  SetParentColor(false);
  SetParentFont(true);
  SetShowColumnHeaders(true);
  OnChange = [this](TObject* Sender, TListItem* Item, TItemChange Change) { HandleItemChange(Sender, Item, Change); };
}

// The window is destroyed here, while this class's overrides still apply. The pending list is
// freed last because DestroyWnd stores a new one in it.
TuiInnerShellListView::~TuiInnerShellListView() {
  FHeaderHook.Unhook();
  DestroyHandle();
  FreeItemIdList(std::exchange(FPendingList, nullptr));
}

TuiContainer* TuiInnerShellListView::GetControlContainer() { return FContainer; }

TuiContainer* TuiInnerShellListView::ForwardTarget() const { return Container(); }

// The one gate for forwarding: it yields null once the container is being destroyed or has been
// detached, so callers must test the result.
TuiCustomShellListView* TuiInnerShellListView::Container() const {
  return FContainer && !FContainer->IsBeingDestroyed() ? FContainer : nullptr;
}

bool TuiInnerShellListView::IsHostLoading() { return FContainer ? FContainer->IsLoading() : IsLoading(); }

void TuiInnerShellListView::CreateParams(TCreateParams& Params) {
  TuiCustomInnerShellListView::CreateParams(Params);
  if (GetAutoArrange())
    Params.Style |= LVS_AUTOARRANGE;
  else
    Params.Style &= ~static_cast<DWORD>(LVS_AUTOARRANGE);
  if (!GetShowColumnHeaders()) Params.Style |= LVS_NOCOLUMNHEADER;
  // The container draws the border.
  Params.ExStyle &= ~static_cast<DWORD>(WS_EX_CLIENTEDGE);
}

void TuiInnerShellListView::CreateWnd() {
  TuiCustomInnerShellListView::CreateWnd();
  // The header may exist before we hear of it as a child.
  if (!FHeaderHook.IsHooked())
    if (HWND header = reinterpret_cast<HWND>(SendMessageW(GetHandle(), LVM_GETHEADER, 0, 0))) {
      // Hot tracking makes the header follow the mouse, which the hot state in FillHeaderItemInfo
      // depends on for timely repaints.
      if (FHeaderHook.Hook(header))
        SetWindowLongPtrW(header, GWL_STYLE, GetWindowLongPtrW(header, GWL_STYLE) | HDS_HOTTRACK);
    }
  // The list is moved out of the field before use, so the holder owns it and frees it after the
  // selection.
  if (FPendingList) {
    TItemIdListHolder pending(std::exchange(FPendingList, nullptr));
    SelectFolder(pending.Get());
  }
}

// The current folder is saved before the window goes, so that a recreated window shows it again.
// The hook is removed while the header still exists, and a pressed section does not outlive its
// header.
void TuiInnerShellListView::DestroyWnd() {
  FreeItemIdList(FPendingList);
  FPendingList = GetCurrentFolder();
  FHeaderHook.Unhook();
  FPressedSection = -1;
  TuiCustomInnerShellListView::DestroyWnd();
}

// The caller keeps ownership of List, as the waiting folder is a copy. List must not be
// FPendingList itself, which is freed before the copy is made.
void TuiInnerShellListView::SelectFolder(PCItemIDList List) {
  if (!HandleAllocated()) {
    FreeItemIdList(FPendingList);
    FPendingList = DuplicateItemIdList(List);
    return;
  }
  // A list that fails the check against the root changes nothing; otherwise the folder is shown
  // first and the linked tree follows.
  if (!CheckItemIdList(List, GetRoot(), true, false)) return;
  ShowFolderFromTree(List);
  SyncTree();
}

PItemIDList TuiInnerShellListView::GetCurrentFolder() {
  GetRoot()->EnsureResolved();
  return DuplicateItemIdList(GetRoot()->GetItemIdList());
}

// Returning false leaves Result untouched and tells the caller that no handler has compared the
// items.
bool TuiInnerShellListView::DoCompareItems(TuiShellFolder* A, TuiShellFolder* B, Integer& Result) {
  if (!FContainer || !FContainer->OnCompare) return false;
  FContainer->OnCompare(FContainer, A, B, Result);
  return true;
}

void TuiInnerShellListView::NavigateTo(PCItemIDList List) {
  TuiCustomInnerShellListView::NavigateTo(List);
  if (!HandleAllocated()) return;
  // A new folder starts at its top left corner. SB_TOP has the same value as SB_LEFT, so it serves
  // the horizontal bar too.
  SendMessageW(GetHandle(), WM_HSCROLL, SB_TOP, 0);
  SendMessageW(GetHandle(), WM_VSCROLL, SB_TOP, 0);
}

void TuiInnerShellListView::HandleItemChange(TObject* Sender, TListItem* Item, TItemChange Change) {
  if (!Item) return;
  // The bars are synchronized after the hook has run, so changes made by its handler are included.
  TScopeExit synchronized([this] { Synchronize(); });
  if (OnItemChangeHook) OnItemChangeHook(Sender, Item, Change);
}

// Works only between SetHandle calls in HeaderWndProc, which lend the canvas the device context of
// the current paint.
void TuiInnerShellListView::PaintHeader() {
  HWND header = FHeaderHook.GetWindow();
  if (!header) return;
  FCanvas->GetBrush()->SetColor(clBtnFace);
  FCanvas->SetFont(GetFont());
  FCanvas->GetFont()->SetColor(clBtnText);
  HIMAGELIST images = reinterpret_cast<HIMAGELIST>(SendMessageW(header, HDM_GETIMAGELIST, 0, 0));
  TuiLookAndFeel* lookAndFeel = FContainer ? FContainer->GetStyle()->GetLookAndFeel() : nullptr;
  // The loop runs one past the last column to cover the empty area: three columns give the indexes
  // 0 to 3.
  for (Integer i = 0; i <= GetColumns()->GetCount(); ++i) DrawHeaderSection(header, i, FCanvas.get(), images, lookAndFeel);
}

void TuiInnerShellListView::InvalidateHeader() {
  if (HWND header = FHeaderHook.GetWindow()) InvalidateRect(header, nullptr, FALSE);
}

// Index counts sections from left to right, with the column count standing for the empty area.
// Without a header window the rectangle stays empty and the state normal.
void TuiInnerShellListView::FillHeaderItemInfo(Integer Index, THeaderItemInfo& Info) {
  Info = THeaderItemInfo{};
  HWND header = FHeaderHook.GetWindow();
  const Integer count = GetColumns()->GetCount();
  if (Index < count) {
    TListColumn* column = GetColumns()->GetItem(Index);
    Info.ImageIndex = column->GetImageIndex();
    Info.Alignment = column->GetAlignment();
    Info.Text = column->GetCaption();
  } else {
    Info.ImageIndex = -1;
  }
  if (!header) return;
  RECT client{};
  ::GetClientRect(header, &client);
  const Integer items = Integer(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
  Integer item = Index;
  // The header may show its items in another order than it stores them, so the display position is
  // turned into an item index before the rectangle is read.
  if (Index < items) {
    item = Integer(SendMessageW(header, HDM_ORDERTOINDEX, WPARAM(Index), 0));
    RECT r{};
    if (ShellComCtlVersion() >= 0x00040046) {
      SendMessageW(header, HDM_GETITEMRECT, WPARAM(item), reinterpret_cast<LPARAM>(&r));
    } else {
      HDITEMW hd{};
      hd.mask = HDI_WIDTH;
      // Without HDM_GETITEMRECT the left edge is the sum of the widths before it: widths of 100,
      // 50 and 80 put section 2 at 150 to 230.
      for (Integer i = 0; i < Index; ++i) {
        SendMessageW(header, HDM_GETITEMW, WPARAM(i), reinterpret_cast<LPARAM>(&hd));
        r.left += hd.cxy;
      }
      SendMessageW(header, HDM_GETITEMW, WPARAM(Index), reinterpret_cast<LPARAM>(&hd));
      r.right = r.left + hd.cxy;
      r.bottom = client.bottom;
    }
    Info.Rect = TRect{r.left, r.top, r.right, r.bottom};
  } else {
    // The empty area begins where the last displayed item ends, or at 0 when the header has no
    // items.
    RECT last{};
    if (items > 0) {
      const Integer lastItem = Integer(SendMessageW(header, HDM_ORDERTOINDEX, WPARAM(items - 1), 0));
      SendMessageW(header, HDM_GETITEMRECT, WPARAM(lastItem), reinterpret_cast<LPARAM>(&last));
    }
    Info.Rect = TRect{last.right, client.top, client.right, client.bottom};
  }
  // Sections can turn hot only if columns are clickable and no column has an image; a single image
  // turns this off for the whole header.
  bool hotTrack = GetColumnClick();
  for (Integer i = 0; hotTrack && i < count; ++i)
    if (GetColumns()->GetItem(i)->GetImageIndex() >= 0) hotTrack = false;
  // Disabled wins over pressed, and pressed over hot. The empty area can be disabled but not
  // pressed or hot.
  if (FContainer && !FContainer->GetEnabled()) {
    Info.State = hssDisabled;
  } else if (Index < items && item == FPressedSection) {
    Info.State = hssPressed;
  } else if (Index < items && hotTrack) {
    // The cursor is read at paint time, and the header must be the topmost window under it. A hit
    // on a divider does not count as hot.
    POINT cursor{};
    GetCursorPos(&cursor);
    Info.State = hssNormal;
    if (WindowFromPoint(cursor) == header) {
      HDHITTESTINFO hit{};
      hit.pt = cursor;
      ::ScreenToClient(header, &hit.pt);
      if (Integer(SendMessageW(header, HDM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit))) == item &&
          (hit.flags & HHT_ONHEADER))
        Info.State = hssHot;
    }
  } else {
    Info.State = hssNormal;
  }
}

void TuiInnerShellListView::HeaderWndProc(TMessage& Message) {
  HWND header = FHeaderHook.GetWindow();
  switch (Message.Msg) {
    case WM_PAINT:
    case WM_PRINTCLIENT: {
      PAINTSTRUCT ps{};
      // A device context in wParam comes from the sender and is used as it is; only one obtained
      // by BeginPaint is ended here. The canvas lets go of the context before EndPaint releases
      // it.
      HDC dc = reinterpret_cast<HDC>(Message.WParam);
      const bool began = dc == nullptr;
      if (began) dc = BeginPaint(header, &ps);
      FHeaderCanvas->SetHandle(dc);
      TScopeExit ended([&] {
        FHeaderCanvas->SetHandle(nullptr);
        if (began) EndPaint(header, &ps);
      });
      PaintHeader();
      Message.Result = 0;
      return;
    }
    // Reporting the background as erased avoids flicker, since PaintHeader covers the header.
    case WM_ERASEBKGND: Message.Result = 1; return;
    case WM_LBUTTONDOWN: {
      // The header handles the click first because the test below relies on the capture it takes.
      // FPressedSection then holds an item index, not a display position, and is -1 for a click on
      // a divider.
      Message.Result = FHeaderHook.CallPrevious(Message);
      if (GetColumnClick() && GetCapture() == header) {
        HDHITTESTINFO hit{};
        hit.pt = POINT{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
        const Integer item = Integer(SendMessageW(header, HDM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
        FPressedSection = (hit.flags & (HHT_ONDIVIDER | HHT_ONDIVOPEN)) ? -1 : item;
        if (FPressedSection >= 0) InvalidateRect(header, nullptr, FALSE);
      }
      return;
    }
    case WM_CAPTURECHANGED:
      // The section's rectangle is invalidated while its index is still known. The repaint comes
      // later and finds the index cleared, so the section is drawn released.
      if (FPressedSection >= 0) {
        RECT r{};
        SendMessageW(header, HDM_GETITEMRECT, WPARAM(FPressedSection), reinterpret_cast<LPARAM>(&r));
        InvalidateRect(header, &r, FALSE);
      }
      FPressedSection = -1;
      Message.Result = FHeaderHook.CallPrevious(Message);
      return;
    // The list holds the column data, so the request goes on with the same pointer, and the answer
    // is complete when SendMessageW returns.
    case UI_SHELL_HEADER_ITEM_INFO:
      Message.Result = SendMessageW(GetHandle(), UI_SHELL_HEADER_ITEM_INFO, Message.WParam, Message.LParam);
      return;
    default: Message.Result = FHeaderHook.CallPrevious(Message); return;
  }
}

void TuiInnerShellListView::WndProc(TMessage& Message) {
  // A true result means the inherited handling has already run, so passing the message on would
  // handle it twice.
  if (ContainerWndProc(Message)) return;
  switch (Message.Msg) {
    case UI_SHELL_HEADER_ITEM_INFO:
      FillHeaderItemInfo(Integer(Message.WParam), *reinterpret_cast<THeaderItemInfo*>(Message.LParam));
      return;
    case WM_PARENTNOTIFY:
      TuiCustomInnerShellListView::WndProc(Message);
      // The header can be created after CreateWnd has looked for it, for instance on a switch to
      // the report view; the IsHooked test keeps the two places from hooking twice.
      if (LOWORD(Message.WParam) == WM_CREATE && !FHeaderHook.IsHooked()) {
        HWND child = reinterpret_cast<HWND>(Message.LParam);
        char name[80] = {};
        GetClassNameA(child, name, sizeof(name));
        if (lstrcmpiA(name, "SysHeader32") == 0 && FHeaderHook.Hook(child))
          SetWindowLongPtrW(child, GWL_STYLE, GetWindowLongPtrW(child, GWL_STYLE) | HDS_HOTTRACK);
      }
      return;
    default: break;
  }
  TuiCustomInnerShellListView::WndProc(Message);
  switch (Message.Msg) {
    case WM_SETREDRAW:
      // While redrawing is off the bars are left alone; one update follows when it is turned on
      // again.
      if (Message.WParam) Synchronize();
      break;
    case WM_WINDOWPOSCHANGED:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_MOUSEWHEEL:
    case LVM_SETITEMCOUNT:
    case 0xB025:
    case UI_SHELL_ITEM_INFO_READY:
    case UI_SHELL_OPTIONS_CHANGED: Synchronize(); break;
    default: break;
  }
}

// ---------------------------------------------------------------- TuiCustomShellListView

TuiCustomShellListView::TuiCustomShellListView(TComponent* AOwner) : TuiShellContainer(AOwner) {
  FInnerListView = new TuiInnerShellListView(this);
  FInnerListView->SetContainer(this);
  FInnerListView->SetParent(this);
  // The hooks look up the container's events at each call, so handlers can be assigned or replaced
  // at any time.
  FInnerListView->OnBeforeNavigationHook = [this](PCItemIDList List, const WideString&) {
    if (OnBeforeNavigation) OnBeforeNavigation(this, List);
  };
  FInnerListView->OnAddFolderHook = [this](TuiShellFolder* Folder, bool& CanAdd) {
    if (OnAddFolder) OnAddFolder(this, Folder, CanAdd);
  };
  FInnerListView->OnItemChangeHook = [this](TObject*, TListItem* Item, TItemChange Change) {
    if (OnItemChange) OnItemChange(this, Item, Change);
  };
  FInnerListView->OnExecuteHook = [this](PCItemIDList List, bool& Handled) {
    if (OnExecute) OnExecute(this, List, Handled);
  };
  FInnerListView->OnRootChangedHook = [this](TObject*) { ContentChanged(); };
  FInnerListView->OnSelectItem = [this](TObject*, TListItem* Item, bool Selected) {
    if (OnSelection) OnSelection(this, Item, Selected);
  };
  FInnerListView->OnShellChangeHook = [this](Cardinal Event, PCItemIDList List1, PCItemIDList List2) {
    if (OnShellChange) OnShellChange(this, Event, List1, List2);
  };
  AttachInnerControl(FInnerListView);
  SetBounds(GetLeft(), GetTop(), 250, 150);
}

// Detaching first makes ForwardTarget return null, so messages sent during the inner list's
// destruction no longer reach this container.
TuiCustomShellListView::~TuiCustomShellListView() {
  FInnerListView->SetContainer(nullptr);
  delete std::exchange(FInnerListView, nullptr);
}

void TuiCustomShellListView::SetViewStyle(TViewStyle Value) {
  FInnerListView->SetViewStyle(Value);
  SynchronizeScrollBars(false);
}

void TuiCustomShellListView::Loaded() {
  TuiShellContainer::Loaded();
  FInnerListView->Loaded();
  SynchronizeScrollBars(false);
}

void TuiCustomShellListView::LookAndFeelChanged(TuiLookAndFeel* Sender, Byte ChangedValues) {
  TuiShellContainer::LookAndFeelChanged(Sender, ChangedValues);
  // The inner list is null once the destructor has taken it out of the field.
  if (FInnerListView) FInnerListView->InvalidateHeader();
}

void TuiCustomShellListView::ContentChanged() {
  TScopeExit synchronized([this] { SynchronizeScrollBars(false); });
  if (OnRootChanged) OnRootChanged(this);
}

// Passes a move of a drawn bar to the native list. Outside thumb tracking, Position returns what
// the list really reached, so the drawn thumb cannot drift away from it.
void TuiCustomShellListView::Scroll(TScrollBarKind Kind, TScrollCode Code, Integer& Position) {
  TuiShellContainer::Scroll(Kind, Code, Position);
  if (!GetEnabled() || !FInnerListView->HandleAllocated()) return;
  HWND inner = FInnerListView->GetHandle();
  TuiControlScrollBar* mirror = Kind == sbVertical ? GetVScrollBar() : GetHScrollBar();
  const LPARAM barWindow = mirror && mirror->HandleAllocated() ? reinterpret_cast<LPARAM>(mirror->GetHandle()) : 0;
  // Calling DefaultHandler directly skips WndProc, so the bars are synchronized once at the end
  // and not after each message.
  auto send = [&](UINT Msg, WPARAM WParam, LPARAM LParam) {
    TMessage message{Msg, WParam, LParam, 0};
    FInnerListView->DefaultHandler(message);
  };
  const TViewStyle style = FInnerListView->GetViewStyle();
  const bool tracking = static_cast<int>(Code) == SB_THUMBTRACK;
  if (Kind == sbHorizontal) {
    if (!tracking) {
      send(WM_HSCROLL, MAKEWPARAM(WORD(Code), WORD(Position)), barWindow);
      Position = GetScrollPos(inner, SB_HORZ);
    } else if (style == vsList) {
      // A list scrolls by whole columns only.
      Integer current = GetScrollPos(inner, SB_HORZ);
      // The position counts columns here: going from 1 to 4 sends three SB_LINERIGHT messages. The
      // counter is kept locally, so the loop ends even if the list stops moving at its edge.
      while (current != Position) {
        const bool right = Position > current;
        current += right ? 1 : -1;
        send(WM_HSCROLL, MAKEWPARAM(right ? SB_LINERIGHT : SB_LINELEFT, WORD(current)), barWindow);
      }
    } else {
      // LVM_SCROLL takes a distance, not a target: from 40 to 65 it is sent 25.
      send(LVM_SCROLL, WPARAM(Position - GetScrollPos(inner, SB_HORZ)), 0);
    }
  } else if (tracking) {
    if (style == vsIcon || style == vsSmallIcon) {
      send(LVM_SCROLL, 0, LPARAM(Position - GetScrollPos(inner, SB_VERT)));
    } else if (style == vsReport) {
      // The thumb counts rows but LVM_SCROLL wants pixels: from top row 5 to position 12 with rows
      // 17 high, the distance is 7 * 17 = 119.
      const Integer top = Integer(SendMessageW(inner, LVM_GETTOPINDEX, 0, 0));
      // A row is as high as the taller of the font and the small icons, so
      // the font alone would stop the thumb short of its row.
      RECT row{};
      row.left = LVIR_BOUNDS;
      Integer lineHeight = 0;
      if (SendMessageW(inner, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row))) lineHeight = row.bottom - row.top;
      // With no item to measure, the font height plus one pixel stands in. The header canvas
      // borrows the list's device context and must drop it before ReleaseDC.
      if (lineHeight <= 0) {
        TuiCanvas* canvas = FInnerListView->GetHeaderCanvas();
        HDC dc = GetDC(inner);
        canvas->GetCanvas()->SetHandle(dc);
        lineHeight = canvas->GetFontHeight(FInnerListView->GetFont()) + 1;
        canvas->GetCanvas()->SetHandle(nullptr);
        ReleaseDC(inner, dc);
      }
      send(LVM_SCROLL, 0, LPARAM((Position - top) * lineHeight));
    }
  } else {
    send(WM_VSCROLL, MAKEWPARAM(WORD(Code), WORD(Position)), barWindow);
    Position = GetScrollPos(inner, SB_VERT);
  }
  SynchronizeScrollBars(false);
}
