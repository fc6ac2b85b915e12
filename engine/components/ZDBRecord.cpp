#include "engine/components/ZDBRecord.h"

TZDBRecord::TZDBRecord() : FRecordDataSet(new TZDBRecordDataSet(nullptr)) {}

TZDBRecord::~TZDBRecord() = default;

void TZDBRecord::Bind(TDataCursor* Cursor, Integer RecordNumber, bool TableLayout, TRecordBuffer Buffer,
                      TRecordBuffer OldBuffer) {
  FRecordDataSet->Bind(Cursor, RecordNumber, TableLayout, Buffer, OldBuffer);
  if (FRecordDataSet->GetActive())
    FRecordDataSet->Refresh();
  else
    FRecordDataSet->Open();
}

void TZDBRecord::BeginEdit() { FRecordDataSet->Edit(); }

void TZDBRecord::EndEdit() {
  if (FRecordDataSet->GetState() != dsEdit) return;
  if (FRecordDataSet->GetModified())
    FRecordDataSet->Post();
  else
    FRecordDataSet->Cancel();
}

bool TZDBRecord::IsEditing() const { return FRecordDataSet->GetState() == dsEdit; }
