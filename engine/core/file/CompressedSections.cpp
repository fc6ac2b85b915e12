/*
 * Copies whole files into and out of sections, compressed or plain. A compressed section is a
 * 16-byte marker, a level byte and then chunks, each a 4-byte length followed by that many
 * compressed bytes; a plain section is just the bytes, with no head. The writer cuts the source
 * into pieces and compresses each by itself, so a reader holds one chunk at a time. No end mark is
 * written: a reader stops at the expanded size its caller gives, or else where the chunks end.
 * File errors come back as results, while damaged data and failed compression raise through the
 * engine, and guards release locks and handles on both ways out.
 */
#include "engine/core/file/CompressedSections.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "engine/core/codec/BufferCompression.h"
#include "engine/core/DataEngine.h"
#include "engine/core/EngineErrorCodes.h"
#include "engine/core/file/FileRegistry.h"
#include "platform/rtl/ByteIO.h"

namespace detail {
namespace {

// Turns byte counts into percentages and passes on only those at least one step above the last one
// sent. Start and Finish send 0 and 100 regardless of the step.
class TProgressReporter {
 public:
  TProgressReporter(TSectionProgress proc, void* data, Word step, const String& name)
      : FProc(proc), FData(data), FStep(step), FName(name) {}
  void Start() { Send(0); }
  void Report(Int64 done, Int64 total) {
    // An empty or unknown total gives no percentage, and would divide by zero below.
    if (total <= 0) return;
    // A damaged archive may state any size: the rounding is done wide enough for every one.
    const __int128 rounded = (__int128(done) * 200 + total) / (__int128(total) * 2);
    // The quotient above rounds to the nearest percent: 2 of 3 bytes give (400 + 3) / 6 = 67. The
    // clamp holds the result to 0 to 100 when more bytes arrive than the total promised.
    const Integer percent = Integer(std::clamp<__int128>(rounded, 0, 100));
    // The step counts from the last percentage sent, not from fixed marks: with step 10, a report
    // at 13 makes 23 the next one due. Step 0 lets repeated percentages through.
    if (percent >= FLast + FStep) Send(percent);
  }
  void Finish() { Send(100); }

 private:
  void Send(Integer percent) {
    // Noted even without a callback, which makes a null callback harmless to the callers.
    FLast = percent;
    if (FProc != nullptr) FProc(FData, FName, percent);
  }
  TSectionProgress FProc;
  void* FData;
  Word FStep;
  String FName;
  Integer FLast = 0;
};

// Both objects' locks for a whole operation, taken without a lock-order hazard.
class TFilesGuard {
 public:
  // When both pointers name the same file, the second is dropped, so its lock is taken and
  // released once. Either pointer may be null.
  TFilesGuard(TBaseFile* a, TBaseFile* b) : FA(a), FB(b == a ? nullptr : b) {
    if (FA != nullptr && FB != nullptr)
      std::lock(FA->GetFileLock(), FB->GetFileLock());
    else if (FA != nullptr)
      FA->Lock();
    else if (FB != nullptr)
      FB->Lock();
  }
  ~TFilesGuard() {
    if (FA != nullptr) FA->Unlock();
    if (FB != nullptr) FB->Unlock();
  }
  // A copy would release the same locks a second time.
  TFilesGuard(const TFilesGuard&) = delete;
  TFilesGuard& operator=(const TFilesGuard&) = delete;

 private:
  TBaseFile* FA;
  TBaseFile* FB;
};

// Releases a registry handle that an operation opened for itself.
class THandleGuard {
 public:
  // The handle must already be open; from here on the guard closes it on every return and on every
  // raised error.
  THandleGuard(TFileRegistry& files, TBaseFile* file, bool inMemory, Integer handle)
      : FFiles(files), FFile(file), FInMemory(inMemory), FHandle(handle) {}
  // A failure to close is dropped, since a destructor can't return it; the operation's own result
  // stands.
  ~THandleGuard() { (void)FFiles.CloseFile(FFile, FInMemory, FHandle); }
  THandleGuard(const THandleGuard&) = delete;
  THandleGuard& operator=(const THandleGuard&) = delete;

