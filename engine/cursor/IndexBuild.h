#pragma once
// What one index build carries from step to step.
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/EngineError.h"
#include "engine/cursor/DataCursor.h"

struct TDataCursor::TIndexBuild {
  TIndexBuild(const TIndexDesc& desc, bool removeViolators, String directory)
      : Desc(desc), RemoveViolators(removeViolators), Directory(std::move(directory)) {}

  const TIndexDesc& Desc;
  const bool RemoveViolators;
  const String Directory;
  Integer Number = 0;
  // A new secondary index is taken back by its removal; a primary one replaces what was there and
  // needs the copy of the index file.
  bool Copied = true;
  bool DoContinue = true;
  bool StopAsking = false;
  // The failure that ended the build with nobody to ask, raised once the files are restored.
  std::unique_ptr<Exception> Unanswered;
  // Records taken out as key violators, with their images.
  std::vector<std::pair<Integer, std::vector<Byte>>> Removed;
  // The last progress told: the build ends with 100 unless that was it.
  Integer LastPercent = 0;
  bool Reported = false;
  // A unique index whose keys are sorted first learns its violators only then: until then the
  // records' progress and failures wait here, to be told in file order with the violators.
  struct THeldStep {
    Integer Record;
    Word Percent;               // when no failure
    std::exception_ptr Failure;
  };
  bool Holding = false;
  std::vector<THeldStep> Held;
};
