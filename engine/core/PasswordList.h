#pragma once
// A local session's table passwords: those in use and those removed, kept for reuse.
#include <memory>
#include <vector>

#include "engine/core/DataPassword.h"
#include "platform/rtl/Types.h"

class TPasswordList {
 public:
  explicit TPasswordList(TDataEngine* engine) : FEngine(engine) {}

  // A removed entry comes back rather than a new one; empty text or one in use is ignored.
  void Add(const String& text);
  void Remove(const String& text);
  void RemoveAll();
  TDataPassword* Find(const String& text) const;
  TDataPassword* FindForDigest(const Byte* encryptedDigest) const;
  const std::vector<TDataPassword*>& GetActive() const { return FActive; }
  const std::vector<TDataPassword*>& GetRemoved() const { return FRemoved; }

 private:
  TDataEngine* FEngine;
  // Every entry ever made; the two lists point into it. Entries live as long as the list
  // because open tables keep using their ciphers.
  std::vector<std::unique_ptr<TDataPassword>> FStore;
  std::vector<TDataPassword*> FActive;
  std::vector<TDataPassword*> FRemoved;
};
