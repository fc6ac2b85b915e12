#pragma once
// Where a cursor's keys read the records they are built from.
#include "engine/core/FieldDescriptor.h"
#include "platform/rtl/Types.h"

class IKeyRecordSource {
 public:
  virtual ~IKeyRecordSource() = default;
  // Copies a field's value bytes into value and answers whether it holds a value. The system
  // fields (RecordID, RecordHash) are never NULL.
  virtual bool GetTableFieldValue(const TFieldDesc& field, const Byte* record, Byte* value) const = 0;
  // The current record, nullptr when there is none.
  virtual const Byte* GetCurrentKeyRecord() const = 0;
};
