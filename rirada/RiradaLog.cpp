/*
 * Keeps the newest log records in a bounded queue and appends each one to a text file. Add feeds
 * both, while the getters read the queue and the file's health. One mutex covers all three, so
 * threads can log and read at the same time.
 */
#include "rirada/RiradaLog.h"

#include "engine/server/DataServer.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

// A capacity of 0 becomes 1, since Add would otherwise pop from an empty queue.
TRiradaLog::TRiradaLog(const String& fileName, size_t capacity) : FCapacity(capacity == 0 ? 1 : capacity) {
  if (!fileName.empty()) {
    // Append mode keeps the lines of earlier runs. When the file can't be opened, records still go
    // to memory.
    FFile = std::fopen(fileName.c_str(), "ab");
    FHealthy = FFile != nullptr;
  }
}

TRiradaLog::~TRiradaLog() {
  if (FFile) std::fclose(FFile);
}

void TRiradaLog::Add(const TServerLogRecord& record) {
  // Formatted before the lock is taken, to keep other threads waiting less.
  const String line = FormatLine(record) + "\n";
  std::lock_guard<std::mutex> lock(FLock);
  if (FRecords.size() >= FCapacity) FRecords.pop_front();
  FRecords.push_back(record);
  if (!FFile) return;
  // Flushed per line: a server that is killed keeps its log up to the last entry.
  if (std::fwrite(line.data(), 1, line.size(), FFile) != line.size() || std::fflush(FFile) != 0) FHealthy = false;
}

Integer TRiradaLog::GetCount() const {
  std::lock_guard<std::mutex> lock(FLock);
  return Integer(FRecords.size());
}

bool TRiradaLog::GetRecord(Integer number, TServerLogRecord& record) const {
  std::lock_guard<std::mutex> lock(FLock);
  // Numbers are positions, not lasting ids: once the queue is full, each Add turns record 2 into
  // record 1.
  if (number < 1 || size_t(number) > FRecords.size()) return false;
  record = FRecords[size_t(number - 1)];
  return true;
}

bool TRiradaLog::GetFileHealthy() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FHealthy;
}

namespace {

// Control characters, tabs included, would break the one-line-per-entry form.
String Clean(String text) {
  // The cast keeps bytes above 127, as in UTF-8 text, which a signed char would make negative and
  // so blank out.
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  return text;
}

}  // namespace

String TRiradaLog::FormatLine(const TServerLogRecord& record) {
  String requestName;
  const TServerLogEntry entry = ReadServerLogRecord(record, &requestName);
  static const char* const categories[] = {"Information", "Warning", "Error"};
  const String category = entry.Category < 3 ? categories[entry.Category] : "Category " + IntToStr(entry.Category);
  String line = FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", entry.DateTime) + "\t" + category + "\t" +
                IntToStr(entry.EventType) + "\t" + Clean(entry.Message);
  // The optional fields carry labels because, with some left out, their position says nothing.
  if (!entry.UserName.empty()) line += "\tuser=" + Clean(entry.UserName);
  if (!entry.ClientAddress.empty()) line += "\taddress=" + Clean(entry.ClientAddress);
  if (entry.SessionId != 0) line += "\tsession=" + IntToStr(entry.SessionId);
  if (entry.RequestCode != 0) line += "\trequest=" + requestName;
  return line;
}
