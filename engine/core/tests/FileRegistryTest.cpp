// The open-file registry over disk and in-memory files: shared objects, exclusive
// and read-only rules, names, temporary names and listing; and the same rules seen
// from a second process (the test binary runs itself as the child).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <sstream>
#include <thread>
#include <vector>

#include "engine/core/DataEngine.h"
#include "engine/core/EngineErrorCodes.h"
#include "engine/core/file/FileRegistry.h"
#include "engine/core/file/PhysicalFile.h"
#include "engine/core/testsupport/FileResultChecks.h"
#include "platform/os/OsFileSystem.h"
#include "platform/os/testsupport/ScopedFaultSeam.h"
#include "platform/os/testsupport/TestFolder.h"
#include "platform/os/OsError.h"
#include "platform/os/OsFile.h"
#include "platform/os/OsSystem.h"
#include "platform/rtl/StringList.h"

namespace {

// In-memory files report the same two codes as disk files, which lets one test body check both
// kinds.
constexpr Word kExclusiveConflict = ZDB_OSEACCES;
constexpr Word kMissing = ZDB_OSENOENT;

// A failed ASSERT leaves just this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
// as well. With the default content, the byte at offset n is the digit n.
void MakeFile(const std::string& name, const std::string& content = "0123456789") {
  OsFile f;
  ASSERT_TRUE(f.Open(name, OsOpenMode::CreateAlways, OsAccess::ReadWrite, OsShare::DenyNone));
  f.Write(content.data(), content.size());
}

// Reduces an opening to its handle for tests that don't need the read-only flags. On failure the
// error is passed on and the caller's file pointer keeps its old value.
TFileResult<Integer> Open(TFileRegistry& r, const String& name, bool inMemory, TBaseFile*& file,
                          bool exclusive = false) {
  const TFileResult<TOpenedFile> opened = r.OpenFile(name, {.InMemory = inMemory, .Exclusive = exclusive});
  if (!opened) return opened.Failure();
  file = opened.Value().File;
  return opened.Value().Handle;
}

const char* const kChildVariable = "ZDB_CORE_FILES_CHILD";

// Exit codes of the child: 0 the action succeeded, 1 it was refused as expected, 2 otherwise.
int RunChild(const std::string& action) {
  // The child inherits this process's environment, so the action has to be set before the start
  // and stays set for the retry. It is removed afterwards so that the child test does nothing if
  // it is run in this process.
  EXPECT_TRUE(OsSetEnvironmentVariable(kChildVariable, action));
  OsProcess child;
  int exitCode = -1;
  // A fresh Wine prefix can refuse the very first spawn; one retry tells that apart from a fault.
  bool started = child.Start(OsGetExecutablePath(), {"--gtest_filter=FileRegistryChild.DISABLED_Act", "--gtest_also_run_disabled_tests"});
  if (!started) {
    OsSleep(500);
    started = child.Start(OsGetExecutablePath(), {"--gtest_filter=FileRegistryChild.DISABLED_Act", "--gtest_also_run_disabled_tests"});
  }
  OsUnsetEnvironmentVariable(kChildVariable);
  EXPECT_TRUE(started) << "error " << OsGetLastError();
  // -1 lies outside the child's own codes, so a failed start can't pass for a refusal.
  if (!started) return -1;
  EXPECT_TRUE(child.Wait(120000, exitCode));
  return exitCode;
}

}  // namespace

