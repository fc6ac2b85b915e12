#include "console/tests/PinnedPicture.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <vector>

#include "Application.h"
#include "ListView.h"
#include "TreeView.h"
#include "platform/rtl/ScopeExit.h"

namespace console_test {

namespace {

struct TPin {
  std::regex Pattern;
  const char* Shown;
};

const std::vector<TPin>& Pins() {
  static const std::vector<TPin> pins = {
      {std::regex(R"(zdb-test-\d+-\d+)"), "zdb-test-0-0"},
      {std::regex(R"(\bport \d+)"), "port 10000"},
      {std::regex(R"(^\d{4,5}$)"), "10000"},
      {std::regex(R"(\d+\.\d+ MB)"), "0.00 MB"},
      {std::regex(R"(\b\d+ seconds\b)"), "0 seconds"},
      {std::regex(R"(\b(Monday|Tuesday|Wednesday|Thursday|Friday|Saturday|Sunday), )"), ""},
      {std::regex(R"(\b(January|February|March|April|May|June|July|August|September|October|November|December) )"
                  R"(\d{1,2}, \d{4})"),
       "January 1, 2000"},
      {std::regex(R"(\b\d{4}-\d{2}-\d{2}\b)"), "2000-01-01"},
      {std::regex(R"(\b\d{1,2}/\d{1,2}/\d{2,4}\b)"), "1/1/2000"},
      {std::regex(R"(\b\d{1,2}:\d{2}(:\d{2})?( ?[AP]M)?)"), "00:00"},
  };
  return pins;
}

// Asked of the window itself: another process's edit answers its content
// only so.
String windowText(HWND Wnd) {
  DWORD_PTR n = 0;
  if (!SendMessageTimeoutA(Wnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 1000, &n)) return String();
  String text(static_cast<size_t>(n) + 1, '\0');
  DWORD_PTR got = 0;
  if (!SendMessageTimeoutA(Wnd, WM_GETTEXT, n + 1, reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG, 1000,
                           &got))
    return String();
  text.resize(static_cast<size_t>(got));
  return text;
}

bool className(HWND Wnd, const char* Name) {
  char cls[64] = {};
  GetClassNameA(Wnd, cls, sizeof cls);
  return lstrcmpiA(cls, Name) == 0;
}

// The texts of a tree's or a list's items (in this process only: the item
// structures travel by pointer).
bool itemsRunDependent(HWND Wnd) {
  DWORD pid = 0;
  GetWindowThreadProcessId(Wnd, &pid);
  if (pid != GetCurrentProcessId()) return false;
  char buffer[512];
  if (className(Wnd, WC_TREEVIEWA)) {
    for (HTREEITEM item = TreeView_GetRoot(Wnd); item != nullptr;) {
      TVITEMA tv{};
      tv.mask = TVIF_TEXT;
      tv.hItem = item;
      tv.pszText = buffer;
      tv.cchTextMax = sizeof buffer;
      buffer[0] = '\0';
      if (SendMessageA(Wnd, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&tv)) && IsRunDependent(buffer)) return true;
      HTREEITEM next = TreeView_GetChild(Wnd, item);
      while (next == nullptr && item != nullptr) {
        next = TreeView_GetNextSibling(Wnd, item);
        if (next == nullptr) item = TreeView_GetParent(Wnd, item);
      }
      item = next;
    }
  } else if (className(Wnd, WC_LISTVIEWA)) {
    const int rows = ListView_GetItemCount(Wnd);
    HWND header = ListView_GetHeader(Wnd);
    const int columns = header != nullptr ? Header_GetItemCount(header) : 1;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < std::max(columns, 1); ++c) {
        buffer[0] = '\0';
        ListView_GetItemText(Wnd, r, c, buffer, sizeof buffer);
        if (IsRunDependent(buffer)) return true;
      }
  }
  return false;
}

