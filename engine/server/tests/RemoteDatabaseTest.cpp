// Databases added and removed through a client's administration session: a folder filled by a
// local program becomes a server database whose tables remote sessions read, until it is removed.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "DataServerTestSupport.h"
#include "engine/core/EngineErrorCodes.h"
#include "engine/core/FieldDescriptor.h"
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/testsupport/EngineErrorCode.h"
#include "engine/cursor/DataCursor.h"
#include "engine/server/DatabaseRights.h"
#include "platform/os/OsFileSystem.h"
#include "platform/rtl/ByteIO.h"

using namespace dataservertest;

namespace {

// FillLocally stores ten times the row number, so the ids run 10, 20, 30 up to 500, with gaps that
// a failed lookup can aim at.
constexpr Integer Rows = 50;

// One integer column with a unique index on it. That index is what FindKey searches in the tests
// below.
TTableCreateParams ItemsTable() {
  TTableCreateParams p;
  TFieldDesc id;
  id.FieldNo = 1;
  id.FieldName = "Id";
  id.DataType = FIELD_TYPE_INTEGER;
  p.Fields = {id};
  TIndexDesc primary;
  primary.FieldCount = 1;
  // The index refers to the column by its FieldNo, 1, not by its place in Fields, which is 0.
  primary.FieldNumbers[0] = 1;
  primary.Unique = true;
  p.Indexes = {primary};
  return p;
}

// Fills the folder through a local session, as a program would before the server knows it.
void FillLocally(TDataEngine& engine, const String& folder) {
  OsCreateDirectory(folder);
  // The callers pass the clients' engine, so the server's engine has no part in making the folder.
  // The session ends with this function, before the folder is registered as a database.
  TDataSession local(&engine);
  TDataDirectory* dir = local.OpenDataDirectory("items", folder, false, false, false);
  TDataCursor items(dir, {.TableName = "items", .Exclusive = true});
  items.CreateTable(ItemsTable(), nullptr, TTextCharSet(), TTextCharSet(), false);
  items.OpenCursor();
  // The size is taken from the opened table, and the one buffer serves every row, which is why
  // each pass clears it first.
  std::vector<Byte> record(size_t(items.GetRecordSize()));
  for (Integer i = 1; i <= Rows; ++i) {
    items.ClearRecord(record.data());
    PutIntegerField(*items.GetFieldDesc(1), record.data(), i * 10);
    items.AppendRecord(record.data());
  }
  items.CloseCursor(true);
}

class RemoteDatabases : public ::testing::Test {
 protected:
  RemoteDatabases() {
    if (!h.ClientEngine.Active) h.ClientEngine.Activate("client.lck");
    if (!h.Engine.Active) h.Engine.Activate("zdb.lck");
    Admin = h.NewClient();
    // Administration has a port of its own. Port and encryption have to be set before Connect,
    // which uses them.
    Admin->GetLink().RemotePort = h.Server->GetAdminBoundPort();
    Admin->GetLink().SetRemoteEncryption(true);
    Admin->GetLink().Connect();
    Admin->GetLink().Login();
  }
  ~RemoteDatabases() override { Admin->GetLink().Logout(); }