 private:
  TFileRegistry& FFiles;
  TBaseFile* FFile;
  bool FInMemory;
  Integer FHandle;
};

// The registry's own hooks when given, else those installed in the engine.
const TCompressionHooks& HooksOf(const TFileRegistry& files) {
  return files.CompressionHooks != nullptr ? *files.CompressionHooks : files.GetEngine().GetCompressionHooks();
}

[[noreturn]] void RaiseDamaged(TFileRegistry& files) {
  files.GetEngine().RaiseError(ZDB_UNCOMPRESS, TEngineErrorContext{});
}

// The new position, or −1 when the system refuses the move.
Int64 SeekTo(TBaseFile* file, Integer handle, Word origin, Int64 offset) {
  // Origin 0 counts from the start of the file and 1 from the current position, so origin 1 with
  // offset 0 just asks where the handle stands.
  return file->Seek(handle, origin, offset).ValueOr(-1);
}

TFileResult<void> WriteAll(TBaseFile* file, Integer handle, const void* data, Integer count) {
  // A short write counts as a failure just like a refused one, and both become the same write
  // error. A count of 0 doesn't touch the file.
  if (count != 0 && file->Write(handle, data, count).ValueOr(-1) != count) return TFileFailure{ZDB_WRITEERR};
  return {};
}

// What starts a section: 0 plain (the position is back where it was), else the level.
TFileResult<Integer> ReadSectionHead(TBaseFile* source, Integer handle) {
  // Remembered because a section is recognised only by reading into it, and a plain one has to be
  // read again from here.
  const Int64 start = SeekTo(source, handle, 1, 0);
  Byte head[16];
  const TFileResult<Integer> got = source->Read(handle, head, 16);
  if (!got) return got.Failure();
  // Fewer than 16 bytes can't hold the marker, so a very short source is taken as plain.
  if (got.Value() == 16 && std::equal(head, head + 16, SectionMarker().begin())) {
    Byte level = 0;
    const TFileResult<Integer> levelGot = source->Read(handle, &level, 1);
    if (!levelGot) return levelGot.Failure();
    return levelGot.Value() == 1 ? Integer(level) : 0;
  }
  // No marker: the bytes just read are the section's own data.
  SeekTo(source, handle, 0, start);
  return 0;
}

// The next chunk, or false at the end of the chunks (a length below 1 or the end of
// the file). A chunk no writer produces is damage.
bool ReadChunk(TFileRegistry& files, TBaseFile* source, Integer handle, std::vector<Byte>& chunk) {
  Byte lengthBytes[4];
  if (source->Read(handle, lengthBytes, 4).ValueOr(-1) != 4) return false;
  const Integer length = LoadI32(lengthBytes);
  if (length < 1) return false;
  // Checked before the buffer is sized, so a damaged length can't ask for a huge allocation.
  if (length > SectionChunkLimit) RaiseDamaged(files);
  chunk.resize(size_t(length));
  // A missing length merely ends the chunks, but a length without all its bytes means that the
  // section was cut off.
  if (source->Read(handle, chunk.data(), length).ValueOr(-1) != length) RaiseDamaged(files);
  return true;
}

std::vector<Byte> ExpandChunk(TFileRegistry& files, const std::vector<Byte>& chunk, Int64 room) {
  // A chunk comes from one piece, so it may expand to no more than a piece, and to no more than
  // the section still has room for: with 1000 bytes to go the limit is 1000.
  const size_t limit = size_t(std::min<Int64>(room, SectionPieceSize));
  return EngineDecompressBuffer(HooksOf(files), chunk.data(), Integer(chunk.size()), limit);
}

TFileResult<void> WriteSection(TFileRegistry& files, TBaseFile* source, Integer sourceHandle, Integer level,
                               TBaseFile* target, Integer targetHandle, TProgressReporter& progress) {
  // Brings the level into the range 0 to 9: 12 becomes 9, and −1 becomes 0, which writes a plain
  // section without a head.
  level = std::clamp<Integer>(level, 0, 9);
  if (level != 0) {
    const Byte levelByte = Byte(level);
    // The head goes to the target's current position, so a section can follow others in the same
    // file.
    if (TFileResult<void> written = WriteAll(target, targetHandle, SectionMarker().data(), 16); !written)
      return written;
    if (TFileResult<void> written = WriteAll(target, targetHandle, &levelByte, 1); !written) return written;
  }
  // Used for progress only; when the size can't be had, 0 turns the reports off and the copy still
  // runs to the end.
  const Int64 total = source->GetSize().ValueOr(0);
  // The source is copied from its start, wherever its handle stood.
  SeekTo(source, sourceHandle, 0, 0);
  std::vector<Byte> buffer(SectionPieceSize);
  Int64 done = 0;
  for (;;) {
    const TFileResult<Integer> read = source->Read(sourceHandle, buffer.data(), SectionPieceSize);
    if (!read) return read.Failure();
    const Integer got = read.Value();
    if (got > 0) {
      if (level != 0) {
        const std::vector<Byte> chunk = EngineCompressBuffer(HooksOf(files), buffer.data(), got, level);
        // A chunk that readers would refuse is never written.
        if (chunk.empty() || chunk.size() > size_t(SectionChunkLimit))
          files.GetEngine().RaiseError(ZDB_COMPRESS, TEngineErrorContext{});
        Byte lengthBytes[4];
        // The stored length counts the compressed bytes alone, without its own four.
        StoreI32(lengthBytes, Integer(chunk.size()));
        if (TFileResult<void> written = WriteAll(target, targetHandle, lengthBytes, 4); !written) return written;
        if (TFileResult<void> written = WriteAll(target, targetHandle, chunk.data(), Integer(chunk.size())); !written)
          return written;
      } else if (TFileResult<void> written = WriteAll(target, targetHandle, buffer.data(), got); !written) {
        return written;
      }
      // Counts source bytes, not compressed ones, to match the total.
      done += got;
      progress.Report(done, total);
    }
    // A short read marks the end of the source. When the size is an exact multiple of the piece
    // size, one more read returns 0 bytes, and no chunk is written for it.
    if (got < SectionPieceSize) break;
  }
  return {};
}

// Copies plain bytes until a short read; progress against the remaining file size.
TFileResult<void> CopyPlainToEnd(TBaseFile* source, Integer sourceHandle, TBaseFile* target, Integer targetHandle,
                                 Int64 total, TProgressReporter& progress) {
  std::vector<Byte> buffer(SectionPieceSize);
  Int64 done = 0;
  for (;;) {
    const TFileResult<Integer> read = source->Read(sourceHandle, buffer.data(), SectionPieceSize);
    if (!read) return read.Failure();
    const Integer got = read.Value();
    // A final read of 0 bytes passes through here harmlessly, as WriteAll ignores a count of 0.
    if (TFileResult<void> written = WriteAll(target, targetHandle, buffer.data(), got); !written) return written;
    done += got;
    progress.Report(done, total);
    if (got < SectionPieceSize) return {};
  }
}

// Reads plain bytes of a section into the target (none: skips them) until `size` or the end of
// the file; the count read.
TFileResult<Int64> CopyPlainSection(TBaseFile* source, Integer sourceHandle, TBaseFile* target, Integer targetHandle,
                                    Int64 size, TProgressReporter* progress) {
  std::vector<Byte> buffer(SectionPieceSize);
  Int64 done = 0;
  while (done < size) {
    // Never asks for bytes beyond the section, so the handle is left at its end, where the next
    // section may begin.
    const Integer want = Integer(std::min<Int64>(size - done, SectionPieceSize));
    const TFileResult<Integer> read = source->Read(sourceHandle, buffer.data(), want);
    if (!read) return read.Failure();
    const Integer got = read.Value();
    // Only an empty read ends the loop; a short one is followed by another. The caller compares
    // the returned count with the size it expected.
    if (got == 0) break;
    if (target != nullptr) {
      if (TFileResult<void> written = WriteAll(target, targetHandle, buffer.data(), got); !written)
        return written.Failure();
    }
    done += got;
    if (progress != nullptr) progress->Report(done, size);
  }
  return done;
}

}  // namespace
}  // namespace detail

