#pragma once
// What the cursor keeps between edits: key scratch, the deferred flush of a run of appends and
// the insertion places of ordered appends.
#include <array>
#include <vector>

#include "engine/cursor/IndexTree.h"

struct TCursorEditState {
  std::array<std::vector<Byte>, 2> EditKeys;
  bool DeferEditFlush = false;
  // Where the unique check of an append found each key would go, and the key it checked.
  struct TCheckedPlace {
    TInsertPlace Place;
    std::vector<Byte> Key;
  };
  std::vector<TCheckedPlace> CheckedPlaces;
  bool OrderedAppends = false;
  // Per index slot, while ordered appends are on.
  std::vector<TInsertPlace> AppendPlaces;
  // An exclusive cursor's appends keep their places from one to the next while the index file's
  // change epoch stays where the last append left it: nothing else changed the trees.
  UInt64 KeptPlacesEpoch = 0;
  // Edits under way, and whether the keys were described for the selected index during them.
  Integer SelectionEdits = 0;
  bool SelectedInEdit = false;
};
