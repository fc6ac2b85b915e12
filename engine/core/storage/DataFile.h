#pragma once
// The data file of a table: header, field descriptors and fixed-length records
// in a buffered file whose buffers are records. Its header is never enciphered;
// the descriptors and records are when the table is encrypted.
#include <functional>
#include <vector>

#include "engine/core/file/BufferedFile.h"
#include "engine/core/storage/DataFileFormat.h"
#include "engine/core/FieldDescriptor.h"
#include "engine/core/storage/RecordFormat.h"
#include "platform/rtl/Types.h"

class TDataFile : public TBufferedFile {
 public:
  explicit TDataFile(TBufferedTable* table);
  TDataFile(TBufferedTable* table, TFileRegistry& registry);
  ~TDataFile() override;

  // ReadHeader.
  void Open() override;
  // Frees the descriptors.
  void Close() override;
  // A fresh header: zeros, version 6, the signature digest, next record 1, modified.
  void CreateFile() override;

  // --- header and descriptors ------------------------------------------------------
  // Opens when needed, reads and checks the header (12035, 12036, 8961), finds the
  // password of an encrypted table (10498 when none fits), reads and checks the
  // descriptors and resets the cache. Also tells the table whether it is encrypted.
  // Header verification and repair pass checkLayout false: then only the stamp and
  // the field count are checked, and the layout must be verified before any record
  // is touched.
  void ReadHeader(bool checkLayout = true);
  // Field count × 768 bytes at 512 in one read, deciphered in one call when encrypted.
  void ReadFieldDescriptors();
  // Only when the descriptors changed; true when written.
  bool WriteFieldDescriptors();
  // Stored sizes and offsets must be set. 9498 for a 129th BLOB field, 9477 for a
  // record length of 65,535 or more.
  void SetFieldDescriptors(const std::vector<TFieldDesc>& fields);
  void SetHeaderInfo(Cardinal localeId, Word userMajorVersion, Integer lastAutoInc, Integer blobBlockSize,
                     Integer indexPageSize, const String& description, const TPasswordCheck& passwordCheck,
                     bool encrypted, Word userMinorVersion);
  // Truncates after the descriptors; change counter, free head, last record ID, last
  // auto-increment and record count 0, next record 1. The last BLOB identifier stays.
  void EmptyFile() override;
  // The checks and fixes of the header and field descriptors (FileVerify.cpp).
  void VerifyHeader() override;
  bool RepairHeader(TBufferCursor* cursor, bool verifyOnly) override;

  // A table of a remote session: the server's header image, the table password
  // (servers from 4.16 on; nullptr otherwise) and field count × 768 descriptor bytes.
  // The same checks as a file's header; 8961 when the descriptor bytes do not fit.
  void ReadRemoteHeader(const Byte* header, const String* password, const Byte* descriptors,
                        size_t descriptorBytes);
  void ReadRemoteCounters(Integer physicalCount, Integer lastAutoInc, TDateTime lastUpdated, Integer recordCount);

  // Installs the table password's cipher for this table's three files.
  void SetTablePassword(const String& password);
  // Asked for the password of an encrypted table whose cipher is not known yet:
  // fills password and answers true, or answers false when there is none. The
  // open table tries its session's passwords and password handler here.
  std::function<bool(TDataFile& file, String& password)> OnTablePassword;

