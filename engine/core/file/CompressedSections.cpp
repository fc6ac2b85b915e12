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

class TProgressReporter {
 public:
  TProgressReporter(TSectionProgress proc, void* data, Word step, const String& name)
      : FProc(proc), FData(data), FStep(step), FName(name) {}
  void Start() { Send(0); }
  void Report(Int64 done, Int64 total) {
    if (total <= 0) return;
    const Integer percent = Integer(std::clamp<Int64>((done * 200 + total) / (total * 2), 0, 100));
    if (percent >= FLast + FStep) Send(percent);
  }
  void Finish() { Send(100); }

 private:
  void Send(Integer percent) {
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
  TFilesGuard(const TFilesGuard&) = delete;
  TFilesGuard& operator=(const TFilesGuard&) = delete;

 private:
  TBaseFile* FA;
  TBaseFile* FB;
};

// Releases a registry handle that an operation opened for itself.
class THandleGuard {
 public:
  THandleGuard(TFileRegistry& files, TBaseFile* file, bool inMemory, Integer handle)
      : FFiles(files), FFile(file), FInMemory(inMemory), FHandle(handle) {}
  ~THandleGuard() { FFiles.CloseFile(FFile, FInMemory, FHandle); }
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

bool WriteAll(TBaseFile* file, Integer handle, const void* data, Integer count) {
  return count == 0 || file->Write(handle, data, count) == count;
}

// What starts a section: 0 plain (the position is back where it was), else the level.
Integer ReadSectionHead(TBaseFile* source, Integer handle, Integer& failure) {
  failure = 0;
  const Int64 start = source->Seek(handle, 1, 0);
  Byte head[16];
  const Integer got = source->Read(handle, head, 16);
  if (got < 0) {
    failure = -Integer(ZDB_READERR);
    return 0;
  }
  if (got == 16 && std::equal(head, head + 16, SectionMarker().begin())) {
    Byte level = 0;
    const Integer levelGot = source->Read(handle, &level, 1);
    if (levelGot < 0) failure = -Integer(ZDB_READERR);
    return levelGot == 1 ? level : 0;
  }
  source->Seek(handle, 0, start);
  return 0;
}

// The next chunk, or false at the end of the chunks (a length below 1 or the end of
// the file). A chunk no writer produces is damage.
bool ReadChunk(TFileRegistry& files, TBaseFile* source, Integer handle, std::vector<Byte>& chunk) {
  Byte lengthBytes[4];
  if (source->Read(handle, lengthBytes, 4) != 4) return false;
  const Integer length = LoadI32(lengthBytes);
  if (length < 1) return false;
  if (length > SectionChunkLimit) RaiseDamaged(files);
  chunk.resize(size_t(length));
  if (source->Read(handle, chunk.data(), length) != length) RaiseDamaged(files);
  return true;
}

std::vector<Byte> ExpandChunk(TFileRegistry& files, const std::vector<Byte>& chunk, Int64 room) {
  const size_t limit = size_t(std::min<Int64>(room, SectionPieceSize));
  return EngineDecompressBuffer(HooksOf(files), chunk.data(), Integer(chunk.size()), limit);
}

Integer WriteSection(TFileRegistry& files, TBaseFile* source, Integer sourceHandle, Integer level, TBaseFile* target,
                     Integer targetHandle, TProgressReporter& progress) {
  level = std::clamp<Integer>(level, 0, 9);
  if (level != 0) {
    const Byte levelByte = Byte(level);
    if (!WriteAll(target, targetHandle, SectionMarker().data(), 16) || !WriteAll(target, targetHandle, &levelByte, 1))
      return -Integer(ZDB_WRITEERR);
  }
  const Int64 total = source->GetSize();
  source->Seek(sourceHandle, 0, 0);
  std::vector<Byte> buffer(SectionPieceSize);
  Int64 done = 0;
  for (;;) {
    const Integer got = source->Read(sourceHandle, buffer.data(), SectionPieceSize);
    if (got < 0) return -Integer(ZDB_READERR);
    if (got > 0) {
      if (level != 0) {
        const std::vector<Byte> chunk = EngineCompressBuffer(HooksOf(files), buffer.data(), got, level);
        // A chunk that readers would refuse is never written.
        if (chunk.empty() || chunk.size() > size_t(SectionChunkLimit))
          files.GetEngine().RaiseError(ZDB_COMPRESS, TEngineErrorContext{});
        Byte lengthBytes[4];
        StoreI32(lengthBytes, Integer(chunk.size()));
        if (!WriteAll(target, targetHandle, lengthBytes, 4) ||
            !WriteAll(target, targetHandle, chunk.data(), Integer(chunk.size())))
          return -Integer(ZDB_WRITEERR);
      } else if (!WriteAll(target, targetHandle, buffer.data(), got)) {
        return -Integer(ZDB_WRITEERR);
      }
      done += got;
      progress.Report(done, total);
    }
    if (got < SectionPieceSize) break;
  }
  return 0;
}

// Copies plain bytes until a short read; progress against the remaining file size.
Integer CopyPlainToEnd(TBaseFile* source, Integer sourceHandle, TBaseFile* target, Integer targetHandle,
                       Int64 total, TProgressReporter& progress) {
  std::vector<Byte> buffer(SectionPieceSize);
  Int64 done = 0;
  for (;;) {
    const Integer got = source->Read(sourceHandle, buffer.data(), SectionPieceSize);
    if (got < 0) return -Integer(ZDB_READERR);
    if (!WriteAll(target, targetHandle, buffer.data(), got)) return -Integer(ZDB_WRITEERR);
    done += got;
    progress.Report(done, total);
    if (got < SectionPieceSize) return 0;
  }
}

}  // namespace
}  // namespace detail

