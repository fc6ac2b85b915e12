#include "engine/cursor/ServedCursor.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "engine/core/storage/DataTable.h"
#include "engine/cursor/DataCursor.h"
#include "platform/rtl/ByteIO.h"

void TServedCursor::PutReplyPosition(TRemotePacket& packet) const {
  const TDataCursor& c = FCursor;
  const TCursorViewState& view = c.GetViewState();
  TDataTable& table = *c.GetTable();
  packet.WriteInteger(c.GetRecordNumber());
  packet.WriteInteger(view.HasCurrentRecord() ? view.PhysicalRecNo : 0);
  packet.WriteInteger(c.GetRecordCount());
  packet.WriteInteger(table.GetPhysicalRecordCount());
  packet.WriteInteger(table.GetDataFile()->GetLastAutoInc());
  packet.WriteDouble(table.GetDataFile()->GetLastUpdated());
  packet.WriteInteger(table.GetRecordCount());
  const Integer keySize = c.GetKeySize();
  // As long as the key, not the longest key: a reply carries several positions.
  std::vector<Byte> key(size_t(std::max<Integer>(keySize, 4)), 0);
  // The raw place, also off a record: the client sends it back as it came.
  if (c.IsPhysicalOrder())
    StoreI32(key.data(), view.PhysicalRecNo);
  else if (Integer(view.CurrentKey.size()) >= keySize)
    std::memcpy(key.data(), view.CurrentKey.data(), size_t(keySize));
  packet.WriteValue(key.data(), Cardinal(keySize));
  packet.WriteBool(view.AtBOF);
  packet.WriteBool(view.AtEOF);
}

void TServedCursor::ReadRequestPosition(TRemotePacket& packet) {
  // On the stack: a buffer this size comes from the allocator's shared arenas, which every
  // session of a busy server would queue for.
  std::array<Byte, KeyBufferSize> key{};
  packet.ReadValue(key.data(), Integer(key.size()));
  const bool bof = packet.ReadBool();
  const bool eof = packet.ReadBool();
  FCursor.Served().ClearInStep();
  FCursor.RestorePosition(key.data(), bof, eof);
}
