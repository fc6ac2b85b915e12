// The handler table of the cursor requests and the table layout every open reply carries.
#include "engine/cursor/CursorRequestServer.h"

#include <vector>

#include "engine/core/DataEngine.h"
#include "engine/core/storage/DataFileFormat.h"
#include "engine/core/storage/DataTable.h"
#include "engine/core/FieldDescriptor.h"
#include "engine/core/storage/IndexFileFormat.h"
#include "engine/cursor/CursorRequestSupport.h"
#include "engine/cursor/CursorWire.h"
#include "engine/cursor/DataCursor.h"
#include "platform/rtl/Assert.h"

using namespace cursorrequests;

namespace {

// Dispatches cursor requests by code and writes the table layout that open replies carry. The
// handler lists are merged once into a table indexed by request code, pairing each handler with
// its catalogue entry, if there is one. Serve looks the code up, resolves the cursor and checks
// the user's right unless the request is on a database, and then runs the handler, which reads the
// remaining items and fills the reply.
struct TTableSlot {
  TCursorRequestHandler Handler = nullptr;
  const TWireRequest* Entry = nullptr;
  bool OnDatabase = false;
};

// Indexed by request code. Every catalogue entry has its handler; the few requests no client of
// ours sends (table exists, the partial BLOB reads and writes) have a handler alone.
class THandlerTable {
 public:
  // The handlers go in first, because the second loop asserts that each catalogue entry finds one.
  THandlerTable() {
    for (const auto* rows : {&CursorRecordHandlers(), &CursorBlockHandlers(), &CursorTableHandlers(),
                             &CursorMaintenanceHandlers(), &CursorBlobFilterHandlers()})
      for (const TCursorHandlerRow& row : *rows) Add(row);
    for (const TWireRequest& entry : CursorWireCatalogue()) {
      ZDB_ASSERT(Find(entry.Code) != nullptr);
      (void)entry;
    }
  }
  std::vector<Word> Codes() const {
    std::vector<Word> codes;
    for (size_t c = 0; c < FSlots.size(); ++c)
      if (FSlots[c].Handler) codes.push_back(Word(c));
    return codes;
  }
  const TTableSlot* Find(Word code) const {
    return code < FSlots.size() && FSlots[code].Handler ? &FSlots[code] : nullptr;
  }

 private:
  void Add(const TCursorHandlerRow& row) {
    // The table grows to the highest code seen: code 900 needs 901 slots. Codes in between keep a
    // null handler, which Find treats as not served.
    if (FSlots.size() <= row.Code) FSlots.resize(size_t(row.Code) + 1);
    TTableSlot& slot = FSlots[row.Code];
    ZDB_ASSERT(slot.Handler == nullptr);
    // The entry stays null for a code outside the catalogue; such a handler must not ask Sends or
    // Expects, which assert on it.
    slot = {row.Handler, FindCursorWireRequest(row.Code), row.OnDatabase};
  }

  std::vector<TTableSlot> FSlots;
};

const THandlerTable& Handlers() {
  // Built on first use, initialised only once even with several threads, and constant from then
  // on, so lookups need no lock.
  static const THandlerTable table;
  return table;
}

}  // namespace

bool TCursorRequestServer::Serves(Word code) { return Handlers().Find(code) != nullptr; }

std::vector<Word> TCursorRequestServer::Codes() { return Handlers().Codes(); }

void TCursorRequestServer::Serve(Word code) {
  const TTableSlot* slot = Handlers().Find(code);
  if (!slot) FHost.Fail(ZDB_REMOTEINVREQUEST);
  TCursorRequest r(FHost, FRequest, FReply, code, slot->Entry);
  if (!slot->OnDatabase) {
    // The cursor's handle is the first item of the request, so it must be read before the handler
    // takes over. The right is checked before the handler can do anything.
    TDataCursor& cursor = r.ReadObject<TDataCursor>();
    FHost.CheckRight(code, cursor.GetDatabase());
    r.SetCursor(cursor);
  }
  slot->Handler(r);
}

void TCursorRequestServer::WriteTableInformation(TCursorRequestHost& host, TRemotePacket& reply, TDataCursor& cursor) {
  TDataTable& t = *cursor.GetTable();
  const bool readOnly = t.IsReadOnly() || host.HasReadOnlyRights(cursor.GetDatabase());
  // A client below this version does not expect the password item, and sending it would shift
  // everything after it.
  const bool withPassword = host.GetClientVersion() >= TablePasswordClientVersion;
  String password;
  if (withPassword) {
    TTableHeaderImage header{};
    cursor.GetDataHeader(header, password);
  }
  WriteTableLayout(reply, t, readOnly, withPassword ? &password : nullptr);
}

// The items have no names in the packet, so their order and sizes are the format and must match
// what the client reads. A null password leaves that item out altogether.
void TCursorRequestServer::WriteTableLayout(TRemotePacket& p, TDataTable& t, bool readOnly, const String* password) {
  p.WriteBool(readOnly);
  p.WriteBool(t.GetReadOnlyFiles());
  p.WriteValue(t.GetDataHeader(), TableHeaderSize);
  if (password) p.WriteText(*password);
  const std::vector<Byte> fields = EncodeFieldDescriptors(t.GetDataFile()->GetFieldDescs());
  // Descriptors go out one item apiece: three fields make three items of FieldDescSize bytes.
  for (size_t i = 0; i < fields.size(); i += FieldDescSize) p.WriteValue(fields.data() + i, FieldDescSize);
  const std::vector<Byte> index = t.GetIndexFile()->GetRemoteHeader();
  p.WriteValue(index.data(), IndexHeaderSize);
  for (size_t i = IndexHeaderSize; i + IndexDescSize <= index.size(); i += IndexDescSize)
    p.WriteValue(index.data() + i, IndexDescSize);
  // A table without BLOB fields has no BLOB file: its header goes as zeros.
  static const Byte noBlobHeader[TableHeaderSize] = {};
  p.WriteValue(t.GetBlobHeader() ? t.GetBlobHeader() : noBlobHeader, TableHeaderSize);
}
