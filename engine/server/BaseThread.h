#pragma once
// One client connection of a listener, served on a thread of its own: requests are received,
// unpacked and dispatched, replies built, compressed, enciphered and sent, failures answered and
// logged, and while the server waits for a client's answer to a callback, the client's other
// requests are served nested inside the waiting handler. The thread is kept in its listener's
// cache between connections.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/core/EngineError.h"
#include "engine/core/codec/RemotePacket.h"
#include "engine/core/sys/SafeObject.h"
#include "engine/server/ConnectionServer.h"
#include "platform/os/OsSocket.h"
#include "platform/rtl/Classes.h"

class TBaseSession;
class TBindServerSocket;
class TStrings;

// Largest packet, announced or inflated, before the connection has logged in: the connect and
// login requests need far less.
inline constexpr Cardinal MaxLoginPacketSize = 4096;

// From this client version a stream-load error callback carries a second flag.
inline constexpr Int64 StreamErrorFlagVersion = 41900;

// Results of receiving one request.
inline constexpr Integer ReceiveNothing = 0;   // nothing arrived within the session time-out
inline constexpr Integer ReceiveComplete = 1;  // a whole packet
inline constexpr Integer ReceiveBad = 2;       // a bad or broken packet

// Kinds of server callbacks.
inline constexpr Word CallbackKindPassword = 0;
inline constexpr Word CallbackKindFilter = 1;
inline constexpr Word CallbackKindProgress = 2;
inline constexpr Word CallbackKindStatementProgress = 3;
inline constexpr Word CallbackKindSteppedProgress = 4;
inline constexpr Word CallbackKindLog = 5;
inline constexpr Word CallbackKindDataLost = 6;
inline constexpr Word CallbackKindProcedureProgress = 7;
inline constexpr Word CallbackKindStreamError = 8;

class TBaseThread : public TObject {
 public:
  explicit TBaseThread(TConnectionServer* server);
  // Ends and joins the thread; the listener does so before it frees one.
  ~TBaseThread() override;

  // --- the thread, driven by its listener -------------------------------------------------------
  // Starts the thread one step below normal priority; it waits for its first connection.
  void Start(TBindServerSocket* listener);
  // Hands over one accepted connection.
  void Serve(OsSocket socket);
  // Ends the current connection and the thread.
  void Terminate();
  void WaitFor();
  bool GetTerminated() const { return FTerminated; }
  bool IsFinished() const { return FFinished; }
  Cardinal GetThreadId() const { return FThreadId; }
  // Connection threads running in this process.
  static Integer GetRunningCount();
  // When the current connection was handed over (milliseconds tick) while it has not logged in;
  // 0 once it has, or without a connection.
  uint64_t GetPendingSince() const { return FPendingSince; }
  // Its place in the order of accepts while it has not logged in; 0 otherwise.
  uint64_t GetPendingSerial() const { return FPendingSerial; }
  // Closes the connection if it is still the one of that serial waiting for its login: the
  // listener's way to make room for a new one. False when it has logged in or ended meanwhile.
  bool ClosePending(uint64_t serial);

  // --- per-connection state (reset by BeginConnection) --------------------------------------------
  TConnectionServer* const Server;
  TBaseSession* Session = nullptr;
  bool FirstRequest = true;  // neither the request nor the reply is enciphered while set
  bool CloseAfterReply = false;
  Int64 ClientVersion = 0;   // every version gate of this side reads it
  bool Encrypted = false;
  TCryptoContext CipherContext;
  Byte ReplyLevel = 0;
  String ClientAddress;
  String ClientName;
  Integer ClientProcess = 0;

