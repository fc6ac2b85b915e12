#pragma once
// A pointer list that threads share: every access holds its lock.
#include <mutex>

#include "platform/rtl/Lists.h"
#include "platform/rtl/StringList.h"

class TThreadList : public TObject {
 public:
  TThreadList() = default;
  ~TThreadList() override = default;

  // Duplicates are ignored unless Duplicates says otherwise; dupError raises
  // EListError "Duplicates not allowed".
  void Add(void* Item);
  void Remove(void* Item);
  void Clear();
  // The list with the lock held (re-entrant); pair with UnlockList.
  TList* LockList();
  void UnlockList();

  TDuplicates Duplicates = dupIgnore;

 private:
  std::recursive_mutex FLock;
  TList FList;
};

// Holds a thread list's lock for its scope.
class TThreadListLock {
 public:
  explicit TThreadListLock(TThreadList& List) : FOwner(List), FList(List.LockList()) {}
  ~TThreadListLock() { FOwner.UnlockList(); }
  TList* operator->() const { return FList; }
  TList& operator*() const { return *FList; }
  TThreadListLock(const TThreadListLock&) = delete;
  TThreadListLock& operator=(const TThreadListLock&) = delete;

 private:
  TThreadList& FOwner;
  TList* FList;
};
