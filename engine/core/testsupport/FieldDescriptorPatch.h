#pragma once
// Breaks a table's stored field descriptors by hand, as a damaged disk or another writer
// would, for the tests of opening, verifying and repairing such a table. Unencrypted
// tables only: the descriptors are changed as they lie in the data file.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/storage/DataFileFormat.h"

// Changes descriptor `position` (from 1) of the data file at `path`.
inline void PatchFieldDescriptor(const std::string& path, Integer position,
                                 const std::function<void(TFieldDesc&)>& change) {
  std::FILE* f = std::fopen(path.c_str(), "r+b");
  ASSERT_NE(f, nullptr) << path;
  Byte header[TableHeaderSize] = {};
  ASSERT_EQ(std::fread(header, 1, sizeof header, f), sizeof header);
  const Integer count = TDataHeader(static_cast<const Byte*>(header)).GetFieldCount();
  ASSERT_TRUE(position >= 1 && position <= count) << position;
  std::vector<Byte> bytes(size_t(count) * FieldDescSize);
  ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::vector<TFieldDesc> fields = DecodeFieldDescriptors(bytes.data(), count);
  change(fields[size_t(position - 1)]);
  bytes = EncodeFieldDescriptors(fields);
  ASSERT_EQ(std::fseek(f, TableHeaderSize, SEEK_SET), 0);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  ASSERT_EQ(std::fclose(f), 0);
}
