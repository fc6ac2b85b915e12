/*
 * Exercises the background worker that fetches item information, together with its request queue
 * and its nesting stop count. A producer over a temp folder queues requests with the gatherer; the
 * worker takes them up, runs the producer's fetch, and the owner receives UI_SHELL_ITEM_INFO_READY
 * with the item's index. Once StopFetch has returned, no request is in progress until as many
 * ResumeFetch calls have followed. The tests lean on that rule to read the queue and to hold the
 * worker still while they prepare a case.
 */
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "ShellTestSupport.h"

namespace {

// A producer over a temp folder of Files files, and a gatherer.
struct TGathererFixture {
  explicit TGathererFixture(int Files = 3) {
    // Numbers start at 100 so that all names have the same length and sort in the order of
    // creation, with 12 files too.
    for (int i = 0; i < Files; ++i) Temp.MakeFile(L"f" + std::to_wstring(100 + i) + L".txt", 1);
    BindPath(Temp.Path(), Folder, List);
    Gatherer = new TuiShellItemsInfoGatherer(&Owner);
    Producer = std::make_unique<TTestProducer>(&Owner, Gatherer);
    // With 0 as the last argument no item is fetched in advance, so what a test sees updated came
    // through the gatherer.
    Producer->SetFolder(Folder.Get(), List.Get(), 0);
  }
  // The order matters: the items go while the gatherer still exists, then the producer lets go of
  // it, because Producer is a member and outlives the delete below.
  ~TGathererFixture() {
    Producer->ClearItems();
    Producer->Gatherer = nullptr;
    delete Gatherer;
  }
  // Brings its own stop and resume, so the queue holds still while it is copied. As stops nest, a
  // test that has already stopped the worker finds it still stopped afterwards.
  std::vector<Integer> QueuedIndexes() {
    Gatherer->StopFetch();
    std::vector<Integer> indexes;
    for (const auto& r : Gatherer->GetQueuedRequests()) indexes.push_back(r.ItemIndex);
    Gatherer->ResumeFetch();
    return indexes;
  }

  TTempFolder Temp;
  TRecordingControl Owner;
  TuiComPtr<IShellFolder> Folder;
  TItemIdListHolder List;
  TuiShellItemsInfoGatherer* Gatherer;
  std::unique_ptr<TTestProducer> Producer;
};

}  // namespace

TEST(ShellItemsInfoGatherer, StopsNestAndResumeLetsTheWorkerRun) {
  TGathererFixture f;
  f.Gatherer->StopFetch();
  f.Gatherer->StopFetch();
  f.Producer->RequestItemInfo(0, false);
  f.Gatherer->ResumeFetch();
  // One stop is still open here. The pause gives a worker that resumed too early time to show
  // itself.
  Sleep(100);
  EXPECT_TRUE(f.Producer->Processed().empty());
  EXPECT_FALSE(f.Producer->GetItem(0)->Updated);
  f.Gatherer->ResumeFetch();
  f.Gatherer->ResumeFetch();  // one too many: ignored
  ASSERT_TRUE(PumpUntil([&] { return !f.Owner.Of(UI_SHELL_ITEM_INFO_READY).empty(); }));
  EXPECT_EQ(f.Producer->Processed(), std::vector<Integer>{0});
  EXPECT_TRUE(f.Producer->GetItem(0)->Updated);
  EXPECT_EQ(f.Owner.Of(UI_SHELL_ITEM_INFO_READY)[0].WParam, 0u);
}

TEST(ShellItemsInfoGatherer, PriorityMovesAQueuedRequestToTheFront) {
  TGathererFixture f;
  f.Gatherer->StopFetch();
  for (Integer i : {0, 1, 2}) f.Producer->RequestItemInfo(i, false);
  EXPECT_EQ(f.QueuedIndexes(), (std::vector<Integer>{0, 1, 2}));
  // Priority moves the entry instead of adding one: 0, 1, 2 becomes 2, 0, 1. The plain request for
  // 0 that follows is already queued and changes nothing.
  f.Producer->RequestItemInfo(2, true);
  f.Producer->RequestItemInfo(0, false);
  EXPECT_EQ(f.QueuedIndexes(), (std::vector<Integer>{2, 0, 1}));
  f.Gatherer->AddRequest(nullptr, 1, true);  // another producer's request is another request
  EXPECT_EQ(f.QueuedIndexes(), (std::vector<Integer>{1, 2, 0, 1}));
  // Only this producer's three requests go; the one queued with a null producer stays until the
  // next call.
  f.Gatherer->ClearRequests(f.Producer.get());
  EXPECT_EQ(f.QueuedIndexes(), std::vector<Integer>{1});
  f.Gatherer->ClearRequests(nullptr);
  EXPECT_TRUE(f.QueuedIndexes().empty());
  f.Gatherer->ResumeFetch();
}

