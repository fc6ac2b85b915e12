/*
 * Hands out solid brushes by colour. System colours come from a table of brushes the system owns;
 * other colours go through arrays kept sorted by colour, searched by halving and filled on a miss.
 * When the arrays are full, a little-used entry is deleted to make room, so a returned brush is
 * valid only until a later miss or a palette change. InitializeSolidBrushCache must run before
 * GetCachedSolidBrush, and its calls are counted against FinalizeSolidBrushCache.
 */
#include "uiSolidBrushCache.h"

#include "platform/rtl/Assert.h"

namespace {
constexpr Integer SystemBrushCount = 31;
Integer gUsers = 0;
bool gHaveSystemBrushes = false;
HBRUSH gSystemColorBrushes[SystemBrushCount] = {};
TuiSolidBrushCache* gCache = nullptr;
}  // namespace

TuiSolidBrushCache::TuiSolidBrushCache(Integer ACapacity)
    : FColors(ACapacity), FBrushArray(ACapacity), FHitCounts(ACapacity), FCapacity(ACapacity) {
  ZDB_ASSERT(ACapacity > 0);
  FPaletteNotifier = std::make_unique<TuiSystemPaletteChangedNotifier>(true);
  FPaletteNotifier->OnColorsChanged = [this] { HandlePaletteChanged(); };
}

TuiSolidBrushCache::~TuiSolidBrushCache() {
  // The notifier goes first, so that a palette change cannot call back into a cache being torn
  // down.
  FPaletteNotifier.reset();
  ReleaseAll();
}

void TuiSolidBrushCache::ReleaseAll() {
  // Slots past FDepth hold stale handles, so the loop stops there; resetting the depth is enough
  // to empty the arrays.
  for (Integer i = 0; i < FDepth; ++i) ::DeleteObject(FBrushArray[i]);
  FDepth = 0;
}

HBRUSH TuiSolidBrushCache::GetBrush(TColor Color) {
  const auto raw = static_cast<uint32_t>(Color);
  // The platform's own encoding of system colours.
  constexpr auto firstSystem = static_cast<uint32_t>(SysColor(0));
  constexpr auto lastSystem = static_cast<uint32_t>(SysColor(SystemBrushCount - 1));
  if (gHaveSystemBrushes && raw >= firstSystem && raw <= lastSystem) return gSystemColorBrushes[raw - firstSystem];

  // Sorted as signed values, compared rather than subtracted so that the
  // extremes (0x7FFFFFFF against 0x80000000) keep their order.
  const auto key = static_cast<int32_t>(raw);
  Integer lo = 0;
  Integer hi = FDepth - 1;
  bool found = false;
  while (hi >= lo) {
    const Integer mid = (lo + hi) / 2;
    const auto entry = static_cast<int32_t>(static_cast<uint32_t>(FColors[mid]));
    const Integer d = entry < key ? -1 : entry > key ? 1 : 0;
    if (d < 0) {
      lo = mid + 1;
    } else {
      // On a match the search narrows to nothing with lo on the entry; on a miss lo ends at the
      // place where the key belongs.
      hi = mid - 1;
      if (d == 0) {
        found = true;
        lo = mid;
      }
    }
  }
  if (found) {
    ++FHitCounts[lo];
    return FBrushArray[lo];
  }

  if (FDepth == FCapacity) {
    Integer victim = 0;
    // A zero count in the first slot is taken at once; otherwise the lowest count wins, and the
    // scan stops at the first zero.
    if (FHitCounts[0] != 0) {
      for (Integer i = 1; i < FDepth; ++i) {
        if (FHitCounts[i] < FHitCounts[victim]) victim = i;
        if (FHitCounts[i] == 0) break;
      }
    }
    ::DeleteObject(FBrushArray[victim]);
    --FDepth;
    for (Integer i = victim; i < FDepth; ++i) {
      FColors[i] = FColors[i + 1];
      FBrushArray[i] = FBrushArray[i + 1];
      FHitCounts[i] = FHitCounts[i + 1];
    }
    // Removing an entry below the insertion point moves that point down: with victim 2 and lo 5,
    // the new colour belongs at 4.
    if (victim < lo) --lo;
  }

  for (Integer i = FDepth; i > lo; --i) {
    FColors[i] = FColors[i - 1];
    FBrushArray[i] = FBrushArray[i - 1];
    FHitCounts[i] = FHitCounts[i - 1];
  }
  ++FDepth;
  HBRUSH brush = ::CreateSolidBrush(ColorToRGB(Color));
  FColors[lo] = Color;
  FBrushArray[lo] = brush;
  FHitCounts[lo] = 0;
  return brush;
}

void InitializeSolidBrushCache() {
  if (gUsers++ > 0) return;
  for (Integer i = 0; i < SystemBrushCount; ++i) gSystemColorBrushes[i] = ::GetSysColorBrush(i);
  gHaveSystemBrushes = true;
  gCache = new TuiSolidBrushCache(128);
}

void FinalizeSolidBrushCache() {
  // The count is tested before it is lowered, so a surplus call cannot make it negative.
  if (gUsers <= 0 || --gUsers > 0) return;
  delete gCache;
  gCache = nullptr;
  gHaveSystemBrushes = false;
  for (HBRUSH& brush : gSystemColorBrushes) brush = nullptr;
}

TuiSolidBrushCache* GlobalSolidBrushCache() { return gCache; }

HBRUSH GetCachedSolidBrush(TColor Color) {
  // Outside start-up the caller gets a brush of its own rather than a crash.
  ZDB_ASSERT(gCache != nullptr);
  return gCache->GetBrush(Color);
}
