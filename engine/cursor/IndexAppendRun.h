#pragma once
// The right edge of an index that keys in ascending order, each above all it holds, are
// appended to: its pages stay pinned from one key to the next, and a key needs no descent.
#include <array>

#include "engine/cursor/IndexTree.h"
#include "engine/cursor/PagePins.h"

class TIndexAppendRun {
 public:
  explicit TIndexAppendRun(TIndexFile& file) : FFile(file), FPins(file) {}
  ~TIndexAppendRun() { Release(); }
  TIndexAppendRun(const TIndexAppendRun&) = delete;
  TIndexAppendRun& operator=(const TIndexAppendRun&) = delete;

  // What a key out of order falls back on.
  TPagePins& Pins() { return FPins; }
  // Nothing reads the counts of the index's upper pages until the run ends or lets its edge go:
  // they are raised once for all the keys appended meanwhile, not at every key.
  void DeferCounts() { FDeferCounts = true; }
  // Raises them now, for a reader while the edge is still held.
  void SettleCounts() {
    for (Integer d = 1; d < FDepth; ++d) FPages[size_t(d)]->AddEntryCount(FEntries[size_t(d)], FPendingCount);
    FPendingCount = 0;
  }
  // Lets every page go; the next key finds the edge again with a descent.
  void Release() {
    ReleaseEdge();
    FPins.Clear();
  }

 private:
  friend class TIndexTree;
  void ReleaseEdge() {
    SettleCounts();
    for (Integer d = 1; d <= FDepth; ++d) FFile.ReleaseBuffer(FPages[size_t(d)]);
    FDepth = 0;
  }

  TIndexFile& FFile;
  TPagePins FPins;
  // Depth 1 is the root, FDepth the last leaf; 0 while no edge is held.
  TDescentPath FPath;
  std::array<TPage*, MaxTreeDepth + 1> FPages{};
  // The entry of each page above the leaf that leads down the edge.
  std::array<Integer, MaxTreeDepth + 1> FEntries{};
  Integer FDepth = 0;
  Integer FKeySize = 0;
  Integer FDataSize = 0;  // of a page's entries
  Integer FPendingCount = 0;  // keys appended since the upper counts were last raised
  bool FDeferCounts = false;
  bool FBytes = false;  // the keys compare as plain bytes
  // The room for a split's pages stays as checked until a page is taken, which ends the run.
  bool FRoomChecked = false;
};