TEST(FileRegistry, TwoOpensShareOneObjectAndOneOsHandle) {
  TestFolder dir;
  const String name = dir / "shared.dat";
  ASSERT_NO_FATAL_FAILURE(MakeFile(name));
  TFileRegistry registry(*Engine());
  TBaseFile* a = nullptr;
  TBaseFile* b = nullptr;
  const Integer ha = ValueOf(Open(registry, name, false, a));
  const Integer hb = ValueOf(Open(registry, name, false, b));
  ASSERT_GT(ha, 0);
  ASSERT_GT(hb, 0);
  // Handles are per opening while the object is per name, so the registry counts one file for two
  // handles.
  EXPECT_NE(ha, hb);
  EXPECT_EQ(a, b);
  EXPECT_EQ(registry.FileCount(false), 1);

  // The shared handle shares the file pointer: a seek through one moves the other.
  ASSERT_EQ(ValueOf(a->Seek(ha, 0, 4)), 4);
  char c = 0;
  EXPECT_EQ(ValueOf(b->Read(hb, &c, 1)), 1);
  EXPECT_EQ(c, '4');

  // The first close gives up just one handle. The system file has to stay open for hb, and the
  // refused exclusive probe shows that it does.
  EXPECT_EQ(registry.CloseFile(a, false, ha).Code(), 0);
  EXPECT_TRUE(static_cast<TPhysicalFile*>(b)->IsOsOpen());
  OsFile probe;
  EXPECT_FALSE(probe.Open(name, OsOpenMode::OpenExisting, OsAccess::ReadWrite, OsShare::Exclusive));
  EXPECT_EQ(registry.CloseFile(b, false, hb).Code(), 0);
  EXPECT_EQ(registry.FileCount(false), 0);
  // The same probe succeeds once the last handle is closed, so nothing of the registry still holds
  // the file.
  EXPECT_TRUE(probe.Open(name, OsOpenMode::OpenExisting, OsAccess::ReadWrite, OsShare::Exclusive));
  probe.Close();
  // The object left the registry with its last handle, so closing it again is answered as a
  // missing file.
  EXPECT_EQ(registry.CloseFile(b, false, hb).Code(), kMissing);
}

TEST(FileRegistry, ExclusiveRules) {
  TestFolder dir;
  const String name = dir / "excl.dat";
  ASSERT_NO_FATAL_FAILURE(MakeFile(name));
  for (bool inMemory : {false, true}) {
    SCOPED_TRACE(inMemory ? "memory" : "disk");
    TFileRegistry registry(*Engine());
    TBaseFile* f = nullptr;
    TBaseFile* g = nullptr;
    if (inMemory) {
      // The name exists on disk at this point, yet it is missing in memory: the two kinds of file
      // are separate sets of names.
      EXPECT_EQ(Open(registry, name, true, f).Code(), kMissing);
      const Integer created = ValueOf(registry.CreateFile(name, {.InMemory = true}, f));
      ASSERT_GT(created, 0);
      EXPECT_EQ(Open(registry, name, true, g).Code(), kExclusiveConflict);  // a creation is exclusive
      EXPECT_EQ(registry.CreateFile(name, {.InMemory = true}, g).Code(), kExclusiveConflict);
      // The creating handle must go before the shared opening below, which would otherwise meet
      // the exclusive conflict just checked.
      ExpectOk(registry.CloseFile(f, true, created));
    }
    const Integer shared = ValueOf(Open(registry, name, inMemory, f));
    ASSERT_GT(shared, 0);
    // One ordinary handle is enough to refuse an exclusive opening, a creation, a rename and a
    // delete of that name.
    EXPECT_EQ(Open(registry, name, inMemory, g, true).Code(), kExclusiveConflict);
    EXPECT_EQ(registry.CreateFile(name, {.InMemory = inMemory}, g).Code(), kExclusiveConflict);
    EXPECT_EQ(registry.RenameFile(name, inMemory, dir / "other.dat").Code(), kExclusiveConflict);
    EXPECT_EQ(registry.DeleteFile(name, inMemory).Code(), kExclusiveConflict);
    ExpectOk(registry.CloseFile(f, inMemory, shared));

    // Works now that the shared handle is closed. The conflict also holds the other way round: an
    // ordinary opening is refused while the exclusive one lasts.
    const Integer exclusive = ValueOf(Open(registry, name, inMemory, f, true));
    ASSERT_GT(exclusive, 0);
    EXPECT_EQ(Open(registry, name, inMemory, g).Code(), kExclusiveConflict);
    ExpectOk(registry.CloseFile(f, inMemory, exclusive));
  }
}

