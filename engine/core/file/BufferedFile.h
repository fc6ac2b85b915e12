#pragma once
// Table files with a cache of numbered buffers: records of the data file, pages of the
// index file, blocks of the BLOB file. The cache keeps its buffers in most-recently-used
// order and in a list sorted by number, reads ahead, pins buffers while holders use them
// and writes modified buffers back in runs of consecutive numbers.
//
// What lives where: TBuffer, TRecord, TBlock and TBufferedFile are defined in
// BufferedFile.cpp and Buffers.cpp; TPage's members are defined with the index file
// format (IndexPage.cpp).
#include <array>
#include <unordered_map>
#include <vector>

#include "platform/rtl/Assert.h"
#include "engine/core/codec/EngineCipher.h"
#include "engine/core/file/EngineFile.h"
#include "platform/rtl/Types.h"

class TBufferedFile;
class TDataSession;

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

// What a buffered file needs of the open table that owns it. The open table derives
// from this; the plain fields serve files used without one (tests, tools).
class TBufferedTable {
 public:
  virtual ~TBufferedTable() = default;

  // Nullptr: no session, so neither strict change detection nor forced flushes.
  virtual TDataSession* GetSession() const { return Session; }
  virtual bool GetExclusive() const { return Exclusive; }
  virtual bool InTransaction() const { return Transaction; }
  // The data header's encrypted flag.
  virtual bool GetEncrypted() const { return Encrypted; }
  // The table password's cipher; nullptr while none is known.
  virtual TCryptoContext* GetCipher() { return Cipher; }
  virtual String GetTableName() const { return TableName; }
  virtual String GetDatabaseName() const { return DatabaseName; }
  // Whether any of the table's files was written since the table was opened.
  virtual bool GetWritten() const { return Written; }
  virtual void SetWritten() { Written = true; }

  TDataSession* Session = nullptr;
  bool Exclusive = false;
  bool Transaction = false;
  bool Encrypted = false;
  TCryptoContext* Cipher = nullptr;
  String TableName;
  String DatabaseName;
  bool Written = false;
};

// What a buffered file asks of the cursor it reads for; the cursor implements it.
// A null cursor means: no change check, no read-ahead hints.
class TBufferCursor {
 public:
  virtual ~TBufferCursor() = default;
  // On a cache miss without strict change detection: takes the table read lock and
  // reloads headers that other processes changed. True when the table changed and its
  // caches were dropped; the caller then restarts from the root.
  virtual bool CheckTableChanged() { return false; }
  // How many of the next count records, from the current one in the direction, lie in
  // consecutive physical records.
  virtual Integer CountPhysicalRun(Integer count, Byte direction) {
    (void)count;
    (void)direction;
    return 1;
  }
  // The number of BLOB blocks the running BLOB read still needs.
  virtual Integer GetBlobReadAhead() { return 1; }
  // One line of a verification or repair log.
  virtual void LogMessage(const String& text) { (void)text; }
};

// One cached record, page or block.
class TBuffer {
 public:
  // Sizes the data area to the owner's GetBufferDataSize.
  explicit TBuffer(TBufferedFile* owner);
  virtual ~TBuffer() = default;
  TBuffer(const TBuffer&) = delete;
  TBuffer& operator=(const TBuffer&) = delete;

  // Copies the modified flag, number and data.
  virtual void Assign(const TBuffer& source);
  // Copies the logical size of bytes in and sets the modified flag.
  virtual void SetData(const void* data);
  // Copies the logical size of bytes out.
  virtual void GetData(void* data) const;
  // Zero-fills the data area and clears the modified flag; kind is the index number
  // for pages and 0 otherwise.
  virtual void Clear(Byte kind);
  // Fills the buffer from its disk image of size bytes, which may be deciphered in
  // place; clears the modified flag.
  virtual void LoadFromDisk(Byte* image, Integer size);
  // Produces the size-byte disk image (enciphered for encrypted tables); clears the
  // modified flag.
  virtual void SaveToDisk(Byte* image, Integer size);
  // Equal data over the logical size.
  virtual bool SameAs(const TBuffer& other) const;
  virtual bool SameData(const void* data) const;

