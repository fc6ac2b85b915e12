#pragma once
// Index pages a run of appends in key order keeps pinned from one insert to the next.
#include <array>

#include "engine/core/storage/IndexFile.h"
#include "engine/core/storage/Page.h"
#include "platform/rtl/Types.h"

// The last pages read, each pinned once more: the inserts that follow find the leaf and the pages
// above it without a cache look-up. Only for a table nothing else changes meanwhile, and never
// across a full flush, which refuses pinned changed pages.
class TPagePins {
 public:
  explicit TPagePins(TIndexFile& file) : FFile(file) {}
  ~TPagePins() { Clear(); }
  TPagePins(const TPagePins&) = delete;
  TPagePins& operator=(const TPagePins&) = delete;

  TPage* Find(Integer number) const {
    for (TPage* page : FPages)
      if (page != nullptr && page->GetNumber() == number) return page;
    return nullptr;
  }
  // Pins the page once more; the oldest pin goes when all places are taken.
  void Add(TPage* page) {
    TPage*& place = FPages[FNext];
    if (place != nullptr) FFile.ReleaseBuffer(place);
    page->Pin();
    place = page;
    FNext = (FNext + 1) % FPages.size();
  }
  void Clear() {
    for (TPage*& page : FPages) {
      if (page != nullptr) FFile.ReleaseBuffer(page);
      page = nullptr;
    }
  }

 private:
  TIndexFile& FFile;
  // More than a tree's height: the pages of the last split stay while the new ones come.
  std::array<TPage*, 8> FPages{};
  size_t FNext = 0;
};