TEST(FileRegistry, ReadOnlyFileOpensReadOnlyForEveryOpener) {
  TestFolder dir;
  const String name = dir / "ro.dat";
  ASSERT_NO_FATAL_FAILURE(MakeFile(name));
  ASSERT_TRUE(OsSetReadOnly(name, true));
  TFileRegistry registry(*Engine());
  // No read-only access is requested, so the opening falls back to it because of the file's
  // attribute. WriteRefused records that fallback.
  const TOpenedFile first = ValueOf(registry.OpenFile(name, {}));
  EXPECT_TRUE(first.ReadOnly);
  EXPECT_TRUE(first.WriteRefused);

  const TOpenedFile second = ValueOf(registry.OpenFile(name, {}));
  ASSERT_NE(second.File, nullptr);
  // The second opener joins the existing object, so it must be told of the refused write access
  // too; otherwise it would find out at its first write, which fails with ZDB_WRITEERR.
  EXPECT_EQ(second.File, first.File);
  EXPECT_TRUE(second.ReadOnly);
  EXPECT_TRUE(second.WriteRefused);
  EXPECT_EQ(second.File->Write(second.Handle, "x", 1).Code(), ZDB_WRITEERR);
  ExpectOk(registry.CloseFile(first.File, false, first.Handle));
  ExpectOk(registry.CloseFile(second.File, false, second.Handle));
}

TEST(FileRegistry, AReadOnlySharedHandleIsReportedToLaterOpeners) {
  TestFolder dir;
  const String name = dir / "asked.dat";
  ASSERT_NO_FATAL_FAILURE(MakeFile(name));
  TFileRegistry registry(*Engine());
  const TOpenedFile first = ValueOf(registry.OpenFile(name, {.ReadOnly = true}));
  EXPECT_TRUE(first.ReadOnly);
  // Read-only access was asked for here, so nothing was refused. ReadOnly tells how the file is
  // open, WriteRefused whether that differs from the request.
  EXPECT_FALSE(first.WriteRefused);
  const TOpenedFile second = ValueOf(registry.OpenFile(name, {}));
  // This opener did not ask for read-only access but gets the handle already open, and has to
  // learn that it can't write through it.
  EXPECT_TRUE(second.ReadOnly);
  ExpectOk(registry.CloseFile(first.File, false, first.Handle));
  ExpectOk(registry.CloseFile(second.File, false, second.Handle));
}

TEST(FileRegistry, NamesDifferingInCaseOrBlanksAreOneFile) {
  TestFolder dir;
  const String name = dir / "Case.dat";
  ASSERT_NO_FATAL_FAILURE(MakeFile(name));
  for (bool inMemory : {false, true}) {
    SCOPED_TRACE(inMemory ? "memory" : "disk");
    TFileRegistry registry(*Engine());
    TBaseFile* a = nullptr;
    TBaseFile* b = nullptr;
    // An in-memory file must first be created, and a creation is exclusive. It is therefore closed
    // and reopened as shared, or the second opening would be refused.
    Integer ha = ValueOf(inMemory ? registry.CreateFile(name, {.InMemory = true}, a) : Open(registry, name, false, a));
    if (inMemory) {
      ExpectOk(registry.CloseFile(a, true, ha));
      ha = ValueOf(Open(registry, name, true, a));
    }
    // The slash binds before the plus, so the leading blanks stand before the whole path and the
    // trailing ones follow the file name.
    const Integer hb = ValueOf(Open(registry, "  " + dir / "CASE.DAT  ", inMemory, b));
    ASSERT_GT(ha, 0);
    ASSERT_GT(hb, 0);
    EXPECT_EQ(a, b);
    Integer index = -1;
    EXPECT_TRUE(registry.FindFile(dir / "case.DAT", inMemory, index));
    // The one object is first in the list; a second entry for the other spelling would show up as
    // a separate file.
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(registry.FileExists(" " + dir / "CaSe.dat", inMemory));
    ExpectOk(registry.CloseFile(a, inMemory, ha));
    ExpectOk(registry.CloseFile(b, inMemory, hb));
  }
}

