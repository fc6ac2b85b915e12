/*
 * Exercises the engine component that GetEngine() hands out: how its settings adjust or refuse
 * values, what activation locks, and how stopping or releasing it reaches sessions. Tests work on
 * that one shared object and often check a setting twice, on the component and on the inner engine
 * behind GetDataEngine(). Several expectations, such as a read lock count of 100, hold only if the
 * engine enters the test with its defaults. Handlers are set before the call that should fire
 * them.
 */
#include <functional>
#include <vector>

#include "ComponentTestSupport.h"

namespace {

using ZDBEngineTest = ComponentsTest;

TEST_F(ZDBEngineTest, SettingsTakeTheirRules) {
  TZDBEngine* e = GetEngine();
  struct Case {
    const char* what;
    std::function<void()> set;
    std::function<String()> get;
    String expected;
  };
  // Getters return text so that one loop can compare strings and numbers alike. A value below a
  // floor is raised (1000 becomes 32768, 3 becomes 16), while 101 and 0 are dropped and the
  // earlier values 1 and 100 stay. Those two rows therefore depend on no other row touching the
  // same setting.
  const std::vector<Case> cases = {
      {"extension gets its dot", [e] { e->SetTableDataExtension("dat"); }, [e] { return e->GetTableDataExtension(); },
       ".dat"},
      {"extension keeps its case", [e] { e->SetTableIndexExtension(".DAT"); },
       [e] { return e->GetTableIndexExtension(); }, ".DAT"},
      {"index buffer size has a floor", [e] { e->SetMaxTableIndexBufferSize(1000); },
       [e] { return std::to_string(e->GetMaxTableIndexBufferSize()); }, "32768"},
      {"data buffer count has a floor", [e] { e->SetMaxTableDataBufferCount(3); },
       [e] { return std::to_string(e->GetMaxTableDataBufferCount()); }, "16"},
      {"threshold above 100 ignored", [e] { e->SetTableFilterIndexThreshhold(101); },
       [e] { return std::to_string(e->GetTableFilterIndexThreshhold()); }, "1"},
      {"read lock count 0 ignored", [e] { e->SetTableMaxReadLockCount(0); },
       [e] { return std::to_string(e->GetTableMaxReadLockCount()); }, "100"},
      {"version is constant", [e] { e->SetEngineVersion("9"); }, [e] { return e->GetEngineVersion(); },
       "4.26 Build 3"},
  };
  for (const Case& c : cases) {
    c.set();
    EXPECT_EQ(c.get(), c.expected) << c.what;
  }
  // The engine object holds the same values.
  EXPECT_EQ(e->GetDataEngine()->GetOptions().TableDataExtension, ".dat");
  // Relies on what the loop left behind: the first row's extension and the third row's raised
  // buffer size.
  EXPECT_EQ(e->GetDataEngine()->GetLimits().MaxTableIndexBufferSize, 32768u);
  EXPECT_EQ(DatabaseErrorText([e] { e->SetTableBlobExtension(""); }), "A table file extension cannot be empty");
  EXPECT_EQ(e->GetTableBlobExtension(), ".blb");
}

TEST_F(ZDBEngineTest, AnActiveEngineRefusesChangesButNotTheSameValue) {
  TZDBEngine* e = GetEngine();
  bool started = false;
  e->OnStartup = [&](TObject*) { started = true; };
  e->SetActive(true);
  EXPECT_TRUE(started);
  EXPECT_TRUE(e->GetDataEngine()->Active);
  EXPECT_EQ(e->GetDataEngine()->Server, nullptr);  // a client engine runs no listener

  // Called with false, each setter passes the value already in force, here the default; with true,
  // a different one. If a default changes, its false arm becomes a real change and is refused, so
  // the two must be kept in step.
  const std::vector<std::function<void(bool change)>> setters = {
      [e](bool c) { e->SetTableDataExtension(c ? ".x" : ".dat"); },
      [e](bool c) { e->SetMaxTableIndexBufferSize(c ? 99999 : 65536); },
      [e](bool c) { e->SetEngineType(c ? etServer : etClient); },
      [e](bool c) { e->SetServerMainPort(c ? 1 : 12005); },
      [e](bool c) { e->SetLockFileName(c ? "x.lck" : "zdb.lck"); },
      [e](bool c) { e->SetTableMaxReadLockCount(c ? 5 : 100); },
  };
  for (size_t i = 0; i < setters.size(); ++i) {
    // An empty text means no error was raised. The same value goes first, since it has to pass
    // even while the engine runs.
    EXPECT_EQ(DatabaseErrorText([&] { setters[i](false); }), "") << i;
    EXPECT_EQ(DatabaseErrorText([&] { setters[i](true); }), "Cannot perform this operation when the engine is active")
        << i;
  }
  EXPECT_EQ(e->GetTableDataExtension(), ".dat");
  // This setting is not among the locked ones and can change while the engine is active.
  e->SetFilterRecordCounts(false);
  EXPECT_FALSE(e->GetFilterRecordCounts());
}

TEST_F(ZDBEngineTest, StoppingClosesSessionsAndRunsOnShutdown) {
  TZDBEngine* e = GetEngine();
  TZDBSession session(nullptr);
  session.SetSessionName("Work");
  session.Open();
  // Nobody started the engine or the default session here: opening any session brings up both.
  EXPECT_TRUE(e->GetActive());
  EXPECT_TRUE(GetDefaultSession()->GetActive());
  int shutdowns = 0;
  e->OnShutdown = [&](TObject*) { ++shutdowns; };
  e->SetActive(false);
  EXPECT_EQ(shutdowns, 1);
  EXPECT_FALSE(session.GetActive());
  EXPECT_FALSE(GetDefaultSession()->GetActive());
}

TEST_F(ZDBEngineTest, OneInstanceAtMostTwoReferences) {
  TZDBEngine* unit = GetEngine();
  EXPECT_EQ(unit->GetReferenceCount(), 1);
  TZDBEngine* placed = TZDBEngine::Create(nullptr);
  EXPECT_EQ(placed, unit);
  // The count goes from 1 to 2 with the first Create, which returns the existing object. A further
  // Create raises and must leave the count at 2.
  EXPECT_EQ(DatabaseErrorText([] { TZDBEngine::Create(nullptr); }), "An engine component already exists");
  EXPECT_EQ(unit->GetReferenceCount(), 2);
  placed->Release();
  EXPECT_EQ(GetEngine(), unit);
  EXPECT_EQ(unit->GetReferenceCount(), 1);
}

// Hears of the components it watches being freed.
class TFreeWatcher : public TComponent {
 public:
  TFreeWatcher() : TComponent(nullptr) {}
  int Freed = 0;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    // Counts removals without asking which component went, so the total covers every component
    // being watched.
    if (Operation == opRemove) ++Freed;
  }
};

