#pragma once
// The file data parts of the backup archive: "EC2" parts of zlib or raw
// blocks, and the older "ECS" parts of LZRW1-KH records.
#include <functional>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Types.h"

class TStream;

// Error codes of a backup run.
constexpr Integer BACKUP_ERR_READ_FILE = 1;
constexpr Integer BACKUP_ERR_OVERWRITE = 2;
constexpr Integer BACKUP_ERR_READ_ARCHIVE = 3;
constexpr Integer BACKUP_ERR_WRITE_ARCHIVE = 4;
constexpr Integer BACKUP_ERR_ARCHIVE_TYPE = 5;
constexpr Integer BACKUP_ERR_COMPRESSION = 6;
constexpr Integer BACKUP_ERR_FILE_IDS = 7;

// Largest input of one block, and of one legacy block.
constexpr Integer BACKUP_BLOCK_SIZE = 16384;
constexpr Integer BACKUP_LEGACY_BLOCK_SIZE = 32768;

// A failure that ends the run with its error code.
struct EArchiveDamage {
  Integer Code;
};

// The data is of no known kind; the text reaches the caller.
class EArchiveFormat : public Exception {
 public:
  using Exception::Exception;
};

struct TArchiveReadHooks {
  // Asked before each block; false ends the part there.
  std::function<bool()> Continue;
  // After each block, with the bytes it gave.
  std::function<void(Integer Produced)> BlockDone;
  // Bytes the part may still give (-1: no limit); counted down.
  Int64* Limit = nullptr;
};

// Reads one file data part from Archive into Target (null: reads it over).
// Raises EArchiveFormat for an unknown signature, EArchiveDamage for a block
// that is out of bounds or does not expand, and the stream's read error for
// an archive cut short.
void ReadArchiveFileData(TStream& Archive, TStream* Target, const TArchiveReadHooks& Hooks);

// One complete zlib stream of at most Capacity bytes of output; -1 otherwise.
Integer InflateBlock(const Byte* In, Integer Count, Byte* Out, Integer Capacity);
