#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <unistd.h>
#endif

#include "platform/os/OsError.h"
#include "platform/os/OsFile.h"
#include "platform/os/OsFileSystem.h"
#include "platform/os/OsSystem.h"
#include "platform/os/testsupport/ChildProcess.h"
#include "platform/os/testsupport/TestFolder.h"
#include "platform/os/testsupport/WaitUntil.h"

namespace {

void WriteFile(const std::string& name, const std::string& text) {
  OsFile f;
  ASSERT_TRUE(f.Open(name, OsOpenMode::CreateAlways, OsAccess::ReadWrite, OsShare::DenyNone));
  ASSERT_EQ(f.WriteAt(0, text.data(), text.size()), static_cast<int64_t>(text.size()));
}

std::string ReadAll(OsFile& f) {
  std::string text(static_cast<size_t>(f.GetSize()), '\0');
  EXPECT_EQ(f.ReadAt(0, text.data(), text.size()), static_cast<int64_t>(text.size()));
  return text;
}

}  // namespace

TEST(OsFile, OpenModesAndTransfers) {
  TestFolder dir;
  std::string name = dir / "a.dat";
  OsFile f;
  ASSERT_TRUE(f.Open(name, OsOpenMode::CreateNew, OsAccess::ReadWrite, OsShare::DenyNone));
  EXPECT_EQ(f.Write("hello world", 11), 11);
  EXPECT_EQ(f.Seek(-5, OS_SEEK_END), 6);
  char buf[16] = {};
  EXPECT_EQ(f.Read(buf, sizeof buf), 5);
  EXPECT_STREQ(buf, "world");
  EXPECT_EQ(f.Seek(5, OS_SEEK_BEGIN), 5);
  EXPECT_TRUE(f.Truncate());
  EXPECT_EQ(f.GetSize(), 5);
  EXPECT_EQ(f.Seek(-6, OS_SEEK_CURRENT), -1);
  EXPECT_EQ(OsGetLastError(), OS_ERROR_NEGATIVE_SEEK);
  EXPECT_TRUE(f.SetSize(8));
  EXPECT_EQ(ReadAll(f), std::string("hello\0\0\0", 8));
  EXPECT_TRUE(f.Flush());
  f.Close();

  // Create-always empties; open-always keeps.
  ASSERT_TRUE(f.Open(name, OsOpenMode::OpenAlways, OsAccess::Read, OsShare::DenyNone));
  EXPECT_EQ(f.GetSize(), 8);
  EXPECT_EQ(f.WriteAt(0, "x", 1), -1);
  EXPECT_EQ(OsGetLastError(), OS_ERROR_ACCESS_DENIED);
  f.Close();
  ASSERT_TRUE(f.Open(name, OsOpenMode::CreateAlways, OsAccess::ReadWrite, OsShare::Exclusive));
  EXPECT_EQ(f.GetSize(), 0);
}

TEST(OsFile, AWriteThatMovesNothingFails) {
  TestFolder dir;
  OsFile f;
  ASSERT_TRUE(f.Open(dir / "z.dat", OsOpenMode::CreateNew, OsAccess::ReadWrite, OsShare::DenyNone));
  // The first system write moves two bytes, every later one nothing.
  static int calls;
  calls = 0;
  OsSetWriteSeam([](size_t) -> int64_t { return ++calls == 1 ? 2 : 0; });
  const int64_t written = f.WriteAt(0, "abcdef", 6);
  OsSetWriteSeam(nullptr);
  EXPECT_EQ(written, -1);
  EXPECT_EQ(OsGetLastError(), OS_ERROR_WRITE_FAULT);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(f.WriteAt(0, "abcdef", 6), 6);
}

TEST(OsFile, TheFaultSeamFailsEachKindOfCall) {
  TestFolder dir;
  OsFile f;
  ASSERT_TRUE(f.Open(dir / "f.dat", OsOpenMode::CreateNew, OsAccess::ReadWrite, OsShare::DenyNone));
  ASSERT_EQ(f.WriteAt(0, "abcdef", 6), 6);
  static OsFileOp failing;
  const struct {
    OsFileOp op;
    uint32_t error;
  } cases[] = {{OsFileOp::Read, OS_ERROR_IO_DEVICE},
               {OsFileOp::Write, OS_ERROR_DISK_FULL},
               {OsFileOp::SetSize, OS_ERROR_DISK_FULL},
               {OsFileOp::Flush, OS_ERROR_IO_DEVICE},
               {OsFileOp::Lock, OS_ERROR_LOCK_VIOLATION},
               {OsFileOp::Unlock, OS_ERROR_NOT_LOCKED}};
  ASSERT_TRUE(f.Lock(100, 1));
  for (const auto& c : cases) {
    failing = c.op;
    static uint32_t error;
    error = c.error;
    OsSetFaultSeam([](OsFileOp op, const std::string&, uint64_t, size_t) {
      return op == failing ? error : OS_ERROR_SUCCESS;
    });
    char buffer[6];
    const bool ok = c.op == OsFileOp::Read      ? f.ReadAt(0, buffer, 6) == 6
                    : c.op == OsFileOp::Write   ? f.WriteAt(0, "zzzzzz", 6) == 6
                    : c.op == OsFileOp::SetSize ? f.SetSize(100)
                    : c.op == OsFileOp::Flush   ? f.Flush()
                    : c.op == OsFileOp::Lock    ? f.Lock(200, 1)
                                                : f.Unlock(100, 1);
    const uint32_t seen = OsGetLastError();
    OsSetFaultSeam(nullptr);
    EXPECT_FALSE(ok);
    EXPECT_EQ(seen, c.error);
  }
  // Nothing failed reached the file: the range the failed unlock asked for is still held.
  OsFile other;
  ASSERT_TRUE(other.Open(dir / "f.dat", OsOpenMode::OpenExisting, OsAccess::ReadWrite, OsShare::DenyNone));
  EXPECT_FALSE(other.Lock(100, 1));
  EXPECT_TRUE(other.Lock(200, 1));
  EXPECT_TRUE(f.Unlock(100, 1));
  char buffer[7] = {};
  EXPECT_EQ(f.GetSize(), 6);
  EXPECT_EQ(f.ReadAt(0, buffer, 6), 6);
  EXPECT_STREQ(buffer, "abcdef");
}

