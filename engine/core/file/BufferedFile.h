#pragma once
// Table files with a cache of numbered buffers: records of the data file, pages of the
// index file, blocks of the BLOB file. The cache keeps its buffers in most-recently-used
// order and in a list sorted by number, reads ahead, pins buffers while holders use them
// and writes modified buffers back in runs of consecutive numbers.
#include <array>
#include <unordered_map>
#include <vector>

#include "platform/rtl/Assert.h"
#include "engine/core/codec/EngineCipher.h"
#include "engine/core/file/Block.h"
#include "engine/core/file/Buffer.h"
#include "engine/core/file/BufferCursor.h"
#include "engine/core/file/BufferedTable.h"
#include "engine/core/file/EngineFile.h"
#include "engine/core/file/Record.h"
#include "engine/core/sys/WorkVector.h"
#include "platform/rtl/Types.h"

inline constexpr Integer TableHeaderSize = 512;
inline constexpr Integer TableHeaderChangeCountOffset = 0;
inline constexpr Integer TableHeaderVersionOffset = 8;
inline constexpr Integer TableHeaderSignatureOffset = 9;
// The next record, page or block number sits here in all three headers.
inline constexpr Integer TableHeaderNextNumberOffset = 29;
inline constexpr Byte TableFormatVersion = 6;

// Read directions of TBufferedFile::GetBuffer.
inline constexpr Byte BufferDirectionNone = 0;
inline constexpr Byte BufferDirectionForward = 1;
inline constexpr Byte BufferDirectionBackward = 2;

// An engine file with a cache of numbered buffers and a 512-byte header image. The
// three table file kinds derive from it and supply their geometry.
class TBufferedFile : public TEngineFile {
 public:
  // table may be nullptr: the file then has a private default table.
  explicit TBufferedFile(TBufferedTable* table);
  TBufferedFile(TBufferedTable* table, TFileRegistry& registry);
  ~TBufferedFile() override;

  // Opens only a file that is not open yet; the kinds read their header after it.
  void Open() override;
  // Frees every cached buffer first.
  void Close() override;
  // Creates the file and starts a header of zeros with version 6, the engine's
  // signature digest, next number 1, marked modified.
  void CreateFile() override;
  // The table's name when the table has one.
  String GetFileName() const override;

  // --- the kinds' geometry and rules ---------------------------------------------
  virtual TBuffer* CreateBuffer() = 0;
  [[noreturn]] virtual void RaiseCorruptError() = 0;
  // 9479 unless the end offset stays within the engine's maximum file size.
  virtual void CheckFileLimit();
  // Next number (header offset 29) + 1, header modified.
  virtual void IncPhysicalCount();
  virtual Integer GetMaxCacheCount() = 0;
  virtual Integer GetReadAheadCount() { return 1; }
  virtual Integer GetDiskBufferSize() = 0;
  virtual Integer GetBufferDataSize() = 0;
  virtual Int64 GetFirstBufferOffset() = 0;
  // Next number (header offset 29) − 1.
  virtual Integer GetPhysicalCount();
  // The 32-bit counter at header offset 0.
  virtual Integer GetChangeCount();
  virtual Integer GetRecentSearchDepth() = 0;
  virtual Integer GetCacheGrowStep() = 0;
  virtual Integer GetReadAheadFor(TBufferCursor* cursor, Byte direction);
  // How many buffers a read takes when it misses the one right after the last miss.
  virtual Integer GetFileOrderReadAhead() { return 1; }
  virtual void ResetCache();
  // Reads the 512 header bytes (deciphered when GetHeaderEnciphered), clears the
  // header-modified flag.
  virtual void ReloadHeader();
  // When forced or modified: change counter + 1, BeforeHeaderWrite, writes the header
  // (an enciphered copy when GetHeaderEnciphered); true when written.
  virtual bool WriteHeader(bool force);
  virtual void TouchHeader();
  // Truncates at the first buffer offset; the kinds then reset their counters.
  virtual void EmptyFile();
  void ReadCompressed(const String& sourceName, Word progressStep = 0, TSectionProgress progress = nullptr,
                      void* progressData = nullptr) override;
  virtual void VerifyHeader() {}
  // True when nothing was wrong.
  virtual bool RepairHeader(TBufferCursor* cursor, bool verifyOnly) {
    (void)cursor;
    (void)verifyOnly;
    return true;
  }
  // True when another process changed the file since the header was last read.
  virtual bool HeaderChanged();

  // --- the cache ---------------------------------------------------------------
  // The result buffer is pinned. False (and no buffer) when the cursor's change check
  // found the table changed. Direction: BufferDirection*.
  bool GetBuffer(TBufferCursor* cursor, Byte kind, Integer number, bool readAhead, Byte direction,
                 TBuffer*& buffer);
  void ReleaseBuffer(TBuffer* buffer);
  // Caches `image` (GetDiskBufferSize bytes as they stand on disk) as buffer `number` unless the
  // cache holds it already: a reader that has just read the bytes saves the next user a read.
  // Only for a plain file whose disk no other writer changes meanwhile.
  void AdoptImage(Byte kind, Integer number, const Byte* image);
  // A writer's images taken past the end and not written yet (WriteImages).
  class TPendingImages {
   public:
    virtual void WritePending() = 0;