void fill(TBitmap& Picture, const RECT& R) {
  HBRUSH brush = CreateSolidBrush(RGB(192, 192, 192));
  FillRect(Picture.GetCanvas()->GetHandle(), &R, brush);
  DeleteObject(brush);
}

// The client area of Child, in the coordinates of a picture whose top left
// is Origin on the screen.
RECT clientIn(HWND Child, POINT Origin) {
  RECT r{};
  GetClientRect(Child, &r);
  MapWindowPoints(Child, nullptr, reinterpret_cast<POINT*>(&r), 2);
  OffsetRect(&r, -Origin.x, -Origin.y);
  return r;
}

// The inside of Child's frame: a tree's or a list's scroll bars follow its
// items.
RECT insideFrameIn(HWND Child, POINT Origin) {
  RECT r{};
  GetWindowRect(Child, &r);
  RECT client = clientIn(Child, Origin);
  OffsetRect(&r, -Origin.x, -Origin.y);
  const int border = client.left - r.left;
  InflateRect(&r, -border, -(client.top - r.top));
  return r;
}

void maskWindows(HWND Top, POINT Origin, TBitmap& Picture) {
  struct TWalk {
    POINT Origin;
    TBitmap* Picture;
  } walk{Origin, &Picture};
  EnumChildWindows(
      Top,
      [](HWND Child, LPARAM Data) -> BOOL {
        auto* w = reinterpret_cast<TWalk*>(Data);
        if (!IsWindowVisible(Child)) return TRUE;
        if (itemsRunDependent(Child))
          fill(*w->Picture, insideFrameIn(Child, w->Origin));
        else if (IsRunDependent(windowText(Child)))
          fill(*w->Picture, clientIn(Child, w->Origin));
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&walk));
}

// The items of the class library's trees and lists, which draw them
// themselves.
bool libraryItemsRunDependent(TWinControl* Control) {
  if (auto* tree = dynamic_cast<TCustomTreeView*>(Control)) {
    TTreeNodes* nodes = tree->GetItems();
    for (Integer i = 0; nodes != nullptr && i < nodes->GetCount(); ++i)
      if (IsRunDependent(nodes->GetItem(i)->GetText())) return true;
  } else if (auto* list = dynamic_cast<TListView*>(Control)) {
    TListItems* items = list->GetItems();
    for (Integer i = 0; items != nullptr && i < items->GetCount(); ++i) {
      TListItem* item = items->GetItem(i);
      if (IsRunDependent(item->GetCaption())) return true;
      for (Integer k = 0; k < item->GetSubItems()->GetCount(); ++k)
        if (IsRunDependent(item->GetSubItems()->Get(k))) return true;
    }
  }
  return false;
}

// The windowless controls (labels and their kin) below Parent, and the
// class library's trees and lists.
void maskWindowless(TWinControl* Parent, POINT Origin, TBitmap& Picture) {
  for (Integer i = 0; i < Parent->GetControlCount(); ++i) {
    TControl* control = Parent->GetControl(i);
    if (auto* windowed = dynamic_cast<TWinControl*>(control)) {
      if (windowed->GetVisible() && windowed->HandleAllocated() && libraryItemsRunDependent(windowed)) {
        // A tree or list wrapped alone in a container (which draws the
        // scroll bars) goes with its container.
        TWinControl* area = windowed;
        if (Parent->GetControlCount() == 1 && Parent->HandleAllocated() && Parent->GetParent() != nullptr)
          area = Parent;
        fill(Picture, insideFrameIn(area->GetHandle(), Origin));
      }
      maskWindowless(windowed, Origin, Picture);
      continue;
    }
    if (!control->GetVisible() || !IsRunDependent(control->GetText()) || !Parent->HandleAllocated()) continue;
    const TRect b = control->GetBoundsRect();
    RECT r{b.Left, b.Top, b.Right, b.Bottom};
    MapWindowPoints(Parent->GetHandle(), nullptr, reinterpret_cast<POINT*>(&r), 2);
    OffsetRect(&r, -Origin.x, -Origin.y);
    fill(Picture, r);
  }
}