  // --- header values (setters mark the header modified only on a change) --------------
  TDataHeader Header() { return TDataHeader(FHeader.data()); }
  TDataHeader Header() const { return TDataHeader(FHeader.data()); }
  Integer GetNextFreeRecord() const;
  Integer GetFreeRecordHead() const { return Header().GetFreeHead(); }
  void SetFreeRecordHead(Integer value);
  Integer GetRecordCount() const { return Header().GetRecordCount(); }
  void SetRecordCount(Integer value);
  void IncRecordCount();
  void DecRecordCount();
  Integer GetLastRecordID() const { return Header().GetLastRecordID(); }
  void SetLastRecordID(Integer value);
  Integer NextRecordID();
  Integer GetLastAutoInc() const { return Header().GetLastAutoInc(); }
  void SetLastAutoInc(Integer value);
  Integer NextBlobId();
  Integer GetLastBlobId() const { return Header().GetLastBlobId(); }
  Integer GetFieldCount() const { return Header().GetFieldCount(); }
  Integer GetBlobFieldCount() const { return Header().GetBlobFieldCount(); }
  Integer GetBlobBlockSize() const { return Header().GetBlobBlockSize(); }
  Integer GetIndexPageSize() const { return Header().GetIndexPageSize(); }
  Cardinal GetLocaleId() const { return Header().GetLocaleId(); }
  Word GetUserMajorVersion() const { return Header().GetUserMajorVersion(); }
  Word GetUserMinorVersion() const { return Header().GetUserMinorVersion(); }
  Byte GetVersion() const { return Header().GetVersion(); }
  String GetDescription() const { return Header().GetDescription(); }
  bool GetHeaderEncrypted() const { return Header().GetEncrypted(); }
  Integer GetRecordLength() const { return Header().GetRecordLength(); }
  TDateTime GetLastUpdated() const { return Header().GetLastUpdatedRaw() + LastUpdatedBias; }
  bool GetDescriptorsModified() const { return FDescriptorsModified; }
  void SetDescriptorsModified(bool value) { FDescriptorsModified = value; }

  // --- descriptors -------------------------------------------------------------------
  const std::vector<TFieldDesc>& GetFieldDescs() const { return FFields; }
  // Whether records can be read through the header and descriptors held now (a repair
  // open skips the open's checks).
  bool HasReadableLayout() const { return IsReadableRecordLayout(Header(), FFields); }
  // −1 and −2 give the pseudo-descriptors, 1..field count the slots; else nullptr.
  TFieldDesc* GetFieldDesc(Integer number);
  // The slot whose field number is number, its position recorded; nullptr when absent.
  TFieldDesc* FindFieldDesc(Integer number);
  // "RecordID" and "RecordHash" first, then the fields without regard to case.
  TFieldDesc* FindFieldDescByName(const String& name);
  // −1, −2, the 1-based position, or 0.
  Integer GetFieldNumber(const String& name);
  // Number, name, subtype, description, required flag, minimum, maximum and default
  // of the descriptor at position (1-based).
  void UpdateFieldDesc(Integer position, const TFieldDesc& desc);

  // --- records ------------------------------------------------------------------------------
  // Takes the free-chain head (checked to be a deleted record) or appends; the record
  // is returned pinned, cleared and modified. False when the cursor found the table
  // changed.
  bool NewRecord(TBufferCursor* cursor, TBuffer*& record);
  // Status deleted, linked in front of the free chain.
  void FreeRecord(TBuffer* record);
  // Copies record number into dest (record length bytes); a live record's link is set
  // to its number. False when the cursor found the table changed.
  bool ReadRecord(TBufferCursor* cursor, Integer number, Byte* dest);
  TMD5Digest RecordHash(const Byte* record) const;

  // --- byte-range locks, one attempt each ----------------------------------------------
  bool LockRecord(Integer number);
  bool UnlockRecord(Integer number);
  bool LockTable();
  bool UnlockTable();
  bool LockSemaphore(Integer number);
  bool UnlockSemaphore(Integer number);

  // --- buffered file geometry -------------------------------------------------------
  TBuffer* CreateBuffer() override;
  [[noreturn]] void RaiseCorruptError() override;
  void CheckFileLimit() override;
  Integer GetMaxCacheCount() override;
  Integer GetReadAheadCount() override;
  Integer GetDiskBufferSize() override { return GetRecordLength(); }
  Integer GetBufferDataSize() override { return GetRecordLength(); }
  Int64 GetFirstBufferOffset() override { return DataFileFirstRecordOffset(GetFieldCount()); }
  Integer GetRecentSearchDepth() override { return 4; }
  Integer GetCacheGrowStep() override { return 64; }
  Integer GetReadAheadFor(TBufferCursor* cursor, Byte direction) override;
  Integer GetFileOrderReadAhead() override;

 protected:
  Integer GetHeaderModifiedOffset() override { return DataHeaderModifiedImage; }
  void BeforeHeaderWrite() override;

 private:
  TEngineErrorContext ErrorContext() const;
  void CheckPassword();
  void InstallCipher(const String& password);
  Int64 LockTop() const;

  std::vector<TFieldDesc> FFields;
  bool FDescriptorsModified = false;
  TCryptoContext FCipher;
  TFieldDesc FRecordIDDesc;
  TFieldDesc FRecordHashDesc;
};
