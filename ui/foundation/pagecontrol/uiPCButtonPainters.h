/*
 * Declares a shared push-button painter and two variants of it, each paired with a class object
 * that carries the names and, for the variants, the style numbers and the Create factory. The base
 * settles offsets, margins and tab colour, and the variants add drawing of their own. An instance
 * reports its class object through GetPainterClass, which returns what the static Class of the
 * same type gives.
 */
#pragma once
// "Buttons" and "FlatButtons": tabs drawn as push buttons in rows above the page.
#include "uiPCStandardPainter.h"

class TuiPCButtonedPainterClass : public TuiPCStandardPainterClass {
 public:
  String ClassName() const override { return "TuiPCButtonedPainter"; }
};

class TuiPCButtonedPainter : public TuiPCStandardPainter {
 public:
  explicit TuiPCButtonedPainter(IuiPCPageControl* AParent) : TuiPCStandardPainter(AParent) {}
  static const TuiPCPainterClass* Class();
  const TuiPCPainterClass* GetPainterClass() const override { return Class(); }

  // Adds 2 only while the host reports a control frame, otherwise 0. The row offset below follows
  // the same rule, so change both together.
  Integer GetButtonsRegionEdgeOffset() override { return GetHostControl()->GetControlFrame() ? 2 : 0; }
  Integer GetButtonsRegionRowOffset() override { return GetHostControl()->GetControlFrame() ? 2 : 0; }
  void GetPageFrameRectOffset(TRect& Offset) override;
  TColor GetTabColor(Integer TabVisibleIndex) override;
  void GetTabContentAlongMargins(Integer TabVisibleIndex, TuiPCIntegerPair& Margins) override;
  // In TRect order: left, top and right get 2, the bottom gets 0.
  void GetTabsAreaFrameOffsets(TRect& Offsets) override { Offsets = TRect{2, 2, 2, 0}; }
  // Compact layout reuses the normal margins, so asking for it changes nothing here.
  void GetTabContentAlongMarginsCompact(Integer TabVisibleIndex, TuiPCIntegerPair& Margins) override {
    GetTabContentAlongMargins(TabVisibleIndex, Margins);
  }
  bool IsTabPressed(Integer TabVisibleIndex) override;
  Integer GetButtonGlyphOffset(TuiPCNavigatorButton Button, TPoint& Offset) override {
    return GetFixedGlyphOffset(Button, Offset);
  }
};

class TuiPCButtonsPainterClass : public TuiPCButtonedPainterClass {
 public:
  String ClassName() const override { return "TuiPCButtonsPainter"; }
  std::unique_ptr<TuiPCCustomPainter> Create(IuiPCPageControl* ParentControl) const override;
  // The standard style number and the style id are separate numberings: 1 and 2 here, 2 and 3 for
  // the flat variant.
  Integer GetStandardStyle() const override { return 1; }
  Integer GetStyleID() const override { return 2; }
  String GetStyleName() const override { return "Buttons"; }
};

class TuiPCButtonsPainter : public TuiPCButtonedPainter {
 public:
  explicit TuiPCButtonsPainter(IuiPCPageControl* AParent) : TuiPCButtonedPainter(AParent) {}
  static const TuiPCPainterClass* Class();
  const TuiPCPainterClass* GetPainterClass() const override { return Class(); }

  // Replaces the shared answer; the flat variant declares no override and keeps it.
  bool IsTabPressed(Integer TabVisibleIndex) override;
  void DrawTabFrameAndBackground(TuiPCTab* Tab, Integer TabVisibleIndex) override;
};

class TuiPCFlatButtonsPainterClass : public TuiPCButtonedPainterClass {
 public:
  String ClassName() const override { return "TuiPCFlatButtonsPainter"; }
  std::unique_ptr<TuiPCCustomPainter> Create(IuiPCPageControl* ParentControl) const override;
  Integer GetStandardStyle() const override { return 2; }
  Integer GetStyleID() const override { return 3; }
  String GetStyleName() const override { return "FlatButtons"; }
};

class TuiPCFlatButtonsPainter : public TuiPCButtonedPainter {
 public:
  explicit TuiPCFlatButtonsPainter(IuiPCPageControl* AParent) : TuiPCButtonedPainter(AParent) {}
  static const TuiPCPainterClass* Class();
  const TuiPCPainterClass* GetPainterClass() const override { return Class(); }

  void PaintTab(Integer TabVisibleIndex) override;
  void DrawTabFrameAndBackground(TuiPCTab* Tab, Integer TabVisibleIndex) override;
};
