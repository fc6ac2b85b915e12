// Reads from a file's view that survive a page the system can't supply (a device or a
// network that fails raises EXCEPTION_IN_PAGE_ERROR on the touching thread; under the
// compatibility layer the tests run on, a file cut short by a program outside it raises an
// access violation). A vectored handler added once sends the thread back to the copy that
// touched the page; every other exception goes on to the handlers after it.
#include <windows.h>

#include <cstring>
#include <mutex>

#include "platform/os/OsFile.h"

namespace {

struct TViewCopy {
  // Where __builtin_setjmp resumes: its frame, its label and its stack, in that order.
  void* Resume[5];
  const uint8_t* Begin;
  const uint8_t* End;
};

thread_local TViewCopy* activeCopy = nullptr;
std::once_flag pageErrorHandlerAdded;

LONG CALLBACK OnPageError(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
  const bool pageError = record->ExceptionCode == EXCEPTION_IN_PAGE_ERROR;
  const bool readViolation = record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2 &&
                             record->ExceptionInformation[0] == 0;
  if (!(pageError || readViolation) || record->NumberParameters < 2) return EXCEPTION_CONTINUE_SEARCH;
  TViewCopy* copy = activeCopy;
  const auto* address = reinterpret_cast<const uint8_t*>(record->ExceptionInformation[1]);
  if (copy == nullptr || address < copy->Begin || address >= copy->End) return EXCEPTION_CONTINUE_SEARCH;
  activeCopy = nullptr;
  // What __builtin_longjmp would do, done by the system on the way back to the thread.
  CONTEXT* context = pointers->ContextRecord;
  context->Rbp = reinterpret_cast<DWORD64>(copy->Resume[0]);
  context->Rip = reinterpret_cast<DWORD64>(copy->Resume[1]);
  context->Rsp = reinterpret_cast<DWORD64>(copy->Resume[2]);
  return EXCEPTION_CONTINUE_EXECUTION;
}

}  // namespace

bool OsFile::SysCopyFromView(uint64_t position, void* buffer, size_t count) {
  std::call_once(pageErrorHandlerAdded, [] { AddVectoredExceptionHandler(1, OnPageError); });
  TViewCopy copy;
  copy.Begin = FView + position;
  copy.End = copy.Begin + count;
  if (__builtin_setjmp(copy.Resume) != 0) return false;
  activeCopy = &copy;
  std::memcpy(buffer, copy.Begin, count);
  activeCopy = nullptr;
  return true;
}
