#pragma once
// A loopback server for remote cursors: every request is decoded by the packet codec, checked
// against the wire catalogue and answered by the engine's cursor request server over the same
// folder, as the data server answers it. Tests may script callbacks before a reply or drop the
// connection.
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "engine/core/storage/DataDirectory.h"
#include "engine/core/net/Session.h"
#include "engine/core/testsupport/FakeRemoteServer.h"
#include "engine/cursor/DataCursor.h"

// The layout items of an open reply for a client of that server version (the table as it is here).
void WriteRemoteTableLayout(TRemotePacket& p, TDataTable& t, Int64 serverVersion);

class TCursorHarness {
 public:
  explicit TCursorHarness(const String& folder);
  ~TCursorHarness();

  // Connects a remote client session of a server of that version and opens "db" on it.
  void Connect(Int64 serverVersion = 42600);
  TDataCursor* NewRemoteCursor(const String& table, bool open = true);
  int Count(Word code) { return Server.Count(code); }

  // Runs before a request's reply; returns true when it answered (or dropped) itself.
  std::function<bool(TFakeConnection& c, TRemotePacket& request)> Before;

  TFakeRemoteServer Server;
  std::unique_ptr<TDataSession> ServerSession;
  TDataDirectory* ServerDir = nullptr;
  std::unique_ptr<TDataSession> Client;
  TDataDirectory* ClientDir = nullptr;
  // The server-side cursors by the handles the client holds.
  std::map<Cardinal, TDataCursor*> Cursors;
  // Requests and replies whose items strayed from the wire catalogue (written by the server thread).
  std::vector<String> Mismatches;
  // The items of the last reply the harness built.
  std::vector<std::vector<Byte>> GetLastReply();

 private:
  void Dispatch(TFakeConnection& c, TRemotePacket& request);
  void Serve(TFakeConnection& c, TRemotePacket& request, TRemotePacket& reply);
  TDataCursor* CursorOf(TRemotePacket& request);
  void CheckItems(Word code, bool isReply, const Byte* packet, Cardinal end, TDataCursor* cursor);
  friend class TCursorHarnessHost;
  std::mutex FReplyLock;
  std::vector<std::vector<Byte>> LastReply;
  // The connection of the request being served: callback filters ask the client through it.
  TFakeConnection* FConnection = nullptr;
  // A server-side callback filter: asks the client with a filter callback (kind 1).
  bool AskClientFilter(const Byte* record, Integer recordSize, Integer physicalRecord);
};
