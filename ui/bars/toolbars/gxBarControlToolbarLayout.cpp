// The geometry of a toolbar window: how its links wrap into rows, where the
// aligned items and the separators go, which links drop out when the bar is
// too short, and the window sizes the dock sites and the user's sizing ask.
#include <algorithm>
#include <vector>

#include "gxBarControlToolbar.h"
#include "gxBarDockSites.h"
#include "gxBarItemControl.h"
#include "gxBarItemLinks.h"
#include "gxBarToolbars.h"
#include "platform/rtl/ScopeExit.h"

namespace {

// Measures the links of a toolbar window and gives them their places. The Min and Max functions
// give the bounds for a docking style, CalcFloatingSize and CalcSizeForHeight fit the links to a
// width or a height, and GetSizeForDockingStyle chooses between these and adds the frame. For
// multi-line bars WrapLinks decides the row breaks and keeps them in FLayoutFlags.BeginsNewRow,
// and CalcRows wraps again at the window's real length before it sets the rectangles. Length runs
// along the bar and breadth across it, so the same steps serve horizontal and vertical bars.
struct TExtent {
  Integer Length = 0, Breadth = 0;
};

bool IsVerticalStyle(TgxBarDockingStyle S) { return S == dsLeft || S == dsRight; }

// On a vertical bar the height is the length: an item 60 wide and 20 high gets length 20 and
// breadth 60. A missing control measures 0 by 0.
TExtent ExtentOf(TgxBarItemControl* C, bool Vertical) {
  if (C == nullptr) return {};
  const Integer w = C->GetCalculatedWidth();
  const Integer h = C->GetCalculatedHeight();
  return Vertical ? TExtent{h, w} : TExtent{w, h};
}

// Sizing works on every link: the recent-use limit is lifted meanwhile.
class TRecentLimitLift {
 public:
  // A count of -1 means no limit. Lifts may nest, as when CalcFloatingSize calls CalcMinWidth: the
  // inner one finds -1, saves that and puts nothing else back, and the outer one restores the real
  // limit.
  explicit TRecentLimitLift(TgxBarItemLinks* Links) : FLinks(Links) {
    if (FLinks == nullptr) return;
    FSaved = FLinks->GetRecentItemCount();
    if (FSaved != -1) FLinks->SetRecentItemCount(-1);
  }
  ~TRecentLimitLift() {
    if (FLinks != nullptr && FLinks->GetRecentItemCount() != FSaved) FLinks->SetRecentItemCount(FSaved);
  }
  // The limit the sizing chose stays.
  void Keep() { FSaved = FLinks != nullptr ? FLinks->GetRecentItemCount() : -1; }

 private:
  TgxBarItemLinks* FLinks;
  Integer FSaved = -1;
};

}  // namespace

// ---------------------------------------------------------------- row layout

void TgxBarControl::RecalcLayout() {
  CalcItemsRect();
  LayoutLinks(GetOrientationKind(), 0);
}

// Runs once a row is complete, because only then is its breadth known. It centres the links First
// to Last across the row and gives them the final row height.
void TgxBarControl::FinishRow(Integer First, Integer Last, Integer RowBreadth, bool Vertical) {
  TgxBarItemLinks* links = GetItemLinks();
  for (Integer j = First; j <= Last; ++j) {
    TgxBarItemLink* link = links->VisibleLinks(j);
    TRect r = link->GetItemRect();
    // A link with an empty rectangle was not placed, so there is nothing to centre.
    if (r.Right <= r.Left && r.Bottom <= r.Top) continue;
    if (!Vertical)
      r = TRect{r.Left, r.Top + (RowBreadth - r.Height()) / 2, r.Right, r.Top + (RowBreadth - r.Height()) / 2 + r.Height()};
    else {
      // Vertical rows are built with their right edges aligned, so centring moves an item left:
      // width 18 in a row of 22 gives d = -2.
      const Integer d = (r.Width() - RowBreadth) / 2;
      r = TRect{r.Left + d, r.Top, r.Right + d, r.Bottom};
    }
    link->SetItemRect(r);
    link->SetRowHeight(RowBreadth);
  }
}

