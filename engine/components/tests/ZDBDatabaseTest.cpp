#include "ComponentTestSupport.h"
#include "engine/components/ZDBDatabase.h"
#include "engine/core/PathRoutines.h"

namespace {

using ZDBDatabaseTest = ComponentsTest;

// Names take the build's own path delimiter.
TEST_F(ZDBDatabaseTest, NamesAndFolders) {
  const String path = NormalizePathDelimiters("C:/data");
  TZDBDatabase d(nullptr);
  EXPECT_EQ(d.GetSession(), GetDefaultSession());
  EXPECT_EQ(d.GetSessionName(), "Default");
  EXPECT_EQ(DatabaseErrorText([&] { d.SetDatabaseName("C:/data"); }), "Database name '" + path + "' is not valid");
  EXPECT_EQ(d.GetDatabaseName(), "");
  d.SetDirectory("C:\\data\\");
  EXPECT_EQ(d.GetDirectory(), path);
  d.SetRemoteDatabase("  \\Sales\\ ");
  EXPECT_EQ(d.GetRemoteDatabase(), "Sales");
  EXPECT_EQ(DatabaseErrorText([&] { d.Open(); }), "Database name is missing");

  TZDBSession s(nullptr);
  s.SetSessionName("S");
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
  s.CloseDatabase(temporary);
  ASSERT_EQ(temporary->GetUseCount(), 0);
  TZDBDatabase named(&s);
  named.SetDatabaseName("memory");  // the unused temporary one gives way
  EXPECT_EQ(s.GetDatabaseCount(), 1);
  EXPECT_EQ(s.FindDatabase("MEMORY"), &named);
  named.Open();
  TZDBDatabase second(&s);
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
  s.reset();
  EXPECT_FALSE(d.GetConnected());
  EXPECT_EQ(d.GetSession(), GetDefaultSession());
  EXPECT_EQ(d.GetSessionName(), "");
}

}  // namespace