// Files synced together answer each for itself: a fault or a closed handle fails only its own
// file, the others still reach the system, and each is asked of the fault seam once.
TEST(OsFile, FilesFlushedTogetherFailEachOnItsOwn) {
  TestFolder dir;
  OsFile files[4];
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(files[i].Open(dir / ("f" + std::to_string(i)), OsOpenMode::CreateNew, OsAccess::ReadWrite,
                              OsShare::DenyNone));
    ASSERT_EQ(files[i].WriteAt(0, "abcdef", 6), 6);
  }
  static std::vector<std::string> asked;
  asked.clear();
  OsSetFaultSeam([](OsFileOp op, const std::string& name, uint64_t, size_t) {
    if (op != OsFileOp::Flush) return OS_ERROR_SUCCESS;
    asked.push_back(name.substr(name.size() - 2));
    return name.substr(name.size() - 2) == "f2" ? uint32_t(OS_ERROR_IO_DEVICE) : OS_ERROR_SUCCESS;
  });
  ASSERT_TRUE(files[3].Close());
  OsFile* list[] = {&files[0], &files[1], &files[2], &files[3]};
  bool flushed[4] = {};
  OsFile::FlushAll(list, 4, flushed);
  OsSetFaultSeam(nullptr);
  EXPECT_TRUE(flushed[0]);
  EXPECT_TRUE(flushed[1]);
  EXPECT_FALSE(flushed[2]);
  EXPECT_FALSE(flushed[3]);
  EXPECT_EQ(asked, (std::vector<std::string>{"f0", "f1", "f2"}));
  // Again without faults, many times over: the system's contexts are taken and given back.
  for (int round = 0; round < 100; ++round) {
    bool again[3] = {};
    OsFile::FlushAll(list, 3, again);
    ASSERT_TRUE(again[0] && again[1] && again[2]) << round;
  }
#ifndef _WIN32
  // A forked child has none of the contexts its parent kept.
  EXPECT_EQ(ExitCodeOfChild([&] {
              bool child[3] = {};
              OsFile::FlushAll(list, 3, child);
              return child[0] && child[1] && child[2] ? 0 : 1;
            }),
            0);
#endif
}