// Places the visible links one after another. In this loop p is the length used in the current
// row, q the breadth of the finished rows, and first the index that opened the row. A multi-line
// bar starts new rows, while a single-line bar stops at the first link that does not fit.
// FTruncated is only ever set here; ChangeDockingStyle clears it when the style changes.
void TgxBarControl::CalcRows() {
  TgxBarItemLinks* links = GetItemLinks();
  if (links == nullptr) return;
  const bool multi = IsMultiLine();
  const bool vertical = IsRealVertical();
  const TRect client = GetClientRect();
  // The row breaks follow the present length, whatever size was asked last.
  if (multi) WrapLinks(FDockingStyle, vertical ? client.Height() : client.Width(), TSize{0, 0});
  Integer available = vertical ? client.Height() : client.Width();
  if (!IsFloating()) available -= GetMarkSizeIfShown();
  Integer rowBreadth = 0;
  if (!multi) {
    // A single row takes the whole breadth of the window at once, and the buttons always cost it
    // length. On a multi-line bar they are taken into account per aligned item further down.
    rowBreadth = vertical ? client.Width() : client.Height();
    available -= GetButtonExtent();
  }
  const Integer buttonExtent = GetButtonExtent();
  Integer p = 0, q = 0, first = 0;
  Integer lastPlaced = -1;
  bool stopped = false;
  for (Integer i = 0; i < links->VisibleCount(); ++i) {
    TgxBarItemLink* link = links->VisibleLinks(i);
    if (link->GetControl() == nullptr) link->CreateControl();
    TgxBarItemControl* control = link->GetControl();
    if (control == nullptr) continue;
    control->LastInRow = false;
    const TExtent e = ExtentOf(control, vertical);
    Integer gap = link->GetBeginGroup() && p > 0 ? GetGroupSeparatorSize() : 0;
    // The first link of a row is placed even if it is too long, except on a single-line bar for
    // which DropsOversizedFirstLink says otherwise. Multi-line bars also break where WrapLinks has
    // marked the link.
    const bool wrap = ((p > 0 || (!multi && DropsOversizedFirstLink())) && available < p + gap + e.Length) ||
                      (multi && BeginsNewRow(link));
    if (wrap) {
      if (!multi) {
        stopped = true;
        break;
      }
      if (lastPlaced >= 0) links->VisibleLinks(lastPlaced)->GetControl()->LastInRow = true;
      FinishRow(first, i - 1, rowBreadth, vertical);
      // When a group opens the new row, its separator lies between the two rows, so the gap is
      // added to q and no longer to the length.
      q += rowBreadth + gap;
      p = 0;
      gap = 0;
      rowBreadth = 0;
      first = i;
    }
    TRect r;
    // Vertical rows run from right to left: with a client width of 100 and q = 22, an item of
    // breadth 20 spans 58 to 78. A single row needs no FinishRow, as its breadth is known and the
    // item is centred here.
    if (multi && vertical)
      r = TRect{client.Width() - q - e.Breadth, p + gap, client.Width() - q, p + gap + e.Length};
    else if (multi)
      r = TRect{p + gap, q, p + gap + e.Length, q + e.Breadth};
    else if (vertical)
      r = TRect{(rowBreadth - e.Breadth) / 2, p + gap, (rowBreadth - e.Breadth) / 2 + e.Breadth, p + gap + e.Length};
    else
      r = TRect{p + gap, (rowBreadth - e.Breadth) / 2, p + gap + e.Length, (rowBreadth - e.Breadth) / 2 + e.Breadth};
    const TgxBarItemAlign align = control->GetAlign();
    Integer avail = available;
    Integer farEdge = vertical ? r.Bottom : r.Right;
    // An aligned item keeps clear of the buttons only if the row has room for both. With 400
    // available and buttons of 60, an item ending at 300 gets avail 340, while one ending at 350
    // keeps 400.
    if (multi && buttonExtent > 0 && align != iaLeft && avail >= buttonExtent + farEdge) avail -= buttonExtent;
    Integer shift = 0;
    // Centring uses the space left after the links already placed, not the whole bar: an item
    // ending at 200 with 400 available moves by 100.
    if (align == iaCenter)
      shift = (avail - farEdge) / 2;
    else if (align == iaRight)
      shift = avail - farEdge;
    if (shift != 0) {
      if (vertical)
        r = TRect{r.Left, r.Top + shift, r.Right, r.Bottom + shift};
      else
        r = TRect{r.Left + shift, r.Top, r.Right + shift, r.Bottom};
    }
    if (align == iaClient) {
      const Integer start = vertical ? r.Top : r.Left;
      // A client-aligned item stretches to the end of the row but keeps its minimum size, even
      // where that reaches past the end.
      const Integer end = std::max(avail, start + control->GetMinimumSize());
      if (vertical)
        r.Bottom = end;
      else
        r.Right = end;
    }
    link->SetItemRect(r);
    link->SetRowHeight(std::max(rowBreadth, e.Breadth));
    lastPlaced = i;
    if (align != iaLeft) {
      // An aligned item uses up the rest of the row, so the next link with a length of its own no
      // longer fits behind it.
      p = available;
      if (i + 1 < links->VisibleCount()) FTruncated = true;
    } else {
      p += gap + e.Length;
    }
    rowBreadth = std::max(rowBreadth, e.Breadth);
  }
  if (stopped) FTruncated = true;
  if (lastPlaced >= 0) links->VisibleLinks(lastPlaced)->GetControl()->LastInRow = true;
  if (multi && lastPlaced >= 0) FinishRow(first, lastPlaced, rowBreadth, vertical);
}

