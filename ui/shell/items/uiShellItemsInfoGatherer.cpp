/*
 * Completes item information on a worker thread, fed by a queue that the window thread fills. The
 * queue has no lock: events hand it over. While the stop event is set and the worker has answered
 * it, the window thread may change the queue; otherwise the worker takes requests from its front.
 * AddRequest and ClearRequests therefore wrap their work in StopFetch and ResumeFetch. Living
 * gatherers are also kept in a list under a mutex, so that process exit can end their workers.
 */
#include "uiShellItemsInfoGatherer.h"

#include <mutex>

#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/ThreadList.h"
#include "uiShellCommon.h"

namespace {

// Never destroyed: the unit's shut-down reaches it at process exit.
std::mutex& GatherersLock() {
  static std::mutex& lock = *new std::mutex;
  return lock;
}
TThreadList* GGatherers = nullptr;

// Made after the shell unit (each gatherer starts the unit first), so it is
// destroyed before it: the workers end while OLE is still up.
struct TGatherersShutdown {
  ~TGatherersShutdown() { FinalizeShellGatherers(); }
};

void JoinGatherers(TuiShellItemsInfoGatherer* Gatherer) {
  static TGatherersShutdown shutdown;
  std::lock_guard<std::mutex> lock(GatherersLock());
  if (!GGatherers) GGatherers = new TThreadList;
  GGatherers->Add(Gatherer);
}

// The last gatherer to leave deletes the list, and the next one to join makes a new one.
void LeaveGatherers(TuiShellItemsInfoGatherer* Gatherer) {
  std::lock_guard<std::mutex> lock(GatherersLock());
  if (!GGatherers) return;
  GGatherers->Remove(Gatherer);
  const bool empty = GGatherers->LockList()->GetCount() == 0;
  // Unlocked before the delete below, which would otherwise destroy a list whose lock is held.
  GGatherers->UnlockList();
  if (empty) {
    delete GGatherers;
    GGatherers = nullptr;
  }
}

}  // namespace

void FinalizeShellGatherers() {
  std::lock_guard<std::mutex> lock(GatherersLock());
  if (!GGatherers) return;
  TThreadListLock list(*GGatherers);
  // Shutdown must not call LeaveGatherers: this function holds the same non-recursive mutex and is
  // walking the list. Gatherers stay listed until their destructors remove them.
  for (Integer i = 0; i < list->GetCount(); ++i) static_cast<TuiShellItemsInfoGatherer*>(list->Get(i))->Shutdown();
}

TuiShellItemsInfoGatherer::TuiShellItemsInfoGatherer(TWinControl* AOwner) : FOwner(AOwner) {
  EnsureShellUnitStarted();
  // All three events are manual-reset, so a stop or terminate stays visible through the worker's
  // repeated checks until it is reset.
  FFetchStoppedEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  FStopFetchEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  FTerminateEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // The thread may run at once and tests the events first, so they have to exist before it is
  // created.
  FThread = CreateThread(nullptr, 0, &FetchThreadProc, this, 0, nullptr);
  JoinGatherers(this);
}

TuiShellItemsInfoGatherer::~TuiShellItemsInfoGatherer() {
  // Leaving first keeps the exit-time loop from reaching a gatherer that is being destroyed. The
  // queue is freed last, once the worker can no longer touch it.
  LeaveGatherers(this);
  Shutdown();
  FreeRequests(nullptr);
}

void TuiShellItemsInfoGatherer::Shutdown() {
  // Makes a second call harmless, such as the destructor's after FinalizeShellGatherers.
  if (!FThread) return;
  SetEvent(FTerminateEvent);
  // A request in progress is finished first; the handles may be closed only after the worker has
  // stopped testing them.
  WaitForSingleObject(FThread, INFINITE);
  CloseHandle(FThread);
  FThread = nullptr;
  for (HANDLE* event : {&FFetchStoppedEvent, &FStopFetchEvent, &FTerminateEvent}) {
    CloseHandle(*event);
    *event = nullptr;
  }
}

bool TuiShellItemsInfoGatherer::WorkerEnded() const {
  // Zero timeout: this only polls. It is also true after Shutdown, which clears FThread.
  return !FThread || WaitForSingleObject(FThread, 0) == WAIT_OBJECT_0;
}

void TuiShellItemsInfoGatherer::StopFetch() {
  // The count rises even without a thread, so the matching ResumeFetch still balances. Two nested
  // stops take it 0, 1, 2 and only the first waits; the resumes take it back 2, 1, 0 and only the
  // last lets the worker go on.
  if (FStopCount++ != 0 || !FThread) return;
  // The event may still be signalled from an earlier stop that the worker
  // has not left yet; only a signal given after this stop counts.
  ResetEvent(FFetchStoppedEvent);
  SetEvent(FStopFetchEvent);
  // A worker that ended never signals again: it counts as stopped.
  HANDLE handles[2] = {FFetchStoppedEvent, FThread};
  WaitForMultipleObjects(2, handles, FALSE, INFINITE);
  // No one is left to work off the queue. What goes includes the request that was being processed
  // when the worker ended, as it leaves the queue only afterwards.
  if (WorkerEnded()) FreeRequests(nullptr);
}

