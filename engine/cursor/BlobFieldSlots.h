#pragma once
// A record's BLOB fields and the buffer slots they name, for the face and both implementations.
#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>
#include "engine/core/storage/BlobFile.h"
#include "engine/core/DataEngine.h"
#include "engine/core/EngineError.h"
#include "engine/core/net/Session.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/CursorReadGuard.h"
#include "platform/rtl/ByteIO.h"

namespace blobslots {

inline Integer SlotValue(const TFieldDesc& field, const Byte* record) { return LoadI32(record + field.Offset + 1); }

inline bool IsBlobField(const TFieldDesc& field) { return field.DataType == FIELD_TYPE_BLOB && !field.Computed; }

constexpr Integer MaxBlobRereads = 8;

}  // namespace blobslots