// Stretches the item's rectangle over the full breadth of its row, the reverse of the centring: a
// rectangle from 2 to 20 in a row of 22 becomes 0 to 22. On a vertical bar the stored row height
// is the row's width.
TRect TgxBarControl::GetItemRect(TgxBarItemControl* AControl) {
  TRect r = TCustomgxBarControl::GetItemRect(AControl);
  if (AControl == nullptr || AControl->GetItemLink() == nullptr) return r;
  const Integer h = AControl->GetItemLink()->GetRowHeight();
  if (!IsRealVertical()) {
    r.Top -= (h - r.Height()) / 2;
    r.Bottom = r.Top + h;
  } else {
    r.Left -= (h - r.Width()) / 2;
    r.Right = r.Left + h;
  }
  return r;
}

// ---------------------------------------------------------------- sizes

Integer TgxBarControl::CalcMinWidth(TgxBarDockingStyle Style) {
  TgxBarItemLinks* links = GetItemLinks();
  TRecentLimitLift lift(links);
  const bool multi = Style == dsNone || (FBar != nullptr && FBar->GetMultiLine());
  const bool buttons = HasCloseOrMDIButtons();
  Integer w = 0;
  // Where links can stack, the narrowest bar is as wide as its widest link. The count covers the
  // links that can be visible, not just those shown now, so the minimum does not follow the
  // recent-use limit.
  if (IsVerticalStyle(Style) || multi) {
    bool any = false;
    if (links != nullptr)
      for (Integer i = 0; i < links->CanVisibleCount(); ++i)
        if (TgxBarItemControl* c = links->CanVisibleLinks(i)->GetControl()) {
          w = std::max(w, c->GetCalculatedWidth());
          any = true;
        }
    if (!any && Style != dsNone) w = GetTextSize();
    if (buttons) w = std::max(w, MDIButtonsWidth());
    if (Style == dsNone) {
      Integer least = FMarkSize;
      if (CanCloseBar()) least += GetPainter()->GetCloseButtonSize().cx;
      // A floating bar must hold its mark and close button beside the caption and is never
      // narrower than 51.
      w = std::max({w, least, 51});
    }
  } else {
    w = GetTextSize();
    if (links != nullptr)
      for (Integer i = 0; i < links->VisibleCount(); ++i)
        if (TgxBarItemControl* c = links->VisibleLinks(i)->GetControl()) {
          // A single horizontal row can drop its later links, so its minimum is the first link
          // that has a control, or the text size if there is none.
          w = c->GetCalculatedWidth();
          break;
        }
    if (buttons) w += MDIButtonsWidth();
  }
  if (Style == dsTop || Style == dsBottom) w += GetMarkSizeIfShown();
  return w;
}

