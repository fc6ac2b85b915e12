// Trace records of a remote session's connection events.
#include "engine/core/DataEngine.h"
#include "engine/core/net/RemoteLink.h"
#include "platform/rtl/DateTime.h"

// Snapshots the link's settings into a record, adds the code, name and size of the packet just
// sent or received, and passes it to the trace handler.
void TRemoteLink::TraceEvent(Byte kind, Cardinal duration) {
  if (!RemoteTrace || !FOnTrace) return;
  TRemoteTraceRecord record;
  record.Time = Now();
  record.Kind = kind;
  record.Duration = duration;
  // The setting, not the traffic: Login enciphers its credentials even when this is false.
  record.Encrypted = FRemoteEncryption;
  record.Compression = FRemoteCompression;
  record.Host = RemoteHost;
  record.Address = RemoteAddress;
  record.Port = RemotePort;
  record.Service = RemoteService;
  record.User = RemoteUser;  // never the password
  // Kinds 0 to 2 match neither branch, so their codes and sizes stay 0.
  if (kind == 3) {
    record.RequestCode = FRequest.GetCode();
    record.RequestName = FEngine->GetRequestName(record.RequestCode);
    record.RequestSize = FRequest.Length();
  } else if (kind == 4) {
    // ReceiveResponse traces only after DecodeReply, so the header is already decoded here.
    record.ReplyCode = GetReplyCode();
    record.ReplyName = TDataEngine::GetErrorName(record.ReplyCode);
    record.ReplySize = FReply.Length();
  }
  DoTrace(record);
}
