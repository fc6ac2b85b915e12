#pragma once
// The component wrappers the engine hooks hand to event handlers in place of bare engine
// objects: a session component per engine session, a database component per engine database
// and a trigger record per cursor, each made on first need and kept with the object it wraps.
#include <memory>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Types.h"

class TDataCursor;
class TDataDirectory;
class TDataSession;
class TZDBDatabase;
class TZDBRecord;
class TZDBSession;

// The trigger record as the hooks drive it; TZDBRecord implements it.
class IZDBTriggerRecord {
 public:
  // Table layout: the record has the layout of the cursor's table.
  virtual void Bind(TDataCursor* Cursor, Integer RecordNo, bool TableLayout, Byte* RecordBuffer,
                    Byte* OldRecordBuffer) = 0;
  virtual void BeginEdit() = 0;
  // Posts a changed record into its buffer, cancels an unchanged one.
  virtual void EndEdit() = 0;
  virtual bool IsEditing() const = 0;
  // The record as handlers receive it.
  virtual TZDBRecord* GetTriggerRecord() = 0;

 protected:
  ~IZDBTriggerRecord() = default;
};

// The library's own wrappers; tests put stand-ins in their place.
TZDBDatabase* NewTriggerDatabase(TZDBSession* Session, TDataDirectory* Database);
std::unique_ptr<TObject> NewTriggerRecord(TDataCursor* Cursor);
void OpenTriggerRecordBlobs(TDataCursor* Cursor, Byte* RecordBuffer);

struct TZDBHookWrapperFactories {
  // A database component owned by Session and attached to Database, which it does not own.
  TZDBDatabase* (*NewDatabase)(TZDBSession* Session, TDataDirectory* Database) = NewTriggerDatabase;
  // A trigger record for the cursor: an object implementing IZDBTriggerRecord.
  std::unique_ptr<TObject> (*NewRecord)(TDataCursor* Cursor) = NewTriggerRecord;
  // Opens every BLOB field of the record buffer for reading.
  void (*OpenRecordBlobs)(TDataCursor* Cursor, Byte* RecordBuffer) = OpenTriggerRecordBlobs;
};

TZDBHookWrapperFactories& ZDBHookWrapperFactories();

// The wrappers, made on first need. Without a factory the database and the record are nullptr.
TZDBSession* TriggerSessionOf(TDataSession* Session);
TZDBDatabase* TriggerDatabaseOf(TZDBSession* SessionComponent, TDataDirectory* Database);
IZDBTriggerRecord* TriggerRecordOf(TDataCursor* Cursor);
