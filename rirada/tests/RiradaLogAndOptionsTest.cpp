/*
 * Pins down the server's log and the reading of its start options, without starting a server. The
 * log tests build records with a fixed time, pass them through the log and compare both what stays
 * in memory and the exact text of the lines. The option tests parse argument lists and then
 * rewrite one ini file again and again, reading it into fresh options each time, so that every
 * result comes from the file or from a default.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "engine/server/DataServer.h"
#include "platform/os/testsupport/TestFolder.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/StringList.h"
#include "rirada/RiradaLog.h"
#include "rirada/RiradaOptions.h"

namespace {

// The fixed date and time make the formatted line predictable: EncodeTime(13, 4, 5, 6) has to
// appear as 13:04:05.006.
TServerLogRecord RecordOf(const String& message, const String& user = "", Cardinal session = 0) {
  TServerLogEntry entry;
  entry.DateTime = EncodeDate(2026, 12, 12) + EncodeTime(13, 4, 5, 6);
  entry.Category = ServerLogWarning;
  entry.EventType = 12;
  entry.Message = message;
  entry.UserName = user;
  // Without a user there is no address either, which gives the short form of a line; with a user
  // and a session the line gets all its parts.
  entry.ClientAddress = user.empty() ? "" : "10.0.0.7";
  entry.SessionId = session;
  return MakeServerLogRecord(entry, "");
}

TEST(RiradaLog, KeepsTheNewestRecordsAndWritesEveryOneAsALine) {
  TestFolder folder;
  const String file = folder / "rirada.log";
  {
    // Room for 3 records and 5 added: entries 1 and 2 drop out of memory, and positions 1 to 3
    // hold entries 3 to 5, oldest first. Positions 0 and 4 lie outside and are refused. The block
    // ends the log before its file is read.
    TRiradaLog log(file, 3);
    for (int i = 1; i <= 5; ++i) log.Add(RecordOf("entry " + std::to_string(i)));
    EXPECT_EQ(log.GetCount(), 3);
    TServerLogRecord record{};
    ASSERT_TRUE(log.GetRecord(1, record));
    EXPECT_EQ(ReadServerLogRecord(record).Message, "entry 3");
    ASSERT_TRUE(log.GetRecord(3, record));
    EXPECT_EQ(ReadServerLogRecord(record).Message, "entry 5");
    EXPECT_FALSE(log.GetRecord(0, record));
    EXPECT_FALSE(log.GetRecord(4, record));
    EXPECT_TRUE(log.GetFileHealthy());
  }
  TStringList lines;
  lines.LoadFromFile(file);
  ASSERT_EQ(lines.GetCount(), 5);
  // The file still has the entry that memory dropped. An empty user, an empty address and session
  // 0 leave no fields behind the message.
  EXPECT_EQ(lines[0], "2026-12-12 13:04:05.006\tWarning\t12\tentry 1");
  // A line break in a message can't split its entry.
  EXPECT_EQ(TRiradaLog::FormatLine(RecordOf("two\nlines", "Admin", 77)),
            "2026-12-12 13:04:05.006\tWarning\t12\ttwo lines\tuser=Admin\taddress=10.0.0.7\tsession=77");
}

TEST(RiradaOptions, ArgumentsAndTheIniFile) {
  TRiradaOptions options;
  String error;
  EXPECT_TRUE(ParseRiradaArguments({"--folder", "/srv/db"}, options, error));
  EXPECT_EQ(options.Folder, "/srv/db");
  EXPECT_FALSE(ParseRiradaArguments({"--port"}, options, error));
  EXPECT_EQ(error, "unknown argument \"--port\"");
  EXPECT_FALSE(ParseRiradaArguments({"--folder"}, options, error));

  TestFolder folder;
  const String ini = folder / "rirada.ini";
  TRiradaOptions defaults;
  ReadRiradaIni(ini, defaults);  // no file: the console's defaults
  EXPECT_EQ(defaults.ServerAddress, "");
  EXPECT_EQ(defaults.ServerPort, 12015);
  EXPECT_EQ(defaults.AdministrationAddress, "");
  EXPECT_EQ(defaults.AdministrationPort, 12016);
  // The stream is a temporary, so the text is written and the file closed before the next
  // statement reads it. The section name is in lower case here and is still found.
  std::ofstream(ini) << "[server parameters]\nServer Address=192.168.1.4\nserver port=abc\nAdministration Port=4000\n";
  TRiradaOptions read;
  ReadRiradaIni(ini, read);
  EXPECT_EQ(read.ServerAddress, "192.168.1.4");
  EXPECT_EQ(read.ServerPort, 12015);  // not a number
  EXPECT_EQ(read.AdministrationPort, 4000);
  EXPECT_EQ(read.LoginTimeout, 30);
  EXPECT_EQ(read.MaxPendingLogins, 256);
  // The bounds: a value below 1, or a time beyond a day, keeps the default.
  const struct {
    // The first five members are the texts written to the file, the last five the values expected
    // back in the same order.
    const char* Timeout;
    const char* Pending;
    const char* Send;
    const char* Tables;
    const char* Cache;
    Integer WantTimeout;
    Integer WantPending;
    Integer WantSend;
    Integer WantTables;
    Integer WantCache;
  } cases[] = {{"5", "10", "7", "3", "8", 5, 10, 7, 3, 8},
               {"0", "-3", "0", "-1", "0", 30, 256, 30, 64, DefaultPageCacheMb},
               {"86401", "x", "86401", "y", "4096", 30, 256, 30, 64, DefaultPageCacheMb},
               {"86400", "1", "86400", "100000", "4095", 86400, 1, 86400, 100000, 4095}};
  for (const auto& c : cases) {
    std::ofstream(ini) << "[Server Parameters]\nLogin Timeout=" << c.Timeout << "\nMax Pending Logins=" << c.Pending
                       << "\nSend Timeout=" << c.Send << "\nMax Statement Tables=" << c.Tables
                       << "\nPage Cache Size=" << c.Cache << "\n";
    // Fresh options for every row, so a refused value shows the default and not what the row
    // before it set. For example "86401" gives 30 while "86400", exactly a day, is taken; a cache
    // size of "4096" is refused and "4095" is taken.
    TRiradaOptions bounds;
    ReadRiradaIni(ini, bounds);
    SCOPED_TRACE(c.Timeout);
    EXPECT_EQ(bounds.LoginTimeout, c.WantTimeout);
    EXPECT_EQ(bounds.MaxPendingLogins, c.WantPending);
    EXPECT_EQ(bounds.SendTimeout, c.WantSend);
    EXPECT_EQ(bounds.MaxStatementTables, c.WantTables);
    EXPECT_EQ(bounds.PageCacheSize, c.WantCache);
  }
}

}  // namespace