const TMD5Digest& SectionMarker() {
  static const TMD5Digest marker = MD5DigestOfString("ZDB_COMP");
  return marker;
}

Integer CompressFileCopy(TFileRegistry& files, TBaseFile* source, Integer sourceHandle, Word progressStep,
                         TSectionProgress progress, void* progressData, Integer level, const String& targetName,
                         bool targetInMemory) {
  if (source == nullptr) return -Integer(ZDB_OSEBADF);
  TBaseFile* target = nullptr;
  const Integer targetHandle = files.CreateFile(targetName, {.InMemory = targetInMemory}, target);
  if (targetHandle <= 0) return targetHandle < 0 ? targetHandle : -Integer(ZDB_OSEBADF);
  detail::THandleGuard closing(files, target, targetInMemory, targetHandle);
  return CompressFileSection(files, source, sourceHandle, progressStep, progress, progressData, level, target,
                             targetHandle);
}

Integer DecompressFileCopy(TFileRegistry& files, TBaseFile* target, Integer targetHandle, Word progressStep,
                           TSectionProgress progress, void* progressData, const String& sourceName,
                           bool sourceInMemory) {
  if (target == nullptr) return -Integer(ZDB_OSEBADF);
  TBaseFile* source = nullptr;
  bool writeRefused = false;
  bool readOnly = true;
  const Integer sourceHandle =
      files.OpenFile(sourceName, {.InMemory = sourceInMemory, .Exclusive = true}, source, writeRefused, readOnly);
  if (sourceHandle <= 0) return sourceHandle < 0 ? sourceHandle : -Integer(ZDB_OSEBADF);
  detail::THandleGuard closing(files, source, sourceInMemory, sourceHandle);
  detail::TFilesGuard locks(source, target);
  detail::TProgressReporter reporter(progress, progressData, progressStep, target->GetName());
  reporter.Start();
  const Int64 size = source->GetSize();
  source->Seek(sourceHandle, 0, 0);
  Integer failure = 0;
  const Integer level = detail::ReadSectionHead(source, sourceHandle, failure);
  if (failure != 0) return failure;
  target->Seek(targetHandle, 0, 0);
  if (level == 0) {
    const Int64 start = source->Seek(sourceHandle, 1, 0);
    const Integer result =
        detail::CopyPlainToEnd(source, sourceHandle, target, targetHandle, size - start, reporter);
    if (result != 0) return result;
  } else {
    std::vector<Byte> chunk;
    Int64 done = 0;
    while (detail::ReadChunk(files, source, sourceHandle, chunk)) {
      const std::vector<Byte> expanded = detail::ExpandChunk(files, chunk, SectionPieceSize);
      if (!detail::WriteAll(target, targetHandle, expanded.data(), Integer(expanded.size())))
        return -Integer(ZDB_WRITEERR);
      done += Int64(chunk.size()) + 4;
      reporter.Report(done, size - 17);
    }
  }
  reporter.Finish();
  return 0;
}