const TMD5Digest& SectionMarker() {
  // Computed once, on the first call; the language makes that initialisation safe between threads.
  static const TMD5Digest marker = MD5DigestOfString("ZDB_COMP");
  return marker;
}

TFileResult<void> CompressFileCopy(TFileRegistry& files, TBaseFile* source, Integer sourceHandle, Word progressStep,
                                   TSectionProgress progress, void* progressData, Integer level,
                                   const String& targetName, bool targetInMemory) {
  if (source == nullptr) return TFileFailure{ZDB_OSEBADF};
  TBaseFile* target = nullptr;
  const TFileResult<Integer> targetHandle = files.CreateFile(targetName, {.InMemory = targetInMemory}, target);
  if (!targetHandle) return targetHandle.Failure();
  // Declared before CompressFileSection takes its locks, so the target's handle is closed only
  // after they are released.
  detail::THandleGuard closing(files, target, targetInMemory, targetHandle.Value());
  return CompressFileSection(files, source, sourceHandle, progressStep, progress, progressData, level, target,
                             targetHandle.Value());
}

TFileResult<void> DecompressFileCopy(TFileRegistry& files, TBaseFile* target, Integer targetHandle, Word progressStep,
                                     TSectionProgress progress, void* progressData, const String& sourceName,
                                     bool sourceInMemory) {
  if (target == nullptr) return TFileFailure{ZDB_OSEBADF};
  // The handle is this function's own, opened exclusively, so no one else should change the source
  // during the copy.
  const TFileResult<TOpenedFile> opened =
      files.OpenFile(sourceName, {.InMemory = sourceInMemory, .Exclusive = true, .ReadOnly = true});
  if (!opened) return opened.Failure();
  TBaseFile* source = opened.Value().File;
  const Integer sourceHandle = opened.Value().Handle;
  // Must stand before the locks: destruction runs in reverse, so both files are unlocked before
  // the source's handle is closed.
  detail::THandleGuard closing(files, source, sourceInMemory, sourceHandle);
  detail::TFilesGuard locks(source, target);
  detail::TProgressReporter reporter(progress, progressData, progressStep, target->GetName());
  reporter.Start();
  const Int64 size = source->GetSize().ValueOr(0);
  // The source is treated as one section that starts at its first byte and runs to its end.
  detail::SeekTo(source, sourceHandle, 0, 0);
  const TFileResult<Integer> level = detail::ReadSectionHead(source, sourceHandle);
  if (!level) return level.Failure();
  detail::SeekTo(target, targetHandle, 0, 0);
  if (level.Value() == 0) {
    // ReadSectionHead has put the position back to the start of the data, so the total is what
    // remains from there.
    const Int64 start = detail::SeekTo(source, sourceHandle, 1, 0);
    if (TFileResult<void> copied =
            detail::CopyPlainToEnd(source, sourceHandle, target, targetHandle, size - start, reporter);
        !copied)
      return copied;
  } else {
    std::vector<Byte> chunk;
    Int64 done = 0;
    while (detail::ReadChunk(files, source, sourceHandle, chunk)) {
      // No expanded size is known here, so each chunk may fill a whole piece.
      const std::vector<Byte> expanded = detail::ExpandChunk(files, chunk, SectionPieceSize);
      if (TFileResult<void> written = detail::WriteAll(target, targetHandle, expanded.data(), Integer(expanded.size()));
          !written)
        return written;
      // Progress follows the compressed bytes consumed, the only total known here. The 4 is the
      // chunk's length field and the 17 below the marker and level byte: in a file of 1017 bytes,
      // a first chunk of 496 gives 500 of 1000, or 50 percent.
      done += Int64(chunk.size()) + 4;
      reporter.Report(done, size - 17);
    }
  }
  reporter.Finish();
  return {};
}

