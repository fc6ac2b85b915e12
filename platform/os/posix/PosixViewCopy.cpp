// Reads from a file's view that survive a page the system can't supply: a file cut short
// under the view, or a device that fails, raises SIGBUS on the touching thread. A handler
// installed once jumps back to the copy that touched the page; a SIGBUS anywhere else goes
// to whoever handled it before, or ends the process as it would have.
#include <setjmp.h>
#include <signal.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/os/OsFile.h"

namespace {

struct TViewCopy {
  sigjmp_buf Resume;
  const uint8_t* Begin;
  const uint8_t* End;
};

// Read by the handler alone, which the compiler can't see: without volatile an optimised build
// drops the store before the copy as dead, and a view's fault ended the process.
thread_local TViewCopy* volatile activeCopy = nullptr;
struct sigaction previousBusAction;
std::once_flag busHandlerInstalled;

void OnBusError(int number, siginfo_t* info, void* context) {
  TViewCopy* copy = activeCopy;
  const auto* address = static_cast<const uint8_t*>(info->si_addr);
  if (copy != nullptr && address >= copy->Begin && address < copy->End) {
    activeCopy = nullptr;
    siglongjmp(copy->Resume, 1);
  }
  if ((previousBusAction.sa_flags & SA_SIGINFO) != 0 && previousBusAction.sa_sigaction != nullptr) {
    previousBusAction.sa_sigaction(number, info, context);
    return;
  }
  if ((previousBusAction.sa_flags & SA_SIGINFO) == 0 && previousBusAction.sa_handler != SIG_DFL &&
      previousBusAction.sa_handler != SIG_IGN) {
    previousBusAction.sa_handler(number);
    return;
  }
  // The default action: a fault comes back when the instruction runs again, a sent signal
  // is sent again.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(SIGBUS, &fallback, nullptr);
  if (info->si_code <= 0) raise(SIGBUS);
}

void InstallBusHandler() {
  struct sigaction action {};
  action.sa_sigaction = OnBusError;
  // Not blocked while handled, so that jumping out leaves the thread's mask as it was
  // without saving it at every copy.
  action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  sigaction(SIGBUS, &action, &previousBusAction);
}

}  // namespace

bool OsFile::SysCopyFromView(uint64_t position, void* buffer, size_t count) {
  std::call_once(busHandlerInstalled, InstallBusHandler);
  TViewCopy copy;
  copy.Begin = FView + position;
  copy.End = copy.Begin + count;
  if (sigsetjmp(copy.Resume, 0) != 0) return false;
  // The copy's bounds are in place before the handler can look, and the copy stays between.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  activeCopy = &copy;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(buffer, copy.Begin, count);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  activeCopy = nullptr;
  return true;
}
