#pragma once
// Serves one cursor request: reads its items with bounds checks, runs the cursor operation of the
// same name on the client's cursor (moved to the client's position first) and writes the reply
// with the cursor's new state. Items are read and written in the order of the wire catalogue.
// What differs between servers (handles, rights, callbacks, the client's version) is the host's.
//
// CursorRequestServer.cpp holds the cursor, record, record-block, search, range, lock and index
// requests; CursorRequestServerTables.cpp the requests on a table as a whole; and
// CursorRequestServerBlobsFilters.cpp those on BLOB fields and filters.
#include "engine/core/net/RemotePacket.h"
#include "engine/cursor/CursorRequestHost.h"

class TDataCursor;
class TDataTable;

class TCursorRequestServer {
 public:
  TCursorRequestServer(TCursorRequestHost& host, TRemotePacket& request, TRemotePacket& reply)
      : FHost(host), FRequest(request), FReply(reply) {}

  // True for the codes Serve answers.
  static bool Serves(Word code);
  // Answers the request; failures raise the engine's error.
  void Serve(Word code);
  // The table's flags, headers and descriptors, as a remote cursor loads its layout.
  void WriteTableInformation(TDataCursor& cursor);
  // The same items for a table as it is: `readOnly` is the first flag, the password goes when
  // given (clients from 41600).
  static void WriteTableLayout(TRemotePacket& p, TDataTable& t, bool readOnly, const String* password);

 private:
  template <typename T>
  T& ReadObject();
  void ServeCursor(Word code, TDataCursor& cursor);
  void ServeTable(Word code, TDataCursor& cursor);
  void ServeBlobOrFilter(Word code, TDataCursor& cursor);
  void ApplyChangedBlobs(TDataCursor& cursor);

  TCursorRequestHost& FHost;
  TRemotePacket& FRequest;
  TRemotePacket& FReply;
};
