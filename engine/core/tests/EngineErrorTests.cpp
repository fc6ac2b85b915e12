/*
 * Checks how an error code and its context become an EZDBEngineError and a message text, along
 * with the message table and the request names. Most tests raise through their own TDataEngine
 * inside Catch and then look at two things: the exception, which carries its own copy of the
 * context, and GetErrorMessage, which receives only a code and fills the text from what the engine
 * recorded at the last raise. A raise therefore has to come before the message is asked for.
 */
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/core/DataEngine.h"
#include "engine/core/EngineMessages.h"
#include "engine/core/codec/RequestCodes.h"

namespace {

// Raises through the engine and hands back the exception.
template <class F>
EZDBEngineError Catch(F&& raise) {
  try {
    raise();
  } catch (const EZDBEngineError& e) {
    return e;
  }
  // FAIL() returns without a value and can't be used in a function that returns one, so the
  // failure is recorded and a dummy exception is handed back.
  ADD_FAILURE() << "nothing raised";
  return EZDBEngineError(*Engine(), 0);
}

TEST(EngineError, KeyViolationTakesIndexThenTable) {
  TDataEngine e;
  // The context lists the table first while the text names the index first, so swapped
  // placeholders would show.
  const EZDBEngineError err = Catch([&] { e.RaiseError(ZDB_KEYVIOL, {.Table = "Customer", .Index = "ByName"}); });
  EXPECT_EQ(err.EngineErrorCode, 9729);
  EXPECT_STREQ(err.what(), "ZDB Engine Error # 9729 Duplicate key found in the index 'ByName' of the table 'Customer'");
  EXPECT_EQ(err.ContextTable, "Customer");
  EXPECT_EQ(err.ContextIndex, "ByName");
  EXPECT_EQ(err.ContextServer, "");
}

TEST(EngineError, SpecificPlaceholderOrders) {
  // Fields hold distinct values so that the text reveals which one filled each placeholder: 10023
  // takes Field, Index and Table in that order, giving 'F', 'I' and 'T'. An unset field leaves
  // empty quotes, as in 9731, and a context field the message has no place for is ignored, as in
  // 11016. Codes without a text of their own, such as 1 or 65535, fall back to the general message
  // but keep their number.
  struct Case {
    Word code;
    TEngineErrorContext context;
    const char* expected;
  };
  const Case cases[] = {
      {10051, {.Table = "T", .Message = "x", .Line = 1, .Column = 5},
       "Filter error for the table 'T' - x at line 1, column 5"},
      {11303, {.Server = "srv", .User = "bob", .Database = "db", .Procedure = "proc"},
       "The procedure user 'bob' does not exist for the database 'proc' on the database server at 'srv'"},
      {11304, {.Server = "srv", .User = "bob", .Database = "db", .Procedure = "proc"},
       "The procedure user 'bob' already exists for the database 'proc' on the database server at 'srv'"},
      {10023, {.Table = "T", .Field = "F", .Index = "I"},
       "Invalid field number 'F' specified in the index 'I' for the table 'T'"},
      {11279, {.Server = "srv", .Message = "boom"},
       "An unknown error ('boom') occurred with the connection to the database server at 'srv', please check the server log"},
      {11949, {.Message = "bad", .Line = 3, .Column = 7}, "SQL parsing error - bad at line 3, column 7"},
      {11276, {.Server = "127.0.0.1"}, "The connection to the database server at '127.0.0.1' has been lost"},
      {11288, {.Server = "s", .User = "u", .Database = "d"},
       "The user 'u' is not authorized to perform this operation with the database 'd' on the database server at 's'"},
      {11306, {.Server = "s", .Event = "ev"}, "The event 'ev' does not exist on the database server at 's'"},
      {9731, {.Table = "T"}, "The value for the field '' in the table 'T' is above the maximum allowable value"},
      {11016, {.Table = "T"}, "There is insufficient operating system memory available for the current operation"},
      {0, {.Table = "T"}, "An unknown error occurred"},
      {1, {}, "An unknown error occurred"},
      {11284, {.Server = "s"}, "An unknown error occurred"},
      {65535, {}, "An unknown error occurred"},
  };
  TDataEngine e;
  for (const Case& c : cases) {
    const EZDBEngineError err = Catch([&] { e.RaiseError(c.code, c.context); });
    EXPECT_EQ(err.EngineErrorCode, c.code);
    // Only the code is passed, so the names in this text come from the context that the raise
    // above left in the engine.
    EXPECT_EQ(e.GetErrorMessage(c.code), c.expected) << c.code;
    EXPECT_EQ(err.Message(), "ZDB Engine Error # " + std::to_string(c.code) + " " + c.expected);
  }
}

// The table itself: one row per code, and as many context fields as placeholders in each
// message (a mismatch would fill a placeholder from the wrong field or read past the list).
TEST(EngineError, MessageTableHasOneRowPerCodeAndAFieldPerPlaceholder) {
  std::set<Word> codes;
  for (const TEngineMessage* row = EngineMessagesBegin(); row != EngineMessagesEnd(); ++row) {
    EXPECT_TRUE(codes.insert(row->Code).second) << "duplicate " << row->Code;
    if (!row->Message) continue;
    size_t placeholders = 0;
    // A '%' at the very end is harmless, because p[1] is then the terminating zero. The second
    // increment steps over the letter, and a '%' followed by anything but s or u doesn't count.
    for (const char* p = row->Message; *p; ++p)
      if (p[0] == '%' && (p[1] == 's' || p[1] == 'u')) ++placeholders, ++p;
    // Fields holds one character per placeholder, so its length must equal the count. A null
    // Fields stands for a message without placeholders.
    EXPECT_EQ(placeholders, String(row->Fields ? row->Fields : "").size()) << row->Code;
  }
}

TEST(EngineError, UnknownOSErrorShowsTheRecordedEngineCode) {
  TDataEngine e;
  // 12345 has no engine code of its own, so 11047 is recorded in its place. That is why 11047
  // appears twice in the message and again in OSErrorCode, and 12345 nowhere.
  e.RecordOSError(12345);
  e.LastSocketError = 10054;
  const EZDBEngineError err = Catch([&] { e.RaiseError(ZDB_OSUNKNOWN, {.Table = "c:\\x.dat"}); });
  EXPECT_EQ(err.Message(),
            "ZDB Engine Error # 11047 An unknown operating system error 11047 occurred with the table or backup "
            "file 'c:\\x.dat'");
  EXPECT_EQ(err.OSErrorCode, 11047);
  EXPECT_EQ(err.SocketErrorCode, 10054);
  // Raising moves both recorded codes into the exception and clears them, so a later error doesn't
  // report a stale cause.
  EXPECT_EQ(e.LastOSError, 0);
  EXPECT_EQ(e.LastSocketError, 0);
}

TEST(EngineError, LongMessagesAndContextTextsAreCut) {
  TDataEngine e;
  const String longName(300, 'n');
  const EZDBEngineError err = Catch([&] { e.RaiseError(ZDB_KEYVIOL, {.Table = longName, .Index = longName}); });
  EXPECT_EQ(err.ContextTable.size(), 255u);  // short strings
  const String text = e.GetErrorMessage(ZDB_KEYVIOL);
  EXPECT_EQ(text.size(), 254u);
  // The opening words take 34 characters, so 220 of the n's fit into 254 and the table name is
  // never reached.
  EXPECT_EQ(text, ("Duplicate key found in the index '" + String(255, 'n')).substr(0, 254));
  // The prefix is added after the cut, so the full message may be longer than 254 characters.
  EXPECT_EQ(err.Message(), "ZDB Engine Error # 9729 " + text);
}

TEST(EngineError, PositionalRaiseAndTheProcessEngine) {
  TDataEngine e;
  // This overload takes the context by position, server first and user second, while the message
  // names the user first.
  const EZDBEngineError err =
      Catch([&] { e.RaiseError(ZDB_REMOTENOTADMIN, "127.0.0.1", "admin", "", "", "", "", "", "", "", 0, 0); });
  EXPECT_EQ(err.ContextServer, "127.0.0.1");
  EXPECT_EQ(err.ContextUser, "admin");
  EXPECT_EQ(e.GetErrorMessage(ZDB_REMOTENOTADMIN),
            "The user 'admin' is not authorized to perform administration functions on the database server at "
            "'127.0.0.1'");

  // This raise leaves its context in the process engine, and the exception built directly below
  // reads the server from there. The two steps can't be swapped.
  const EZDBEngineError viaProcess = Catch([] { RaiseEngineError(ZDB_REMOTECOMMLOST, {.Server = "10.0.0.1"}); });
  EXPECT_EQ(viaProcess.Message(),
            "ZDB Engine Error # 11276 The connection to the database server at '10.0.0.1' has been lost");
  // Built directly, the exception takes whatever the engine recorded last.
  const EZDBEngineError again(ZDB_REMOTECONNECT);
  EXPECT_EQ(again.ContextServer, "10.0.0.1");
  EXPECT_EQ(again.Message(),
            "ZDB Engine Error # 11280 A connection to the database server at '10.0.0.1' cannot be established");
}

TEST(EngineError, ErrorCodeOfExceptionsAndNames) {
  TDataEngine e;
  const EZDBEngineError err = Catch([&] { e.RaiseError(ZDB_TABLEFULL, {.Table = "t"}); });
  EXPECT_EQ(TDataEngine::GetErrorCode(err), 9479);
  // Anything that is not an engine error has no code to give and maps to 11047, the library's own
  // Exception included.
  EXPECT_EQ(TDataEngine::GetErrorCode(std::runtime_error("x")), 11047);
  EXPECT_EQ(TDataEngine::GetErrorCode(Exception("x")), 11047);
  EXPECT_EQ(TDataEngine::GetErrorName(0), "ZDB_NONE");
  EXPECT_EQ(TDataEngine::GetErrorName(9729), "ZDB_KEYVIOL");
  EXPECT_EQ(TDataEngine::GetErrorName(15878), "ZDB_CANNOTLOADLDDRV");
  // A number without a name gives an empty string, not an error, even when it lies between codes
  // in use such as 11288 and 11303.
  EXPECT_EQ(TDataEngine::GetErrorName(11300), "");
  EXPECT_EQ(TDataEngine::GetErrorName(1), "");
}

TEST(EngineError, ConcurrentRaisesKeepTheirOwnContext) {
  // All threads share one engine, so its recorded context is overwritten constantly. Each
  // exception must still carry the table and line of its own raise.
  TDataEngine e;
  std::atomic<int> mixed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop changes it while the threads run. The other captures
    // are references, which stay valid because the threads are joined before the test ends.
    threads.emplace_back([&, t] {
      const String table = "table" + std::to_string(t);
      for (int i = 0; i < 500; ++i) {
        try {
          e.RaiseError(ZDB_TABLEOPEN, {.Table = table, .Line = t});
        } catch (const EZDBEngineError& err) {
          if (err.ContextTable != table || err.ContextLine != t ||
              err.Message() != "ZDB Engine Error # 10031 The table '" + table + "' is already in use")
            ++mixed;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(mixed, 0);
}

TEST(RequestCodes, NamesCoverEveryCodeAndNothingElse) {
  TDataEngine e;
  int named = 0;
  std::set<String> names;
  // The counter is an int because a 16-bit one would wrap from 65535 to 0 and the loop would never
  // end.
  for (int code = 0; code <= 65535; ++code) {
    const String name = e.GetRequestName(static_cast<Word>(code));
    if (name.empty()) continue;
    ++named;
    EXPECT_EQ(name.rfind("REQUEST_", 0), 0u) << code;
    EXPECT_TRUE(names.insert(name).second) << name;
  }
  EXPECT_EQ(named, RequestCodeCount);
  // The literal pins RequestCodeCount as well, so adding a request code means updating this number
  // too.
  EXPECT_EQ(named, 153);
  const std::pair<Word, const char*> cases[] = {
      {REQUEST_CONNECTPARAMS, "REQUEST_CONNECTPARAMS"}, {REQUEST_PING, "REQUEST_PING"},
      {REQUEST_GETNEXTRECORD, "REQUEST_GETNEXTRECORD"}, {REQUEST_CALLBACKRESPONSE, "REQUEST_CALLBACKRESPONSE"},
      {REQUEST_PROCEDURE, "REQUEST_PROCEDURE"},         {REQUEST_DELETERECORDBLOCK, "REQUEST_DELETERECORDBLOCK"}};
  for (const auto& [code, name] : cases) EXPECT_EQ(e.GetRequestName(code), name);
  EXPECT_EQ(REQUEST_CONNECTPARAMS, 0);
  EXPECT_EQ(REQUEST_GETNEXTRECORD, 250);
  EXPECT_EQ(REQUEST_CALLBACKRESPONSE, 780);
  EXPECT_EQ(REQUEST_DELETERECORDBLOCK, 1360);
  // Request codes are not contiguous. These numbers are unassigned, 1361 being the one right after
  // REQUEST_DELETERECORDBLOCK, and must yield an empty name.
  for (Word gap : {2, 11, 460, 840, 1260, 1361}) EXPECT_EQ(e.GetRequestName(gap), "") << gap;
}

}  // namespace
