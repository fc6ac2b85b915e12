#pragma once
// A BLOB field's value as text, read from or written into a record buffer.
#include <string>
#include <vector>

#include "engine/cursor/DataCursor.h"

// Replaces the BLOB's value in a record about to be posted (the post frees the buffer).
inline void PutBlobText(TDataCursor& c, Byte* r, Integer field, const std::string& text) {
  Integer size = 0;
  c.OpenBlob(field, r, false, size, true, false, BLOB_OPEN_READWRITE);
  c.TruncateBlob(field, r, false, 0);
  if (!text.empty()) c.PutBlob(field, r, false, Integer(text.size()), text.data(), 0);
}

inline std::string BlobText(TDataCursor& c, std::vector<Byte> r, Integer field) {
  Integer size = 0;
  c.OpenBlob(field, r.data(), false, size, false, false, 0);
  std::string text(size_t(size), '\0');
  Integer count = 0;
  if (size > 0) c.GetBlob(field, r.data(), false, count, size, text.data(), 0);
  c.FreeBlob(field, r.data(), false, false);
  return text;
}
