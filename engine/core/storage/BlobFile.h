#pragma once
// The BLOB file of a table: a buffered file of fixed-size blocks whose geometry
// comes from the table's data header, with the free chain of blocks.
#include "engine/core/storage/BlobFileFormat.h"
#include "engine/core/file/BufferedFile.h"
#include "platform/rtl/Types.h"

class TDataFile;

class TBlobFile : public TBufferedFile {
 public:
  // The data file supplies the block size and the BLOB identifiers.
  TBlobFile(TBufferedTable* table, TDataFile& dataFile);
  TBlobFile(TBufferedTable* table, TDataFile& dataFile, TFileRegistry& registry);

  // ReadHeader.
  void Open() override;
  // Opens when needed, reads the header (deciphered for an encrypted table), checks it
  // (12035, 12036, 8961; a block size that leaves no data is 8961 too), resets the cache.
  void ReadHeader();
  // The 512 clear header bytes a server sent, checked as a file's.
  void ReadRemoteHeader(const Byte* header);
  // Truncates at 512; change counter 0, next block 1, no free blocks.
  void EmptyFile() override;
  // The checks and fixes of the header (FileVerify.cpp).
  void VerifyHeader() override;
  bool RepairHeader(TBufferCursor* cursor, bool verifyOnly) override;

  TDataFile& GetDataFile() const { return FDataFile; }
  TBlobHeader Header() { return TBlobHeader(FHeader.data()); }
  TBlobHeader Header() const { return TBlobHeader(FHeader.data()); }
  // The free-chain head, else the next block (an append).
  Integer GetNextFreeBlock() const;
  Integer GetFreeBlockHead() const { return Header().GetFreeHead(); }
  void SetFreeBlockHead(Integer value);
  // 0, or 1 .. block count.
  bool IsValidBlockNumber(Integer number);

  // --- blocks --------------------------------------------------------------------------
  // Fetches block number pinned; a number outside the blocks is the corrupt error. False
  // when the cursor found the table changed.
  bool FetchBlock(TBufferCursor* cursor, Integer number, Byte direction, TBlock*& block);
  // The free-chain head or a new block at the end, pinned and cleared.
  TBlock* AllocateBlock(TBufferCursor* cursor);
  // Puts the block in front of the free chain.
  void FreeBlock(TBlock* block);
  // Frees the pinned block and the rest of its chain, giving every freed block the
  // identifier; releases them all. A chain leaving the file, looping or held by another
  // holder is the corrupt error.
  void FreeChain(TBufferCursor* cursor, TBlock* first, Integer blobId);

  // --- buffered file geometry -------------------------------------------------------
  TBuffer* CreateBuffer() override;
  [[noreturn]] void RaiseCorruptError() override;
  Integer GetMaxCacheCount() override;
  Integer GetDiskBufferSize() override;
  Integer GetBufferDataSize() override { return GetDiskBufferSize() - BlockHeaderSize; }
  Int64 GetFirstBufferOffset() override { return TableHeaderSize; }
  Integer GetRecentSearchDepth() override { return 4; }
  Integer GetCacheGrowStep() override { return 32; }
  Integer GetReadAheadFor(TBufferCursor* cursor, Byte direction) override;

 protected:
  Integer GetHeaderModifiedOffset() override { return BlobHeaderModifiedImage; }
  bool GetHeaderEnciphered() override { return GetEncrypted(); }

 private:
  TEngineErrorContext ErrorContext() const;
  TDataFile& FDataFile;
};