// Mirrors CalcMinWidth with the axes swapped: the tallest link where links lie side by side, the
// first link alone on a single-line vertical bar. The mark adds to the height there, since it lies
// along the bar.
Integer TgxBarControl::CalcMinHeight(TgxBarDockingStyle Style) {
  TgxBarItemLinks* links = GetItemLinks();
  TRecentLimitLift lift(links);
  const bool multi = Style == dsNone || (FBar != nullptr && FBar->GetMultiLine());
  const bool buttons = HasCloseOrMDIButtons();
  Integer h = 0;
  if (!IsVerticalStyle(Style) || multi) {
    bool any = false;
    if (links != nullptr)
      for (Integer i = 0; i < links->CanVisibleCount(); ++i)
        if (TgxBarItemControl* c = links->CanVisibleLinks(i)->GetControl()) {
          h = std::max(h, c->GetCalculatedHeight());
          any = true;
        }
    if (!any) h = GetTextSize();
    if (buttons) h = std::max(h, MDIButtonsHeight());
  } else {
    h = GetTextSize();
    if (links != nullptr)
      for (Integer i = 0; i < links->VisibleCount(); ++i)
        if (TgxBarItemControl* c = links->VisibleLinks(i)->GetControl()) {
          h = c->GetCalculatedHeight();
          break;
        }
    if (buttons) h += MDIButtonsHeight();
  }
  if (IsVerticalStyle(Style)) h += GetMarkSizeIfShown();
  return h;
}

Integer TgxBarControl::CalcMaxWidth(TgxBarDockingStyle Style) {
  TgxBarItemLinks* links = GetItemLinks();
  TRecentLimitLift lift(links);
  const bool multi = Style == dsNone || (FBar != nullptr && FBar->GetMultiLine());
  const bool buttons = HasCloseOrMDIButtons();
  Integer w = 0;
  // With all links in one row the widths add up, together with the separators; the first link gets
  // none even if it begins a group. On a single-line vertical bar the widest link decides.
  if (!IsVerticalStyle(Style) || multi) {
    if (links != nullptr)
      for (Integer i = 0; i < links->VisibleCount(); ++i) {
        TgxBarItemLink* link = links->VisibleLinks(i);
        if (TgxBarItemControl* c = link->GetControl()) {
          if (link->GetBeginGroup() && i > 0) w += GetGroupSeparatorSize();
          w += c->GetCalculatedWidth();
        }
      }
    if (buttons) w += MDIButtonsWidth();
    if (Style == dsTop || Style == dsBottom) w += GetMarkSizeIfShown();
  } else {
    if (links != nullptr)
      for (Integer i = 0; i < links->VisibleCount(); ++i)
        if (TgxBarItemControl* c = links->VisibleLinks(i)->GetControl()) w = std::max(w, c->GetCalculatedWidth());
    if (buttons) w = std::max(w, MDIButtonsWidth());
  }
  // An empty bar would otherwise come out at almost nothing, so the minimum is the floor.
  return std::max(w, CalcMinWidth(Style));
}

Integer TgxBarControl::CalcMaxHeight(TgxBarDockingStyle Style) {
  TgxBarItemLinks* links = GetItemLinks();
  TRecentLimitLift lift(links);
  const bool multi = Style == dsNone || (FBar != nullptr && FBar->GetMultiLine());
  const bool buttons = HasCloseOrMDIButtons();
  Integer h = 0;
  // The counterpart of CalcMaxWidth: heights add up where the links can stand in a column, and
  // otherwise the tallest link counts.
  if (IsVerticalStyle(Style) || multi) {
    if (links != nullptr)
      for (Integer i = 0; i < links->VisibleCount(); ++i) {
        TgxBarItemLink* link = links->VisibleLinks(i);
        if (TgxBarItemControl* c = link->GetControl()) {
          if (link->GetBeginGroup() && i > 0) h += GetGroupSeparatorSize();
          h += c->GetCalculatedHeight();
        }
      }
    if (buttons) h += MDIButtonsHeight();
    if (IsVerticalStyle(Style)) h += GetMarkSizeIfShown();
  } else {
    if (links != nullptr)
      for (Integer i = 0; i < links->VisibleCount(); ++i)
        if (TgxBarItemControl* c = links->VisibleLinks(i)->GetControl()) h = std::max(h, c->GetCalculatedHeight());
    if (buttons) h = std::max(h, MDIButtonsHeight());
  }
  return std::max(h, CalcMinHeight(Style));
}