  // --- requests ------------------------------------------------------------------------------------
  // The next value of the request; 15002 when it is missing or longer than `capacity`.
  Integer ReadValue(void* destination, size_t capacity);
  TRemotePacket& GetRequest() { return FRequest; }
  Word GetRequestCode() const { return FRequestCode; }
  // A 4-byte handle of a live engine object that belongs to this connection's session; 11308
  // for an unknown or foreign one.
  TSafeObject* ReadHandle();
  template <typename T>
  T* ReadObject() {
    T* object = dynamic_cast<T*>(ReadHandle());
    if (!object) RaiseInvalidRequest();
    return object;
  }
  [[noreturn]] void RaiseInvalidRequest();
  // 15002: a request whose items are not what its code needs.
  [[noreturn]] void RaiseBrokenRequest();
  // A 4-byte count and that many texts; a negative count is a broken request.
  std::vector<String> ReadTextList();
  static void WriteTextList(TRemotePacket& packet, const TStrings& list);

  // --- replies -------------------------------------------------------------------------------------
  // The success reply: result 0, then the items `writeItems` adds to the reply packet.
  template <typename F>
  void Reply(F&& writeItems) {
    BeginReply();
    SetResultCode(0);
    writeItems(FReply);
    SendReply();
  }
  // The success reply, or the failure reply when the items fail on the way; a failed statement's
  // text goes to the log with it.
  template <typename F>
  void ServeReply(F&& writeItems, const String& statementText = String()) {
    try {
      Reply(writeItems);
    } catch (const std::exception& e) {
      SendErrorReply(e, statementText);
    }
  }
  void SetResultCode(Word code) { FReply.SetCode(code); }
  void BeginReply();
  void WriteValue(const void* source, Cardinal length) { FReply.WriteValue(source, length); }
  TRemotePacket& GetReply() { return FReply; }
  // Finishes the reply packet: compression, header, padding, encryption.
  void SendReply();
  // Sends the finished reply; false unless every byte went out.
  bool SendBuffer();
  // The failure replies: an engine error with its context, and 11308 with an empty context.
  void SendErrorReply(const std::exception& error, const String& statementText);
  void SendInvalidRequestReply();
  // The eight texts and, for clients from 40900, line and column.
  void WriteErrorValues(const std::exception& error);
  bool RequireValidSession();
  bool RequireLogin();
  bool IsLoggedIn() const;
  // Safe from any thread: the connection's owner thread sees it end at its next wait.
  void CloseConnection();
  // Held by the connection's thread except while it waits for a request: another thread that holds
  // it (taken with try_lock only) knows the connection is waiting and starts no request meanwhile.
  std::mutex& RequestLock() { return FRequestLock; }
  bool GetConnected() const;

  // --- server callbacks ---------------------------------------------------------------------------------
  // Each asks the client and waits for its answer, serving the client's requests meanwhile;
  // without an answer the default of the kind holds. Kinds 2, 4 and 5 do not wait.
  bool CallbackPassword();
  bool CallbackFilter(const Byte* record, Integer recordLength, Integer value);
  void CallbackProgress(Word percent);
  void CallbackStatementProgress(Word percent, bool& abort);
  void CallbackSteppedProgress(const String& status, Word percent);
  void CallbackLog(const String& message);
  void CallbackDataLost(Byte cause, const String& context, bool& doContinue, bool& stopAsking);
  void CallbackProcedureProgress(const String& status, Word percent, bool& abort);
  Byte CallbackStreamError(const Byte* record, const Byte* otherRecord, Integer recordLength, Integer value,
                           Byte flag, Byte secondFlag, const std::exception& error);
  // Keep and bring back the reply under construction around a callback (nested callbacks stack).
  void SaveReply();
  void RestoreReply();
  // Serves requests until the callback's answer arrives: its receive result, 0 when none ran.
  Integer ServeUntilCallbackResponse();

  // --- log -------------------------------------------------------------------------------------------------
  // An entry with this connection's details: time, version, address, user, request, thread, session.
  TServerLogEntry MakeLogEntry(Byte category, Byte eventType, const String& message) const;
  void LogEvent(Byte category, Byte eventType, const String& message);
  // A failing log never disturbs the connection.
  void LogEvent(const TServerLogEntry& entry);

  // The most the request buffer of the current connection has held allocated.
  size_t GetLargestRequestBuffer() const { return FLargestRequest; }

