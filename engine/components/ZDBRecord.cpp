/*
 * Presents one engine record buffer, with its old counterpart, as an editable dataset record for
 * trigger and error handlers. Bind has to come before BeginEdit, and EndEdit closes the edit. The
 * free functions at the end build the record and database wrappers and open a trigger record's
 * BLOBs.
 */
#include "engine/components/ZDBRecord.h"

#include "engine/components/ZDBDatabase.h"
#include "engine/components/ZDBSession.h"
#include "engine/cursor/DataCursor.h"

TZDBRecord::TZDBRecord() : FRecordDataSet(new TZDBRecordDataSet(nullptr)) {}

TZDBRecord::~TZDBRecord() = default;

void TZDBRecord::Bind(TDataCursor* Cursor, Integer RecordNumber, bool TableLayout, TRecordBuffer Buffer,
                      TRecordBuffer OldBuffer) {
  // Binding goes first so that Refresh or Open already works on the new buffers.
  FRecordDataSet->Bind(Cursor, RecordNumber, TableLayout, Buffer, OldBuffer);
  if (FRecordDataSet->GetActive())
    FRecordDataSet->Refresh();
  else
    FRecordDataSet->Open();
}

void TZDBRecord::BeginEdit() { FRecordDataSet->Edit(); }

void TZDBRecord::EndEdit() {
  // Without an open edit there is nothing to post or cancel.
  if (FRecordDataSet->GetState() != dsEdit) return;
  if (FRecordDataSet->GetModified())
    FRecordDataSet->Post();
  else
    FRecordDataSet->Cancel();
}

bool TZDBRecord::IsEditing() const { return FRecordDataSet->GetState() == dsEdit; }

// --- the trigger wrappers of this library --------------------------------------------------------

std::unique_ptr<TObject> NewTriggerRecord(TDataCursor*) { return std::make_unique<TZDBRecord>(); }

TZDBDatabase* NewTriggerDatabase(TZDBSession* Session, TDataDirectory* Database) {
  auto* database = new TZDBDatabase(Session);
  database->AttachDataDirectory(Database);
  return database;
}

void OpenTriggerRecordBlobs(TDataCursor* Cursor, Byte* RecordBuffer) { Cursor->OpenTriggerBlobs(RecordBuffer, true); }
