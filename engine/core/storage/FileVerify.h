#pragma once
// Header verification and repair of the three table files. Verifying raises
// at the first problem; repairing logs one line per problem through the cursor
// and, unless verifyOnly, fixes what it can in memory (the table writes it).
// Each table file's VerifyHeader and RepairHeader overrides call these.
#include "platform/rtl/Types.h"

class TDataFile;
class TIndexFile;
class TBufferedFile;
class TBufferCursor;

// 15878 for a locale that is not available, 8961 for everything else.
void VerifyDataFileHeader(TDataFile& file);
bool RepairDataFileHeader(TDataFile& file, TBufferCursor* cursor, bool verifyOnly);
// The index file's header and descriptors.
void VerifyIndexFileHeader(TIndexFile& file);
bool RepairIndexFileHeader(TIndexFile& file, TBufferCursor* cursor, bool verifyOnly);
// The BLOB file's header through the buffered-file face (its block geometry).
void VerifyBlobFileHeader(TBufferedFile& file);
bool RepairBlobFileHeader(TBufferedFile& file, TBufferCursor* cursor, bool verifyOnly);

// The endings of a log line.
inline constexpr const char* RepairFixedEnding = ", error fixed";
inline constexpr const char* RepairNotFixedEnding = ", error cannot be fixed";