// Each call replaces the stored row breaks, even if the caller is only trying out a size. After a
// series of trials they belong to the last one tried, which need not be the size returned.
TSize TgxBarControl::CalcWrappedSize(TgxBarDockingStyle Style, Integer Limit, TSize Size) {
  Size = WrapLinks(Style, Limit, Size);
  RecalcViewInfo();
  return Size;
}

// Walks the links with b as the length and f as the breadth of the current row, while extent
// gathers the breadth of the finished rows and widest the longest row. Size goes in as a lower
// bound and comes back grown to what the rows need.
TSize TgxBarControl::WrapLinks(TgxBarDockingStyle Style, Integer Limit, TSize Size) {
  TgxBarItemLinks* links = GetItemLinks();
  const bool vertical = IsVerticalStyle(Style);
  // The limit never falls below the lower bound for the same direction. A docked bar gives up the
  // mark's length as well.
  Limit = std::max(Limit, vertical ? Size.cy : Size.cx);
  if (Style != dsNone) Limit -= GetMarkSizeIfShown();
  FLayoutFlags.BeginsNewRow.clear();
  Integer b = 0, extent = 0, widest = 0, f = 0;
  Integer groupStart = -1, groupB = 0, groupF = 0;
  bool rewrapping = false, rowAtGroup = true;
  Integer count = 0;
  if (links != nullptr) {
    std::vector<TgxBarItemLink*> visible;
    // Links without a control take no space and must not open a row, so they are left out before
    // the indices are used.
    for (Integer i = 0; i < links->VisibleCount(); ++i)
      if (links->VisibleLinks(i)->GetControl() != nullptr) visible.push_back(links->VisibleLinks(i));
    count = static_cast<Integer>(visible.size());
    for (Integer i = 0; i < count; ++i) {
      TgxBarItemLink* link = visible[i];
      const TExtent e = ExtentOf(link->GetControl(), vertical);
      Integer g = 0;
      if (link->GetBeginGroup() && b > 0) {
        g = GetGroupSeparatorSize();
        groupStart = i;
        groupB = b;
        groupF = f;
      }
      // A link breaks the row when it overflows, and a group also breaks a row that an ungrouped
      // link opened. With limit 100 and links of 60, 60 and a group link of 20, the second link
      // overflows; the third starts a row of its own although it would still fit behind the
      // second.
      const bool wrap = (b > 0 && (Limit < b + g + e.Length || rewrapping)) ||
                        (b > 0 && link->GetBeginGroup() && !rowAtGroup);
      if (wrap) {
        FLayoutFlags.BeginsNewRow.insert(link);
        if (groupStart >= 0 && groupStart < i && !rewrapping) {
          // The whole group moves to the next row.
          for (Integer k = groupStart + 1; k <= i; ++k) FLayoutFlags.BeginsNewRow.erase(visible[k]);
          i = groupStart - 1;
          b = groupB;
          f = groupF;
          rewrapping = true;
          groupStart = -1;
          continue;
        }
        rewrapping = false;
        widest = std::max(widest, b);
        extent += g + f;
        f = 0;
        b = 0;
        rowAtGroup = link->GetBeginGroup();
        g = 0;
      } else if (b == 0) {
        rowAtGroup = true;
      }
      b += g + e.Length;
      f = std::max(f, e.Breadth);
    }
  }
  widest = std::max(widest, b);
  Integer cross = count > 0 ? extent + f : 0;
  if (HasCloseOrMDIButtons()) {
    const Integer along = vertical ? MDIButtonsHeight() : MDIButtonsWidth();
    const Integer across = vertical ? MDIButtonsWidth() : MDIButtonsHeight();
    // Buttons share the last row if they fit behind its links; otherwise they add their own
    // breadth below or beside the rows. With limit 200 and a last row of 150, buttons of 40 share
    // it and buttons of 60 do not.
    if (b + along <= Limit)
      widest = std::max(widest, b + along);
    else
      cross += across;
  }
  if (vertical)
    Size = TSize{std::max(Size.cx, cross), std::max(Size.cy, widest)};
  else
    Size = TSize{std::max(Size.cx, widest), std::max(Size.cy, cross)};
  return Size;
}