TEST(FileRegistry, InMemoryFilesOutliveTheirHandlesUnlessTemporary) {
  TFileRegistry registry(*Engine());
  TBaseFile* f = nullptr;
  const Integer h = ValueOf(registry.CreateFile("MEM\\keep.dat", {.InMemory = true}, f));
  EXPECT_EQ(ValueOf(f->Write(h, "abc", 3)), 3);
  ExpectOk(registry.CloseFile(f, true, h));
  EXPECT_TRUE(registry.FileExists("MEM\\keep.dat", true));
  // The contents survive with no handle open. The new handle reads from the start, not from
  // position 3 where the write ended.
  const Integer again = ValueOf(Open(registry, "MEM\\keep.dat", true, f));
  ASSERT_GT(again, 0);
  char back[3] = {};
  EXPECT_EQ(ValueOf(f->Read(again, back, 3)), 3);
  EXPECT_EQ(std::string(back, 3), "abc");
  ExpectOk(registry.CloseFile(f, true, again));

  const Integer t = ValueOf(registry.CreateFile("MEM\\temp.dat", {.InMemory = true, .Temporary = true}, f));
  ASSERT_GT(t, 0);
  ExpectOk(registry.CloseFile(f, true, t));
  // Closing the last handle of a temporary file removes the file itself, unlike keep.dat above.
  EXPECT_FALSE(registry.FileExists("MEM\\temp.dat", true));

  EXPECT_EQ(registry.RenameFile("MEM\\keep.dat", true, "MEM\\a.dat").Code(), 0);
  EXPECT_FALSE(registry.FileExists("MEM\\keep.dat", true));
  EXPECT_EQ(registry.RenameFile("MEM\\nothing.dat", true, "MEM\\b.dat").Code(), kMissing);
  EXPECT_EQ(registry.DeleteFile("MEM\\a.dat", true).Code(), 0);
  EXPECT_EQ(registry.DeleteFile("MEM\\a.dat", true).Code(), kMissing);
  // Nothing is left: keep.dat was renamed and then deleted, and temp.dat went with its handle.
  EXPECT_EQ(registry.FileCount(true), 0);
}

TEST(FileRegistry, DiskRenameDeleteAndTemporaryFiles) {
  TestFolder dir;
  TFileRegistry registry(*Engine());
  TBaseFile* f = nullptr;
  const Integer h = ValueOf(registry.CreateFile(dir / "t.tmp", {.Temporary = true}, f));
  ASSERT_GT(h, 0);
  // A temporary disk file really exists while it is open and is deleted by the close.
  EXPECT_TRUE(OsFileExists(dir / "t.tmp"));
  ExpectOk(registry.CloseFile(f, false, h));
  EXPECT_FALSE(OsFileExists(dir / "t.tmp"));

  ASSERT_NO_FATAL_FAILURE(MakeFile(dir / "a.dat"));
  ASSERT_NO_FATAL_FAILURE(MakeFile(dir / "taken.dat"));
  EXPECT_EQ(registry.RenameFile(dir / "a.dat", false, dir / "b.dat").Code(), 0);
  EXPECT_TRUE(OsFileExists(dir / "b.dat"));
  // A rename must not replace an existing file. b.dat keeps its name, which the delete below
  // relies on.
  EXPECT_FALSE(registry.RenameFile(dir / "b.dat", false, dir / "taken.dat").Ok());
  EXPECT_EQ(registry.RenameFile(dir / "gone.dat", false, dir / "c.dat").Code(), kMissing);
  EXPECT_EQ(registry.DeleteFile(dir / "b.dat", false).Code(), 0);
  EXPECT_FALSE(OsFileExists(dir / "b.dat"));
  EXPECT_EQ(registry.DeleteFile(dir / "b.dat", false).Code(), kMissing);
  EXPECT_EQ(Open(registry, dir / "b.dat", false, f).Code(), kMissing);
  EXPECT_EQ(registry.FileCount(false), 0);
}

TEST(FileRegistry, TempNamesSkipTakenCandidates) {
  TestFolder dir;
  TFileRegistry registry(*Engine());
  const String first = registry.MakeTempFileName(dir.Path(), ".tmp", false);
  // A candidate is up to five leading digits of the thread id, a counter and the extension. Thread
  // 1234567 would get 123450.tmp and, once that is taken, 123451.tmp. Both calls run on this
  // thread, so they share the prefix.
  const String prefix = std::to_string(OsGetThreadId()).substr(0, 5);
  EXPECT_EQ(first, dir / (prefix + "0.tmp"));
  ASSERT_NO_FATAL_FAILURE(MakeFile(first));
  EXPECT_EQ(registry.MakeTempFileName(dir.Path(), ".tmp", false), dir / (prefix + "1.tmp"));

  TBaseFile* f = nullptr;
  const String memoryFirst = registry.MakeTempFileName("MEM", ".dat", true);
  // For in-memory names a candidate counts as taken when such a file exists in the registry; no
  // disk file is involved.
  const Integer h = ValueOf(registry.CreateFile(memoryFirst, {.InMemory = true}, f));
  EXPECT_NE(registry.MakeTempFileName("MEM", ".dat", true), memoryFirst);
  ExpectOk(registry.CloseFile(f, true, h));
}