TEST(ShellItemsInfoGatherer, DestroyingWithQueuedRequestsEndsTheWorker) {
  TGathererFixture f;
  f.Gatherer->StopFetch();
  f.Producer->RequestAllItemInfo();
  EXPECT_EQ(f.QueuedIndexes().size(), 3u);
  // The worker is still stopped and three requests are waiting, so the delete has to end it in
  // that state. The new gatherer gives the fixture's destructor something to delete.
  f.Producer->Gatherer = nullptr;
  delete f.Gatherer;
  f.Gatherer = new TuiShellItemsInfoGatherer(&f.Owner);
  EXPECT_TRUE(f.Producer->Processed().empty());
}

TEST(ShellItemsInfoGatherer, AWorkerThatRaisedCountsAsStopped) {
  TGathererFixture f;
  // The exception leaves the fetch on the worker's thread and ends that worker.
  f.Producer->OnFetchDetails = [](TuiShellItemInfo*) { throw Exception("injected"); };
  f.Producer->RequestItemInfo(0, false);
  ASSERT_TRUE(PumpUntil([&] { return f.Gatherer->WorkerEnded(); }));
  // Must return although no worker is left to confirm the stop.
  f.Gatherer->StopFetch();
  f.Gatherer->ResumeFetch();
  // What is queued now is dropped: nobody would process it.
  f.Producer->RequestItemInfo(1, true);
  EXPECT_TRUE(f.QueuedIndexes().empty());
  f.Producer->ClearItems();
}

TEST(ShellItemsInfoGatherer, StopAndResumeUnderLoadNeverHang) {
  TGathererFixture f(12);
  std::atomic<bool> inRequest{false};
  std::atomic<int> violations{0};
  std::atomic<bool> parked{false};
  // Watches the stop rule from the worker's side: a fetch that starts while parked is set counts
  // as a violation. The loop below checks the other side, a fetch still running after StopFetch
  // has returned.
  f.Producer->OnFetchDetails = [&](TuiShellItemInfo* Item) {
    if (parked) ++violations;
    inRequest = true;
    Sleep(1);
    Item->Updated = false;  // keeps the worker busy when asked again
    inRequest = false;
  };
  // The fixed seed repeats the same choices in each run; only the timing of the threads differs.
  std::mt19937 random(63);
  for (int round = 0; round < 150; ++round) {
    f.Gatherer->StopFetch();
    parked = true;
    if (inRequest) ++violations;
    const int extra = static_cast<int>(random() % 3);
    for (int i = 0; i < extra; ++i) f.Producer->RequestItemInfo(static_cast<Integer>(random() % 12), random() % 2 == 0);
    if (random() % 4 == 0) {
      f.Gatherer->StopFetch();  // nested
      f.Gatherer->ResumeFetch();
    }
    if (round % 25 == 0) f.Producer->RequestAllItemInfo();
    // Has to be cleared before the resume, or a fetch that starts rightfully would count as a
    // violation.
    parked = false;
    f.Gatherer->ResumeFetch();
    // Now and then the worker gets time to pick requests up.
    if (round % 5 == 0) Sleep(15 + static_cast<DWORD>(random() % 5));
  }
  EXPECT_EQ(violations, 0);
  EXPECT_TRUE(PumpUntil([&] { return !f.Producer->Processed().empty(); }));
  EXPECT_FALSE(f.Gatherer->WorkerEnded());
}

TEST(ShellItemsInfoGatherer, StopWaitsForTheRequestInFlight) {
  TGathererFixture f;
  // Both events are manual-reset, so each stays set once signalled.
  HANDLE inside = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  f.Producer->OnFetchDetails = [&](TuiShellItemInfo*) {
    SetEvent(inside);
    WaitForSingleObject(release, GenerousWaitMs);
  };
  f.Producer->RequestItemInfo(1, false);
  ASSERT_EQ(WaitForSingleObject(inside, GenerousWaitMs), WAIT_OBJECT_0);
  std::atomic<bool> stopped{false};
  // StopFetch blocks until the fetch ends, and the fetch waits for release, so the stop needs a
  // thread of its own while this one sets the event.
  std::thread control([&] {
    f.Gatherer->StopFetch();
    stopped = true;
  });
  Sleep(50);
  EXPECT_FALSE(stopped);
  SetEvent(release);
  control.join();
  EXPECT_TRUE(stopped);
  // The request in flight was completed, not dropped.
  EXPECT_EQ(f.Producer->Processed(), std::vector<Integer>{1});
  f.Gatherer->ResumeFetch();
  CloseHandle(inside);
  CloseHandle(release);
}