// Another process's window shows the hint of a button the pointer was left
// on when its own timer says: the pointer goes off the window, and the hint
// goes at the process's next message. This process's hints are the test's
// to show.
void parkPointerOff(HWND Wnd) {
  DWORD pid = 0;
  GetWindowThreadProcessId(Wnd, &pid);
  if (pid == GetCurrentProcessId()) return;
  RECT r{};
  GetWindowRect(Wnd, &r);
  const POINT corners[] = {{0, 0},
                           {GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1},
                           {GetSystemMetrics(SM_CXSCREEN) - 1, 0},
                           {0, GetSystemMetrics(SM_CYSCREEN) - 1}};
  for (const POINT& p : corners)
    if (!PtInRect(&r, p)) {
      SetCursorPos(p.x, p.y);
      return;
    }
}

bool samePixels(TBitmap& A, TBitmap& B) {
  const Integer w = A.GetWidth(), h = A.GetHeight();
  if (w != B.GetWidth() || h != B.GetHeight()) return false;
  for (Integer y = 0; y < h; ++y)
    if (memcmp(A.ScanLine(y), B.ScanLine(y), static_cast<size_t>(w) * 3) != 0) return false;
  return true;
}

std::unique_ptr<TBitmap> grab(HWND Wnd, const RECT& R) {
  auto bmp = std::make_unique<TBitmap>(R.right - R.left, R.bottom - R.top, pf24bit);
  HDC screen = GetDC(nullptr);
  BitBlt(bmp->GetCanvas()->GetHandle(), 0, 0, R.right - R.left, R.bottom - R.top, screen, R.left, R.top, SRCCOPY);
  ReleaseDC(nullptr, screen);
  return bmp;
}

}  // namespace

bool IsRunDependent(const String& Text) {
  for (const TPin& pin : Pins())
    if (std::regex_search(Text, pin.Pattern)) return true;
  return false;
}

String PinnedText(const String& Text) {
  String text = Text;
  for (const TPin& pin : Pins()) text = std::regex_replace(text, pin.Pattern, pin.Shown);
  return text;
}

std::unique_ptr<TBitmap> PinnedPicture(HWND Wnd, TWinControl* Root) {
  parkPointerOff(Wnd);
  const String caption = windowText(Wnd);
  const bool pinCaption = IsRunDependent(caption);
  if (pinCaption) SetWindowTextA(Wnd, PinnedText(caption).c_str());
  TScopeExit restore([&] {
    if (pinCaption) SetWindowTextA(Wnd, caption.c_str());
  });
  RECT r{};
  GetWindowRect(Wnd, &r);
  // A window still painting (Wine draws through the X server, another
  // process in its own time) differs between grabs a moment apart: the
  // picture is the first that three grabs in a row agree on.
  std::unique_ptr<TBitmap> shot;
  int alike = 0;
  for (int attempt = 0; attempt < 60 && alike < 2; ++attempt) {
    if (Root != nullptr) Root->Repaint();
    RedrawWindow(Wnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Application->ProcessMessages();
    GdiFlush();
    Sleep(50);
    auto next = grab(Wnd, r);
    alike = shot && samePixels(*shot, *next) ? alike + 1 : 0;
    shot = std::move(next);
  }
  const POINT origin{r.left, r.top};
  maskWindows(Wnd, origin, *shot);
  if (Root != nullptr) maskWindowless(Root, origin, *shot);
  return shot;
}

void MaskRunDependent(TWinControl* Root, TBitmap& Picture) {
  if (!Root->HandleAllocated()) return;
  // PaintTo draws the control's client area at the picture's origin.
  POINT origin{0, 0};
  ClientToScreen(Root->GetHandle(), &origin);
  maskWindows(Root->GetHandle(), origin, Picture);
  maskWindowless(Root, origin, Picture);
}

}  // namespace console_test