  void SetNumber(Integer number) { FNumber = number; }
  // Changes the logical size; the capacity only grows (zero-filled) and 0 frees it.
  void SetSize(Integer size);
  void Pin() { ++FPinCount; }
  void Unpin() {
    ZDB_ASSERT(FPinCount > 0);  // an unpin without its pin
    if (FPinCount > 0) --FPinCount;
  }

  TBufferedFile* GetOwner() const { return FOwner; }
  bool GetModified() const { return FModified; }
  void SetModified(bool value) { FModified = value; }
  Word GetPinCount() const { return FPinCount; }
  Integer GetNumber() const { return FNumber; }
  Integer GetSize() const { return FSize; }
  Integer GetCapacity() const { return Integer(FData.size()); }
  Byte* GetDataPtr() { return FData.data(); }
  const Byte* GetDataPtr() const { return FData.data(); }
  // Neighbours in the owner's most-recently-used list (next: less recent).
  TBuffer* GetNext() const { return FNext; }
  TBuffer* GetPrior() const { return FPrior; }

 protected:
  // In place, whole 8-byte blocks, when the owner's table is encrypted.
  void DecipherImage(Byte* image, Integer size);
  void EncipherImage(Byte* image, Integer size);

  TBufferedFile* FOwner;
  bool FModified = false;
  Word FPinCount = 0;
  Integer FNumber = 0;
  std::vector<Byte> FData;  // its size is the capacity
  Integer FSize = 0;

 private:
  friend class TBufferedFile;
  TBuffer* FNext = nullptr;
  TBuffer* FPrior = nullptr;
};

// A data record: the disk image is the record itself.
class TRecord : public TBuffer {
 public:
  using TBuffer::TBuffer;
  void Assign(const TBuffer& source) override;
  void Clear(Byte kind) override;
  void LoadFromDisk(Byte* image, Integer size) override;
  void SaveToDisk(Byte* image, Integer size) override;
};

inline constexpr Integer BlockHeaderSize = 18;

// A BLOB block: an 18-byte header (previous block, next block, used bytes, BLOB
// identifier, BLOB size) and its data, whose logical size follows the used bytes.
class TBlock : public TBuffer {
 public:
  using TBuffer::TBuffer;
  void Assign(const TBuffer& source) override;
  void Clear(Byte kind) override;
  // A used count beyond the data area is the file's corrupt error.
  void LoadFromDisk(Byte* image, Integer size) override;
  void SaveToDisk(Byte* image, Integer size) override;

  Word GetUsedSize() const { return FUsedSize; }
  Integer GetBlobSize() const { return FBlobSize; }
  void SetBlobSize(Integer value);
  Integer GetBlobId() const { return FBlobId; }
  void SetBlobId(Integer value);
  Integer GetPriorBlock() const { return FPriorBlock; }
  void SetPriorBlock(Integer value);
  Integer GetNextBlock() const { return FNextBlock; }
  void SetNextBlock(Integer value);
  // Copies up to count bytes that are in use from offset; a count above the data
  // area raises 10029.
  Integer ReadData(Integer offset, Integer count, void* destination) const;
  // Sets the used bytes to offset + count and copies; beyond the data area: 10029.
  Integer WriteData(Integer offset, Integer count, const void* source);

 protected:
  void SetUsedSize(Word value);

  Integer FPriorBlock = 0;
  Integer FNextBlock = 0;
  Word FUsedSize = 0;
  Integer FBlobId = 0;
  Integer FBlobSize = 0;
};

inline constexpr Integer PageHeaderSize = 13;

// An index page: the 13-byte page header, the key geometry of its index and the
// decoded entries at a stride of key length + 10 (key, pointer, count, L, T).
// Entry positions are 1-based. Defined with the index file format.
class TPage : public TBuffer {
 public:
  explicit TPage(TBufferedFile* owner);
  void Assign(const TBuffer& source) override;
  // Zeroes the header and takes the geometry of index `kind` (none for 128 and 255).
  void Clear(Byte kind) override;
  void LoadFromDisk(Byte* image, Integer size) override;
  void SaveToDisk(Byte* image, Integer size) override;

