#pragma once
// The bytes of a data file: the 512-byte header image and its checks, the place
// of the field descriptors, the record length and the password check value.
// The first 25 header bytes are shared by the data, index and BLOB files.
#include <algorithm>
#include <array>
#include <vector>

#include "engine/core/file/BufferedFile.h"
#include "engine/core/EngineError.h"
#include "engine/core/FieldDescriptor.h"
#include "engine/core/codec/MD5.h"
#include "platform/rtl/Types.h"

inline constexpr Integer MaxTableFieldCount = 1024;
inline constexpr Integer MaxTableBlobFields = 128;
// A record length must stay below this.
inline constexpr Integer RecordLengthLimit = 65535;
inline constexpr Integer MaxTableIdentifier = 2147483647;
// Stored day number of 30 December 1899; the last-update time is kept minus this.
inline constexpr double LastUpdatedBias = 693594.0;

// Data file header offsets.
inline constexpr Integer DataHeaderFreeHead = 25;
inline constexpr Integer DataHeaderNextRecord = 29;
inline constexpr Integer DataHeaderLastRecordID = 33;
inline constexpr Integer DataHeaderLastAutoInc = 37;
inline constexpr Integer DataHeaderRecordCount = 41;
inline constexpr Integer DataHeaderRecordLength = 45;
inline constexpr Integer DataHeaderFieldCount = 47;
inline constexpr Integer DataHeaderBlobFieldCount = 49;
inline constexpr Integer DataHeaderBlobBlockSize = 51;
inline constexpr Integer DataHeaderLastBlobId = 55;
inline constexpr Integer DataHeaderIndexPageSize = 59;
inline constexpr Integer DataHeaderLastUpdated = 63;
inline constexpr Integer DataHeaderDescription = 71;
inline constexpr Integer DataHeaderEncrypted = 172;
inline constexpr Integer DataHeaderPasswordCheck = 173;
inline constexpr Integer DataHeaderLocaleId = 189;
inline constexpr Integer DataHeaderUserMajor = 193;
inline constexpr Integer DataHeaderUserMinor = 195;
inline constexpr Integer DataHeaderModifiedImage = 197;
inline constexpr Integer MaxTableDescriptionLength = 100;

using TPasswordCheck = std::array<Byte, 16>;

using TTableHeaderImage = std::array<Byte, TableHeaderSize>;

// Typed access to a data file header image of 512 bytes (the data file's own, or
// any copy); the view does not own the bytes.
class TDataHeader {
 public:
  explicit TDataHeader(Byte* image) : Image(image) {}
  // Only the getters may be used on a view made from read-only bytes.
  explicit TDataHeader(const Byte* image) : Image(const_cast<Byte*>(image)) {}

  Byte* const Image;

  void Clear() { std::fill(Image, Image + TableHeaderSize, Byte(0)); }
  // Zeros, version 6, the signature digest and next physical record 1.
  void Init(const TMD5Digest& signature);

  Integer GetChangeCount() const;
  void SetChangeCount(Integer value);
  Byte GetVersion() const { return Image[TableHeaderVersionOffset]; }
  void SetVersion(Byte value) { Image[TableHeaderVersionOffset] = value; }
  TMD5Digest GetSignature() const;
  void SetSignature(const TMD5Digest& value);
  Integer GetFreeHead() const;
  void SetFreeHead(Integer value);
  Integer GetNextRecord() const;
  void SetNextRecord(Integer value);
  Integer GetLastRecordID() const;
  void SetLastRecordID(Integer value);
  Integer GetLastAutoInc() const;
  void SetLastAutoInc(Integer value);
  Integer GetRecordCount() const;
  void SetRecordCount(Integer value);
  Word GetRecordLength() const;
  void SetRecordLength(Word value);
  Word GetFieldCount() const;
  void SetFieldCount(Word value);
  Word GetBlobFieldCount() const;
  void SetBlobFieldCount(Word value);
  Integer GetBlobBlockSize() const;
  void SetBlobBlockSize(Integer value);
  Integer GetLastBlobId() const;
  void SetLastBlobId(Integer value);
  Integer GetIndexPageSize() const;
  void SetIndexPageSize(Integer value);
  // As stored: days since 30 December 1899 minus 693,594.
  double GetLastUpdatedRaw() const;
  void SetLastUpdatedRaw(double value);
  // At most 100 characters; a longer text is cut.
  String GetDescription() const;
  void SetDescription(const String& value);
  bool GetEncrypted() const { return Image[DataHeaderEncrypted] != 0; }
  void SetEncrypted(bool value) { Image[DataHeaderEncrypted] = value ? 1 : 0; }
  TPasswordCheck GetPasswordCheck() const;
  void SetPasswordCheck(const TPasswordCheck& value);
  Cardinal GetLocaleId() const;
  void SetLocaleId(Cardinal value);
  Word GetUserMajorVersion() const;
  void SetUserMajorVersion(Word value);
  Word GetUserMinorVersion() const;
  void SetUserMinorVersion(Word value);
  void SetModifiedImage(bool modified) { Image[DataHeaderModifiedImage] = modified ? 1 : 0; }
};