  TServerHarness h;
  // Declared after the harness and so destroyed before it: the session goes while its engine and
  // the server still exist.
  std::unique_ptr<TDataSession> Admin;
};

TEST_F(RemoteDatabases, AFolderFilledLocallyIsServedToRemoteSessions) {
  const String folder = h.Folder / "filled";
  FillLocally(h.ClientEngine, folder);

  Admin->GetLink().AddRemoteDatabase("Stock", "filled before", folder);
  Admin->GetLink().AddRemoteUser("clerk", "pw", "", false, 10);
  // Rights are a bit mask with one bit per right, so the clerk gets reading and nothing else.
  Admin->GetLink().AddRemoteDatabaseUser("Stock", "clerk", 1u << RightRead);
  String description, directory;
  // Asked for in lower case although it was added as "Stock": database names are matched without
  // regard to case.
  ASSERT_TRUE(h.Config().GetDatabase("stock", description, directory));
  EXPECT_EQ(description, "filled before");
  EXPECT_EQ(directory, folder);

  auto clerk = h.NewClient("clerk", "pw");
  clerk->GetLink().Connect();
  clerk->GetLink().Login();
  // The folder argument stays empty, since the server's configuration knows where "Stock" lies.
  TDataDirectory* stock = clerk->OpenDataDirectory("Stock", "", false, false, false);
  TDataCursor items(stock, {.TableName = "items"});
  items.OpenCursor();
  EXPECT_EQ(items.GetRecordCount(), Rows);
  std::vector<Byte> probe(size_t(items.GetRecordSize())), found(probe.size());
  items.ClearRecord(probe.data());
  // 370 is the key of row 37. The value 371, tried afterwards, falls between 370 and 380, so
  // FindKey must report no match instead of settling for a neighbour.
  PutIntegerField(*items.GetFieldDesc(1), probe.data(), 370);
  ASSERT_TRUE(items.FindKey(probe.data(), found.data()));
  EXPECT_EQ(GetIntegerField(*items.GetFieldDesc(1), found.data()), 370);
  PutIntegerField(*items.GetFieldDesc(1), probe.data(), 371);
  EXPECT_FALSE(items.FindKey(probe.data(), found.data()));
  items.CloseCursor(true);
  clerk->GetLink().Logout();
}

TEST_F(RemoteDatabases, RefusalsRaiseTheServersErrorAndChangeNothing) {
  Admin->GetLink().AddRemoteDatabase("Stock", "first", h.Folder / "stock");
  // A folder below a plain file can never be made.
  const String file = h.Folder / "file.txt";
  std::fclose(std::fopen(file.c_str(), "w"));
  // Each case has one thing wrong. "STOCK" comes with an unused folder, so its name alone is
  // refused; "Other" is a free name, so its folder is. The code then tells which check refused.
  const struct {
    const char* Name;
    const char* Database;
    String Folder;
    Word Expected;
  } cases[] = {
      {"same name in other case", "STOCK", h.Folder / "other", ZDB_REMOTEDUPDB},
      {"folder that can't be made", "Other", file + "/sub", ZDB_REMOTEINVDB},
      {"reserved name", "Memory", h.Folder / "memory", ZDB_REMOTEINVDB},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(EngineErrorCodeOf([&] { Admin->GetLink().AddRemoteDatabase(c.Database, "", c.Folder); }), c.Expected);
  }
  String description, directory;
  ASSERT_TRUE(h.Config().GetDatabase("Stock", description, directory));
  // Both values are joined into one comparison, which shows that the refused "STOCK" replaced
  // neither the description nor the folder of the first entry.
  EXPECT_EQ(description + "|" + directory, "first|" + (h.Folder / "stock"));
  EXPECT_FALSE(h.Config().GetDatabase("Other", description, directory));
  // The session stays usable after a refusal.
  Admin->GetLink().AddRemoteDatabase("Other", "", h.Folder / "other");
  // Its earlier refusal left nothing behind that blocks the name, so "Other" can be added once its
  // folder can be made.
  EXPECT_TRUE(h.Config().GetDatabase("Other", description, directory));
}

TEST_F(RemoteDatabases, ARemovedDatabaseIsNoLongerServedAndItsFolderStays) {
  const String folder = h.Folder / "filled";
  FillLocally(h.ClientEngine, folder);
  Admin->GetLink().AddRemoteDatabase("Stock", "", folder);
  Admin->GetLink().AddRemoteDatabase("Other", "", h.Folder / "other");
  Admin->GetLink().AddRemoteUser("clerk", "pw", "", false, 10);
  // The right is granted before the removal, so the refusal further down comes from the missing
  // database and not from a missing right.
  Admin->GetLink().AddRemoteDatabaseUser("Stock", "clerk", 1u << RightRead);

  Admin->GetLink().DeleteRemoteDatabase("STOCK");
  String description, directory;
  EXPECT_FALSE(h.Config().GetDatabase("Stock", description, directory));
  EXPECT_TRUE(h.Config().GetDatabase("Other", description, directory));
  // Removal takes away the configuration entry; the table's file stays on disk.
  EXPECT_TRUE(OsFileExists(folder + "/items.dat"));
  auto clerk = h.NewClient("clerk", "pw");
  clerk->GetLink().Connect();
  clerk->GetLink().Login();
  // Connecting and logging in still work because the user outlives the database. The refusal comes
  // when the database is opened.
  EXPECT_EQ(EngineErrorCodeOf([&] { clerk->OpenDataDirectory("Stock", "", false, false, false); }), ZDB_REMOTENODB);
  clerk->GetLink().Logout();
  // Removing it again names no database: refused, the session stays usable.
  EXPECT_EQ(EngineErrorCodeOf([&] { Admin->GetLink().DeleteRemoteDatabase("Stock"); }), ZDB_REMOTENODB);
  Admin->GetLink().DeleteRemoteDatabase("Other");
  EXPECT_FALSE(h.Config().GetDatabase("Other", description, directory));
}

}  // namespace
