#pragma once
// A file of the in-memory database: its bytes live in 65,536-byte pages.
#include <memory>
#include <vector>

#include "engine/core/file/BaseFile.h"

class TMemoryFile : public TBaseFile {
 public:
  static constexpr Integer PageSize = 65536;
  // The allocated byte count is 32-bit: the largest multiple of a page below 2^31.
  static constexpr Int64 MaxSize = 2147418112;

  TMemoryFile(TDataEngine* engine, const String& name);

  TFileResult<Integer> CreateFile() override;
  TFileResult<Integer> Read(Integer handle, void* buffer, Integer count) override;
  // A write that would take the file past MaxSize writes nothing.
  TFileResult<Integer> Write(Integer handle, const void* buffer, Integer count) override;

  // Rounds a positive request up to whole pages and adds zero-filled pages up to it;
  // 0 or less frees every page.
  void SetPageCapacity(Int64 bytes);
  Integer GetAllocated() const { return FAllocated; }

 private:
  std::vector<std::unique_ptr<Byte[]>> FPages;
  Integer FAllocated = 0;
};