   protected:
    ~TPendingImages() = default;
  };
  // While set, a buffer read from disk has the pending images written first: it may be one.
  void SetPendingImages(TPendingImages* pending) { FPendingImages = pending; }
  // Takes the number after the last buffer for an image written around the cache
  // (WriteImages); a leftover cached under it goes, as GetBuffer's append drops it.
  Integer TakeNextNumber();
  // Writes `count` images of GetDiskBufferSize bytes each, enciphered here in place, as
  // buffers `first` on: a run of appends nobody reads before it ends needs no cache slot each.
  void WriteImages(Integer first, Byte* images, Integer count);
  // Writes modified unpinned buffers; true when something was written. A full flush
  // (makingRoom false) raises the corrupt error for a pinned modified buffer.
  bool FlushBuffers(bool makingRoom);
  // Offset and length of the runs of modified buffers a full flush would write; the next
  // full flush writes exactly those, so nothing may change the cache in between.
  void PendingWrites(std::vector<std::pair<Int64, Integer>>& out);
  // The next full flush looks for its buffers again (a flush that PendingWrites began failed).
  void ForgetPendingWrites() { FCollected = false; }
  // Frees every buffer without writing.
  void FreeAllBuffers();
  // A cached buffer's modified flag was set: the next flush looks at it.
  void NoteChanged(TBuffer* buffer);
  void TrimCache();
  // Frees every clean unpinned buffer and sizes the cache as TrimCache does: after a bulk
  // operation the buffers it leaves lie scattered over all the memory it took, and the
  // most recent of them would keep the heap from giving that back.
  void FreeCleanBuffers();
  // Lets the cache grow to `count` buffers until the next TrimCache: a build that changes
  // pages all over a file would otherwise write and read each of them again and again.
  void ReserveCache(Integer count) {
    if (count > FCapacity) FCapacity = count;
  }
  Int64 GetEndOffset();
  // The cached buffer of that number, without touching the recent order.
  TBuffer* FindBuffer(Integer number) const;
  Integer GetCachedCount() const { return Integer(FIndex.size()); }
  // Rises whenever a buffer takes a number: while it stays, no number has come into the
  // cache, though some may have left it.
  UInt64 GetCacheAdmissions() const { return FCacheAdmissions; }
  // True while a cached buffer is modified; those a flush wrote leave the list of changed ones here.
  bool HasChangedBuffers();
  // Rises at every change of a buffer's contents or of the header image, at every write, open,
  // reset or drop of buffers and at every new page: while it stays, the file's contents are as
  // they were and what a reader worked out from its pages holds. Unique between files.
  UInt64 GetChangeEpoch() const { return FChangeEpoch; }
  void NoteContentsChanged() { ++FChangeEpoch; }
  Integer GetCacheCapacity() const { return FCapacity; }
  Integer GetCurrentReadAheadCount() const { return FReadAheadCount; }
  // The farthest a read of records goes ahead now: through the images the process's sessions
  // share, no further than a few, whatever run the cursor could use.
  Integer GetReadAheadLimit();
  TBuffer* GetMostRecent() const { return FHead; }
  TBuffer* GetLeastRecent() const { return FTail; }

  // --- header image -----------------------------------------------------------------
  Byte* GetHeader() { return FHeader.data(); }
  const Byte* GetHeader() const { return FHeader.data(); }
  bool GetHeaderModified() const { return FHeaderModified; }
  // The header's bytes as this process last read or wrote them on disk; nullptr when
  // something else has written there since.
  const Byte* GetDiskHeader() const { return FDiskHeaderKnown ? FDiskHeader.data() : nullptr; }
  // The file was replaced behind the cache's back.
  void ForgetDiskHeader() { FDiskHeaderKnown = false; }
  void SetHeaderModified(bool value) { FHeaderModified = value; }

  // --- the owning table ---------------------------------------------------------------
  TBufferedTable& GetTable() const { return *FTable; }
  bool GetEncrypted() const;
  // In place, whole 8-byte blocks with the table's cipher; nothing when not encrypted.
  void Encipher(Byte* data, Integer size);
  void Decipher(Byte* data, Integer size);
  bool GetStrictChangeDetection() const;
  bool GetForceBufferFlush() const;
  // Raises the code naming the table and its database.
  [[noreturn]] void RaiseError(Word code);
  Int64 GetMaxFileSize() const;
  Integer GetMaxRecordCount() const;

