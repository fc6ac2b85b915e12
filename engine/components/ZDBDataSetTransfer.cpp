// Import, export and the record streams of an engine dataset: the table and the query hand
// them the cursor to work on.
#include <deque>
#include <vector>

#include "engine/components/ZDBDataSet.h"
#include "engine/cursor/DataCursor.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Streams.h"

namespace detail {
namespace {

// Upper limit on the columns of one transfer; the list loops stop there without an error.
constexpr size_t MaxTransferFields = 1024;

}  // namespace
}  // namespace detail

// With a header line the list stays empty and Fields is not looked at; ImportTable gets HeaderLine
// and the empty list instead.
void TZDBDataSet::ImportFromFile(TDataCursor* Cursor, const String& FileName, char Delimiter, bool HeaderLine,
                                 TStrings* Fields, const String& DateFormat, const String& TimeFormat,
                                 char DecimalSeparator) {
  const bool active = GetActive();
  if (active) CheckBrowseMode();
  // Copies: the cursor's own descriptors may move while it writes.
  std::deque<TFieldDesc> copies;
  // These pointers aim into copies. A deque keeps its elements in place when it grows at the end,
  // whereas a vector could move them and leave the pointers dangling.
  std::vector<const TFieldDesc*> list;
  if (!HeaderLine) {
    if (Fields == nullptr) {
      for (Integer n = 1; n <= Cursor->GetFieldCount() && list.size() < detail::MaxTransferFields; ++n)
        list.push_back(&copies.emplace_back(*Cursor->GetFieldDesc(n)));
    } else {
      for (Integer i = 0; i < Fields->GetCount() && list.size() < detail::MaxTransferFields; ++i) {
        // A skipped column still takes a place as null, which keeps later columns aligned. For
        // names A, X, B with X not in the table, the list is A, null, B.
        const String name = Fields->Get(i);
        // A column for a field the table lacks is skipped.
        list.push_back(Cursor->FieldNameExists(name) ? &copies.emplace_back(*Cursor->GetFieldDescByName(name))
                                                     : nullptr);
      }
    }
  }
  // Set up before the events are hooked, so they are unhooked on failure too. An active dataset
  // then has its cursor position settled again, and Resync refetches its rows because the import
  // may have added some.
  TScopeExit after([this, Cursor, active] {
    ClearCursorEvents(Cursor);
    if (!active) return;
    CursorPosChanged();
    UpdateCursorPos();
    Resync(TResyncMode());
  });
  SetCursorEvents(Cursor, TZDBLongOperation::Import);
  Cursor->ImportTable(FileName.substr(0, 255), Delimiter, list, DateFormat, TimeFormat, DecimalSeparator, HeaderLine,
                      bool(OnImportProgress));
}

void TZDBDataSet::ExportToFile(TDataCursor* Cursor, const String& FileName, char Delimiter, bool HeaderLine,
                               TStrings* Fields, const String& DateFormat, const String& TimeFormat,
                               char DecimalSeparator) {
  const bool active = GetActive();
  if (active) CheckBrowseMode();
  std::deque<TFieldDesc> copies;
  std::vector<const TFieldDesc*> list;
  // Here the caller's list sets both the choice and the order of the columns; without one, the
  // fields go out in field number order, starting at 1.
  if (Fields != nullptr) {
    for (Integer i = 0; i < Fields->GetCount() && list.size() < detail::MaxTransferFields; ++i)
      list.push_back(&copies.emplace_back(*Cursor->GetFieldDescByName(Fields->Get(i))));
  } else {
    for (Integer n = 1; n <= Cursor->GetFieldCount() && list.size() < detail::MaxTransferFields; ++n)
      list.push_back(&copies.emplace_back(*Cursor->GetFieldDesc(n)));
  }
  // Unlike an import this leaves the rows as they were, so the cursor is put back in position
  // without a Resync.
  TScopeExit after([this, Cursor, active] {
    ClearCursorEvents(Cursor);
    if (!active) return;
    CursorPosChanged();
    UpdateCursorPos();
  });
  SetCursorEvents(Cursor, TZDBLongOperation::Export);
  Cursor->ExportTable(FileName.substr(0, 255), Delimiter, list, DateFormat, TimeFormat, DecimalSeparator, HeaderLine,
                      bool(OnExportProgress));
}

void TZDBDataSet::LoadTableFromStream(TDataCursor* Cursor, TStream* Stream) {
  const bool active = GetActive();
  if (active) CheckBrowseMode();
  TScopeExit after([this, Cursor, active] {
    ClearCursorEvents(Cursor);
    if (!active) return;
    CursorPosChanged();
    UpdateCursorPos();
    Resync(TResyncMode());
  });
  SetCursorEvents(Cursor, TZDBLongOperation::LoadFromStream);
  // The whole stream is held in memory and read from position 0, wherever the caller left it. An
  // empty stream skips the read and reaches the cursor as a block of size 0.
  std::vector<Byte> block(size_t(Stream->GetSize()));
  Stream->SetPosition(0);
  if (!block.empty()) Stream->ReadBuffer(block.data(), Int64(block.size()));
  Cursor->LoadFromStream(block.data(), Integer(block.size()), 0, bool(OnLoadFromStreamProgress), false);
}

void TZDBDataSet::SaveTableToStream(TDataCursor* Cursor, TStream* Stream) {
  const bool active = GetActive();
  if (active) CheckBrowseMode();
  TScopeExit after([this, Cursor, active] {
    ClearCursorEvents(Cursor);
    if (!active) return;
    CursorPosChanged();
    UpdateCursorPos();
  });
  SetCursorEvents(Cursor, TZDBLongOperation::SaveToStream);
  std::vector<Byte> block;
  // The block is complete before the stream is emptied, so a save that fails here leaves the
  // stream's former contents untouched.
  Cursor->SaveToStream(block, 0, bool(OnSaveToStreamProgress));
  Stream->SetSize(0);
  Stream->SetPosition(0);
  if (!block.empty()) Stream->WriteBuffer(block.data(), Int64(block.size()));
}
