// The engine component's hooks called as the engine calls them: triggers and record errors with
// stand-in record and database wrappers, custom function results, server procedures, the
// server events and the replaceable compressor.
#include <cstring>
#include <vector>

#include "ComponentTestSupport.h"
#include "engine/core/testsupport/ScopedEngineSettings.h"
#include "engine/core/testsupport/SmallTable.h"
#include "engine/components/ZDBDatabase.h"
#include "engine/components/ZDBHookWrappers.h"
#include "engine/components/ZDBParams.h"
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/EngineErrorCodes.h"
#include "engine/core/net/Session.h"
#include "engine/cursor/DataCursor.h"
#include "platform/rtl/ByteIO.h"

namespace {

// Stands for the dataset unit's trigger record: "field" assignments write one byte of the bound
// record buffer while editing, and EndEdit counts the posts.
class TFakeTriggerRecord : public TObject, public IZDBTriggerRecord {
 public:
  // Counts the wrappers constructed, so that a test can tell a reused wrapper from a new one. It
  // is shared by all instances and must be reset before each test.
  static inline Integer Made = 0;
  TFakeTriggerRecord() { ++Made; }
  // Keeps the buffer pointers without copying. Writes made through the wrapper land in the
  // caller's record, and the buffers must outlive the binding.
  void Bind(TDataCursor* Cursor, Integer RecordNo, bool TableLayout, Byte* Record, Byte* Old) override {
    BoundCursor = Cursor;
    BoundNo = RecordNo;
    Layout = TableLayout;
    Buffer = Record;
    OldBuffer = Old;
  }
  void BeginEdit() override { Editing = true; }
  void EndEdit() override {
    Editing = false;
    ++Ends;
  }
  bool IsEditing() const override { return Editing; }
  // The handle is this object's own address under another type. It may only be turned back with Of
  // and must not be used as a real TZDBRecord.
  TZDBRecord* GetTriggerRecord() override { return reinterpret_cast<TZDBRecord*>(this); }
  static TFakeTriggerRecord* Of(TZDBRecord* r) { return reinterpret_cast<TFakeTriggerRecord*>(r); }
  // A write outside an edit is dropped, so a changed byte in the buffer proves that the edit was
  // open when the handler ran.
  void SetByte(size_t at, Byte value) {
    if (Editing) Buffer[at] = value;
  }

  TDataCursor* BoundCursor = nullptr;
  Integer BoundNo = 0;
  bool Layout = false;
  Byte* Buffer = nullptr;
  Byte* OldBuffer = nullptr;
  bool Editing = false;
  Integer Ends = 0;
};

// Sets up an active engine with one session, an in-memory directory and a cursor that has a table
// name but is not opened. Tests call the engine's hooks with these directly. The wrapper factories
// are shared state, so they are installed for each test and put back afterwards.
struct ZDBEngineHooksTest : ComponentsTest {
  void SetUp() override {
    ComponentsTest::SetUp();
    TZDBHookWrapperFactories& f = ZDBHookWrapperFactories();
    f.NewRecord = [](TDataCursor*) -> std::unique_ptr<TObject> { return std::make_unique<TFakeTriggerRecord>(); };
    f.NewDatabase = [](TZDBSession* s, TDataDirectory*) { return new TZDBDatabase(s); };
    f.OpenRecordBlobs = [](TDataCursor*, Byte*) { ++BlobOpens; };
    TFakeTriggerRecord::Made = 0;
    BlobOpens = 0;
    GetEngine()->SetActive(true);
    Session = std::make_unique<TDataSession>(Engine());
    Dir = Session->OpenDataDirectory("Memory", "", false, false, false);
    Cursor = new TDataCursor(Dir, false);
    Cursor->SetTableName("orders");
    // Both buffers are zeroed and are not resized later, so their data pointers can be compared
    // with those the wrapper was bound to.
    Record.assign(16, 0);
    Old.assign(16, 0);
  }
  void TearDown() override {
    // The session goes first, while the factories and the base fixture's setup are still in place,
    // because the wrappers made for triggers hang on the session, its directory and its cursor.
    Session.reset();
    ZDBHookWrapperFactories() = TZDBHookWrapperFactories();
    ComponentsTest::TearDown();
  }
  // Fires one trigger as the engine would. Even kinds run before the change and odd ones after it:
  // 0 and 1 for insert, 2 and 3 for update, 4 and 5 for delete.
  void Trigger(Integer kind, Integer recordNo = 7) {
    Engine()->DoTrigger(kind, Session.get(), Old.data(), Record.data(), recordNo, Cursor, Dir);
  }
  // The cursor holds the wrapper as a plain TObject. The result is null until a trigger or a
  // record error has needed one.
  TFakeTriggerRecord* Wrapped() const { return dynamic_cast<TFakeTriggerRecord*>(Cursor->TriggerRecord.get()); }

