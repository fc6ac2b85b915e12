#pragma once
// Runs of numbered steps with the power lost at chosen points, for tests of what each
// acknowledged step leaves. POSIX only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Where the power goes: at a call of the file layer, or right after a step was acknowledged.
struct TPowerLoss {
  uint64_t Call = 0;     // 0: none
  size_t AfterStep = 0;  // 0: none
  std::string Describe(uint64_t calls) const;
};

// A bounded set of losses over a run of `calls` calls of the file layer and `steps` steps: one at
// a seeded place in each of about `stretches` stretches of the run, and one after each step.
std::vector<TPowerLoss> PowerLossPoints(uint64_t calls, uint64_t stretches, size_t steps, unsigned seed);

// What a step body sees in the child.
struct TPowerLossRun {
  size_t Steps = 0;
  size_t AfterStep = 0;
  size_t Acknowledged = 0;  // raised by the body as each step returns
  // Whether the next step is to be started.
  bool More() const { return Acknowledged < Steps && (AfterStep == 0 || Acknowledged < AfterStep); }
};

// In a child process, under the power-loss model watching `folder` and cut at `loss`, runs body
// (which starts steps while run.More() and counts them); the child ends with the power, what was
// not flushed dropped. Returns how many steps the child had acknowledged, or -1 with a test
// failure when it failed otherwise (an exception from body among them).
int AcknowledgedBeforePowerLoss(const std::string& folder, const TPowerLoss& loss, size_t steps,
                                const std::function<void(TPowerLossRun&)>& body);