TFileResult<void> CompressFileSection(TFileRegistry& files, TBaseFile* source, Integer sourceHandle, Word progressStep,
                                      TSectionProgress progress, void* progressData, Integer level, TBaseFile* target,
                                      Integer targetHandle) {
  if (source == nullptr || target == nullptr) return TFileFailure{ZDB_OSEBADF};
  // Both files stay locked for the whole section, so other users of these objects that take the
  // lock can't move or write between the pieces.
  detail::TFilesGuard locks(source, target);
  detail::TProgressReporter reporter(progress, progressData, progressStep, source->GetName());
  reporter.Start();
  TFileResult<void> result = detail::WriteSection(files, source, sourceHandle, level, target, targetHandle, reporter);
  // The closing 100 percent is sent only on success; a failed copy stops at its last report.
  if (result) reporter.Finish();
  return result;
}

TFileResult<void> DecompressFileSection(TFileRegistry& files, TBaseFile* target, Integer targetHandle,
                                        Word progressStep, TSectionProgress progress, void* progressData,
                                        Int64 expandedSize, TBaseFile* source, Integer sourceHandle) {
  if (source == nullptr || target == nullptr) return TFileFailure{ZDB_OSEBADF};
  detail::TFilesGuard locks(source, target);
  detail::TProgressReporter reporter(progress, progressData, progressStep, target->GetName());
  reporter.Start();
  // The section is read from where the source's handle stands, so the caller must have placed it
  // at the head.
  const TFileResult<Integer> level = detail::ReadSectionHead(source, sourceHandle);
  if (!level) return level.Failure();
  // The target, unlike the source, is written from its start.
  detail::SeekTo(target, targetHandle, 0, 0);
  Int64 done = 0;
  if (level.Value() != 0) {
    std::vector<Byte> chunk;
    // The size is tested first: once the section is complete, no further length is read, which
    // would take bytes of whatever follows it. An expanded size of 0 reads no chunk at all.
    while (done < expandedSize && detail::ReadChunk(files, source, sourceHandle, chunk)) {
      // The room shrinks as the target fills: with 10000 bytes expected and 9000 done, the next
      // chunk gets a limit of at most 1000.
      const std::vector<Byte> expanded = detail::ExpandChunk(files, chunk, expandedSize - done);
      if (TFileResult<void> written = detail::WriteAll(target, targetHandle, expanded.data(), Integer(expanded.size()));
          !written)
        return written;
      // Counts expanded bytes here, since the expected size is an expanded one.
      done += Int64(expanded.size());
      reporter.Report(done, expandedSize);
    }
  } else {
    const TFileResult<Int64> copied =
        detail::CopyPlainSection(source, sourceHandle, target, targetHandle, expandedSize, &reporter);
    if (!copied) return copied.Failure();
    done = copied.Value();
  }
  // A section that ends before its expanded size would leave the target silently short.
  if (done < expandedSize) detail::RaiseDamaged(files);
  reporter.Finish();
  return {};
}

