#pragma once
// What a link, its item and the manager ask of the item control that shows
// the link on a bar. The item controls live in a room above the links; each
// is made from the class its item names and answers through this.
class TObject;
class TgxBarItemControl;
class TgxBarItemLink;
class TgxBarManager;
struct IgxBarLinksWindow;

// Where an item's control sits in a toolbar row.
enum TgxBarItemAlign { iaLeft, iaCenter, iaRight, iaClient };

struct IgxBarLinkControl {
  virtual ~IgxBarLinkControl() = default;

  // The control itself, for the rooms that know it.
  virtual TgxBarItemControl* AsItemControl() = 0;
  virtual TObject* AsObject() = 0;
  // Joins the link it is made for.
  virtual void Attach(TgxBarItemLink* ALink) = 0;
  virtual TgxBarItemLink* ShownLink() = 0;
  // The bar window that shows the control; nil without one.
  virtual IgxBarLinksWindow* ShowingWindow() = 0;
  virtual bool IsActiveControl() = 0;
  // For a walk over links of Manager's bars.
  virtual bool CanFocus(TgxBarManager* AManager) = 0;

  // ---- the item or link changed
  virtual void UpdateAndRepaint() = 0;
  virtual void Repaint() = 0;
  virtual void RebuildParent() = 0;
  virtual void CaptionChanged() = 0;
  virtual void EnabledChanged() = 0;
  virtual void GlyphChanged() = 0;
  virtual void LargeGlyphChanged() = 0;
  virtual void WidthChanged() = 0;
  // The measured widths go (a glyph changed); nothing before the control is laid out.
  virtual void ResetMeasuredWidths() = 0;
  // The parts are placed in the link's new rectangle; nothing before the
  // control is laid out.
  virtual void PlaceParts() = 0;
};
