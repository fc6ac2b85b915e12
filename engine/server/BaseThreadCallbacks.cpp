// Server callbacks of the connection thread: the question goes out as a reply with result code
// 11284, and the client's requests are served nested until its answer arrives.
#include "engine/core/codec/RequestCodes.h"
#include "engine/server/BaseThread.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/ScopeExit.h"

// The stack lets a callback raised by a nested request save its own reply above this one. The
// finished flag travels with its packet, because the fresh packet starts unfinished.
void TBaseThread::SaveReply() {
  FSavedReplies.push_back(TSavedReply{std::move(FReply), FReplyFinished});
  FReply = TRemotePacket();
  FReplyFinished = false;
}

void TBaseThread::RestoreReply() {
  ZDB_ASSERT(!FSavedReplies.empty());  // enforced by Callback, which saves before it restores
  if (FSavedReplies.empty()) return;
  FReply = std::move(FSavedReplies.back().Reply);
  FReplyFinished = FSavedReplies.back().Finished;
  FSavedReplies.pop_back();
}

// Nested requests are dispatched on the same thread, inside the handler that asked. One of them
// may raise a callback of its own and re-enter this loop, so everything the outer request needs
// must be saved by Callback beforehand.
Integer TBaseThread::ServeUntilCallbackResponse() {
  Integer result = ReceiveNothing;
  while (!GetTerminated() && GetConnected()) {
    result = ReceiveRequest();
    if (result != ReceiveComplete) break;
    try {
      UnpackRequest();
    } catch (...) {
      // The stream can't be trusted after a packet that does not decode.
      CloseConnection();
      return ReceiveBad;
    }
    // The answer is left unread in FRequest, where the callback's readAnswer picks it up.
    if (FRequestCode == REQUEST_CALLBACKRESPONSE) break;
    // The callback packet was finished before this loop began; the flag is cleared so that the
    // nested request builds its reply anew.
    FReplyFinished = false;
    DispatchRequest(FRequestCode);
    // A ping gets no reply here either: the last packet built is the callback itself.
    if (FRequestCode == REQUEST_PING || GetTerminated() || !GetConnected()) continue;
    // SendReply finishes a packet without sending it, so the nested reply goes out here. After a
    // failed send the connection is closed, which ends the loop at its next check.
    if (!SendBuffer()) CloseConnection();
  }
  return result;
}

void TBaseThread::Callback(Word kind, const std::function<void()>& writeItems,
                           const std::function<void()>& readAnswer) {
  // Reply, request and request code are all set aside before anything is written, since both the
  // callback and the requests served during the wait reuse these fields.
  SaveReply();
  // The handler's own request stays readable: the nested requests arrive in a buffer of their own.
  TRemotePacket outerRequest = std::move(FRequest);
  FRequest = TRemotePacket();
  const Word outerCode = FRequestCode;
  // Runs on every way out, including an exception from writeItems or readAnswer. The answer must
  // therefore be read inside readAnswer: after the return, FRequest is the handler's own request
  // again.
  TScopeExit restore([&] {
    FRequest = std::move(outerRequest);
    FRequestCode = outerCode;
    RestoreReply();
  });

  SetResultCode(ZDB_REMOTECALLBACK);
  BeginReply();
  FReply.WriteWord(kind);
  if (writeItems) writeItems();
  SendReply();
  // A packet cut off halfway would garble every later one: the connection ends instead.
  if (!SendBuffer()) {
    CloseConnection();
    return;
  }
  // Kinds that pass no reader go out one way, and the handler carries on at once.
  if (!readAnswer) return;
  if (ServeUntilCallbackResponse() == ReceiveComplete) readAnswer();
}

bool TBaseThread::CallbackPassword() {
  bool retry = false;
  Callback(CallbackKindPassword, nullptr, [&] { retry = FRequest.ReadBool(); });
  return retry;
}

// The record stays out unless the client accepts it: without an answer the result is false.
// `recordLength` must not be negative, as it is cast to an unsigned length.
bool TBaseThread::CallbackFilter(const Byte* record, Integer recordLength, Integer value) {
  bool accepted = false;
  Callback(
      CallbackKindFilter,
      [&] {
        FReply.WriteValue(record, static_cast<Cardinal>(recordLength));
        FReply.WriteInteger(value);
      },
      [&] { accepted = FRequest.ReadBool(); });
  return accepted;
}

void TBaseThread::CallbackProgress(Word percent) {
  Callback(CallbackKindProgress, [&] { FReply.WriteWord(percent); }, nullptr);
}

// `abort` works both ways: its current value goes to the client, and the answer replaces it.
// Without an answer the caller's value stands; on a terminated thread it becomes true without
// asking.
void TBaseThread::CallbackStatementProgress(Word percent, bool& abort) {
  if (GetTerminated()) {
    abort = true;
    return;
  }
  Callback(
      CallbackKindStatementProgress,
      [&] {
        FReply.WriteWord(percent);
        FReply.WriteBool(abort);
      },
      [&] { abort = FRequest.ReadBool(); });
}

void TBaseThread::CallbackSteppedProgress(const String& status, Word percent) {
  Callback(
      CallbackKindSteppedProgress,
      [&] {
        FReply.WriteText(status);
        FReply.WriteWord(percent);
      },
      nullptr);
}

void TBaseThread::CallbackLog(const String& message) {
  Callback(CallbackKindLog, [&] { FReply.WriteText(message); }, nullptr);
}

void TBaseThread::CallbackDataLost(Byte cause, const String& context, bool& doContinue, bool& stopAsking) {
  if (GetTerminated()) {
    doContinue = false;
    return;
  }
  // Needed because `doContinue` may come in as true: if the connection ends during the wait, the
  // untouched true would pass for consent. With `answered` still false it is turned to false
  // below, while `stopAsking` keeps its value.
  bool answered = false;
  Callback(
      CallbackKindDataLost,
      [&] {
        FReply.WriteByte(cause);
        FReply.WriteText(context);
        FReply.WriteBool(doContinue);
        FReply.WriteBool(stopAsking);
      },
      [&] {
        doContinue = FRequest.ReadBool();
        stopAsking = FRequest.ReadBool();
        answered = true;
      });
  if (!answered) doContinue = false;
}

void TBaseThread::CallbackProcedureProgress(const String& status, Word percent, bool& abort) {
  if (GetTerminated()) {
    abort = true;
    return;
  }
  Callback(
      CallbackKindProcedureProgress,
      [&] {
        FReply.WriteText(status);
        FReply.WriteWord(percent);
        FReply.WriteBool(abort);
      },
      [&] { abort = FRequest.ReadBool(); });
}

// Both records are sent with the same `recordLength`, so each buffer must hold that many bytes.
// The action is 0 when the thread is terminated or no answer comes.
Byte TBaseThread::CallbackStreamError(const Byte* record, const Byte* otherRecord, Integer recordLength,
                                      Integer value, Byte flag, Byte secondFlag, const std::exception& error) {
  if (GetTerminated()) return 0;
  Byte action = 0;
  Callback(
      CallbackKindStreamError,
      [&] {
        FReply.WriteValue(record, static_cast<Cardinal>(recordLength));
        FReply.WriteValue(otherRecord, static_cast<Cardinal>(recordLength));
        FReply.WriteInteger(value);
        FReply.WriteByte(flag);
        // The error values follow directly, so the flag must be left out for clients that don't
        // expect it: version 41899 gets one flag, 41900 gets two.
        if (ClientVersion >= StreamErrorFlagVersion) FReply.WriteByte(secondFlag);
        WriteErrorValues(error);
      },
      [&] { action = FRequest.ReadByte(); });
  return action;
}
