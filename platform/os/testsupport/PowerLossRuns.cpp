/*
 * Picks the moments for a power loss and runs a test body under one of them. The body works in a
 * child process whose exit code carries the acknowledged step count back, whether the modelled cut
 * ends it or the body returns.
 */
#include "platform/os/testsupport/PowerLossRuns.h"

#ifndef _WIN32

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <random>

#include "platform/os/testsupport/ChildProcess.h"
#include "platform/os/testsupport/PowerLossModel.h"

std::string TPowerLoss::Describe(uint64_t calls) const {
  return Call != 0 ? "power lost at call " + std::to_string(Call) + " of " + std::to_string(calls)
                   : "power lost once step " + std::to_string(AfterStep) + " returned";
}

std::vector<TPowerLoss> PowerLossPoints(uint64_t calls, uint64_t stretches, size_t steps, unsigned seed) {
  std::vector<TPowerLoss> losses;
  // Ten calls over four stretches give a stride of 2, so five losses start at 1, 3, 5, 7 and 9.
  const uint64_t stride = std::max<uint64_t>(1, calls / stretches);
  std::mt19937 random(seed);
  for (uint64_t start = 1; start <= calls; start += stride) losses.push_back({start + random() % stride, 0});
  for (size_t step = 1; step <= steps; ++step) losses.push_back({0, step});
  return losses;
}

int AcknowledgedBeforePowerLoss(const std::string& folder, const TPowerLoss& loss, size_t steps,
                                const std::function<void(TPowerLossRun&)>& body) {
  // Above any count of steps: the body failed.
  constexpr int Failed = 200;
  const int code = ExitCodeOfChild([&] {
    TPowerLossRun run{steps, loss.AfterStep, 0};
    TPowerLossModel model;
    model.Watch(folder);
    model.OnCut = [&] {
      model.DropUnflushed();
      // Leaves from inside the seam, so neither the interrupted call nor the rest of body runs on.
      _exit(int(run.Acknowledged));
    };
    model.CutAt(loss.Call);
    try {
      body(run);
    } catch (...) {
      return Failed;
    }
    // Body returned without a cut: the loss comes now, after the last step.
    model.DropUnflushed();
    return int(run.Acknowledged);
  });
  if (code < 0) return -1;
  EXPECT_LE(size_t(code), steps) << "the steps failed in the child";
  return size_t(code) <= steps ? code : -1;
}

#endif
