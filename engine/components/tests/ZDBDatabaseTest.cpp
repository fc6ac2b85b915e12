/*
 * Checks how a database component finds its session, takes its names and shares one connection
 * between several uses. Each test builds its own named session, binds components to it by pointer
 * or by name, and opens them through the component or through the session's OpenDatabase, which
 * counts uses. "Memory" is a database name that opens without a directory. What happens on close
 * depends on the keep-connection settings, on whether the component is temporary, and on whether
 * it opened its data directory or was attached to one.
 */
#include "ComponentTestSupport.h"
#include "engine/components/ZDBDatabase.h"
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/text/PathRoutines.h"
#include "engine/core/net/Session.h"
#include "platform/os/testsupport/TestFolder.h"

namespace {

using ZDBDatabaseTest = ComponentsTest;

// Names take the build's own path delimiter.
TEST_F(ZDBDatabaseTest, NamesAndFolders) {
  const String path = NormalizePathDelimiters("C:/data");
  TZDBDatabase d(nullptr);
  EXPECT_EQ(d.GetSession(), GetDefaultSession());
  EXPECT_EQ(d.GetSessionName(), "Default");
  // A path is refused as a name and the name stays empty, while SetDirectory takes the same path.
  // The message shows the path with the build's delimiters, so the expected text is built from the
  // normalized form.
  EXPECT_EQ(DatabaseErrorText([&] { d.SetDatabaseName("C:/data"); }), "Database name '" + path + "' is not valid");
  EXPECT_EQ(d.GetDatabaseName(), "");
  d.SetDirectory("C:\\data\\");
  EXPECT_EQ(d.GetDirectory(), path);
  d.SetRemoteDatabase("  \\Sales\\ ");
  EXPECT_EQ(d.GetRemoteDatabase(), "Sales");
  EXPECT_EQ(DatabaseErrorText([&] { d.Open(); }), "Database name is missing");

  TZDBSession s(nullptr);
  s.SetSessionName("S");
  // No component has this name, so the session makes a temporary one. Here a path is accepted, and
  // it serves as both name and directory.
  TZDBDatabase* temporary = s.OpenDatabase("C:/data");
  EXPECT_TRUE(temporary->GetTemporary());
  EXPECT_EQ(temporary->GetDatabaseName(), path);
  EXPECT_EQ(temporary->GetDirectory(), path);
}

TEST_F(ZDBDatabaseTest, DuplicateNamesAndUnusedTemporaries) {
  TZDBSession s(nullptr);
  s.SetSessionName("S");
  s.SetKeepConnections(true);
  TZDBDatabase* temporary = s.OpenDatabase("Memory");
  // Keeping connections lets the temporary component stay with a use count of 0 after its only use
  // ends. That unused state is what the rename below depends on.
  s.CloseDatabase(temporary);
  ASSERT_EQ(temporary->GetUseCount(), 0);
  TZDBDatabase named(&s);
  named.SetDatabaseName("memory");  // the unused temporary one gives way
  // A count of 1 shows that the temporary component was removed, not merely hidden by the new
  // name. The temporary pointer must not be used from here on.
  EXPECT_EQ(s.GetDatabaseCount(), 1);
  EXPECT_EQ(s.FindDatabase("MEMORY"), &named);
  named.Open();
  TZDBDatabase second(&s);
  // This name belongs to a component that is not a temporary one, so it is not displaced. The
  // comparison ignores case: "Memory" collides with "memory".
  EXPECT_EQ(DatabaseErrorText([&] { second.SetDatabaseName("Memory"); }), "Database name 'Memory' already exists");
  EXPECT_EQ(DatabaseErrorText([&] { named.SetKeepTablesOpen(false); }),
            "Cannot perform this operation on an open database");
  named.Close();
}

TEST_F(ZDBDatabaseTest, ADatabaseOutlivingItsSessionFollowsTheDefault) {
  auto s = std::make_unique<TZDBSession>(nullptr);
  s->SetSessionName("S");
  TZDBDatabase d(nullptr);
  d.SetSessionName("S");
  d.SetDatabaseName("Mem");
  d.SetDatabaseName("Memory");
  d.Open();
  ASSERT_EQ(d.GetSession(), s.get());
  // The session is destroyed while the database is still open on it. The database must be closed
  // and rebound at that moment, or it would keep a dangling session pointer.
  s.reset();
  EXPECT_FALSE(d.GetConnected());
  EXPECT_EQ(d.GetSession(), GetDefaultSession());
  EXPECT_EQ(d.GetSessionName(), "");
}

}  // namespace