// Answers for a wanted width. Horizontal multi-line bars wrap at that width, a single-line
// vertical bar ignores it, and a single-line horizontal bar counts how many links fit. In this
// last case the call can also change the recent-use limit of the links, so it is more than a
// query.
TSize TgxBarControl::CalcFloatingSize(TgxBarDockingStyle Style, Integer AWidth) {
  TgxBarItemLinks* links = GetItemLinks();
  TRecentLimitLift lift(links);
  const bool multi = Style == dsNone || (FBar != nullptr && FBar->GetMultiLine());
  if (multi && IsVerticalStyle(Style)) {
    Integer h = CalcMaxHeight(Style);
    TSize s = CalcSizeForHeight(Style, h);
    while (s.cx < AWidth && h > 0) {
      const TSize next = CalcSizeForHeight(Style, h - 1);
      if (next.cy == s.cy) break;
      s = next;
      --h;
    }
    return s;
  }
  if (multi) return CalcWrappedSize(Style, AWidth, TSize{CalcMinWidth(Style), CalcMinHeight(Style)});
  if (IsVerticalStyle(Style)) return TSize{CalcMinWidth(Style), CalcMaxHeight(Style)};
  const Integer minWidth = CalcMinWidth(Style);
  const Integer mark = GetMarkSizeIfShown();
  const Integer buttons = GetButtonExtent();
  const Integer avail = std::max(AWidth, minWidth) - buttons - mark;
  Integer counted = 0, height = 0;
  const bool design = FBarManager != nullptr && FBarManager->IsDesigning();
  auto countLinks = [&]() {
    counted = 0;
    height = 0;
    bool fits = true;
    for (Integer i = 0; links != nullptr && i < links->VisibleCount(); ++i) {
      TgxBarItemLink* link = links->VisibleLinks(i);
      TgxBarItemControl* c = link->GetControl();
      if (c == nullptr) continue;
      const Integer add = (link->GetBeginGroup() && i > 0 ? GetGroupSeparatorSize() : 0) + c->GetCalculatedWidth();
      // The first link is counted even if it is wider than avail; later ones must fit with their
      // separator.
      if (counted > 0 && counted + add > avail) {
        fits = false;
        break;
      }
      counted += add;
      height = std::max(height, c->GetCalculatedHeight());
    }
    return fits;
  };
  if (links == nullptr || !links->UsesRecentItems() || design) {
    countLinks();
  } else {
    Integer best = -1;
    const Integer total = links->CanVisibleCount();
    // Raises the limit by one link at a time until the links no longer fit. If 3 fit and 4 do not,
    // best is 3.
    for (Integer limit = 1; limit <= total; ++limit) {
      links->SetRecentItemCount(limit);
      if (!countLinks()) break;
      best = limit;
    }
    // If every link fits, the limit is switched off with -1 instead of being fixed at the present
    // count, so it would not hide links added later.
    links->SetRecentItemCount(best == total ? -1 : best);
    countLinks();
    // Without this the destructor would put the old limit back, and the bar would show other links
    // than the ones just measured.
    lift.Keep();
  }
  TSize s{std::max(minWidth, counted + mark), height};
  // With no link counted the height is still 0, so the minimum height stands in.
  if (s.cy == 0) s.cy = CalcMinHeight(Style);
  if (buttons > 0) {
    s.cx += buttons;
    s.cy = std::max(s.cy, MDIButtonsHeight());
  }
  return s;
}