TFileResult<void> SkipStreamSection(TFileRegistry& files, TBaseFile* file, Integer handle, Int64 expandedSize) {
  if (file == nullptr) return TFileFailure{ZDB_OSEBADF};
  // With a null second file the guard simply locks the one.
  detail::TFilesGuard locks(file, nullptr);
  const TFileResult<Integer> level = detail::ReadSectionHead(file, handle);
  if (!level) return level.Failure();
  Int64 done = 0;
  if (level.Value() != 0) {
    std::vector<Byte> chunk;
    // The head doesn't tell where the section ends, so skipping means expanding each chunk just to
    // count its bytes. This leaves the handle after the last chunk needed.
    while (done < expandedSize && detail::ReadChunk(files, file, handle, chunk))
      done += Int64(detail::ExpandChunk(files, chunk, expandedSize - done).size());
  } else {
    // A null target makes the copy read and discard; the target handle 0 is then not used.
    const TFileResult<Int64> skipped = detail::CopyPlainSection(file, handle, nullptr, 0, expandedSize, nullptr);
    if (!skipped) return skipped.Failure();
    done = skipped.Value();
  }
  // A section that ends early is damage here too, as the handle would not be at the start of the
  // next one.
  if (done < expandedSize) detail::RaiseDamaged(files);
  return {};
}
