#pragma once
// Completes item information on a worker thread: works off a queue of
// requests and reports each finished item through its producer.
#include <vector>

#include "Controls.h"
#include "platform/rtl/Lists.h"
#include "uiShellItemProducer.h"

class TuiShellItemsInfoGatherer : public TObject {
 public:
  explicit TuiShellItemsInfoGatherer(TWinControl* AOwner);
  // Ends the worker; queued requests are not processed.
  ~TuiShellItemsInfoGatherer() override;
  TuiShellItemsInfoGatherer(const TuiShellItemsInfoGatherer&) = delete;
  TuiShellItemsInfoGatherer& operator=(const TuiShellItemsInfoGatherer&) = delete;

  // On return the worker is between requests (or has ended) and stays there
  // until the matching ResumeFetch. Calls nest.
  void StopFetch();
  void ResumeFetch();
  void AddRequest(TuiCustomItemProducer* Producer, Integer Index, bool Priority);
  // Every request of Producer; nil: every request.
  void ClearRequests(TuiCustomItemProducer* Producer);

  TWinControl* GetOwner() const { return FOwner; }
  // The queue as it stands; call between StopFetch and ResumeFetch.
  std::vector<TuiShellItemsInfoRequest> GetQueuedRequests() const;
  // Whether the worker thread has ended (through an exception).
  bool WorkerEnded() const;
  // Terminates the worker and closes the handles; the unit's shut-down runs
  // it for every gatherer still alive.
  void Shutdown();

 private:
  static DWORD WINAPI FetchThreadProc(LPVOID Parameter);
  void Run();
  bool IsSignaled(HANDLE Event) const { return WaitForSingleObject(Event, 0) == WAIT_OBJECT_0; }
  void ProcessRequest(const TuiShellItemsInfoRequest& Request);
  void FreeRequests(TuiCustomItemProducer* Producer);

  TList FFetchQueue;  // of TuiShellItemsInfoRequest*
  HANDLE FFetchStoppedEvent = nullptr;
  HANDLE FThread = nullptr;
  bool FClearing = false;
  TWinControl* FOwner;
  Integer FStopCount = 0;
  HANDLE FStopFetchEvent = nullptr;
  HANDLE FTerminateEvent = nullptr;
};

// Ends every living gatherer's worker; runs at exit, before the shell unit shuts down.
void FinalizeShellGatherers();
