#pragma once
// What the face hands the implementation it makes and a table maintenance run: its state records
// by reference and its own steps. Neither reaches into the face for them.
#include <array>
#include <memory>
#include <vector>

#include "engine/core/file/Record.h"
#include "engine/cursor/CursorEditState.h"
#include "engine/cursor/CursorEventHandlers.h"
#include "engine/cursor/CursorFieldLayout.h"
#include "engine/cursor/CursorFilterSet.h"
#include "engine/cursor/CursorOpenOptions.h"
#include "engine/cursor/CursorOpenState.h"
#include "engine/cursor/CursorRemoteState.h"
#include "engine/cursor/CursorSteps.h"
#include "engine/cursor/CursorSwitches.h"
#include "engine/cursor/CursorViewState.h"
#include "engine/cursor/Keys.h"
#include "engine/cursor/SequentialReadBlock.h"
#include "engine/cursor/TextIndexParams.h"

class TBlobBuffer;

inline constexpr Integer CursorRecordBufferCount = 4;

struct TCursorState {
  TCursorOpenOptions& Options;
  TCursorSwitches& Switches;
  TCursorOpenState& OpenState;
  TDataCursorKeys& Keys;
  TCursorViewState& View;
  TCursorFilterSet& FilterSet;
  TCursorEditState& Edits;
  TCursorFieldLayout& Layout;
  TCursorRemoteState& Remote;
  TTextIndexParams& TextParams;
  TSequentialReadBlock& Scan;
  TCursorEventHandlers& Events;
  std::array<std::unique_ptr<TRecord>, CursorRecordBufferCount>& Records;
  std::vector<std::unique_ptr<TBlobBuffer>>& OpenBlobs;
  // Sorted RecordIDs a repair or an import keeps.
  std::unique_ptr<std::vector<Integer>>& RepairList;
  ICursorSteps& Steps;
};
