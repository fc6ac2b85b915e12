#pragma once
// Small helpers shared by the storage tests.
#include <functional>
#include <vector>

#include "engine/core/storage/DataFileFormat.h"
#include "engine/core/EngineError.h"
#include "engine/core/FieldDescriptor.h"
#include "engine/core/testsupport/EngineErrorCode.h"

inline TFieldDesc Field(const char* name, Byte type, Word size = 0, Byte subType = 0) {
  TFieldDesc f;
  f.FieldName = name;
  f.DataType = type;
  f.Size = size;
  f.SubType = subType;
  return f;
}

// Numbers the fields from 1 and lays them out in a record.
inline std::vector<TFieldDesc> Laid(std::vector<TFieldDesc> fields) {
  for (size_t i = 0; i < fields.size(); ++i) fields[i].FieldNo = SmallInt(i + 1);
  LayoutRecordFields(fields.data(), Integer(fields.size()));
  return fields;
}