TEST(FileRegistry, ListFiles) {
  TFileRegistry registry(*Engine());
  TBaseFile* f = nullptr;
  for (const char* name : {"MEM\\users.dat", "MEM\\users.idx", "MEM\\a_b.dat", "MEM\\axb.dat"})
    ExpectOk(registry.CloseFile(f, true, ValueOf(registry.CreateFile(name, {.InMemory = true}, f))));
  TStringList list;
  // Matching ignores case, so three of the four files fit. The last argument chooses whether the
  // listed names keep their extension.
  registry.ListFiles(true, "mem\\*.DAT", list, false);
  EXPECT_EQ(list.GetCount(), 3);
  // The underscore stands for itself and not for any one character, so axb.dat is not listed. A
  // count of 1 also shows that the list was emptied before it was filled again.
  registry.ListFiles(true, "MEM\\a_b*", list, true);
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list[0], "a_b.dat");

  TestFolder dir;
  ASSERT_NO_FATAL_FAILURE(MakeFile(dir / "one.dat"));
  ASSERT_NO_FATAL_FAILURE(MakeFile(dir / "two.dat"));
  ASSERT_NO_FATAL_FAILURE(MakeFile(dir / "three.idx"));
  registry.ListFiles(false, dir / "*.dat", list, false);
  // The order of a directory listing is not fixed, so the names are sorted before they are
  // compared.
  list.Sort();
  ASSERT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list[0], "one");
  EXPECT_EQ(list[1], "two");
}

// A file whose write waits in the system holds up a second opening of it, but no other name: other
// files are made, opened, closed and deleted meanwhile.
TEST(FileRegistry, AWaitingFileHoldsUpNoOtherName) {
  TestFolder dir;
  const String busy = dir / "busy.dat";
  ASSERT_NO_FATAL_FAILURE(MakeFile(busy));
  ASSERT_NO_FATAL_FAILURE(MakeFile(dir / "other.dat"));
  TFileRegistry registry(*Engine());
  const TOpenedFile held = ValueOf(registry.OpenFile(busy, {}));
  // The first promise reports that the write has reached the system call, the second lets it
  // continue. A promise can be set once, so busy.dat must be written just once while the seam is
  // in place.
  std::promise<void> writing;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  TScopedFaultSeam seam([&](OsFileOp op, const std::string& name, uint64_t, size_t) {
    if (op == OsFileOp::Write && TScopedFaultSeam::NameEndsWith(name, "busy.dat")) {
      writing.set_value();
      released.wait();
    }
    // Success means that no fault is injected: the operation goes on as usual, after the wait in
    // the case of busy.dat.
    return uint32_t(OS_ERROR_SUCCESS);
  });
  std::thread writer([&] { (void)held.File->Write(held.Handle, "x", 1); });
  // Without this wait the second opening could run before the write has begun, and would then have
  // nothing to wait for.
  writing.get_future().wait();
  auto second = std::async(std::launch::async, [&] { return registry.OpenFile(busy, {}); });
  // Still unfinished after 200 ms, the second opening is taken to be held up by the write.
  EXPECT_EQ(second.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);

  auto others = std::async(std::launch::async, [&] {
    TBaseFile* temp = nullptr;
    const Integer made = ValueOf(registry.CreateFile(registry.MakeTempFileName(dir.Path(), ".tmp", false),
                                                     {.Temporary = true}, temp));
    const TOpenedFile other = ValueOf(registry.OpenFile(dir / "other.dat", {}));
    ExpectOk(registry.CloseFile(other.File, false, other.Handle));
    ExpectOk(registry.CloseFile(temp, false, made));
    ExpectOk(registry.DeleteFile(dir / "other.dat", false));
  });
  // The outcome is kept and checked without leaving the test, because the write must be released
  // in either case. Otherwise the writer would wait for good and the join below would hang.
  const bool othersWent = others.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  EXPECT_TRUE(othersWent);
  release.set_value();
  writer.join();
  others.get();
  const TOpenedFile opened = ValueOf(second.get());
  // Once released, the waiting opening joins the object already there and does not make a second
  // one.
  EXPECT_EQ(opened.File, held.File);
  ExpectOk(registry.CloseFile(opened.File, false, opened.Handle));
  ExpectOk(registry.CloseFile(held.File, false, held.Handle));
  EXPECT_EQ(registry.FileCount(false), 0);
}