// The counterpart for a wanted height. Vertical multi-line bars wrap at it directly. Horizontal
// ones can wrap only by width, so the width is lowered step by step from the maximum.
TSize TgxBarControl::CalcSizeForHeight(TgxBarDockingStyle Style, Integer AHeight) {
  TgxBarItemLinks* links = GetItemLinks();
  TRecentLimitLift lift(links);
  const bool multi = Style == dsNone || (FBar != nullptr && FBar->GetMultiLine());
  if (multi && IsVerticalStyle(Style))
    return CalcWrappedSize(Style, AHeight, TSize{CalcMinWidth(Style), CalcMinHeight(Style)});
  if (multi) {
    Integer w = CalcMaxWidth(Style);
    TSize s = CalcWrappedSize(Style, w, TSize{CalcMinWidth(Style), CalcMinHeight(Style)});
    while (s.cy < AHeight && w > 0) {
      const TSize next = CalcWrappedSize(Style, w - 1, TSize{CalcMinWidth(Style), CalcMinHeight(Style)});
      if (next.cx == s.cx && next.cy == s.cy) break;
      // A step that would grow past AHeight is dropped and the last size within it is kept.
      if (next.cy > AHeight) break;
      s = next;
      --w;
    }
    return s;
  }
  // A single horizontal row cannot trade width for height, so AHeight has no effect here.
  if (!IsVerticalStyle(Style)) return TSize{CalcMaxWidth(Style), CalcMinHeight(Style)};
  Integer counted = 0, width = 0;
  const Integer avail = std::max(AHeight, CalcMinHeight(Style)) - GetButtonExtent() - GetMarkSizeIfShown();
  for (Integer i = 0; links != nullptr && i < links->VisibleCount(); ++i) {
    TgxBarItemLink* link = links->VisibleLinks(i);
    TgxBarItemControl* c = link->GetControl();
    if (c == nullptr) continue;
    const Integer add = (link->GetBeginGroup() && i > 0 ? GetGroupSeparatorSize() : 0) + c->GetCalculatedHeight();
    if (counted > 0 && counted + add > avail) break;
    counted += add;
    width = std::max(width, c->GetCalculatedWidth());
  }
  TSize s{std::max(width, CalcMinWidth(Style)), std::max(CalcMinHeight(Style), counted + GetMarkSizeIfShown())};
  if (GetButtonExtent() > 0) s.cy += GetButtonExtent();
  return s;
}

// Gives the outer window size, frame included. A floating bar is wrapped at the client width
// stored in its TgxBar, which StoreBarPosition wrote there.
TSize TgxBarControl::GetSizeForDockingStyle(TgxBarDockingStyle Style) {
  if (GetBehaviorFlags() & 0x80) Style = dsNone;
  const TSize frame = GetFrameExtents(Style);
  if (Style == dsNone) {
    const TSize s = CalcFloatingSize(dsNone, FBar != nullptr ? FBar->GetFloatClientWidth() : 0);
    return TSize{s.cx + frame.cx, s.cy + frame.cy};
  }
  TgxDockControl* dock = FDockControl != nullptr ? FDockControl : (FBar != nullptr ? FBar->GetRealDockControl() : nullptr);
  // A whole-row bar takes its length from the dock site and not from its links: with a site 800
  // wide and a frame of 6, the links are fitted to 794 and the result is 800 wide.
  const bool whole = FBar != nullptr && FBar->GetWholeRow() && dock != nullptr;
  if (IsVerticalStyle(Style)) {
    const Integer h = whole ? dock->GetClientHeight() - frame.cy : CalcMaxHeight(Style);
    const TSize s = CalcSizeForHeight(Style, h);
    return TSize{s.cx + frame.cx, whole ? dock->GetClientHeight() : s.cy + frame.cy};
  }
  const Integer w = whole ? dock->GetClientWidth() - frame.cx : CalcMaxWidth(Style);
  const TSize s = CalcFloatingSize(Style, w);
  return TSize{whole ? dock->GetClientWidth() : s.cx + frame.cx, s.cy + frame.cy};
}

// Each point holds a fraction and no position: X is the grab offset and Y the extent it was taken
// from. The extent is at least 1, so a set ratio never divides by zero.
void TgxBarControl::SetDragRatios(const TPoint& Grab, const TSize& Extent) {
  FDragRatioX = TPoint{Grab.X, std::max(Extent.cx, 1)};
  FDragRatioY = TPoint{Grab.Y, std::max(Extent.cy, 1)};
}

TPoint TgxBarControl::GetGrabOffset(TgxBarDockingStyle Style) {
  TgxBars* bars = GetBars();
  // While the bar still has the style the drag began with, the offset kept by the bars applies
  // unscaled.
  if (bars != nullptr && bars->IsMoving() && bars->GetMovingBarControl() == this && bars->GetMovingStartStyle() == Style)
    return bars->GetGrabOffset(this, Style);
  const TSize s = GetSizeForDockingStyle(Style);
  if (FDragRatioX.Y == 0 || FDragRatioY.Y == 0) return TPoint{};
  // Keeps the cursor at the same relative place when the bar changes its shape: a grab at 30 of
  // 120 becomes 50 on a bar 200 wide.
  return TPoint{MulDiv(s.cx, FDragRatioX.X, FDragRatioX.Y), MulDiv(s.cy, FDragRatioY.X, FDragRatioY.Y)};
}
