#pragma once
// The stored layout of an index file: the 512-byte header, the 32 index
// descriptors of 768 bytes after it, and the pages that follow at 25,088.
#include <array>

#include "platform/rtl/Types.h"

inline constexpr Integer IndexHeaderSize = 512;
inline constexpr Integer IndexDescSize = 768;
inline constexpr Integer IndexSlotCount = 32;
inline constexpr Integer IndexDescAreaSize = IndexDescSize * IndexSlotCount;            // 24,576
inline constexpr Integer IndexFirstPageOffset = IndexHeaderSize + IndexDescAreaSize;   // 25,088
inline constexpr Integer MaxSecondaryIndexes = 30;
inline constexpr Integer TextIndexSlot = 31;
inline constexpr Integer MaxIndexKeyFields = 128;
// The limit on the sum of an index's key fields (each with its not-null byte).
inline constexpr Integer MaxIndexKeyLength = 4106;
// A whole key: a non-unique index adds the 4-byte RecordID after that limit.
inline constexpr Integer MaxIndexKeyBufferLength = MaxIndexKeyLength + 4;
inline constexpr Integer MaxIndexNameLength = 60;
inline constexpr Byte IndexFileVersion = 6;

// Header offsets.
inline constexpr Integer IDXH_CHANGECOUNT = 0;
inline constexpr Integer IDXH_VERSION = 8;
inline constexpr Integer IDXH_SIGNATURE = 9;
inline constexpr Integer IDXH_FREEPAGE = 25;
inline constexpr Integer IDXH_NEXTPAGE = 29;
inline constexpr Integer IDXH_INDEXCOUNT = 33;
inline constexpr Integer IDXH_ROOTS = 34;
inline constexpr Integer IDXH_SECONDPAGES = 162;
inline constexpr Integer IDXH_MODIFIED = 290;

// Key field numbers that name the system fields.
inline constexpr SmallInt KEYFIELD_RECORDID = -1;
inline constexpr SmallInt KEYFIELD_RECORDHASH = -2;

// Compression modes of an index.
inline constexpr Byte INDEX_COMPRESS_NONE = 0;
inline constexpr Byte INDEX_COMPRESS_DUPLICATE = 1;
inline constexpr Byte INDEX_COMPRESS_TRAILING = 2;
inline constexpr Byte INDEX_COMPRESS_FULL = 3;

inline constexpr const char* TextIndexName = "Sys Text";
inline constexpr Word TextIndexKeyLength = 68;
inline constexpr Word DefaultPrimaryKeyLength = 5;

// One index descriptor. Key field positions are 1-based in the stored form;
// here position i lives at [i - 1].
struct TIndexDesc {
  String IndexName;          // at most 60 characters; empty for the primary index
  Word KeyLength = 0;        // includes the RecordID suffix of a non-unique index
  bool Descending = false;
  bool CaseInsensitive = false;
  bool Unique = false;
  Byte Compression = INDEX_COMPRESS_NONE;
  Byte FieldCount = 0;
  std::array<bool, MaxIndexKeyFields> FieldDescending{};
  std::array<SmallInt, MaxIndexKeyFields> FieldNumbers{};
  bool NoKeyStatistics = false;
  Byte Changed = 0;          // restructuring's mark in its working copies; 0 in files
  bool Removed = false;      // header repair's mark of a slot to drop; never stored
};

bool operator==(const TIndexDesc& a, const TIndexDesc& b);

// The stored form; a name longer than its slot is cut, a length byte larger
// than the slot allows is clamped on reading.
void WriteIndexDesc(const TIndexDesc& desc, Byte* dest);
TIndexDesc ReadIndexDesc(const Byte* source);

// The primary index every table has until one is defined: unique on RecordID.
TIndexDesc DefaultPrimaryIndexDesc();
// The text index descriptor of slot 31, without fields.
TIndexDesc DefaultTextIndexDesc();

// A letter, an underscore or a byte from 128 to 254.
bool IsValidNameStart(char c);
// Trimmed and upper-cased, the form names are compared in.
String NormalIndexName(const String& name);