// --- checks of what a file says (each raises with the given context) ----------------

// Whether a header's signature digest is the engine's or the default one.
bool IsAcceptedSignature(const TMD5Digest& digest);
// Version byte and signature digest of any table file header: 12035 for versions
// 0 to 5, 12036 for any other version or a foreign signature.
void CheckTableHeaderStamp(const Byte* header, const TEngineErrorContext& context);
// The data header's stamp, then its geometry: a field count of 0 or above 1,024, a
// BLOB field count above it or above 128, a record length that cannot hold the
// system area, is not a multiple of 8 or reaches 65,535, a BLOB block size that
// leaves no data (when there are BLOB fields), a next physical record below 1 and
// a free-chain head outside the records raise 8961.
void CheckDataHeader(const TDataHeader& header, const TEngineErrorContext& context);
// Descriptors read from the file against the header: numbering, stored sizes that
// fit their type, offsets inside the record, the BLOB field count; 8961 otherwise.
void CheckFieldDescriptors(const TDataHeader& header, const std::vector<TFieldDesc>& fields,
                           const TEngineErrorContext& context);
// Whether records can be read through this layout: what the two checks above ask of it,
// without the record counters.
bool IsReadableRecordLayout(const TDataHeader& header, const std::vector<TFieldDesc>& fields);

// --- layout ---------------------------------------------------------------------------

// 512 + 768 × field count.
inline Int64 DataFileFirstRecordOffset(Integer fieldCount) { return TableHeaderSize + Int64{FieldDescSize} * fieldCount; }
// 25 + the stored fields with their not-null bytes (computed columns left out),
// rounded up to a multiple of 8; may be 65,535 or more, which the caller refuses.
Integer ComputeRecordLength(const TFieldDesc* fields, Integer count);
// Stored sizes and record offsets in list order, the way table creation lays out
// a record (computed columns get no place).
void LayoutRecordFields(TFieldDesc* fields, Integer count);
Integer CountBlobFields(const TFieldDesc* fields, Integer count);
// Last + 1, wrapping from 2,147,483,647 (or from a value that is not positive) to 1.
Integer NextTableIdentifier(Integer last);

// The fixed pseudo-descriptors of the two system fields.
const TFieldDesc& RecordIDFieldDesc();
const TFieldDesc& RecordHashFieldDesc();
inline constexpr const char* RecordIDFieldName = "RecordID";
inline constexpr const char* RecordHashFieldName = "RecordHash";

// The whole descriptor area as stored (field 1 first) and back; the reader needs
// count × 768 bytes.
std::vector<Byte> EncodeFieldDescriptors(const std::vector<TFieldDesc>& fields);
std::vector<TFieldDesc> DecodeFieldDescriptors(const Byte* data, Integer count);

// --- table password -------------------------------------------------------------------

// The table cipher key: the MD5 digest of the password text.
TMD5Digest TablePasswordKey(const String& password);
// The two 8-byte blocks of the key enciphered with the key (one chain).
TPasswordCheck MakePasswordCheck(const String& password);
bool PasswordFitsCheck(const String& password, const TPasswordCheck& check);
