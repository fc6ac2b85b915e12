#pragma once
// What an item control hands its painter for one paint or measurement.
#include "platform/rtl/Classes.h"
#include "platform/rtl/GeometryTypes.h"
#include "platform/rtl/Set.h"

class TgxBarItemControl;
class TuiCanvas;

// Where a button-like control puts its glyph beside its caption.
enum TgxBarGlyphLayout { glLeft, glRight, glTop, glBottom };

enum TgxBarViewStructureKind { vsGlyph, vsCaption };
using TgxBarViewStructure = TSet<TgxBarViewStructureKind>;

class TgxBarItemControlDrawParams : public TObject {
 public:
  explicit TgxBarItemControlDrawParams(TgxBarItemControl* AControl) : Control(AControl) {}
  // 0 small, 1 large icons, 2 large glyph.
  Integer ViewSize = 0;
  TgxBarItemControl* Control;
  TuiCanvas* Canvas = nullptr;
  String Caption;
  String Description;
  String ShortCut;
  // 0 horizontal bar, 1 menu, 2 vertical bar.
  Integer PaintType = 0;
  TgxBarViewStructure ViewStructure;
  bool Enabled = false;
  bool CanSelect = false;
  bool DrawnSelected = false;
  bool DroppedDown = false;
  bool HasDropDown = false;
  Integer HotPartIndex = -1;
  bool Customizing = false;
  bool PressedLook = false;
  bool SelectedByKeyboard = false;
  // Button-like controls: checked, the drop-down part a separate button
  // (DropDownWidth wide), the glyph drawn gray; the arrow size of menus.
  bool Down = false;
  bool Split = false;
  bool GrayScaleGlyph = false;
  bool NonRecent = false;
  Integer DropDownWidth = 0;
  Integer ArrowSize = 0;
  // The glyph area along a horizontal and along a vertical bar.
  Integer HorzGlyphAreaSize = 0;
  Integer VertGlyphAreaSize = 0;
  // The caption drawn as selected, and as on a flat face (button-like
  // controls answer the painter's defaults).
  bool CaptionSelected = false;
  bool CaptionShadow = false;
  // A sunken frame around the whole control.
  bool SunkenFrame = false;
  // Edit-like controls: the parent's face shows behind the edit; a border
  // margin on the left outside menus; the caption's width and the edit's
  // rectangle as the control lays them out.
  bool ParentFace = false;
  bool LeftBorder = false;
  Integer CaptionWidth = 0;
  TRect EditRect;
};
