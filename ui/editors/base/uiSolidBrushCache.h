#pragma once
// One process-wide cache of solid brushes keyed by colour, so that painting
// never creates and deletes a brush per fill. The system colours are
// answered from the system's own brushes.
#include <windows.h>

#include <memory>
#include <vector>

#include "Canvas.h"
#include "uiCanvas.h"
#include "uiLookAndFeel.h"

class TuiSolidBrushCache : public TObject {
 public:
  TuiSolidBrushCache() : TuiSolidBrushCache(128) {}
  explicit TuiSolidBrushCache(Integer ACapacity);
  ~TuiSolidBrushCache() override;
  TuiSolidBrushCache(const TuiSolidBrushCache&) = delete;
  TuiSolidBrushCache& operator=(const TuiSolidBrushCache&) = delete;

  // The caller must not delete the brush.
  HBRUSH GetBrush(TColor Color);
  void ReleaseAll();
  virtual void HandlePaletteChanged() { ReleaseAll(); }

  Integer GetDepth() const { return FDepth; }
  Integer GetCapacity() const { return FCapacity; }
  TColor ColorAt(Integer Index) const { return FColors[Index]; }
  Integer HitCountAt(Integer Index) const { return FHitCounts[Index]; }
  TuiSystemPaletteChangedNotifier* GetPaletteNotifier() const { return FPaletteNotifier.get(); }

 private:
  std::vector<TColor> FColors;
  std::vector<HBRUSH> FBrushArray;
  std::vector<Integer> FHitCounts;
  Integer FDepth = 0;
  Integer FCapacity;
  std::unique_ptr<TuiSystemPaletteChangedNotifier> FPaletteNotifier;
};

// The unit's start-up and shut-down nest; the outermost pair fills the
// system brush table and makes the global cache.
void InitializeSolidBrushCache();
void FinalizeSolidBrushCache();
// nullptr outside start-up and shut-down.
TuiSolidBrushCache* GlobalSolidBrushCache();

HBRUSH GetCachedSolidBrush(TColor Color);
inline HBRUSH GetSolidBrushForCanvas(TCanvas*, TColor Color) { return GetCachedSolidBrush(Color); }
inline HBRUSH GetCanvasSolidBrush(TuiCanvas*, TColor Color) { return GetCachedSolidBrush(Color); }
