// A disk that fails to read a table's index file, met by each command that opens the table:
// the command fails with the engine's read error, and the index file stays as it was, with
// its secondary indexes and its primary key's uniqueness.
#include <gtest/gtest.h>

#include <functional>

#include "engine/core/DataEngine.h"
#include "engine/core/net/Session.h"
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/storage/DatabaseBackup.h"
#include "platform/os/OsFile.h"
#include "platform/os/OsFileSystem.h"
#include "platform/os/testsupport/ScopedFaultSeam.h"
#include "platform/os/testsupport/TestFolder.h"
#include "platform/os/testsupport/ToolRun.h"
#include "platform/rtl/StringList.h"
#include "tools/ZdbToolRecords.h"
#include "tools/ZdbToolRepair.h"
#include "tools/ZdbToolSql.h"

namespace {

// Searched for in both streams, since the commands differ in where they report it.
constexpr const char* ReadError = "Error reading from the table or backup file";

// Each helper runs one command in-process on the same folder and returns its exit code and text,
// so a test can set up, break and inspect the table through one interface.
class ZdbToolReadErrorTest : public ::testing::Test {
 protected:
  TToolRun Sql(const String& statement) {
    const std::vector<String> args = {Folder.Path(), "sql", statement};
    return CaptureToolRun([&](std::FILE* out, std::FILE* err) { return RunZdbSqlCommand(args, out, err); });
  }
  // Without an index name the argument is left out and the rows come in the command's default
  // order.
  TToolRun List(const String& index = "") {
    std::vector<String> args = {Folder.Path(), "list", "people"};
    if (!index.empty()) args.push_back(index);
    return CaptureToolRun([&](std::FILE* out, std::FILE* err) { return RunZdbRecordCommand(args, out, err); });
  }
  TToolRun Verify() {
    const std::vector<String> args = {Folder.Path(), "verify", "people"};
    return CaptureToolRun([&](std::FILE* out, std::FILE* err) { return RunZdbRepairCommand(args, out, err); });
  }
  // As zdbtool's backup command runs it: the folder's messages are its output.
  TToolRun Backup() {
    // Calls the engine directly and shapes the outcome like a tool run: messages go to Err, and a
    // false result becomes exit code 1. run is declared before the session, so the handler's
    // reference to it stays valid for as long as the session lives.
    TToolRun run;
    TDataSession session(Engine());
    TDataDirectory* dir = session.OpenDataDirectory("zdbtool", Folder.Path(), false, false, false);
    dir->SetMessageHandler([&](const String& text) { run.Err += text + "\n"; });
    TStringList tables;
    tables.Add("people");
    run.Code = BackupDatabase(*dir, Folder / "saved.bck", "", 6, tables, false, false) ? 0 : 1;
    return run;
  }
  // Returns an empty string if the file can't be opened. The caller must rule that out for its
  // first copy, or two failed reads would compare as equal.
  std::string IndexBytes() {
    OsFile f;
    if (!f.Open(Folder / "people.idx", OsOpenMode::OpenExisting, OsAccess::Read, OsShare::DenyNone)) return {};
    std::string bytes(size_t(f.GetSize()), '\0');
    f.ReadAt(0, bytes.data(), bytes.size());
    return bytes;
  }

  TestFolder Folder;
};

// Builds a table with a primary key and two secondary indexes, then runs every command once for
// each failing read, and at the end checks that the untouched index file still does its work.
TEST_F(ZdbToolReadErrorTest, AnIndexFileThatCantBeReadIsNeverMadeAnew) {
  for (const char* sql : {"CREATE TABLE people (id INTEGER, name VARCHAR(20), city VARCHAR(20), PRIMARY KEY (id))",
                          "CREATE INDEX byname ON people (name)", "CREATE INDEX bycity ON people (city)",
                          "INSERT INTO people VALUES (1, 'Ann', 'Oslo')", "INSERT INTO people VALUES (2, 'Bo', 'Lima')"})
    ASSERT_EQ(Sql(sql).Code, 0) << sql;
  const std::string before = IndexBytes();
  ASSERT_FALSE(before.empty());

  const struct {
    const char* label;
    std::function<TToolRun()> run;
  } commands[] = {
      {"list", [&] { return List(); }},
      {"select", [&] { return Sql("SELECT * FROM people"); }},
      {"verify", [&] { return Verify(); }},
      {"backup", [&] { return Backup(); }},
  };
  const struct {
    const char* label;
    // The fault strikes any read whose range covers this byte, however the engine sizes its reads.
    // For 512, a read of 1024 bytes from 0 fails, while one of 512 bytes from 0 ends at byte 511
    // and passes.
    uint64_t at;  // a byte of the read that fails
  } reads[] = {{"header", 0}, {"descriptors", 512}};
  for (const auto& command : commands) {
    for (const auto& read : reads) {
      const std::string label = std::string(command.label) + ", " + read.label;
      TToolRun r;
      {
        // The seam lives only in this block: the checks after it read people.idx themselves and
        // need a disk that works.
        TScopedFaultSeam seam([&](OsFileOp op, const std::string& name, uint64_t position, size_t count) {
          const bool hit = op == OsFileOp::Read && position <= read.at && read.at < position + count &&
                           TScopedFaultSeam::NameEndsWith(name, "people.idx");
          return hit ? OS_ERROR_IO_DEVICE : OS_ERROR_SUCCESS;
        });
        r = command.run();
        // Shows that the command really met the fault; otherwise the checks below would say
        // nothing about it.
        EXPECT_GT(seam.Failed(), 0) << label;
      }
      EXPECT_EQ(r.Code, 1) << label;
      EXPECT_NE((r.Err + r.Out).find(ReadError), std::string::npos) << label << "\n" << r.Err << r.Out;
      EXPECT_EQ(IndexBytes(), before) << label;
      EXPECT_FALSE(OsFileExists(Folder / "people.ibk")) << label;
    }
  }

  // The disk reads again: both secondary indexes order the rows, the key stays unique.
  const TToolRun byCity = List("bycity");
  ASSERT_EQ(byCity.Code, 0) << byCity.Err;
  // Lima belongs to id 2 and Oslo to id 1, so this order can't come from the order of insertion.
  EXPECT_LT(byCity.Out.find("Lima"), byCity.Out.find("Oslo")) << byCity.Out;
  const TToolRun byName = List("byname");
  ASSERT_EQ(byName.Code, 0) << byName.Err;
  EXPECT_LT(byName.Out.find("Ann"), byName.Out.find("Bo")) << byName.Out;
  // Only the id repeats, so it is the primary key that refuses the row; the verify after it shows
  // the table still sound.
  EXPECT_EQ(Sql("INSERT INTO people VALUES (1, 'Cy', 'Rome')").Code, 1);
  EXPECT_EQ(Verify().Code, 0);
}

}  // namespace