  static inline Integer BlobOpens = 0;
  std::unique_ptr<TDataSession> Session;
  TDataDirectory* Dir = nullptr;
  TDataCursor* Cursor = nullptr;
  std::vector<Byte> Record, Old;
};

TEST_F(ZDBEngineHooksTest, WithoutTriggerHandlersNoWrapperIsMade) {
  for (Integer kind = 0; kind < 6; ++kind) Trigger(kind);
  Byte action = 0;
  Engine()->DoRecordError(1, Session.get(), action, Exception("x"), Record.data(), 7, Cursor, Dir);
  // With nobody to ask, a record error ends as daFail, and asking leaves no wrappers behind.
  EXPECT_EQ(action, daFail);
  EXPECT_FALSE(Session->TriggerSessionComponent);
  EXPECT_FALSE(Dir->TriggerDatabaseComponent);
  EXPECT_FALSE(Cursor->TriggerRecord);
  EXPECT_EQ(BlobOpens, 0);
}

TEST_F(ZDBEngineHooksTest, BeforeInsertChangesTheRecordWhichStaysInEditUntilTheAfterInsert) {
  TZDBEngine* e = GetEngine();
  TZDBSession* seenSession = nullptr;
  TZDBDatabase* seenDatabase = nullptr;
  String seenTable;
  e->BeforeInsertTrigger = [&](TObject* sender, TZDBSession* s, TZDBDatabase* d, const String& table,
                               TZDBRecord* r) {
    EXPECT_EQ(sender, e);
    seenSession = s;
    seenDatabase = d;
    seenTable = table;
    // Changes the record from inside the handler. Byte 3 reaches the buffer only if the wrapper
    // was already bound and in edit.
    TFakeTriggerRecord::Of(r)->SetByte(3, 42);
  };
  Trigger(0, -1);
  EXPECT_EQ(Record[3], 42);
  TFakeTriggerRecord* record = Wrapped();
  ASSERT_NE(record, nullptr);
  // The edit must stay open after the before trigger, since the after trigger is what ends it.
  EXPECT_TRUE(record->IsEditing());
  EXPECT_EQ(record->Buffer, Record.data());
  EXPECT_EQ(record->OldBuffer, Old.data());
  EXPECT_EQ(record->BoundNo, -1);
  EXPECT_TRUE(record->Layout);
  EXPECT_EQ(seenTable, "orders");
  ASSERT_NE(seenSession, nullptr);
  EXPECT_EQ(seenSession->GetEngineSession(), Session.get());
  // The session component is attached to the engine session that fired the trigger, so a handler
  // works in that session and not in one of its own.
  EXPECT_TRUE(seenSession->IsAttached());
  EXPECT_EQ(seenDatabase, Dir->TriggerDatabaseComponent.get());
  EXPECT_EQ(seenDatabase->GetOwner(), seenSession);

  Trigger(1, 7);
  // There is no after insert handler, yet the after trigger still closes the edit that the before
  // trigger left open.
  EXPECT_FALSE(record->IsEditing());
  EXPECT_EQ(record->Ends, 1);
  // The wrappers are kept: a second insert makes none.
  Trigger(0, -1);
  EXPECT_EQ(TFakeTriggerRecord::Made, 1);
  EXPECT_EQ(Session->TriggerSessionComponent.get(), seenSession);
  // Closed with the other sessions, the wrapper still stands for its engine session.
  seenSession->SetActive(false);
  Trigger(0, -1);
  EXPECT_EQ(seenSession->GetEngineSession(), Session.get());
}

TEST_F(ZDBEngineHooksTest, FailingTriggersGiveTheirErrorsAndEndTheEdit) {
  TZDBEngine* e = GetEngine();
  e->BeforeUpdateTrigger = [](TObject*, TZDBSession*, TZDBDatabase*, const String&, TZDBRecord*) {
    // A plain exception with no engine code. The engine must turn it into a trigger error that
    // names the table and keeps the original text.
    throw Exception("bad");
  };
  try {
    Trigger(2);
    FAIL() << "no error";
  } catch (const EZDBEngineError& err) {
    EXPECT_EQ(err.EngineErrorCode, ZDB_TRIGGERERROR);
    EXPECT_EQ(err.ContextTable, "orders");
    EXPECT_EQ(err.ContextMessage, "bad");
    EXPECT_NE(err.Message().find("An error occurred during a trigger on the table 'orders' - bad"), String::npos)
        << err.Message();
  }
  // No after trigger follows a failed before trigger, so the edit has to be ended on the way out,
  // exactly once.
  EXPECT_FALSE(Wrapped()->IsEditing());
  EXPECT_EQ(Wrapped()->Ends, 1);

  // An engine error travels on as it is.
  e->BeforeUpdateTrigger = [](TObject*, TZDBSession*, TZDBDatabase*, const String&, TZDBRecord*) {
    // The table differs from the cursor's "orders", so wrapping the error or rewriting its context
    // would show up below.
    Engine()->RaiseError(ZDB_KEYVIOL, TEngineErrorContext{.Table = "elsewhere"});
  };
  try {
    Trigger(2);
    FAIL() << "no error";
  } catch (const EZDBEngineError& err) {
    EXPECT_EQ(err.EngineErrorCode, ZDB_KEYVIOL);
    EXPECT_EQ(err.ContextTable, "elsewhere");
  }
  // An after trigger's failure is a trigger error too.
  e->AfterDeleteTrigger = [](TObject*, TZDBSession*, TZDBDatabase*, const String&, TZDBRecord*) {
    // An exception from the standard library, not from the platform's own classes, is converted in
    // the same way.
    throw std::runtime_error("gone");
  };
  EXPECT_EQ(EngineErrorCodeOf([&] { Trigger(5); }), ZDB_TRIGGERERROR);
}

TEST_F(ZDBEngineHooksTest, UpdatesAndDeletesOpenTheBlobsOfTablesThatHaveThem) {
  TZDBEngine* e = GetEngine();
  e->AfterUpdateTrigger = [](TObject*, TZDBSession*, TZDBDatabase*, const String&, TZDBRecord*) {};
  // The cursor's table is not open: it has no BLOB fields.
  Trigger(2);
  // A handler for the update's after trigger alone is enough for a wrapper to be made here,
  // although the before trigger has nothing to call.
  EXPECT_EQ(BlobOpens, 0);
  // No before handler: nothing is bound or put in edit.
  EXPECT_FALSE(Wrapped()->IsEditing());

  for (bool withBlob : {false, true}) {
    const String name = withBlob ? "notes" : "plain";
    // The created table is closed at once, so that the cursor opens it by name for itself.
    Dir->CloseTable(Dir->CreateTable(name, "", false, false, SmallTableParams(withBlob)));
    auto* cursor = new TDataCursor(Dir, false);
    cursor->SetTableName(name);
    cursor->OpenCursor();
    BlobOpens = 0;
    for (Integer kind : {0, 1, 2, 3, 4, 5})
      Engine()->DoTrigger(kind, Session.get(), Old.data(), Record.data(), 1, cursor, Dir);
    EXPECT_EQ(BlobOpens, withBlob ? 1 : 0) << name << ": only the update has a handler";
    // Adds a second handler without resetting the count, so the next round adds to the first.
    e->BeforeDeleteTrigger = [](TObject*, TZDBSession*, TZDBDatabase*, const String&, TZDBRecord*) {};
    for (Integer kind : {0, 1, 2, 3, 4, 5})
      Engine()->DoTrigger(kind, Session.get(), Old.data(), Record.data(), 1, cursor, Dir);
    // The first round opened the BLOBs once, for the after update. The second opens them twice,
    // for the after update and the before delete, which makes 3. A table without BLOB fields stays
    // at 0.
    EXPECT_EQ(BlobOpens, withBlob ? 3 : 0) << name;
    // Removed so that the table with BLOBs also begins with only the update handler.
    e->BeforeDeleteTrigger = nullptr;
  }
}

TEST_F(ZDBEngineHooksTest, UpdateErrorsKeepTheEditOnlyForARetry) {
  TZDBEngine* e = GetEngine();
  // The handler captures this by reference, so later calls in the test can choose another answer
  // without installing a new handler.
  TDataAction answer = daRetry;
  String seenMessage;
  e->OnUpdateError = [&](TObject*, TZDBSession* s, TZDBDatabase* d, const String& table, TZDBRecord* r,
                         const std::exception& error, TDataAction& action) {
    EXPECT_NE(s, nullptr);
    EXPECT_NE(d, nullptr);
    EXPECT_EQ(table, "orders");
    // The handler starts from daFail, so one that leaves the action alone lets the operation fail.
    EXPECT_EQ(action, daFail);
    seenMessage = error.what();
    TFakeTriggerRecord::Of(r)->SetByte(1, 9);
    action = answer;
  };
  Byte action = 0;
  Engine()->DoRecordError(1, Session.get(), action, Exception("locked"), Record.data(), 7, Cursor, Dir);
  EXPECT_EQ(action, daRetry);
  EXPECT_EQ(seenMessage, "locked");
  TFakeTriggerRecord* record = Wrapped();
  EXPECT_TRUE(record->IsEditing());
  EXPECT_EQ(record->Buffer, Record.data());
  // A record error comes with one buffer only, so the same one serves as both the current and the
  // old record.
  EXPECT_EQ(record->OldBuffer, Record.data());
  EXPECT_EQ(Record[1], 9);

  // The retried update's before trigger finds the record bound and editing.
  bool sawEditing = false;
  e->BeforeUpdateTrigger = [&](TObject*, TZDBSession*, TZDBDatabase*, const String&, TZDBRecord* r) {
    // Trigger passes Old as the old buffer. Finding Record there instead shows that the before
    // trigger kept the retry's binding and did not bind again, which would have lost the handler's
    // changes.
    sawEditing = TFakeTriggerRecord::Of(r)->IsEditing() && TFakeTriggerRecord::Of(r)->OldBuffer == Record.data();
  };
  Trigger(2);
  EXPECT_TRUE(sawEditing);
  Trigger(3);
  // The retried update's after trigger ends the edit, just as it does for an update that did not
  // fail.
  EXPECT_FALSE(record->IsEditing());

  for (TDataAction other : {daFail, daAbort}) {
    answer = other;
    Engine()->DoRecordError(1, Session.get(), action, Exception("locked"), Record.data(), 7, Cursor, Dir);
    EXPECT_EQ(action, Byte(other));
    // Without a retry no trigger will follow to close the edit, so it has to end within the error
    // hook itself.
    EXPECT_FALSE(record->IsEditing());
  }
  // Another kind's handler is not asked; the action stays daFail.
  Engine()->DoRecordError(3, Session.get(), action, Exception("x"), Record.data(), 7, Cursor, Dir);
  // The action was daAbort after the loop, so this also shows that the hook resets it before
  // looking for a handler.
  EXPECT_EQ(action, daFail);
}

TEST_F(ZDBEngineHooksTest, ServerProceduresTakeAndReturnTheSessionsParameters) {
  TZDBEngine* e = GetEngine();
  e->OnServerProcedure = [](TObject*, TZDBSession* s, const String& name) {
    // The procedure reads and writes the session component's parameter list. The hook fills the
    // list from the input block beforehand and copies it to the output block afterwards.
    TZDBParams* p = s->GetProcedureParams();
    EXPECT_EQ(name, "Double");
    p->ParamByName("In")->SetAsInteger(p->ParamByName("In")->GetAsInteger() * 2);
    p->AddParam()->SetName("Out");
    p->ParamByName("Out")->SetAsString("done");
  };
  TZDBParams input;
  input.AddParam()->SetName("In");
  input.ParamByName("In")->SetAsInteger(21);
  TParamBlock in, out;
  input.ToEngineRecord(in);
  TScopedEngineSettings settings(*e->GetDataEngine());
  settings.ServerEngine(false);
  // A client engine runs no procedures.
  Engine()->DoServerProcedure(Session.get(), "Double", in, out);
  EXPECT_TRUE(out.Params.empty());
  settings.ServerEngine(true);
  Engine()->DoServerProcedure(Session.get(), "Double", in, out);
  TZDBParams result;
  result.FromEngineRecord(out);
  // The whole list comes back, not just what the procedure added: "In", changed from 21 to 42, and
  // the new "Out".
  ASSERT_EQ(result.GetCount(), 2);
  EXPECT_EQ(result.ParamByName("In")->GetAsInteger(), 42);
  EXPECT_EQ(result.ParamByName("Out")->GetAsString(), "done");
}

TEST_F(ZDBEngineHooksTest, ServerEventsReachTheirHandlers) {
  TZDBEngine* e = GetEngine();
  TDataEngine* engine = e->GetDataEngine();
  TScopedEngineSettings settings(*engine);
  settings.ServerEngine(true);
  std::vector<String> calls;
  TObject marker;
  e->OnServerStart = [&](TObject*) { calls.push_back("start"); };
  e->OnServerConnect = [&](TObject*, bool enc, const String& address, TObject*& data) {
    calls.push_back("connect " + address + (enc ? " enc" : ""));
    // The handler's object is returned by DoServerConnect and handed back on logout by reference,
    // which lets the logout handler clear it.
    data = &marker;
  };
  e->OnServerLogout = [&](TObject*, TObject*& data) { data = nullptr; };
  e->OnServerLogCount = [](TObject*, Integer& count) { count = 5; };
  e->OnServerLogRecord = [](TObject*, Integer number, TLogRecord& r) { r[0] = Byte(number); };
  e->OnServerLogEvent = [&](TObject*, const TLogRecord& r) { calls.push_back("log " + std::to_string(r[1])); };
  e->OnServerScheduledEvent = [&](TObject*, const String& name, bool& completed) {
    completed = name == "nightly";
  };
  engine->DoServerStart();
  EXPECT_EQ(engine->DoServerConnect(true, "10.0.0.1"), &marker);
  TObject* data = &marker;
  engine->DoServerLogout(data);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(engine->DoServerLogCount(), 5);
  TServerLogRecord record{};
  // A leftover value in a byte that the handler does not touch, there to show that the hook clears
  // the record first.
  record[5] = 1;
  engine->DoServerLogRecord(3, record);
  EXPECT_EQ(record[0], 3);
  EXPECT_EQ(record[5], 0);  // zero-filled before the handler
  // Set only after DoServerLogRecord, which would have wiped it. The log handler reports this byte
  // as "log 8".
  record[1] = 8;
  engine->DoServerLogEvent(record);
  bool completed = false;
  engine->DoServerScheduledEvent("nightly", completed);
  EXPECT_TRUE(completed);
  // The order matters as well as the content. Only the start, connect and log event handlers add
  // to this list.
  EXPECT_EQ(calls, (std::vector<String>{"start", "connect 10.0.0.1 enc", "log 8"}));
  // Handlers cleared by the defaults: the hooks stay and do nothing.
  e->SetEngineDefaults();
  EXPECT_EQ(engine->DoServerLogCount(), 0);
}

TEST_F(ZDBEngineHooksTest, ClearingOnCompressGivesTheEngineItsOwnCompressorBack) {
  TZDBEngine* e = GetEngine();
  // Equal bytes compress well, so the size tells which compressor ran: the handler's gives 301
  // bytes, while the engine's own must give fewer than 300.
  const std::vector<Byte> data(300, 'a');
  Integer compressCalls = 0;
  // Our own "compressor": a marker byte and the bytes as they are.
  e->SetOnCompress([&](TObject*, const Byte* in, Integer size, Byte level, std::vector<Byte>& out) {
    ++compressCalls;
    EXPECT_EQ(level, 6);
    out.assign(1, 0xEE);
    out.insert(out.end(), in, in + size);
  });
  e->SetOnDecompress([](TObject*, const Byte* in, Integer size, std::vector<Byte>& out) {
    ASSERT_GT(size, 0);
    EXPECT_EQ(in[0], 0xEE);
    out.assign(in + 1, in + size);
  });
  std::vector<Byte> packed = Engine()->CompressBuffer(data.data(), Integer(data.size()), 6);
  EXPECT_EQ(compressCalls, 1);
  EXPECT_EQ(packed.size(), data.size() + 1);
  // Decompressing has to go through the matching handler, since only that one knows to skip the
  // marker byte.
  EXPECT_EQ(Engine()->DecompressBuffer(packed.data(), Integer(packed.size())), data);

  e->SetOnCompress(nullptr);
  e->SetOnDecompress(nullptr);
  // Clearing the handler must remove the hook itself. A hook left in place with nothing behind it
  // would keep the engine from using its own compressor.
  EXPECT_FALSE(Engine()->GetCompressionHooks().OnCompress);
  packed = Engine()->CompressBuffer(data.data(), Integer(data.size()), 6);
  // The count is still 1, so the second compression did not reach the old handler.
  EXPECT_EQ(compressCalls, 1);
  EXPECT_LT(packed.size(), data.size());
  EXPECT_EQ(Engine()->DecompressBuffer(packed.data(), Integer(packed.size())), data);

  // The defaults remove every handler-following hook.
  e->SetOnCompress([](TObject*, const Byte*, Integer, Byte, std::vector<Byte>&) {});
  e->SetOnCryptoReset([](TObject*, TCryptoContext&) {});
  e->SetEngineDefaults();
  EXPECT_FALSE(Engine()->GetCompressionHooks().OnCompress);
  EXPECT_FALSE(Engine()->GetCipherHooks().OnCryptoReset);
}

TEST_F(ZDBEngineHooksTest, TextIndexFiltersSeeTheEngineCalls) {
  TZDBEngine* e = GetEngine();
  e->SetOnTextIndexTokenFilter([](TObject*, const String& table, const String&, const String& token, bool& include) {
    // The answer depends on both table and token, so "the" is left out and "cat" kept only if the
    // engine's arguments arrive in the right order.
    include = !(table == "orders" && token == "the");
  });
  EXPECT_FALSE(Engine()->DoTextIndexTokenFilter("orders", "Notes", "the"));
  EXPECT_TRUE(Engine()->DoTextIndexTokenFilter("orders", "Notes", "cat"));
  e->SetOnTextIndexFilter([](TObject*, const String&, const String&, String& text) { text = "x" + text; });
  Integer length = 0;
  String held;
  // The text comes back as a pointer with a separate length, and held stays in scope while it is
  // read. The filter makes the 3 characters of "abc" into 4, so the length must be the new one.
  const char* out = Engine()->DoTextIndexFilter("orders", "Notes", "abc", 3, length, held);
  EXPECT_EQ(String(out, size_t(length)), "xabc");
}

}  // namespace