namespace {

using ZDBDatabaseUseTest = ComponentsTest;

TEST_F(ZDBDatabaseUseTest, OpeningByNameCountsUsesUntilTheLastClose) {
  TZDBSession s(nullptr);
  s.SetSessionName("S");
  s.SetKeepConnections(false);
  TZDBDatabase* first = s.OpenDatabase("Memory");
  TZDBDatabase* second = s.OpenDatabase("memory");
  ASSERT_EQ(first, second);
  EXPECT_EQ(first->GetUseCount(), 2);
  s.CloseDatabase(first);
  EXPECT_TRUE(first->GetConnected());
  s.CloseDatabase(first);  // the last use frees a temporary component
  EXPECT_EQ(s.FindDatabase("Memory"), nullptr);

  TZDBDatabase named(&s);
  named.SetDatabaseName("Memory");
  // Without this the last close would leave the component connected, as the final part of this
  // test shows.
  named.SetKeepConnection(false);
  EXPECT_EQ(s.OpenDatabase("Memory"), &named);
  s.OpenDatabase("Memory");
  s.CloseDatabase(&named);
  s.CloseDatabase(&named);  // a component of its own is closed, not freed
  EXPECT_FALSE(named.GetConnected());
  EXPECT_EQ(s.FindDatabase("Memory"), &named);

  named.SetKeepConnection(true);
  s.OpenDatabase("Memory");
  s.CloseDatabase(&named);
  EXPECT_TRUE(named.GetConnected());
  named.SetKeepConnection(false);  // switched off while unused: closes
  EXPECT_FALSE(named.GetConnected());
}

TEST_F(ZDBDatabaseUseTest, Transactions) {
  TZDBSession s(nullptr);
  s.SetSessionName("S");
  TZDBDatabase d(&s);
  d.SetDatabaseName("Memory");
  const String closed = "Cannot perform this operation on a closed database";
  EXPECT_EQ(DatabaseErrorText([&] { d.Commit(); }), closed);
  EXPECT_EQ(DatabaseErrorText([&] { d.StartTransaction(); }), closed);
  EXPECT_EQ(DatabaseErrorText([&] { d.Rollback(); }), closed);
  EXPECT_FALSE(d.InTransaction());

  d.Open();
  EXPECT_EQ(DatabaseErrorText([&] { d.Commit(); }), "Database 'Memory' has no active transaction");
  EXPECT_EQ(DatabaseErrorText([&] { d.Rollback(); }), "Database 'Memory' has no active transaction");
  d.StartTransaction();
  EXPECT_TRUE(d.InTransaction());
  EXPECT_EQ(DatabaseErrorText([&] { d.StartTransaction(); }), "Database 'Memory' already has an active transaction");
  d.Commit();
  EXPECT_FALSE(d.InTransaction());
  d.StartTransaction();
  d.Rollback();
  EXPECT_FALSE(d.InTransaction());
  d.Close();
}

TEST_F(ZDBDatabaseUseTest, AnAttachedDatabaseOnlyLetsGoWhenClosed) {
  TZDBSession s(nullptr);
  s.SetSessionName("S");
  s.Open();
  // The directory is opened through the engine session, so that session and not the component is
  // responsible for closing it.
  TDataDirectory* directory = s.GetEngineSession()->OpenDataDirectory("Memory", String(), false, false, false);
  {
    TZDBDatabase d(nullptr);
    d.AttachDataDirectory(directory);
    EXPECT_TRUE(d.IsAttached());
    EXPECT_TRUE(d.GetConnected());
    EXPECT_EQ(d.GetDatabaseName(), "Memory");
    // Closing an attached component only drops its link. The transaction started below would fail
    // if the directory had been closed with it.
    d.Close();
    EXPECT_FALSE(d.IsAttached());
  }
  // Still open for the session that opened it.
  directory->StartTransaction(false);
  EXPECT_TRUE(directory->InTransaction());
  directory->RollbackTransaction(false);
  s.GetEngineSession()->CloseDataDirectory(directory, false);
}

}  // namespace

namespace {

using ZDBDatabaseLoadTest = ComponentsTest;

TEST_F(ZDBDatabaseLoadTest, LoadingStoresNamesAndBindsWhenDone) {
  TZDBSession s(nullptr);
  s.SetSessionName("S");
  TZDBDatabase d(nullptr);
  d.BeginLoading();
  d.SetSessionName("S");
  d.SetDatabaseName("Memory");
  EXPECT_EQ(d.GetSession(), GetDefaultSession());  // only stored while loading
  d.EndLoading();
  EXPECT_EQ(d.GetSession(), &s);
  // Binding to a session by name does not activate it, and without a stored request to connect the
  // database stays closed.
  EXPECT_FALSE(s.GetActive());
  EXPECT_FALSE(d.GetConnected());

  TestFolder folder;
  TZDBDatabase opened(nullptr);
  opened.BeginLoading();
  opened.SetSessionName("S");
  opened.SetDatabaseName("Data");
  opened.SetDirectory(folder.Path() + "\\");
  // The request to connect comes before EndLoading. Once loading ends the database is open, and
  // its session has been activated along with it.
  opened.SetConnected(true);
  opened.EndLoading();
  EXPECT_TRUE(s.GetActive());
  EXPECT_TRUE(opened.GetConnected());
  EXPECT_EQ(opened.GetDirectory(), NormalizePathDelimiters(folder.Path()));
  opened.Close();
}

}  // namespace