  Byte GetPageType() const { return FPageType; }
  void SetPageType(Byte value);
  Word GetKeyCount() const { return FKeyCount; }
  // Resizes the entry area to count × (key length + 10).
  void SetKeyCount(Word value);
  Integer GetPriorPage() const { return FPriorPage; }
  void SetPriorPage(Integer value);
  Integer GetNextPage() const { return FNextPage; }
  void SetNextPage(Integer value);
  Word GetUsedBytes() const { return FUsedBytes; }
  // The whole page data size (text-index parameter pages).
  void SetFullPageSize();

  Byte* GetEntryKey(Integer n);
  const Byte* GetEntryKey(Integer n) const;
  void SetEntryKey(Integer n, const Byte* key);
  Integer GetEntryPointer(Integer n) const;
  void SetEntryPointer(Integer n, Integer value);
  // Raises the count, moves later entries up, copies the key, advances position.
  void InsertEntry(const Byte* key, Integer& position);
  // Moves later entries down, lowers the count, clamps position to the new count.
  void DeleteEntry(Integer& position);

  Integer GetEntryCount(Integer n) const;
  void SetEntryCount(Integer n, Integer value);
  void IncEntryCount(Integer n);
  void DecEntryCount(Integer n);
  Integer GetTotalCount() const;
  Integer GetCountBefore(Integer n) const;

  Integer GetMaxEntries() const;
  bool IsFull() const;
  void UpdateCompression(Integer position, bool inserted);
  void RecalcUsedBytes();

  // Geometry taken from the index descriptor at Clear.
  Byte GetIndexNumber() const { return FIndexNumber; }
  Word GetKeyLength() const { return FKeyLength; }
  bool GetUnique() const { return FUnique; }
  bool GetNoKeyStats() const { return FNoKeyStats; }
  Byte GetCompression() const { return FCompression; }

 protected:
  Byte FPageType = 0;
  Word FKeyCount = 0;
  Integer FPriorPage = 0;
  Integer FNextPage = 0;
  Word FUsedBytes = 0;
  Byte FIndexNumber = 0;
  Word FKeyLength = 0;
  bool FUnique = false;
  bool FNoKeyStats = false;
  Byte FCompression = 0;
};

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
  // Writes modified unpinned buffers; true when something was written. A full flush
  // (makingRoom false) raises the corrupt error for a pinned modified buffer.
  bool FlushBuffers(bool makingRoom);
  // Frees every buffer without writing.
  void FreeAllBuffers();
  void TrimCache();
  Int64 GetEndOffset();
  // The cached buffer of that number, without touching the recent order.
  TBuffer* FindBuffer(Integer number) const;
  Integer GetCachedCount() const { return Integer(FIndex.size()); }
  Integer GetCacheCapacity() const { return FCapacity; }
  Integer GetCurrentReadAheadCount() const { return FReadAheadCount; }
  TBuffer* GetMostRecent() const { return FHead; }
  TBuffer* GetLeastRecent() const { return FTail; }

  // --- header image -----------------------------------------------------------------
  Byte* GetHeader() { return FHeader.data(); }
  const Byte* GetHeader() const { return FHeader.data(); }
  bool GetHeaderModified() const { return FHeaderModified; }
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
  void ReadBuffers(Byte kind, Integer number, Integer count, Byte direction);
  TBuffer* ObtainBuffer(Byte kind, Integer number);
  TBuffer* FindReusable() const;
  void RemoveFromIndex(TBuffer* buffer);
  void InsertIntoIndex(TBuffer* buffer);
  bool FreeOneBuffer();
  void LinkAtHead(TBuffer* buffer);
  void Unlink(TBuffer* buffer);
  void MoveToHead(TBuffer* buffer);
  void DiscardBuffer(TBuffer* buffer);
  Int64 BufferOffset(Integer number);
  void CheckDiskBufferSize(Integer count);

  TBufferedTable FOwnTable;
  TBufferedTable* FTable;
  TBuffer* FHead = nullptr;
  TBuffer* FTail = nullptr;
  // By number; a hash keeps a miss cheap in large caches (writes sort their buffers).
  std::unordered_map<Integer, TBuffer*> FIndex;  // owns the buffers
  Integer FCapacity = 0;
  Integer FReadAheadCount = 1;
  std::vector<TBuffer*> FScratch;
  std::vector<Byte> FReadBuffer;
  std::vector<Byte> FWriteBuffer;
  Int64 FReadOffset = 0;
  Int64 FReadLength = 0;
};