Integer CompressFileSection(TFileRegistry& files, TBaseFile* source, Integer sourceHandle, Word progressStep,
                            TSectionProgress progress, void* progressData, Integer level, TBaseFile* target,
                            Integer targetHandle) {
  if (source == nullptr || target == nullptr) return -Integer(ZDB_OSEBADF);
  detail::TFilesGuard locks(source, target);
  detail::TProgressReporter reporter(progress, progressData, progressStep, source->GetName());
  reporter.Start();
  const Integer result = detail::WriteSection(files, source, sourceHandle, level, target, targetHandle, reporter);
  if (result == 0) reporter.Finish();
  return result;
}

Integer DecompressFileSection(TFileRegistry& files, TBaseFile* target, Integer targetHandle, Word progressStep,
                              TSectionProgress progress, void* progressData, Int64 expandedSize,
                              TBaseFile* source, Integer sourceHandle) {
  if (source == nullptr || target == nullptr) return -Integer(ZDB_OSEBADF);
  detail::TFilesGuard locks(source, target);
  detail::TProgressReporter reporter(progress, progressData, progressStep, target->GetName());
  reporter.Start();
  Integer failure = 0;
  const Integer level = detail::ReadSectionHead(source, sourceHandle, failure);
  if (failure != 0) return failure;
  target->Seek(targetHandle, 0, 0);
  Int64 done = 0;
  if (level != 0) {
    std::vector<Byte> chunk;
    while (done < expandedSize && detail::ReadChunk(files, source, sourceHandle, chunk)) {
      const std::vector<Byte> expanded = detail::ExpandChunk(files, chunk, expandedSize - done);
      if (!detail::WriteAll(target, targetHandle, expanded.data(), Integer(expanded.size())))
        return -Integer(ZDB_WRITEERR);
      done += Int64(expanded.size());
      reporter.Report(done, expandedSize);
    }
  } else {
    std::vector<Byte> buffer(SectionPieceSize);
    while (done < expandedSize) {
      const Integer want = Integer(std::min<Int64>(expandedSize - done, SectionPieceSize));
      const Integer got = source->Read(sourceHandle, buffer.data(), want);
      if (got < 0) return -Integer(ZDB_READERR);
      if (got == 0) break;
      if (!detail::WriteAll(target, targetHandle, buffer.data(), got)) return -Integer(ZDB_WRITEERR);
      done += got;
      reporter.Report(done, expandedSize);
    }
  }
  // A section that ends before its expanded size would leave the target silently short.
  if (done < expandedSize) detail::RaiseDamaged(files);
  reporter.Finish();
  return 0;
}

Integer SkipStreamSection(TFileRegistry& files, TBaseFile* file, Integer handle, Int64 expandedSize) {
  if (file == nullptr) return -Integer(ZDB_OSEBADF);
  detail::TFilesGuard locks(file, nullptr);
  Integer failure = 0;
  const Integer level = detail::ReadSectionHead(file, handle, failure);
  if (failure != 0) return failure;
  Int64 done = 0;
  if (level != 0) {
    std::vector<Byte> chunk;
    while (done < expandedSize && detail::ReadChunk(files, file, handle, chunk))
      done += Int64(detail::ExpandChunk(files, chunk, expandedSize - done).size());
  } else {
    std::vector<Byte> buffer(SectionPieceSize);
    while (done < expandedSize) {
      const Integer want = Integer(std::min<Int64>(expandedSize - done, SectionPieceSize));
      const Integer got = file->Read(handle, buffer.data(), want);
      if (got < 0) return -Integer(ZDB_READERR);
      if (got == 0) break;
      done += got;
    }
  }
  if (done < expandedSize) detail::RaiseDamaged(files);
  return 0;
}
