/*
 * Ties the engine's cursor request server to the harness: handles are resolved through the
 * harness's directory and cursor map, and callbacks travel on the connection whose request is
 * being served. Progress and log callbacks are sent without waiting, while data-loss and
 * stream-error callbacks block until the client answers or the wait ends. Every callback sent here
 * opens with a word giving its kind, and the items after it must keep their order.
 */
#include "engine/cursor/testsupport/CursorHarnessHost.h"

#include "engine/core/DataEngine.h"
#include "engine/core/EngineError.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/cursor/CursorWire.h"
#include "engine/cursor/testsupport/CursorHarness.h"

Int64 TCursorHarnessHost::GetClientVersion() const { return FHarness.Server.Version; }

void TCursorHarnessHost::RaiseError(Word code, const TEngineErrorContext& context) { RaiseEngineError(code, context); }

TSafeObject* TCursorHarnessHost::FindObject(Cardinal handle) {
  // The directory shares the lookup with the cursors and is tried first; an unknown handle gives
  // null.
  if (FHarness.ServerDir && handle == FHarness.ServerDir->GetHandle()) return FHarness.ServerDir;
  auto found = FHarness.Cursors.find(handle);
  return found == FHarness.Cursors.end() ? nullptr : found->second;
}

// Later requests find the cursor by this handle until FreeCursor removes and deletes it.
void TCursorHarnessHost::AdoptCursor(TDataCursor& cursor) { FHarness.Cursors[cursor.GetHandle()] = &cursor; }

void TCursorHarnessHost::FreeCursor(TDataCursor* cursor) {
  // The handle is read from the cursor, so the entry must go before the delete.
  FHarness.Cursors.erase(cursor->GetHandle());
  delete cursor;
}

TCursorRequestHost::TClientFilter TCursorHarnessHost::ClientFilter() {
  // Captures the harness rather than this: a host lives for one request, but a filter may be
  // called during later ones, when the harness knows the current connection.
  TCursorHarness* harness = &FHarness;
  return [harness](const Byte* record, Integer recordSize, Integer physicalRecord) {
    return harness->AskClientFilter(record, recordSize, physicalRecord);
  };
}

void TCursorHarnessHost::Send(const std::function<void(TRemotePacket&)>& items) {
  FConnection.Reply(ZDB_REMOTECALLBACK, items);
}

std::vector<std::vector<Byte>> TCursorHarnessHost::Answer(Integer waitMs) {
  TRemotePacket packet;
  TFakeRequest seen;
  if (!FConnection.ReadRequest(packet, seen, waitMs) || seen.Code != REQUEST_CALLBACKRESPONSE) return {};
  return seen.Items;
}

void TCursorHarnessHost::CallbackProgress(Word percent) {
  Send([&](TRemotePacket& p) { p.WriteWord(2), p.WriteWord(percent); });
}

void TCursorHarnessHost::CallbackSteppedProgress(const String& step, Word percent) {
  Send([&](TRemotePacket& p) { p.WriteWord(4), p.WriteText(step), p.WriteWord(percent); });
}

void TCursorHarnessHost::CallbackLog(const String& line) {
  Send([&](TRemotePacket& p) { p.WriteWord(5), p.WriteText(line); });
}

void TCursorHarnessHost::CallbackDataLost(Byte cause, const String& context, bool& doContinue, bool& stopAsking) {
  Send([&](TRemotePacket& p) {
    p.WriteWord(6), p.WriteByte(cause), p.WriteText(context), p.WriteBool(doContinue), p.WriteBool(stopAsking);
  });
  // Only an answer of exactly two one-byte items counts. Items 1 and 0 mean go on and keep asking;
  // a late or misshapen answer sets both flags to false, whatever they held before.
  const std::vector<std::vector<Byte>> answer = Answer(5000);
  // A client that does not answer gives the operation up.
  doContinue = answer.size() == 2 && answer[0].size() == 1 && answer[0][0] != 0;
  stopAsking = answer.size() == 2 && answer[1].size() == 1 && answer[1][0] != 0;
}

Byte TCursorHarnessHost::CallbackStreamError(const Byte* record, const Byte* otherRecord, Integer recordSize,
                                             Integer physicalRecord, Byte operation, bool retry,
                                             const std::exception& error) {
  TEngineErrorContext context;
  // Other exception types carry no engine context, so theirs is sent unfilled.
  if (const auto* e = dynamic_cast<const EZDBEngineError*>(&error)) {
    context.Table = e->ContextTable;
    context.Field = e->ContextField;
    context.Index = e->ContextIndex;
    context.Message = e->ContextMessage;
  }
  Send([&](TRemotePacket& p) {
    p.WriteWord(8);
    p.WriteValue(record, Cardinal(recordSize));
    p.WriteValue(otherRecord, Cardinal(recordSize));
    p.WriteInteger(physicalRecord);
    p.WriteByte(operation);
    // Sent only from ErrorActionRetryVersion on; an older client would take the extra item for the
    // start of the failure body.
    if (FHarness.Server.Version >= ErrorActionRetryVersion) p.WriteBool(retry);
    WriteFailureBody(p, context, FConnection.ClientVersion);
  });
  const std::vector<std::vector<Byte>> answer = Answer(5000);
  return answer.size() == 1 && answer[0].size() == 1 ? answer[0][0] : 0;
}