void TuiShellItemsInfoGatherer::ResumeFetch() {
  if (FStopCount <= 0) return;
  // The event is null after Shutdown, while a nested stop may still be open.
  if (--FStopCount == 0 && FStopFetchEvent) ResetEvent(FStopFetchEvent);
}

// Keeps one request at most for each producer and index. A priority request goes to the front,
// even if already queued: with indexes 3, 5 waiting for one producer, a priority call for 5 gives
// 5, 3. A repeat without priority changes nothing. The caller waits while the worker finishes its
// current request.
void TuiShellItemsInfoGatherer::AddRequest(TuiCustomItemProducer* Producer, Integer Index, bool Priority) {
  StopFetch();
  TScopeExit resume([this] { ResumeFetch(); });
  if (WorkerEnded()) return;
  for (Integer i = 0; i < FFetchQueue.GetCount(); ++i) {
    auto* request = static_cast<TuiShellItemsInfoRequest*>(FFetchQueue.Get(i));
    if (request->ItemIndex == Index && request->Producer == Producer) {
      if (Priority) {
        request->Priority = 1;
        FFetchQueue.Move(i, 0);
      }
      return;
    }
  }
  auto* request = new TuiShellItemsInfoRequest{Index, Producer, Priority ? 1 : 0};
  if (Priority)
    FFetchQueue.Insert(0, request);
  else
    FFetchQueue.Add(request);
}

void TuiShellItemsInfoGatherer::ClearRequests(TuiCustomItemProducer* Producer) {
  // A call made while another is clearing returns at once and leaves the work to the outer one.
  if (FClearing) return;
  FClearing = true;
  TScopeExit cleared([this] { FClearing = false; });
  StopFetch();
  TScopeExit resume([this] { ResumeFetch(); });
  FreeRequests(Producer);
}

void TuiShellItemsInfoGatherer::FreeRequests(TuiCustomItemProducer* Producer) {
  // Backwards, so that a deletion does not shift entries still to be visited.
  for (Integer i = FFetchQueue.GetCount() - 1; i >= 0; --i) {
    auto* request = static_cast<TuiShellItemsInfoRequest*>(FFetchQueue.Get(i));
    if (Producer && request->Producer != Producer) continue;
    FFetchQueue.Delete(i);
    delete request;
  }
}

std::vector<TuiShellItemsInfoRequest> TuiShellItemsInfoGatherer::GetQueuedRequests() const {
  std::vector<TuiShellItemsInfoRequest> requests;
  for (Integer i = 0; i < FFetchQueue.GetCount(); ++i)
    requests.push_back(*static_cast<TuiShellItemsInfoRequest*>(FFetchQueue.Get(i)));
  return requests;
}

DWORD WINAPI TuiShellItemsInfoGatherer::FetchThreadProc(LPVOID Parameter) {
  static_cast<TuiShellItemsInfoGatherer*>(Parameter)->Run();
  return 0;
}

void TuiShellItemsInfoGatherer::Run() {
  // Every successful call, S_FALSE included, needs its own CoUninitialize; a failed one must have
  // none.
  const bool comInitialized = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  try {
    for (;;) {
      if (!IsSignaled(FTerminateEvent) && !IsSignaled(FStopFetchEvent)) {
        ResetEvent(FFetchStoppedEvent);
        // The stop is looked at before the queue: once it is set, the
        // window thread owns the queue.
        while (!IsSignaled(FTerminateEvent) && !IsSignaled(FStopFetchEvent) && FFetchQueue.GetCount() > 0) {
          auto* request = static_cast<TuiShellItemsInfoRequest*>(FFetchQueue.Get(0));
          ProcessRequest(*request);
          // The request stays at the front while it is processed. Index 0 is still the same
          // request here because the window thread changes the queue only after the worker has
          // reported the stop.
          FFetchQueue.Delete(0);
          delete request;
        }
      }
      if (IsSignaled(FTerminateEvent)) break;
      if (IsSignaled(FStopFetchEvent)) SetEvent(FFetchStoppedEvent);
      // The queue and the events are polled, so an idle worker notices a new request or a stop
      // after about 10 ms.
      Sleep(10);
    }
  } catch (...) {
    // The worker ends quietly; StopFetch sees the thread gone.
  }
  if (comInitialized) CoUninitialize();
}

void TuiShellItemsInfoGatherer::ProcessRequest(const TuiShellItemsInfoRequest& Request) {
  TuiCustomItemProducer* producer = Request.Producer;
  {
    producer->LockItemsForRead();
    TScopeExit unlock([producer] { producer->UnlockItemsForRead(); });
    // The items may have changed since the request was queued; an index that no longer exists is
    // dropped without a notification.
    if (Request.ItemIndex < 0 || Request.ItemIndex >= producer->GetItemCount()) return;
    TuiShellItemInfo* item = producer->GetItem(Request.ItemIndex);
    item->FetchInfo(producer->GetShellFolder(), producer->GetFolderItemIdList());
    producer->FetchItemDetails(item);
    item->Updated = true;
  }
  // Sent after the read lock is released, so that nothing the notification leads to runs under
  // this thread's lock.
  producer->NotifyItemInfoReady(Request);
}
