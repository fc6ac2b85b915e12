#pragma once
// A record's BLOB fields and the buffer slots they name, for the face and both implementations.
#include "engine/core/FieldDescriptor.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/Types.h"

namespace blobslots {

inline Integer SlotValue(const TFieldDesc& field, const Byte* record) { return LoadI32(record + field.Offset + 1); }

inline bool IsBlobField(const TFieldDesc& field) { return field.DataType == FIELD_TYPE_BLOB && !field.Computed; }

constexpr Integer MaxBlobRereads = 8;

}  // namespace blobslots
