/*
 * Exercises a process-wide registry that tells whether an object still exists, asked by pointer or
 * by numeric handle. The tests keep a raw pointer or handle past the deletion and expect every
 * lookup to fail from then on. An owner set on an object narrows lookups that name an owner. A
 * reference from Acquire goes further and holds back the destruction on another thread until it is
 * reset.
 */
#include "engine/core/sys/SafeObject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <thread>
#include <vector>
#include "platform/os/testsupport/WaitUntil.h"

namespace {

// Two unrelated types, so that FindAs can be asked for the wrong one.
class TProbe : public TSafeObject {};
class TOther : public TSafeObject {};

// Retires before its own members go, as every class shared between threads does.
class TShared : public TSafeObject {
 public:
  explicit TShared(std::atomic<bool>& destroyed) : Destroyed(destroyed) {}
  ~TShared() override {
    // Waits for references held by other threads, which may still read Value. The flag therefore
    // turns true only once the last reference is gone.
    Retire();
    Destroyed = true;
  }
  std::atomic<bool>& Destroyed;
  int Value = 42;
};

}  // namespace

TEST(SafeObject, LiveFreedAndForeignReferences) {
  EXPECT_FALSE(TSafeObject::IsValid(nullptr));
  auto probe = std::make_unique<TProbe>();
  EXPECT_EQ(probe->Signature, "HDPEDL_TOX");
  const Cardinal handle = probe->GetHandle();
  TSafeObject* raw = probe.get();
  EXPECT_TRUE(TSafeObject::IsValid(raw));
  EXPECT_TRUE(TSafeObject::IsValid(handle));
  EXPECT_EQ(TSafeObject::FindAs<TProbe>(handle), probe.get());
  // A live handle asked for under the wrong type gives null, not a bad cast.
  EXPECT_EQ(TSafeObject::FindAs<TOther>(handle), nullptr);

  probe.reset();
  EXPECT_FALSE(TSafeObject::IsValid(raw));  // pointer compared, never dereferenced
  EXPECT_FALSE(TSafeObject::IsValid(handle));
  EXPECT_EQ(TSafeObject::Find(handle), nullptr);

  // Not an engine object at all.
  alignas(TProbe) unsigned char foreign[sizeof(TProbe)] = {};
  EXPECT_FALSE(TSafeObject::IsValid(reinterpret_cast<TSafeObject*>(foreign)));
  EXPECT_FALSE(TSafeObject::IsValid(Cardinal(0)));
  EXPECT_FALSE(TSafeObject::IsValid(Cardinal(0xFFFFFFFF)));
}

TEST(SafeObject, HandlesAreUniquePositiveAndNotReusedSoon) {
  std::vector<std::unique_ptr<TProbe>> objects;
  std::set<Cardinal> handles;
  for (int i = 0; i < 100; ++i) {
    // All 100 stay alive in the vector, so equal handles here would mean two live objects sharing
    // one.
    objects.push_back(std::make_unique<TProbe>());
    EXPECT_GT(objects.back()->GetHandle(), 0u);
    // The upper bound keeps a handle positive when it is read as a signed 32-bit number.
    EXPECT_LE(objects.back()->GetHandle(), 0x7FFFFFFFu);
    handles.insert(objects.back()->GetHandle());
  }
  EXPECT_EQ(handles.size(), 100u);
  const Cardinal freed = objects[10]->GetHandle();
  objects[10].reset();
  auto next = std::make_unique<TProbe>();
  EXPECT_NE(next->GetHandle(), freed);
  EXPECT_EQ(handles.count(next->GetHandle()), 0u);
}

TEST(SafeObject, OwnerCheck) {
  int sessionA = 0, sessionB = 0;
  TProbe probe;
  probe.SetOwner(&sessionA);
  EXPECT_EQ(probe.GetOwner(), &sessionA);
  EXPECT_TRUE(TSafeObject::IsValid(probe.GetHandle(), &sessionA));
  // Owners are compared by address.
  EXPECT_FALSE(TSafeObject::IsValid(probe.GetHandle(), &sessionB));
  EXPECT_EQ(TSafeObject::Find(probe.GetHandle(), &sessionB), nullptr);
  // Without an owner argument the check is skipped, although the object has one.
  EXPECT_TRUE(TSafeObject::IsValid(probe.GetHandle()));
}

TEST(SafeObject, ConcurrentCreationAndChecks) {
  const size_t before = TSafeObject::LiveCount();
  std::vector<std::thread> threads;
  std::vector<std::vector<Cardinal>> seen(4);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &seen] {
      for (int i = 0; i < 2000; ++i) {
        TProbe probe;
        // The address of the thread's own list serves as its owner. The outer vector is sized
        // beforehand, so these addresses stay put.
        probe.SetOwner(&seen[t]);
        seen[t].push_back(probe.GetHandle());
        if (!TSafeObject::IsValid(probe.GetHandle(), &seen[t]) || !TSafeObject::IsValid(&probe)) ADD_FAILURE();
        // The reference is a temporary, gone at the end of the statement and so before probe is
        // destroyed.
        if (TSafeObject::Acquire(probe.GetHandle(), &seen[t]).Get() != &probe) ADD_FAILURE();
        // The neighbour's list is a foreign owner: thread 3 asks with seen[0].
        if (TSafeObject::IsValid(probe.GetHandle(), &seen[(t + 1) % 4])) ADD_FAILURE();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(TSafeObject::LiveCount(), before);
  std::set<Cardinal> all;
  for (auto& list : seen) all.insert(list.begin(), list.end());
  EXPECT_EQ(all.size(), 8000u);  // no handle handed out twice within a run this short
}

TEST(SafeObject, AnAcquiredObjectOutlivesItsDeletionOnAnotherThread) {
  std::atomic<bool> destroyed{false};
  auto* shared = new TShared(destroyed);
  const Cardinal handle = shared->GetHandle();
  TSafeObjectRef ref = TSafeObject::Acquire(handle);
  ASSERT_TRUE(ref);
  std::atomic<bool> deleting{false};
  std::thread freer([&] {
    deleting = true;
    delete shared;
  });
  while (!deleting) std::this_thread::yield();
  // Retiring hides the object at once, but the destruction waits for the reference.
  WaitUntil([&] { return !TSafeObject::IsValid(handle); });
  EXPECT_FALSE(TSafeObject::IsValid(handle));
  EXPECT_FALSE(TSafeObject::Acquire(handle));
  // Gives a destructor that does not wait the time to show itself.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(ref.As<TShared>()->Value, 42);
  // Must come before the join: the other thread's delete waits for this reference, so joining
  // first would hang.
  ref.Reset();
  freer.join();
  EXPECT_TRUE(destroyed);
  // A foreign owner acquires nothing.
  int owner = 0;
  TProbe probe;
  probe.SetOwner(&owner);
  EXPECT_FALSE(TSafeObject::Acquire(probe.GetHandle(), &probe));
  EXPECT_TRUE(TSafeObject::Acquire(probe.GetHandle(), &owner));
}
