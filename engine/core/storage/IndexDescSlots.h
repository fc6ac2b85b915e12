#pragma once
// The 32 descriptor slots of an open index file. Most tables use two or three of them, and every
// open of a table holds its own copy: an unused slot takes no memory and reads as empty.
#include <array>
#include <memory>

#include "engine/core/storage/IndexFileFormat.h"
#include "platform/rtl/Assert.h"

class TIndexDescSlots {
 public:
  const TIndexDesc& Get(Integer slot) const {
    const auto& held = FSlots[Checked(slot)];
    return held ? *held : Empty();
  }
  // Makes the slot's own descriptor when it has none yet.
  TIndexDesc& Edit(Integer slot) {
    auto& held = FSlots[Checked(slot)];
    if (!held) held = std::make_unique<TIndexDesc>();
    return *held;
  }
  // A slot once made is written in place: a reference taken before sees the new value.
  void Set(Integer slot, const TIndexDesc& desc) {
    auto& held = FSlots[Checked(slot)];
    if (held)
      *held = desc;
    else if (!(desc == Empty()))
      held = std::make_unique<TIndexDesc>(desc);
  }
  void Clear(Integer slot) { Set(slot, Empty()); }
  void ClearAll() {
    for (Integer slot = 0; slot < IndexSlotCount; ++slot) Clear(slot);
  }
  Integer GetHeldCount() const {
    Integer n = 0;
    for (const auto& held : FSlots) n += held ? 1 : 0;
    return n;
  }

 private:
  static size_t Checked(Integer slot) {
    ZDB_ASSERT(slot >= 0 && slot < IndexSlotCount);
    return size_t(slot);
  }
  static const TIndexDesc& Empty() {
    static const TIndexDesc empty{};
    return empty;
  }

  std::array<std::unique_ptr<TIndexDesc>, IndexSlotCount> FSlots;
};
