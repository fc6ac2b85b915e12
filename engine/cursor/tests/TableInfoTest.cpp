// Table-level values of an open table and of a data header read while closed.
#include "engine/cursor/TableInfo.h"

#include <gtest/gtest.h>

#include "engine/core/storage/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/storage/DataFileFormat.h"
#include "engine/core/storage/DataTable.h"
#include "engine/core/net/Session.h"
#include "platform/os/testsupport/TestFolder.h"
#include "engine/core/testsupport/SmallTable.h"
#include "engine/core/testsupport/TestDatabase.h"

namespace {

// Checks the table-level getters against two kinds of source: an open table, and the raw bytes of
// a data header with no table behind them. A TTableInfoSource carries a table, a header image and
// a password, and one set of getters answers from whichever is there. With a table, its own values
// win over the password in the source; with a header alone, that password is the one returned.
TEST(TableInfoTest, OpenTableGivesItsCountsAndHeaderValues) {
  TestFolder folder;
  TTestDatabase db(folder.Path());
  TTableCreateParams params = SmallTableParams();
  params.Encrypted = true;
  params.Password = "Kelmar";
  TDataTable* t = db.Dir->CreateTable("notes", "", false, false, params);
  InsertSmallRow(*t, 1, "one", "a note");
  InsertSmallRow(*t, 2, "two");

  EXPECT_EQ(GetTablePhysicalRecordCount(*t), 2);
  EXPECT_EQ(GetTableIndexPageCount(*t), t->GetIndexFile()->GetPhysicalCount());
  EXPECT_GE(GetTableBlobBlockCount(*t), 1);
  // The third value is a password that must lose to the table's own, so getting "ignored" back
  // would show the wrong order of preference.
  const TTableInfoSource open{t, nullptr, "ignored"};
  EXPECT_EQ(GetTableDescription(open), "small");
  EXPECT_TRUE(GetTableEncrypted(open));
  EXPECT_EQ(GetTablePassword(open), "Kelmar");
  EXPECT_DOUBLE_EQ(GetTableLastUpdated(open), t->GetLastUpdated());
  EXPECT_GT(GetTableLastUpdated(open), 40000.0);  // a date of this century, not the raw stored value
  db.Dir->CloseTable(t);

  t = db.Dir->CreateTable("plain", "", false, false, SmallTableParams(false));
  EXPECT_EQ(GetTableBlobBlockCount(*t), 0);
  const TTableInfoSource plain{t, nullptr, ""};
  EXPECT_FALSE(GetTableEncrypted(plain));
  EXPECT_EQ(GetTablePassword(plain), "");
  db.Dir->CloseTable(t);
}

TEST(TableInfoTest, ClosedTableReadsTheHeader) {
  TTableHeaderImage image{};
  TDataHeader header(image.data());
  header.SetDescription("Kunden");
  // The header stores the date less LastUpdatedBias and the getter adds the bias back, so 45000.25
  // has to come out again.
  header.SetLastUpdatedRaw(45000.25 - LastUpdatedBias);
  header.SetEncrypted(true);
  const TTableInfoSource closed{nullptr, image.data(), "Kelmar"};
  EXPECT_EQ(GetTableDescription(closed), "Kunden");
  EXPECT_DOUBLE_EQ(GetTableLastUpdated(closed), 45000.25);
  EXPECT_TRUE(GetTableEncrypted(closed));
  EXPECT_EQ(GetTablePassword(closed), "Kelmar");

  // The first byte of the field is its length. The getter has to cap it, or it would read on into
  // the header values behind the description.
  image[DataHeaderDescription] = 200;  // a length past the 100 bytes the field holds
  EXPECT_EQ(GetTableDescription(closed).size(), size_t(MaxTableDescriptionLength));

  // With neither table nor header, the getters fall back to empty text, zero and false instead of
  // following a null pointer.
  const TTableInfoSource none{};
  EXPECT_EQ(GetTableDescription(none), "");
  EXPECT_EQ(GetTableLastUpdated(none), 0.0);
  EXPECT_FALSE(GetTableEncrypted(none));
  EXPECT_EQ(GetTablePassword(none), "");
}

}  // namespace