 protected:
  [[noreturn]] void RaiseFileError(Word code) override;
  void BeforeWrite(Int64 offset, Integer count) override;
  // The offset of the header-modified image byte; −1 for none.
  virtual Integer GetHeaderModifiedOffset() { return -1; }
  // Index and BLOB headers of encrypted tables are enciphered on disk.
  virtual bool GetHeaderEnciphered() { return false; }
  // Last touches of a header about to be written (the data file stamps the time).
  virtual void BeforeHeaderWrite() {}
  // The cache size for a payload and overhead per buffer: size setting / (payload +
  // overhead), at most the count setting; payload 0 gives the count; never below 1.
  static Integer CacheCountFor(Cardinal maxSize, Cardinal maxCount, Integer payload, Integer overhead);

  std::array<Byte, TableHeaderSize> FHeader{};
  bool FHeaderModified = false;

 private:
  std::array<Byte, TableHeaderSize> FDiskHeader{};
  bool FDiskHeaderKnown = false;
  // False while nothing past the header area went to disk since the file was made or cut there.
  bool FBodyOnDisk = true;
  // Returns the buffer of `number`, loaded (nullptr when it was not read whole).
  TBuffer* ReadBuffers(Byte kind, Integer number, Integer count, Byte direction);
  // The same through the shared cache, in chunks of SharedChunkBytes: reading records ahead stops
  // at the chunk's end, so that one image serves every session's lookups of its records (BLOB
  // blocks read ahead go past the cache). nullptr when the cache can't serve it (the caller reads
  // as usual).
  TBuffer* ReadShared(Byte kind, Integer number, Integer count, Byte direction);
  // An index page through the shared cache's decoded pages.
  TBuffer* ReadSharedPage(TSharedPageCache& cache, const Byte* stamp, Int64 budget, Byte kind, Integer number);
  // The shared cache's images of bytes about to be written go.
  void DropShared(Int64 offset, Integer count);
  // The data header was written (before: the image it replaced, nullptr when unknown).
  void HeaderWritten(const Byte* before, const Byte* after);
  bool FWritingHeader = false;
  // The modified buffers a flush writes, in FScratch by number.
  void CollectModified(bool makingRoom);
  // The same for a flush that makes room: all but the most recently used.
  void CollectOldest();
  bool MayWriteNow(const TBuffer* buffer, Integer disk);
  // A buffer for `number`, cleared, in the index and at the head of the recent list.
  TBuffer* ObtainBuffer(Byte kind, Integer number);
  TBuffer* FindReusable() const;
  TBuffer* FindReusableKeepingChanges();
  void RemoveFromIndex(TBuffer* buffer);
  void Uncache(TBuffer* buffer);
  bool FreeOneBuffer();
  void LinkAtHead(TBuffer* buffer);
  void Unlink(TBuffer* buffer);
  void MoveToHead(TBuffer* buffer);
  void DiscardBuffer(TBuffer* buffer);
  Int64 BufferOffset(Integer number);
  // What a cached buffer holds on the heap, near enough.
  static Int64 BufferBytes(const TBuffer& buffer) { return Int64(sizeof(TBuffer)) + buffer.GetCapacity(); }
  void CheckDiskBufferSize(Integer count);

  TBufferedTable FOwnTable;
  TBufferedTable* FTable;
  TBuffer* FHead = nullptr;
  TBuffer* FTail = nullptr;
  // By number; a hash keeps a miss cheap in large caches (writes sort their buffers).
  std::unordered_map<Integer, TBuffer*> FIndex;  // owns the buffers
  Integer FCapacity = 0;
  // While the process's shared cache serves a read: the buffers then hold a copy away, and a
  // session keeps only a few of them.
  bool FSharedRead = false;
  // Where a walk's next record read from the system would start: a read elsewhere is a lookup's.
  Integer FNextSharedRecordRead = 0;
  // The buffer right after the last read from the system: a miss there walks the file.
  Integer FNextMiss = 0;
  UInt64 FCacheAdmissions = 0;
  UInt64 FChangeEpoch;
  Integer FReadAheadCount = 1;
  // Every cached buffer changed since the last flush looked (some may be clean again).
  std::vector<TBuffer*> FChanged;
  std::vector<TBuffer*> FScratch;
  // FScratch holds what PendingWrites listed.
  bool FCollected = false;
  // Read into before anything looks at it: zeroing it first cost a miss as much as its decoding.
  TWorkVector<Byte> FReadBuffer;
  // Filled whole by the images written (and the bytes read between them) before it goes out.
  TWorkVector<Byte> FWriteBuffer;
  // While a bridged write goes out: its changed parts had their BeforeWrite already.
  bool FPartsNoted = false;
  // Writes FScratch[first..last] as one stretch with the bytes between them as the disk holds
  // them; false, nothing written, when those bytes are not all on disk.
  bool WriteBridged(size_t first, size_t last, Integer disk);
  Int64 FReadOffset = 0;
  Int64 FReadLength = 0;
  std::vector<TBuffer*> FOrphans;  // owned
  TPendingImages* FPendingImages = nullptr;
};
