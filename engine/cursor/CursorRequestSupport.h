#pragma once
// What the handlers of cursor requests share: callbacks bound to the client for one operation,
// the mode of operations on a whole closed table, and the items of a table's definition.
#include <algorithm>
#include <vector>

#include "engine/core/DataEngine.h"
#include "engine/core/codec/RemotePacket.h"
#include "engine/core/FieldDescriptor.h"
#include "engine/core/storage/IndexFileFormat.h"
#include "engine/core/sys/SafeObject.h"
#include "engine/core/text/TextRoutines.h"
#include "engine/cursor/CursorRequest.h"
#include "engine/cursor/CursorRequestHost.h"
#include "engine/cursor/DataCursor.h"
#include "platform/rtl/StringList.h"

namespace cursorrequests {

// From this client version the table information carries the table's password.
inline constexpr Int64 TablePasswordClientVersion = 41600;
// Bounds on what a request may ask the server to hold at once.
inline constexpr Integer MaxLocateFields = 128;
inline constexpr Integer MaxDescriptorFields = 1024;
inline constexpr Integer MaxIndexSlots = 32;

// Points a cursor's events at the client for one operation, as the request's flags ask.
class TCursorCallbacks {
 public:
  struct TWanted {
    bool Progress = false;
    bool Stepped = false;
    bool Log = false;
    bool DataLost = false;
  };
  TCursorCallbacks(TDataCursor& cursor, TCursorRequestHost& host, const TWanted& wanted) : FCursor(cursor) {
    TCursorRequestHost* h = &host;
    if (wanted.Progress) cursor.SetProgressEvent(nullptr, [h](TObject*, Word percent) { h->CallbackProgress(percent); });
    if (wanted.Stepped)
      cursor.SetSteppedProgressEvent(
          nullptr, [h](TObject*, const String& step, Word percent) { h->CallbackSteppedProgress(step, percent); });
    if (wanted.Log) cursor.SetLogEvent(nullptr, [h](TObject*, const String& line) { h->CallbackLog(line); });
    if (wanted.DataLost)
      cursor.SetDataLostEvent(nullptr, [h](TObject*, Byte cause, const String& context, bool& doContinue,
                                           bool& stopAsking) { h->CallbackDataLost(cause, context, doContinue, stopAsking); });
  }
  ~TCursorCallbacks() {
    if (!TSafeObject::IsValid(&FCursor)) return;
    FCursor.SetProgressEvent(nullptr, nullptr);
    FCursor.SetSteppedProgressEvent(nullptr, nullptr);
    FCursor.SetLogEvent(nullptr, nullptr);
    FCursor.SetDataLostEvent(nullptr, nullptr);
  }
  TCursorCallbacks(const TCursorCallbacks&) = delete;
  TCursorCallbacks& operator=(const TCursorCallbacks&) = delete;

 private:
  TDataCursor& FCursor;
};

// Operations on a whole closed table run on an exclusive, writable cursor.
class TWholeTableMode {
 public:
  // An open cursor is left as it is: the operation refuses it.
  explicit TWholeTableMode(TDataCursor& cursor) : FCursor(cursor), FSaved(cursor.GetOpenOptions()) {
    if (cursor.GetActive()) return;
    TCursorOpenOptions options = FSaved;
    options.Exclusive = true;
    options.ReadOnly = false;
    cursor.SetOpenOptions(options);
  }
  ~TWholeTableMode() {
    if (!TSafeObject::IsValid(&FCursor) || FCursor.GetActive()) return;
    // The operation may have renamed the table: only the flags go back.
    TCursorOpenOptions options = FCursor.GetOpenOptions();
    options.Exclusive = FSaved.Exclusive;
    options.ReadOnly = FSaved.ReadOnly;
    FCursor.SetOpenOptions(options);
  }
  TWholeTableMode(const TWholeTableMode&) = delete;
  TWholeTableMode& operator=(const TWholeTableMode&) = delete;

 private:
  TDataCursor& FCursor;
  TCursorOpenOptions FSaved;
};

inline TTextCharSet CharSetFromText(const String& text) {
  const TCharSet set = TextToCharSet(text);
  TTextCharSet chars;
  for (size_t c = 0; c < 256; ++c)
    if (set.test(c)) chars.Include(Byte(c));
  return chars;
}

// What a create and an alter both give of the table, from its locale to the BLOB block size.
inline void ReadTableAttributes(TRemotePacket& request, TTableCreateParams& params) {
  params.LocaleId = request.ReadCardinal();
  params.UserMajorVersion = request.ReadWord();
  params.UserMinorVersion = request.ReadWord();
  params.Encrypted = request.ReadBool();
  params.Password = request.ReadText(255);
  params.Description = request.ReadText();
  params.IndexPageSize = request.ReadInteger();
  params.BlobBlockSize = request.ReadInteger();
}

// The text-index parameters of a create or alter; false when the request gave no stop-word list.
inline bool ReadTextParams(TCursorRequest& r, TStringList& stopWords, TTextCharSet& spaces, TTextCharSet& includes) {
  TRemotePacket& request = r.In;
  const Integer words = request.ReadInteger();
  // Every word takes at least its 4-byte length.
  if (words < -1 || size_t(words < 0 ? 0 : words) * 4 > request.Length()) r.Bad();
  for (Integer i = 0; i < words; ++i) stopWords.Add(request.ReadText());
  spaces = CharSetFromText(request.ReadText());
  includes = CharSetFromText(request.ReadText());
  return words >= 0;
}

// Field count and descriptors, secondary index count and the descriptors from the primary on,
// then the text-index descriptor (slot 31).
inline void ReadTableDescriptors(TCursorRequest& r, TTableCreateParams& params) {
  TRemotePacket& request = r.In;
  const Integer fieldCount = request.ReadWord();
  if (fieldCount > MaxDescriptorFields) r.Bad();
  std::vector<Byte> fields(size_t(fieldCount) * FieldDescSize);
  for (Integer i = 0; i < fieldCount; ++i) {
    const std::vector<Byte> image = r.Exact(FieldDescSize);
    std::copy(image.begin(), image.end(), fields.begin() + std::ptrdiff_t(i) * FieldDescSize);
  }
  params.Fields = DecodeFieldDescriptors(fields.data(), fieldCount);
  params.SecondaryCount = request.ReadByte();
  if (params.SecondaryCount + 2 > MaxIndexSlots) r.Bad();
  for (Integer slot = 0; slot <= params.SecondaryCount; ++slot)
    params.Indexes.push_back(ReadIndexDesc(r.Exact(IndexDescSize).data()));
  const std::vector<Byte> textIndex = r.Exact(IndexDescSize);
  params.Indexes.resize(31);
  params.Indexes.push_back(ReadIndexDesc(textIndex.data()));
}

}  // namespace cursorrequests
