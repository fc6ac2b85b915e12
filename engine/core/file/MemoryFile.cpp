/*
 * Keeps a file's bytes in separately allocated pages, so growth adds pages and never moves stored
 * bytes. Reads and writes hold FileLock while they copy page by page. A write first secures the
 * pages, then copies, and calls WriteSpan last with the count written.
 */
#include "engine/core/file/MemoryFile.h"

#include <algorithm>
#include <cstring>

TMemoryFile::TMemoryFile(TDataEngine* engine, const String& name) : TBaseFile(engine, name) {}

void TMemoryFile::SetPageCapacity(Int64 bytes) {
  if (bytes <= 0) {
    FPages.clear();
    FAllocated = 0;
    return;
  }
  // The cap keeps FAllocated within 32 bits. 65,537 bytes become two pages, 131,072; a positive
  // request below what is allocated frees nothing.
  const Int64 wanted = std::min<Int64>((bytes + PageSize - 1) / PageSize * PageSize, MaxSize);
  while (FAllocated < wanted) {
    FPages.emplace_back(new Byte[PageSize]());
    FAllocated += PageSize;
  }
}

TFileResult<Integer> TMemoryFile::CreateFile() {
  std::lock_guard<std::recursive_mutex> guard(FileLock);
  SetPageCapacity(0);
  return TBaseFile::CreateFile();
}

TFileResult<Integer> TMemoryFile::Read(Integer handle, void* buffer, Integer count) {
  std::lock_guard<std::recursive_mutex> guard(FileLock);
  Int64 position = 0;
  const Integer n = ReadSpan(handle, count, position);
  Byte* out = static_cast<Byte*>(buffer);
  for (Integer done = 0; done < n;) {
    const Int64 at = position + done;
    const Integer offset = Integer(at % PageSize);
    // A copy stops at the page's end: 10 bytes from position 65,530 take 6 from page 0, then 4
    // from page 1.
    const Integer part = std::min(n - done, PageSize - offset);
    std::memcpy(out + done, FPages[size_t(at / PageSize)].get() + offset, size_t(part));
    done += part;
  }
  return n;
}

TFileResult<Integer> TMemoryFile::Write(Integer handle, const void* buffer, Integer count) {
  std::lock_guard<std::recursive_mutex> guard(FileLock);
  THandleEntry* entry = FindHandle(handle);
  if (entry == nullptr || count < 0 || entry->Position < 0) return 0;
  const Int64 position = entry->Position;
  // A zero count cuts or extends the file to the handle's position: at 0 every page goes, past
  // FSize zeroed pages are added as needed.
  if (count == 0) {
    if (position > MaxSize) return 0;
    if (position == 0) {
      SetPageCapacity(0);
    } else if (position > FSize) {
      SetPageCapacity(position);
    } else {
      // Pages are kept; clear the cut-off tail so a later extension reads zeros.
      for (Int64 at = position; at < std::min<Int64>(FSize, FAllocated);) {
        const Integer offset = Integer(at % PageSize);
        const Integer part = Integer(std::min<Int64>(PageSize - offset, FSize - at));
        std::memset(FPages[size_t(at / PageSize)].get() + offset, 0, size_t(part));
        at += part;
      }
    }
    return WriteSpan(handle, 0);
  }
  if (position + count > MaxSize) return 0;
  // The request is above 0 here, so it can't free the pages; taking the larger value covers a
  // write inside the file.
  SetPageCapacity(std::max<Int64>(position + count, FSize));
  const Byte* in = static_cast<const Byte*>(buffer);
  for (Integer done = 0; done < count;) {
    const Int64 at = position + done;
    const Integer offset = Integer(at % PageSize);
    const Integer part = std::min(count - done, PageSize - offset);
    std::memcpy(FPages[size_t(at / PageSize)].get() + offset, in + done, size_t(part));
    done += part;
  }
  return WriteSpan(handle, count);
}