// Threads opening, making and closing the same few names: still one object a name, and every
// opening closed leaves nothing listed.
TEST(FileRegistry, ConcurrentOpensOfOneNameShareOneObject) {
  TestFolder dir;
  const String names[] = {dir / "a.dat", dir / "b.dat"};
  for (const String& name : names) ASSERT_NO_FATAL_FAILURE(MakeFile(name));
  TFileRegistry registry(*Engine());
  // These handles keep both objects alive throughout. Without them the last close in a thread
  // could drop an object, and the next opening might get another pointer, which would be counted
  // as wrong.
  const TOpenedFile anchors[] = {ValueOf(registry.OpenFile(names[0], {})), ValueOf(registry.OpenFile(names[1], {}))};
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        // Threads 0 and 2 start with a.dat, 1 and 3 with b.dat, and each alternates, so both names
        // are contended all the time.
        const size_t which = size_t((t + i) % 2);
        const TFileResult<TOpenedFile> opened = registry.OpenFile(" " + names[which], {});
        if (!opened || opened.Value().File != anchors[which].File) ++wrong;
        if (opened && !registry.CloseFile(opened.Value().File, false, opened.Value().Handle).Ok()) ++wrong;
        TBaseFile* temp = nullptr;
        // Creation is exclusive, so each thread has its own name. The close deletes the file,
        // which frees the name for the next pass.
        const String tempName = dir / ("t" + std::to_string(t) + ".tmp");
        const TFileResult<Integer> made = registry.CreateFile(tempName, {.Temporary = true}, temp);
        if (!made || !registry.CloseFile(temp, false, made.Value()).Ok()) ++wrong;
      }
    });
  // Reads go on while the others' handles of the file come and go.
  std::atomic<bool> done{false};
  // ReadAt is given its offset, so the reader does not depend on the file pointer that all handles
  // of the file share.
  std::thread reader([&] {
    char c = 0;
    while (!done)
      if (!anchors[0].File->ReadAt(anchors[0].Handle, 0, &c, 1)) ++wrong;
  });
  for (auto& thread : threads) thread.join();
  // The reader stops after the other threads have ended, so its reads cover the whole time in
  // which handles come and go.
  done = true;
  reader.join();
  EXPECT_EQ(wrong.load(), 0);
  // Just the two anchors remain; a higher count would mean that some opening was not matched by
  // its close.
  EXPECT_EQ(registry.FileCount(false), 2);
  for (const TOpenedFile& anchor : anchors) ExpectOk(registry.CloseFile(anchor.File, false, anchor.Handle));
  EXPECT_EQ(registry.FileCount(false), 0);
  for (int t = 0; t < 4; ++t) EXPECT_FALSE(OsFileExists(dir / ("t" + std::to_string(t) + ".tmp")));
}

// Freeing every file while other threads close theirs: each file is closed once, by whichever
// comes first, and a close after the free is refused as of a file no longer known.
TEST(FileRegistry, FreeingTheFilesWaitsForClosesInProgress) {
  TestFolder dir;
  constexpr int kFiles = 128;
  // Many rounds give the closes and the free a chance to meet in different orders. Each round has
  // a new registry, while the files on disk are made once and reused.
  for (int round = 0; round < 100; ++round) {
    TFileRegistry registry(*Engine());
    std::vector<std::pair<TBaseFile*, Integer>> opened;
    for (int i = 0; i < kFiles; ++i) {
      const String name = dir / ("f" + std::to_string(i) + ".dat");
      if (round == 0) {
        ASSERT_NO_FATAL_FAILURE(MakeFile(name));
      }
      TBaseFile* file = nullptr;
      const Integer handle = ValueOf(Open(registry, name, false, file));
      ASSERT_GT(handle, 0);
      opened.emplace_back(file, handle);
    }
    // Holds the closing threads back until all are started, so that their closes overlap with the
    // free.
    std::atomic<bool> go{false};
    std::vector<std::thread> closers;
    for (int t = 0; t < 4; ++t)
      closers.emplace_back([&, t] {
        while (!go) std::this_thread::yield();
        // Thread t takes entries t, t + 4, t + 8 and so on. The 128 files are split into 32 a
        // thread, and no handle is closed by two threads, so a missing file can only be the work
        // of the free.
        for (size_t i = size_t(t); i < opened.size(); i += 4) {
          const Word code = registry.CloseFile(opened[i].first, false, opened[i].second).Code();
          EXPECT_TRUE(code == 0 || code == kMissing) << code;
        }
      });
    go = true;
    registry.FreeDiskFiles();
    // The threads use the registry, so they have to end before the round destroys it.
    for (std::thread& t : closers) t.join();
    EXPECT_EQ(registry.FileCount(false), 0);
  }
}

