/*
 * Wraps a TList so that adding, removing and clearing each run under one recursive lock, which
 * LockList leaves held for the caller until UnlockList.
 */
#include "platform/rtl/ThreadList.h"

#include "platform/rtl/Exceptions.h"

void TThreadList::Add(void* Item) {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  // With dupAccept the search is skipped altogether.
  if (Duplicates != dupAccept && FList.IndexOf(Item) >= 0) {
    if (Duplicates == dupError) throw EListError("Duplicates not allowed");
    return;
  }
  FList.Add(Item);
}

void TThreadList::Remove(void* Item) {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  FList.Remove(Item);
}

void TThreadList::Clear() {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  FList.Clear();
}

TList* TThreadList::LockList() {
  FLock.lock();
  return &FList;
}

void TThreadList::UnlockList() { FLock.unlock(); }