TEST_F(ZDBEngineTest, TheLastReleaseStopsTheEngineAndFreesEverySession) {
  TFreeWatcher watcher;
  // On the heap because the engine frees it below; a session on the stack would be destroyed
  // twice.
  auto* session = new TZDBSession(nullptr);
  session->SetSessionName("Orphan");
  session->FreeNotification(&watcher);
  GetDefaultSession()->FreeNotification(&watcher);
  session->Open();
  GetEngine()->Release();  // the unit's own reference
  // One removal for "Orphan" and one for the default session. From here on the session pointer is
  // dangling, so only the watcher is asked.
  EXPECT_EQ(watcher.Freed, 2);
  EXPECT_FALSE(Engine()->Active);
  // The next use makes the unit's engine and default session again.
  ASSERT_NE(GetDefaultSession(), nullptr);
  EXPECT_EQ(GetDefaultSession()->GetSessionName(), "Default");
  EXPECT_EQ(GetEngine()->GetSessionCount(), 1);
  EXPECT_EQ(GetEngine()->GetReferenceCount(), 1);
}

TEST_F(ZDBEngineTest, SessionLookup) {
  TZDBEngine* e = GetEngine();
  ASSERT_NE(GetDefaultSession(), nullptr);
  EXPECT_EQ(GetDefaultSession()->GetSessionName(), "Default");
  // An empty name stands for the default session, and names match whatever their case. For an
  // unknown name FindSession returns null, while GetSession raises.
  EXPECT_EQ(e->FindSession(""), GetDefaultSession());
  EXPECT_EQ(e->FindSession("dEfAuLt"), GetDefaultSession());
  TZDBSession work(nullptr);
  work.SetSessionName("Work");
  EXPECT_EQ(e->GetSession("WORK"), &work);
  EXPECT_EQ(e->FindSession("X"), nullptr);
  EXPECT_EQ(DatabaseErrorText([e] { e->GetSession("X"); }), "Session name 'X' is not valid");
}

TEST_F(ZDBEngineTest, SessionNumbersReuseTheLowestFreeOne) {
  TZDBEngine* e = GetEngine();
  EXPECT_EQ(e->AllocSessionNumber(), 0);
  EXPECT_EQ(e->AllocSessionNumber(), 1);
  EXPECT_EQ(e->AllocSessionNumber(), 2);
  e->FreeSessionNumber(1);
  // Freeing -1 must change nothing, so the next number is still the freed 1 and not 3.
  e->FreeSessionNumber(-1);
  EXPECT_EQ(e->AllocSessionNumber(), 1);
  // Hands the numbers back, so that a later allocation can start from 0 again.
  for (Integer n : {0, 1, 2}) e->FreeSessionNumber(n);
}

TEST_F(ZDBEngineTest, DefaultsComeBackButTheStartupEventsStay) {
  TZDBEngine* e = GetEngine();
  int starts = 0;
  e->OnStartup = [&](TObject*) { ++starts; };
  e->SetEngineType(etServer);
  e->SetTableBlobTempExtension("tmp");
  e->SetServerName("other");
  e->SetFilterRecordCounts(false);
  e->SetEngineDefaults();
  EXPECT_EQ(e->GetEngineType(), etClient);
  // The reset has to reach the inner engine too, not just the component's own property.
  EXPECT_FALSE(e->GetDataEngine()->ServerEngine);
  EXPECT_EQ(e->GetTableBlobTempExtension(), ".blb");
  EXPECT_EQ(e->GetServerName(), "RIRADA");
  EXPECT_EQ(e->GetServerConfigFileName(), "rirada.scf");
  EXPECT_TRUE(e->GetFilterRecordCounts());
  ASSERT_TRUE(e->OnStartup);
}

}  // namespace