TEST(OsFile, ErrorNumbers) {
  TestFolder dir;
  ASSERT_NO_FATAL_FAILURE(WriteFile(dir / "there.dat", "x"));
  OsCreateDirectory(dir / "sub");
  struct Case {
    std::string name;
    OsOpenMode mode;
    uint32_t error;
  } cases[] = {
      {dir / "missing.dat", OsOpenMode::OpenExisting, OS_ERROR_FILE_NOT_FOUND},
      {dir / "nofolder" + OS_PATH_DELIMITER + "x.dat", OsOpenMode::OpenExisting, OS_ERROR_PATH_NOT_FOUND},
      {dir / "nofolder" + OS_PATH_DELIMITER + "x.dat", OsOpenMode::CreateAlways, OS_ERROR_PATH_NOT_FOUND},
      {dir / "there.dat", OsOpenMode::CreateNew, OS_ERROR_FILE_EXISTS},
      {dir / "sub", OsOpenMode::OpenExisting, OS_ERROR_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    OsFile f;
    OsSetLastError(0);
    EXPECT_FALSE(f.Open(c.name, c.mode, OsAccess::ReadWrite, OsShare::DenyNone)) << c.name;
    EXPECT_EQ(OsGetLastError(), c.error) << c.name;
    EXPECT_FALSE(f.IsOpen());
  }
  EXPECT_FALSE(OsDeleteFile(dir / "missing.dat"));
  EXPECT_EQ(OsGetLastError(), OS_ERROR_FILE_NOT_FOUND);
  std::vector<OsFileInfo> entries;
  EXPECT_FALSE(OsListFolder(dir / "nofolder" + OS_PATH_DELIMITER + "*", entries));
  EXPECT_EQ(OsGetLastError(), OS_ERROR_PATH_NOT_FOUND);
}

TEST(OsFile, ReadOnlyAttributeRefusesWriting) {
  TestFolder dir;
  std::string name = dir / "ro.dat";
  ASSERT_NO_FATAL_FAILURE(WriteFile(name, "abc"));
  ASSERT_TRUE(OsSetReadOnly(name, true));
  OsFileInfo info;
  ASSERT_TRUE(OsGetFileInfo(name, info));
  EXPECT_TRUE(info.ReadOnly);
  OsFile f;
  EXPECT_FALSE(f.Open(name, OsOpenMode::OpenExisting, OsAccess::ReadWrite, OsShare::DenyNone));
  EXPECT_EQ(OsGetLastError(), OS_ERROR_ACCESS_DENIED);
  EXPECT_TRUE(f.Open(name, OsOpenMode::OpenExisting, OsAccess::Read, OsShare::DenyNone));
  EXPECT_EQ(ReadAll(f), "abc");
  f.Close();
  ASSERT_TRUE(OsSetReadOnly(name, false));
  EXPECT_TRUE(f.Open(name, OsOpenMode::OpenExisting, OsAccess::ReadWrite, OsShare::DenyNone));
}

TEST(OsFile, ShareModesWithinProcess) {
  TestFolder dir;
  std::string name = dir / "s.dat";
  ASSERT_NO_FATAL_FAILURE(WriteFile(name, "abc"));
  struct Case {
    OsAccess firstAccess;
    OsShare firstShare;
    OsAccess secondAccess;
    OsShare secondShare;
    bool allowed;
  } cases[] = {
      {OsAccess::ReadWrite, OsShare::DenyNone, OsAccess::ReadWrite, OsShare::DenyNone, true},
      {OsAccess::ReadWrite, OsShare::Exclusive, OsAccess::Read, OsShare::DenyNone, false},
      {OsAccess::Read, OsShare::DenyNone, OsAccess::Read, OsShare::Exclusive, false},
      {OsAccess::Read, OsShare::DenyWrite, OsAccess::Read, OsShare::DenyNone, true},
      {OsAccess::Read, OsShare::DenyWrite, OsAccess::ReadWrite, OsShare::DenyNone, false},
      {OsAccess::ReadWrite, OsShare::DenyNone, OsAccess::Read, OsShare::DenyWrite, false},
  };
  int i = 0;
  for (const Case& c : cases) {
    OsFile first, second;
    ASSERT_TRUE(first.Open(name, OsOpenMode::OpenExisting, c.firstAccess, c.firstShare)) << i;
    EXPECT_EQ(second.Open(name, OsOpenMode::OpenExisting, c.secondAccess, c.secondShare), c.allowed) << i;
    if (!c.allowed) {
      EXPECT_EQ(OsGetLastError(), OS_ERROR_SHARING_VIOLATION) << i;
    }
    ++i;
  }
  // Refused too: emptying a file that another handle holds exclusively.
  OsFile holder, other;
  ASSERT_TRUE(holder.Open(name, OsOpenMode::OpenExisting, OsAccess::ReadWrite, OsShare::Exclusive));
  EXPECT_FALSE(other.Open(name, OsOpenMode::CreateAlways, OsAccess::ReadWrite, OsShare::DenyNone));
  EXPECT_EQ(holder.GetSize(), 3);
  holder.Close();
  EXPECT_TRUE(other.Open(name, OsOpenMode::OpenExisting, OsAccess::ReadWrite, OsShare::Exclusive));
}

// A handle knows whether its name was taken from it: removed, or removed and made again.
TEST(OsFile, AHandleTellsWhetherItsNameStillLeadsToIt) {
  TestFolder dir;
  const std::string name = dir / "r.tmr";
  OsFile held;
  ASSERT_TRUE(held.Open(name, OsOpenMode::CreateNew, OsAccess::ReadWrite, OsShare::Exclusive));
  EXPECT_TRUE(held.StillAtName());
  // Windows refuses to delete an open file; Linux lets it go.
  const bool deleted = OsDeleteFile(name);
  EXPECT_EQ(held.StillAtName(), !deleted);
  if (deleted) {
    OsFile again;
    ASSERT_TRUE(again.Open(name, OsOpenMode::CreateNew, OsAccess::ReadWrite, OsShare::Exclusive));
    EXPECT_FALSE(held.StillAtName());
    EXPECT_TRUE(again.StillAtName());
  }
  held.Close();
  EXPECT_FALSE(held.StillAtName());
}

TEST(OsFile, RangesExcludeOtherHandlesOfTheProcess) {
  TestFolder dir;
  std::string name = dir / "lock.dat";
  ASSERT_NO_FATAL_FAILURE(WriteFile(name, "abc"));
  OsFile a, b;
  ASSERT_TRUE(a.Open(name, OsOpenMode::OpenExisting, OsAccess::ReadWrite, OsShare::DenyNone));
  ASSERT_TRUE(b.Open(name, OsOpenMode::OpenExisting, OsAccess::Read, OsShare::DenyNone));
  const uint64_t top = 0x7FFFFFFFFFFFFFFFULL;  // where large lock spaces end
  struct Step {
    OsFile* f;
    bool lock;
    uint64_t offset, length;
    bool ok;
    uint32_t error;
  } steps[] = {
      {&a, true, 100, 10, true, 0},
      {&b, true, 100, 10, false, OS_ERROR_LOCK_VIOLATION},
      {&b, true, 109, 5, false, OS_ERROR_LOCK_VIOLATION},
      {&a, true, 105, 1, false, OS_ERROR_LOCK_VIOLATION},  // the same handle can't stack ranges either
      {&b, true, 110, 1, true, 0},
      {&b, false, 100, 10, false, OS_ERROR_NOT_LOCKED},  // only the holder unlocks
      {&a, false, 100, 5, false, OS_ERROR_NOT_LOCKED},   // and only the exact range
      {&a, false, 100, 10, true, 0},
      {&b, true, 100, 10, true, 0},
      {&a, true, 0xFFFFFFFFULL - 200, 200, true, 0},
      {&b, true, 0xFFFFFFFFULL - 1, 1, false, OS_ERROR_LOCK_VIOLATION},
      {&a, true, top - 1000, 1000, true, 0},
      {&b, true, top - 1, 1, false, OS_ERROR_LOCK_VIOLATION},
      {&b, true, top - 2000, 1000, true, 0},
  };
  int i = 0;
  for (const Step& s : steps) {
    OsSetLastError(0);
    bool ok = s.lock ? s.f->Lock(s.offset, s.length) : s.f->Unlock(s.offset, s.length);
    EXPECT_EQ(ok, s.ok) << "step " << i;
    if (!s.ok) {
      EXPECT_EQ(OsGetLastError(), s.error) << "step " << i;
    }
    ++i;
  }
  // Closing a handle frees its ranges.
  a.Close();
  EXPECT_TRUE(b.Lock(top - 1, 1));
}

// Threads lock through one handle at once, as sessions sharing a file object do: a range is held
// by one of them at a time, and a refused one leaves nothing behind.
TEST(OsFile, ConcurrentLocksOfOneRangeExcludeEachOther) {
  TestFolder dir;
  std::string name = dir / "lock.dat";
  ASSERT_NO_FATAL_FAILURE(WriteFile(name, "abc"));
  OsFile a, b;
  ASSERT_TRUE(a.Open(name, OsOpenMode::OpenExisting, OsAccess::ReadWrite, OsShare::DenyNone));
  ASSERT_TRUE(b.Open(name, OsOpenMode::OpenExisting, OsAccess::Read, OsShare::DenyNone));
  std::atomic<int> inside{0}, overlaps{0}, taken{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&, t] {
      OsFile& f = t % 3 == 0 ? b : a;
      const uint64_t offset = 500 + uint64_t(t % 2);  // two neighbours, overlapping 500..501
      for (int i = 0; i < 2000; ++i) {
        if (!f.Lock(offset, 2 - uint64_t(t % 2))) continue;
        if (inside.fetch_add(1) != 0) ++overlaps;
        ++taken;
        inside.fetch_sub(1);
        if (!f.Unlock(offset, 2 - uint64_t(t % 2))) ++overlaps;
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_GT(taken.load(), 0);
  EXPECT_TRUE(b.Lock(500, 2));
  EXPECT_TRUE(b.Unlock(500, 2));
}

TEST(OsFile, PositionsBeyondFourGiB) {
  TestFolder dir;
  std::string name = dir / "big.dat";
  OsFile f;
  ASSERT_TRUE(f.Open(name, OsOpenMode::CreateAlways, OsAccess::ReadWrite, OsShare::Exclusive));
  const uint64_t at = 5ULL << 30;
  ASSERT_EQ(f.WriteAt(at, "tail", 4), 4);
  EXPECT_EQ(f.GetSize(), static_cast<int64_t>(at + 4));
  char buf[8] = {};
  EXPECT_EQ(f.ReadAt(at - 2, buf, sizeof buf), 6);
  EXPECT_EQ(std::memcmp(buf, "\0\0tail", 6), 0);
  EXPECT_EQ(f.Seek(static_cast<int64_t>(at) + 1, OS_SEEK_BEGIN), static_cast<int64_t>(at) + 1);
  EXPECT_EQ(f.Read(buf, 3), 3);
  EXPECT_EQ(std::memcmp(buf, "ail", 3), 0);
  EXPECT_TRUE(f.SetSize(at + 2));
  EXPECT_EQ(f.GetSize(), static_cast<int64_t>(at + 2));
  f.Close();
  OsFileInfo info;
  ASSERT_TRUE(OsGetFileInfo(name, info));
  EXPECT_EQ(info.Size, at + 2);
}

TEST(OsFile, MappedReadsFollowWritesAndEndBeforeTheFileShrinks) {
  TestFolder dir;
  const std::string name = dir / "m.dat";
  OsFile f;
  ASSERT_TRUE(f.Open(name, OsOpenMode::CreateAlways, OsAccess::ReadWrite, OsShare::Exclusive));
  std::string text(10000, '\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 23);
  ASSERT_EQ(f.WriteAt(0, text.data(), text.size()), 10000);

  struct Refusal {
    uint64_t size;
    uint32_t error;
  };
  for (const Refusal& r : {Refusal{0, OS_ERROR_INVALID_PARAMETER}, Refusal{10001, OS_ERROR_INVALID_PARAMETER}}) {
    EXPECT_FALSE(f.Map(r.size)) << r.size;
    EXPECT_EQ(OsGetLastError(), r.error) << r.size;
  }
  ASSERT_TRUE(f.Map(6000));
  EXPECT_EQ(f.GetMappedSize(), 6000u);

  // Inside the view, across its end and beyond it: the same bytes as the file holds.
  char buf[300];
  for (uint64_t at : {0ull, 4096ull, 5700ull, 5900ull, 9800ull}) {
    const size_t expected = std::min<size_t>(sizeof buf, text.size() - at);
    ASSERT_EQ(f.ReadAt(at, buf, sizeof buf), int64_t(expected)) << at;
    EXPECT_EQ(std::string(buf, expected), text.substr(at, expected)) << at;
  }

  // A write through another handle shows in the view; a larger view reaches what grew.
  OsFile other;
  ASSERT_TRUE(f.Close());
  ASSERT_TRUE(f.Open(name, OsOpenMode::OpenExisting, OsAccess::Read, OsShare::DenyNone));
  ASSERT_TRUE(other.Open(name, OsOpenMode::OpenExisting, OsAccess::ReadWrite, OsShare::DenyNone));
  ASSERT_TRUE(f.Map(10000));
  ASSERT_EQ(other.WriteAt(100, "changed", 7), 7);
  ASSERT_EQ(other.WriteAt(10000, "grown", 5), 5);
  ASSERT_EQ(f.ReadAt(98, buf, 11), 11);
  EXPECT_EQ(std::string(buf, 11), text.substr(98, 2) + "changed" + text.substr(107, 2));
  ASSERT_TRUE(f.Map(10005));
  ASSERT_EQ(f.ReadAt(9998, buf, 7), 7);
  EXPECT_EQ(std::string(buf, 7), text.substr(9998, 2) + "grown");
  f.Close();
  other.Close();

  // Cutting the file ends the view before the system shrinks it; reads then ask the system.
  ASSERT_TRUE(f.Open(name, OsOpenMode::OpenExisting, OsAccess::ReadWrite, OsShare::Exclusive));
  ASSERT_TRUE(f.Map(10005));
  ASSERT_TRUE(f.SetSize(50));
  EXPECT_EQ(f.GetMappedSize(), 0u);
  EXPECT_EQ(f.ReadAt(40, buf, 100), 10);
  ASSERT_TRUE(f.Map(50));
  EXPECT_EQ(f.Seek(20, OS_SEEK_BEGIN), 20);
  ASSERT_TRUE(f.Truncate());
  EXPECT_EQ(f.GetMappedSize(), 0u);
  EXPECT_EQ(f.ReadAt(0, buf, 100), 20);
  EXPECT_EQ(std::string(buf, 20), text.substr(0, 20));

  // A system that can't map leaves the handle without a view.
  ASSERT_TRUE(f.Map(20));
  OsSetMappingAllowed(false);
  EXPECT_FALSE(f.Map(10));
  OsSetMappingAllowed(true);
  EXPECT_EQ(OsGetLastError(), OS_ERROR_NOT_SUPPORTED);
  EXPECT_EQ(f.GetMappedSize(), 0u);
  EXPECT_EQ(f.ReadAt(0, buf, 5), 5);
}

#ifdef __linux__
namespace {
bool StillMapped(const std::string& path) {
  FILE* maps = std::fopen("/proc/self/maps", "r");
  if (maps == nullptr) return false;
  char line[4096];
  bool found = false;
  while (!found && std::fgets(line, sizeof line, maps) != nullptr) found = std::strstr(line, path.c_str()) != nullptr;
  std::fclose(maps);
  return found;
}
}  // namespace

// A closed handle's view waits for the file's next open, which reads through it at once without
// inheriting the closed handle's share lock; deleting the file ends it.
TEST(OsFile, AViewOutlivesItsHandleUntilTheFileIsDeleted) {
  TestFolder dir;
  const std::string name = dir / "kept.dat";
  const std::string text(64 * 1024, 'k');
  ASSERT_NO_FATAL_FAILURE(WriteFile(name, text));
  char buf[16];
  {
    OsFile f;
    ASSERT_TRUE(f.Open(name, OsOpenMode::OpenExisting, OsAccess::ReadWrite, OsShare::Exclusive));
    EXPECT_FALSE(f.HoldsView());
    ASSERT_TRUE(f.Map(text.size()));
    ASSERT_EQ(f.ReadAt(100, buf, 7), 7);
  }
  OsFile g;
  ASSERT_TRUE(g.Open(name, OsOpenMode::OpenExisting, OsAccess::ReadWrite, OsShare::Exclusive));
  ASSERT_TRUE(g.HoldsView());
  EXPECT_EQ(g.GetMappedSize(), 0u);
  ASSERT_EQ(g.WriteAt(100, "changed", 7), 7);
  ASSERT_EQ(g.WriteAt(text.size(), "grown", 5), 5);
  ASSERT_TRUE(g.Map(text.size() + 5));
  ASSERT_EQ(g.ReadAt(100, buf, 7), 7);
  EXPECT_EQ(std::string(buf, 7), "changed");
  ASSERT_EQ(g.ReadAt(text.size() - 2, buf, 7), 7);
  EXPECT_EQ(std::string(buf, 7), "kkgrown");
  ASSERT_TRUE(g.Close());

  const std::string path = OsResolvePath(name);
  EXPECT_TRUE(StillMapped(path));
  ASSERT_TRUE(OsDeleteFile(name));
  EXPECT_FALSE(StillMapped(path));
}
#endif

namespace {
// Cuts the file short the way another program would, past this process's handles; false
// where no program can: Windows refuses while a view of the file exists, and only the Unix side
// of the compatibility layer the win64 tests run on gets past that.
bool CutElsewhere(const std::string& name, uint64_t size) {
#ifdef _WIN32
  using TUnixName = char*(__cdecl*)(const wchar_t*);
  const auto unixName = reinterpret_cast<TUnixName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (unixName == nullptr) return false;
  const std::wstring wide(name.begin(), name.end());
  char* path = unixName(wide.c_str());
  if (path == nullptr) return false;
  const std::string unixPath = path;
  HeapFree(GetProcessHeap(), 0, path);
  // The command line reaches the Unix program split at spaces, no quoting honoured.
  if (unixPath.find(' ') != std::string::npos) return false;
  std::string command = "/usr/bin/truncate -s " + std::to_string(size) + " " + unixPath;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return false;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // The handle may end before the Unix program does.
  const bool cut = WaitUntil([&] {
    OsFileInfo info;
    return OsGetFileInfo(name, info) && info.Size == size;
  });
  // The new size shows before the system has dropped the cut pages from the views: on a busy
  // machine a read right then still found them. Give the program time to finish.
  if (cut) Sleep(250);
  return cut;
#else
  return ::truncate(OsResolvePath(name).c_str(), off_t(size)) == 0;
#endif
}
}  // namespace

// Another program cuts a viewed file short: a read of the lost pages is the system's short
// read, not a signal that ends the process; the view is given up for good.
TEST(OsFile, AViewOfAFileCutShortElsewhereFallsBackToTheSystem) {
  TestFolder dir;
  const std::string name = dir / "cut.dat";
  ASSERT_NO_FATAL_FAILURE(WriteFile(name, std::string(64 * 1024, 'v')));
  OsFile f;
  ASSERT_TRUE(f.Open(name, OsOpenMode::OpenExisting, OsAccess::Read, OsShare::DenyNone));
  ASSERT_TRUE(f.Map(64 * 1024));
  char buf[1000];
  ASSERT_EQ(f.ReadAt(50000, buf, sizeof buf), int64_t(sizeof buf));
  if (!CutElsewhere(name, 10000)) GTEST_SKIP() << "no program can shorten a file with a view here";

  struct Read {
    uint64_t at;
    int64_t got;
  };
  for (const Read& r : {Read{50000, 0}, Read{9500, 500}, Read{0, 1000}}) {
    EXPECT_EQ(f.ReadAt(r.at, buf, sizeof buf), r.got) << r.at;
    EXPECT_EQ(f.GetMappedSize(), 0u) << r.at;
  }
  EXPECT_EQ(buf[999], 'v');
  EXPECT_FALSE(f.Map(5000));
  EXPECT_EQ(OsGetLastError(), OS_ERROR_NOT_SUPPORTED);
  // A new open may map again.
  ASSERT_TRUE(f.Close());
  ASSERT_TRUE(f.Open(name, OsOpenMode::OpenExisting, OsAccess::Read, OsShare::DenyNone));
  EXPECT_TRUE(f.Map(5000));
}

// Readers of a file opened for sharing copy from one view at once while another handle, as
// another process would, cuts the file short: a copy gives the file's bytes or fails, and only
// ReadAt gives the view up.
TEST(OsFile, CopiesFromOneViewRunTogetherWhileAnotherHandleCutsTheFile) {
  if (!OsFile::ViewsLetOthersCut()) GTEST_SKIP() << "a view here keeps others from cutting the file";
  TestFolder dir;
  const std::string name = dir / "shared.dat";
  constexpr size_t size = 256 * 1024, cut = 64 * 1024, piece = 4096;
  std::string text(size, '\0');
  for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 23);
  ASSERT_NO_FATAL_FAILURE(WriteFile(name, text));
  OsFile f, other;
  ASSERT_TRUE(f.Open(name, OsOpenMode::OpenExisting, OsAccess::Read, OsShare::DenyNone));
  ASSERT_TRUE(other.Open(name, OsOpenMode::OpenExisting, OsAccess::ReadWrite, OsShare::DenyNone));
  ASSERT_TRUE(f.Map(size));

  std::atomic<int> wrong{0}, failedBelowCut{0}, copied{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t)
    readers.emplace_back([&, t] {
      char buf[piece];
      for (size_t i = 0; i < 3000; ++i) {
        const size_t at = (i * 7919 + size_t(t) * 104729) % (size - piece);
        if (f.CopyFromView(at, buf, piece)) {
          ++copied;
          if (std::memcmp(buf, text.data() + at, piece) != 0) ++wrong;
        } else if (at + piece <= cut) {
          ++failedBelowCut;
        }
      }
    });
  // Every copy succeeds before the cut.
  while (copied.load() < 1000) std::this_thread::yield();
  EXPECT_TRUE(other.SetSize(cut));
  for (std::thread& r : readers) r.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(failedBelowCut.load(), 0);

  char buf[piece];
  EXPECT_FALSE(f.CopyFromView(cut, buf, piece));
  EXPECT_EQ(f.GetMappedSize(), size);
  EXPECT_EQ(f.ReadAt(cut - 10, buf, piece), 10);
  EXPECT_EQ(f.GetMappedSize(), 0u);
  EXPECT_FALSE(f.CopyFromView(0, buf, piece));
}

#ifndef _WIN32
// The handler that turns a view's fault into a failed copy leaves every other SIGBUS to
// what handled it before: here the default action, which ends the process.
TEST(OsFileDeathTest, OtherBusErrorsStillEndTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TestFolder dir;
  const std::string name = dir / "bus.dat";
  ASSERT_NO_FATAL_FAILURE(WriteFile(name, std::string(8192, 'b')));
  EXPECT_DEATH(
      {
        OsFile f;
        f.Open(name, OsOpenMode::OpenExisting, OsAccess::Read, OsShare::DenyNone);
        f.Map(8192);
        char buf[16];
        f.ReadAt(0, buf, sizeof buf);  // installs the handler
        ::raise(SIGBUS);
      },
      "");
}
#endif

TEST(OsFileSystem, RenameRefusesAnExistingTarget) {
  TestFolder dir;
  ASSERT_NO_FATAL_FAILURE(WriteFile(dir / "one.dat", "1"));
  ASSERT_NO_FATAL_FAILURE(WriteFile(dir / "two.dat", "2"));
  EXPECT_FALSE(OsRenameFile(dir / "one.dat", dir / "two.dat"));
  EXPECT_EQ(OsGetLastError(), OS_ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(OsRenameFile(dir / "one.dat", dir / "TWO.DAT"));
  EXPECT_EQ(OsGetLastError(), OS_ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(OsRenameFile(dir / "one.dat", dir / "three.dat"));
  EXPECT_FALSE(OsFileExists(dir / "one.dat"));
  OsFile f;
  ASSERT_TRUE(f.Open(dir / "three.dat", OsOpenMode::OpenExisting, OsAccess::Read, OsShare::DenyNone));
  EXPECT_EQ(ReadAll(f), "1");
  f.Close();
  // Changing only the letter case of a name is allowed.
  EXPECT_TRUE(OsRenameFile(dir / "three.dat", dir / "Three.dat"));
  std::vector<OsFileInfo> entries;
  ASSERT_TRUE(OsListFolder(dir / "t*", entries));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].Name, "Three.dat");
  EXPECT_FALSE(OsRenameFile(dir / "missing.dat", dir / "four.dat"));
  EXPECT_EQ(OsGetLastError(), OS_ERROR_FILE_NOT_FOUND);
}

TEST(OsFileSystem, NamesResolveIgnoringCase) {
  TestFolder dir;
  ASSERT_TRUE(OsCreateDirectory(dir / "SubDir"));
  std::string actual = dir / "SubDir" + OS_PATH_DELIMITER + "MixedCase.Dat";
  ASSERT_NO_FATAL_FAILURE(WriteFile(actual, "same"));
  // Both delimiters are accepted, and any letter case names the same file.
  std::string other = dir.Path() + "\\subdir\\MIXEDcase.dat";
  EXPECT_TRUE(OsFileExists(other));
  EXPECT_TRUE(OsDirectoryExists(dir.Path() + "/SUBDIR"));
  // The folder as given and only the name in another case; a name in no case at all.
  EXPECT_TRUE(OsFileExists(dir / "SubDir" + OS_PATH_DELIMITER + "mixedCASE.DAT"));
  EXPECT_FALSE(OsFileExists(dir / "SubDir" + OS_PATH_DELIMITER + "Missing.dat"));
  EXPECT_FALSE(OsFileExists(dir / "subdir" + OS_PATH_DELIMITER + "Missing.dat"));
  OsFile f;
  ASSERT_TRUE(f.Open(other, OsOpenMode::OpenExisting, OsAccess::ReadWrite, OsShare::DenyNone));
  EXPECT_EQ(ReadAll(f), "same");
  EXPECT_FALSE(f.Open(dir / "subdir" + OS_PATH_DELIMITER + "mixedcase.dat", OsOpenMode::CreateNew,
                      OsAccess::ReadWrite, OsShare::DenyNone));
  EXPECT_EQ(OsGetLastError(), OS_ERROR_FILE_EXISTS);
  // A new file gets the case it was given.
  ASSERT_TRUE(f.Open(dir / "subdir" + OS_PATH_DELIMITER + "NewOne.dat", OsOpenMode::CreateNew,
                     OsAccess::ReadWrite, OsShare::DenyNone));
  f.Close();
  std::vector<OsFileInfo> entries;
  ASSERT_TRUE(OsListFolder(dir / "SubDir" + OS_PATH_DELIMITER + "*.DAT", entries));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].Name, "MixedCase.Dat");
  EXPECT_EQ(entries[1].Name, "NewOne.dat");
  EXPECT_TRUE(OsDeleteFile(dir / "SUBDIR" + OS_PATH_DELIMITER + "newone.DAT"));
  EXPECT_FALSE(OsFileExists(dir / "SubDir" + OS_PATH_DELIMITER + "NewOne.dat"));
}

TEST(OsFileSystem, ListingAndFolders) {
  TestFolder dir;
  ASSERT_NO_FATAL_FAILURE(WriteFile(dir / "t1.dat", "a"));
  ASSERT_NO_FATAL_FAILURE(WriteFile(dir / "t22.dat", "bb"));
  ASSERT_NO_FATAL_FAILURE(WriteFile(dir / "t1.idx", "c"));
  ASSERT_TRUE(OsCreateDirectory(dir / "t3.dat"));
  EXPECT_FALSE(OsCreateDirectory(dir / "t3.dat"));
  EXPECT_EQ(OsGetLastError(), OS_ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(OsFileExists(dir / "t3.dat"));
  EXPECT_TRUE(OsDirectoryExists(dir / "t3.dat"));

  struct Case {
    std::string pattern;
    std::vector<std::string> names;
  } cases[] = {
      {"*.dat", {"t1.dat", "t22.dat", "t3.dat"}},
      {"t?.*", {"t1.dat", "t1.idx", "t3.dat"}},
      {"T1.*", {"t1.dat", "t1.idx"}},
      {"*.*", {"t1.dat", "t1.idx", "t22.dat", "t3.dat"}},
      {"x*", {}},
  };
  for (const Case& c : cases) {
    std::vector<OsFileInfo> entries;
    ASSERT_TRUE(OsListFolder(dir / c.pattern, entries)) << c.pattern;
    std::vector<std::string> names;
    for (const OsFileInfo& e : entries) names.push_back(e.Name);
    EXPECT_EQ(names, c.names) << c.pattern;
  }
  std::vector<OsFileInfo> entries;
  ASSERT_TRUE(OsListFolder(dir / "t*", entries));
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[2].Size, 2u);
  EXPECT_TRUE(entries[3].IsDirectory);

  EXPECT_FALSE(OsRemoveDirectory(dir.Path()));
  EXPECT_EQ(OsGetLastError(), OS_ERROR_DIR_NOT_EMPTY);
  EXPECT_TRUE(OsRemoveDirectory(dir / "t3.dat"));

  std::string previous = OsGetCurrentDirectory();
  ASSERT_TRUE(OsSetCurrentDirectory(dir.Path()));
  EXPECT_TRUE(OsFileExists("t1.idx"));
  ASSERT_TRUE(OsSetCurrentDirectory(previous));
  EXPECT_EQ(OsGetCurrentDirectory(), previous);
  EXPECT_EQ(OsGetTempDirectory().back(), OS_PATH_DELIMITER);
  uint64_t freeBytes = 0, totalBytes = 0;
  EXPECT_TRUE(OsGetDiskFreeSpace(dir.Path(), freeBytes, totalBytes));
  EXPECT_GT(totalBytes, 0u);
}

// The seam sees a folder's sync as a flush of the folder, and can fail it.
TEST(OsFileSystem, FolderSyncGoesThroughTheFaultSeam) {
  TestFolder dir;
  EXPECT_TRUE(OsSyncDirectory(dir.Path()));
  static std::string seen;
  OsSetFaultSeam([](OsFileOp op, const std::string& name, uint64_t, size_t) {
    seen = name;
    return op == OsFileOp::Flush ? uint32_t(OS_ERROR_IO_DEVICE) : uint32_t(OS_ERROR_SUCCESS);
  });
  const bool synced = OsSyncDirectory(dir.Path());
  const uint32_t error = OsGetLastError();
  OsSetFaultSeam(nullptr);
  EXPECT_FALSE(synced);
  EXPECT_EQ(error, uint32_t(OS_ERROR_IO_DEVICE));
  EXPECT_EQ(seen, dir.Path());
}

TEST(OsFileSystem, FileTimes) {
  TestFolder dir;
  ASSERT_NO_FATAL_FAILURE(WriteFile(dir / "t.dat", "a"));
  OsFileInfo info;
  ASSERT_TRUE(OsGetFileInfo(dir / "t.dat", info));
  OsSystemTime written, now = OsGetUtcTime();
  ASSERT_TRUE(OsFileTimeToSystemTime(info.LastWriteTime, false, written));
  EXPECT_EQ(written.Year, now.Year);
  EXPECT_EQ(written.Month, now.Month);
  // 2000-01-01 00:00:00.123 UTC was a Saturday.
  int64_t ticks = 125911584000000000LL + 1230000;
  ASSERT_TRUE(OsFileTimeToSystemTime(ticks, false, written));
  EXPECT_EQ(written.Year, 2000);
  EXPECT_EQ(written.Month, 1);
  EXPECT_EQ(written.Day, 1);
  EXPECT_EQ(written.DayOfWeek, 6);
  EXPECT_EQ(written.Hour, 0);
  EXPECT_EQ(written.Milliseconds, 123);
}

TEST(OsFileSystem, PatternMatching) {
  struct Case {
    const char* name;
    const char* pattern;
    bool match;
  } cases[] = {
      {"abc.dat", "*.DAT", true}, {"abc.dat", "a?c*", true},  {"abc.dat", "*.idx", false},
      {"abc", "*.*", true},       {"abc", "a*b*c", true},     {"ac", "a?c", false},
      {"\xC4rger", "\xE4*", true}, {"a_b", "a_b", true},      {"axb", "a_b", false},
      {"", "*", true},            {"abcabd", "*abd", true},   {"abcab", "*abd", false},
  };
  for (const Case& c : cases) EXPECT_EQ(OsMatchFileName(c.name, c.pattern), c.match) << c.name << " " << c.pattern;
}
