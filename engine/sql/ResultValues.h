// Values between source records, expression nodes and result rows.
#pragma once

#include "engine/cursor/DataCursor.h"
#include "engine/expr/ExpTree.h"
#include "engine/sql/ResultField.h"

class TDataQuery;

namespace detail {

// True also for a COUNT without an argument, not just for "*".
bool IsCountStarColumn(const TResultField& c);
bool IsPlainColumn(const TResultField& c);
bool IsIntegerType(Byte type);
// Raises an execution error for a BLOB field; CopyBlobValue moves those.
void ReadFieldValue(TDataQuery& q, TDataCursor& cursor, const Byte* record, Integer field, TExpToken& out);
void StoreFieldValue(TDataCursor& cursor, Byte* record, Integer field, const TExpToken& value);
void CopyBlobValue(TDataCursor& source, const Byte* record, Integer field, TDataCursor& target, Byte* row,
                   Integer column);
// Switches the cursor to index 255 and doesn't switch back; false also when it lands on another
// record number.
bool PositionOnPhysical(TDataCursor& cursor, Integer number);

}  // namespace detail
