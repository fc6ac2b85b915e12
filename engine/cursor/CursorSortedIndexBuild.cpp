// An index build whose keys fit in memory: gathered in file order, sorted, then appended to the
// tree from left to right, which makes the tree inserting them in that order one by one makes,
// with no descent per key and each page finished once left behind.
#include <algorithm>
#include <memory>
#include <vector>

#include "engine/core/EngineError.h"
#include "engine/core/EngineErrorCodes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/IndexAppendRun.h"
#include "engine/cursor/IndexBuild.h"
#include "engine/cursor/IndexBuildKeys.h"
#include "engine/cursor/IndexTree.h"
#include "engine/cursor/PinnedRecord.h"

void TDataCursor::BuildSortedIndex(TIndexBuild& build) {
  TIndexBuildKeys keys(*this, FTable->GetRecordCount());
  build.Holding = build.Desc.Unique;
  ScanBuildRecords(build, [&](Integer n, const Byte* record) {
    if (FView.IndexNo != build.Number) SelectIndex(build.Number);
    BuildKey(record, keys.Add(n));
  });
  keys.Sort();
  if (build.Holding) {
    std::vector<Integer> violators;
    for (Integer i = 1; i < keys.GetCount(); ++i)
      if (keys.RepeatsPrevious(i)) violators.push_back(keys.Record(i));
    std::sort(violators.begin(), violators.end());
    build.Holding = false;
    TellHeldSteps(build, violators);
  }
  if (build.DoContinue) AppendSortedKeys(build, keys);
}

void TDataCursor::TellHeldSteps(TIndexBuild& build, const std::vector<Integer>& violators) {
  // A build stopped by a record's answer still tells that record's progress, as a build in file
  // order would.
  Integer stoppedAt = 0;
  size_t v = 0;
  auto tellViolatorsTo = [&](Integer last) {
    for (; v < violators.size() && violators[v] <= last && stoppedAt == 0; ++v) {
      TellBuildViolator(build, violators[v]);
      if (!build.DoContinue) stoppedAt = violators[v];
    }
  };
  for (const TIndexBuild::THeldStep& step : build.Held) {
    if (stoppedAt != 0 && step.Record > stoppedAt) break;
    if (step.Failure) {
      tellViolatorsTo(step.Record - 1);
      if (stoppedAt != 0) break;
      try {
        std::rethrow_exception(step.Failure);
      } catch (const Exception& e) {
        AnswerBuildFailure(build, step.Record, {}, e);
      }
      if (!build.DoContinue) stoppedAt = step.Record;
    } else {
      tellViolatorsTo(step.Record);
      if (stoppedAt != 0 && step.Record > stoppedAt) break;
      ReportBuildProgress(build, step.Percent);
    }
  }
  if (stoppedAt == 0) tellViolatorsTo(FTable->GetPhysicalRecordCount());
  build.Held.clear();
}

void TDataCursor::TellBuildViolator(TIndexBuild& build, Integer n) {
  std::vector<Byte> record;
  try {
    record = ReadRecordCopy(*this, n, false);
    if (!build.RemoveViolators) TIndexTree(*this, *FTable->GetIndexFile(), this).RaiseKeyViolation();
    RemoveBuildViolator(build, n, record);
  } catch (const Exception& e) {
    AnswerBuildFailure(build, n, record, e);
  }
  // Removing a violator selects the other indexes on its way.
  if (FView.IndexNo != build.Number) SelectIndex(build.Number);
}

void TDataCursor::AppendSortedKeys(TIndexBuild& build, const TIndexBuildKeys& keys) {
  if (FView.IndexNo != build.Number) SelectIndex(build.Number);
  TIndexFile& indexFile = *FTable->GetIndexFile();
  TIndexAppendRun run(indexFile);
  TIndexTree tree(*this, indexFile, this);
  const bool unique = build.Desc.Unique;
  try {
    for (Integer i = 0; i < keys.GetCount(); ++i)
      if (!unique || !keys.RepeatsPrevious(i)) tree.AppendKey(keys.Key(i), keys.Record(i), run);
  } catch (const EZDBEngineError& e) {
    // No record is to blame: the index is not made, and the caller hears why.
    build.DoContinue = false;
    build.Unanswered = std::make_unique<EZDBEngineError>(e);
  }
}