// The disabled prefix keeps this out of ordinary runs; RunChild selects it by name and allows
// disabled tests.
TEST(FileRegistryChild, DISABLED_Act) {
  std::string action;
  if (!OsGetEnvironmentVariable(kChildVariable, action)) return;  // selected only by a parent
  std::istringstream in(action);
  std::string verb, name;
  Int64 offset = 0, length = 0;
  // The action reads verb|name|offset|length: lock|x.dat|105|1 means one byte at offset 105. The
  // open verbs carry no numbers and don't use them.
  std::getline(in, verb, '|');
  std::getline(in, name, '|');
  in >> offset;
  in.ignore(1);
  in >> length;
  TFileRegistry registry(*Engine());
  TBaseFile* f = nullptr;
  const TFileResult<Integer> opened = Open(registry, name, false, f, verb == "openexclusive");
  const Integer h = opened.ValueOr(0);
  // Stays 2 for an unknown verb and for a lock whose file could not be opened, so the parent can
  // tell these from a refusal.
  int code = 2;
  if (verb == "open" || verb == "openexclusive")
    code = opened ? 0 : opened.Code() == kExclusiveConflict ? 1 : 2;
  else if (verb == "lock" && opened)
    code = f->LockRegion(length, offset) ? 0 : 1;
  if (opened) ExpectOk(registry.CloseFile(f, false, h));
  // Ends the process at once with this code. A normal return would let the test runner choose the
  // exit code, and the parent would lose the answer.
  std::_Exit(code);
}

TEST(FileRegistryChildProcess, ExclusiveOpensAndLocksHoldAcrossProcesses) {
  TestFolder dir;
  const String name = dir / "cross.dat";
  ASSERT_NO_FATAL_FAILURE(MakeFile(name));
  TFileRegistry registry(*Engine());
  TBaseFile* f = nullptr;
  const Integer exclusive = ValueOf(Open(registry, name, false, f, true));
  ASSERT_GT(exclusive, 0);
  // The child has a registry of its own, so the refusal must come from the way the system file is
  // opened, not from the list of open files.
  EXPECT_EQ(RunChild("open|" + name), 1);
  ExpectOk(registry.CloseFile(f, false, exclusive));

  const Integer shared = ValueOf(Open(registry, name, false, f));
  ASSERT_GT(shared, 0);
  EXPECT_EQ(RunChild("openexclusive|" + name), 1);
  // The length comes first, then the offset: this locks bytes 100 to 109. The same range is
  // refused a second time even through the same handle, and so is 105 to 114, which overlaps it.
  ASSERT_TRUE(f->LockRegion(10, 100).Ok());
  EXPECT_FALSE(f->LockRegion(10, 100).Ok());
  EXPECT_FALSE(f->LockRegion(10, 105).Ok());
  // Byte 110 borders on the locked range without overlapping it, so it can be locked separately.
  EXPECT_TRUE(f->LockRegion(1, 110).Ok());
  EXPECT_EQ(RunChild("lock|" + name + "|105|1"), 1);
  // Byte 111 lies just past both locks, so another process can have it, while 105 inside the first
  // range was refused.
  EXPECT_EQ(RunChild("lock|" + name + "|111|1"), 0);
  EXPECT_TRUE(f->UnlockRegion(10, 100).Ok());
  // The same request that failed before the unlock now succeeds, though the lock on byte 110 is
  // still held.
  EXPECT_EQ(RunChild("lock|" + name + "|105|1"), 0);
  ExpectOk(registry.CloseFile(f, false, shared));
}