 protected:
  virtual void ClientExecute();
  virtual void BeginConnection();
  virtual void EndConnection();
  // The base answers every code with the invalid-request reply.
  virtual void DispatchRequest(Word requestCode);
  // The guards and session requests both ports share: a second connect on one connection, ping,
  // connect, reconnect, the session check, login, the login check, logout. True when the request
  // was answered here; false leaves it to the port's own requests.
  bool DispatchSessionRequest(Word requestCode);
  // The session requests of a port; the base has none and answers the invalid-request reply.
  virtual bool HandleConnect();
  virtual bool HandleReconnect();
  virtual void HandleLogin();
  virtual void HandleLogout();

  Integer ReceiveRequest();
  void UnpackRequest();
  void ProcessRequest();

  // --- pieces of the session requests both ports share ---
  // The client's details of a connect or reconnect, kept in this connection's fields.
  void ReadClientDetails(bool withSessionId, Cardinal* sessionId);
  // A refusal: the entry is logged as a warning with that user and session, then the code is
  // answered with an empty body.
  void Refuse(Word code, Byte eventType, const String& message, const String& userName, Cardinal sessionId);
  // One condition a connect, reconnect or login must meet, and the refusal when it does not.
  // Conditions run in order and stop at the first that fails: later ones may take over a session.
  struct TAdmissionRule {
    std::function<bool()> Passes;
    Word Code;
    Byte EventType;
    const char* Message;
    bool NamesUser = false;  // the refusal's log entry names `user`
  };
  // False after refusing with the first rule that fails. `user` is asked only when a refusal names
  // it: on a reconnect the user is known once the session is taken over.
  bool Admit(std::initializer_list<TAdmissionRule> rules, Cardinal sessionId,
             const std::function<String()>& user = {});
  void ReplyEmpty();
  // The accepted connect's reply: session id, server version, the value 3 for newer clients and
  // the greeting.
  void ReplyConnected();
  // The login's enciphered block: user name, then password, each a length byte and its bytes.
  void ReadCredentials(String& userName, String& password);

 private:
  void Run();
  void ServeRequests();
  // Bytes received, waiting at most `timeoutMs` for the first: 0 when none came, -1 when the
  // connection ended.
  int64_t ReceiveSome(Byte* buffer, size_t count, Integer timeoutMs);
  // The wait for the next bytes: `waitMs`, cut to what is left of the login time; 0 when none is.
  Integer WaitLeftMs(Integer waitMs) const;
  bool LoginOverdue() const;
  void NoteRequestBuffer() { FLargestRequest = std::max(FLargestRequest, FRequest.Capacity()); }
  TPacketCodecSettings CodecSettings();
  TCryptoContext* PacketCipher() { return !FirstRequest && Encrypted ? &CipherContext : nullptr; }
  // Sends callback `kind` with the items `writeItems` adds; `readAnswer` (when given) reads the
  // client's answer from the request that ended the wait.
  void Callback(Word kind, const std::function<void()>& writeItems, const std::function<void()>& readAnswer);
  void LogInternalError(const char* prefix, const std::exception* error);

  TBindServerSocket* FListener = nullptr;
  std::thread FThread;
  std::mutex FStateLock;
  std::condition_variable FWake;
  bool FHasConnection = false;
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FFinished{false};
  std::atomic<Cardinal> FThreadId{0};

  mutable std::mutex FSocketLock;
  std::mutex FRequestLock;
  OsSocket FSocket;
  std::atomic<bool> FClosed{true};
  // Both cleared under FSocketLock.
  std::atomic<uint64_t> FPendingSince{0};
  std::atomic<uint64_t> FPendingSerial{0};
  uint64_t FLoginDeadline = 0;
  bool FLoginSeen = false;  // this connection has logged in
  // Bytes that arrived behind the last packet: the start of the next one.
  std::vector<Byte> FCarry;
  size_t FLargestRequest = 0;

  TRemotePacket FRequest;
  std::atomic<Word> FRequestCode = 0;  // other threads look at what the connection is doing
  TRemotePacket FReply;
  bool FReplyFinished = false;
  struct TSavedReply {
    TRemotePacket Reply;
    bool Finished;
  };
  std::vector<TSavedReply> FSavedReplies;
};
