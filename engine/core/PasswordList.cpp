/*
 * Moves password entries between an active and a removed list while FStore owns them all, so a
 * pointer handed out stays valid until the whole list is destroyed. Look-ups scan the active
 * entries only, in list order, and the first match wins.
 */
#include "engine/core/PasswordList.h"

#include <algorithm>

void TPasswordList::Add(const String& text) {
  if (text.empty() || Find(text) != nullptr) return;
  auto reused = std::find_if(FRemoved.begin(), FRemoved.end(), [&](const TDataPassword* p) { return p->Matches(text); });
  if (reused != FRemoved.end()) {
    FActive.push_back(*reused);
    FRemoved.erase(reused);
    return;
  }
  auto entry = std::make_unique<TDataPassword>(FEngine);
  entry->SetPassword(text);
  // The raw pointer has to be taken before the move below empties entry.
  FActive.push_back(entry.get());
  FStore.push_back(std::move(entry));
}

void TPasswordList::Remove(const String& text) {
  auto it = std::find_if(FActive.begin(), FActive.end(), [&](const TDataPassword* p) { return p->Matches(text); });
  if (it == FActive.end()) return;
  // The pointer is copied out first, since erase invalidates the iterator.
  FRemoved.push_back(*it);
  FActive.erase(it);
}

void TPasswordList::RemoveAll() {
  FRemoved.insert(FRemoved.end(), FActive.begin(), FActive.end());
  FActive.clear();
}

TDataPassword* TPasswordList::Find(const String& text) const {
  for (TDataPassword* p : FActive)
    if (p->Matches(text)) return p;
  return nullptr;
}

TDataPassword* TPasswordList::FindForDigest(const Byte* encryptedDigest) const {
  for (TDataPassword* p : FActive)
    if (p->MatchesDigest(encryptedDigest)) return p;
  return nullptr;
}
