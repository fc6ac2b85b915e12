#pragma once
// The server's log: the newest records kept in memory for the administration port, and each
// one appended as a line of text to the log file as it comes.
#include <cstdio>
#include <deque>
#include <mutex>

#include "engine/core/EngineHooks.h"
#include "platform/rtl/Types.h"

inline constexpr size_t DefaultRiradaLogCapacity = 10000;

class TRiradaLog {
 public:
  // An empty file name keeps the records in memory only.
  explicit TRiradaLog(const String& fileName, size_t capacity = DefaultRiradaLogCapacity);
  ~TRiradaLog();
  TRiradaLog(const TRiradaLog&) = delete;
  TRiradaLog& operator=(const TRiradaLog&) = delete;

  // The oldest record goes when the memory is full.
  void Add(const TServerLogRecord& record);
  Integer GetCount() const;
  // 1 is the oldest record kept; a number outside the records leaves `record` as it is.
  bool GetRecord(Integer number, TServerLogRecord& record) const;
  // False once a line could not be written.
  bool GetFileHealthy() const;

  // The line a record is written as.
  static String FormatLine(const TServerLogRecord& record);

 private:
  mutable std::mutex FLock;
  std::deque<TServerLogRecord> FRecords;
  size_t FCapacity;
  std::FILE* FFile = nullptr;
  bool FHealthy = true;
};
