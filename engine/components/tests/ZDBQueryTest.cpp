// The query component: scripts, their error actions and transactions, opening and running,
// parameters, the master link and the database's statement execution.
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "TableTestSupport.h"
#include "engine/components/ZDBQuery.h"
#include "engine/core/EngineError.h"
#include "engine/core/testsupport/EngineErrorCode.h"
#include "engine/sql/QueryStatement.h"
#include "platform/rtl/DataSource.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Params.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/DataDefs.h"
#include "platform/rtl/Streams.h"

namespace {

using TZDBQueryPtr = std::unique_ptr<TZDBQuery, FreeObjectDeleter>;

struct QueryTest : TableTest {
  void TearDown() override {
    // The queries go before the base class takes down the database they use.
    Queries.clear();
    TableTest::TearDown();
  }

  TZDBQuery* NewQuery(const String& sql) {
    // Growing the vector moves the smart pointers, not the queries, so pointers returned earlier
    // stay valid until Queries is cleared.
    Queries.emplace_back(new TZDBQuery(nullptr));
    TZDBQuery* q = Queries.back().get();
    q->SetSessionName("S");
    q->SetDatabaseName("Data");
    q->GetSQL()->SetText(sql);
    return q;
  }

  Integer ItemCount() {
    TZDBQuery* q = NewQuery("SELECT COUNT(*) AS N FROM items");
    q->Open();
    const Integer n = q->FieldByName("N")->GetAsInteger();
    q->Close();
    return n;
  }

  std::vector<TZDBQueryPtr> Queries;
};

// The second statement refers to a table that the retry handler makes.
const char* const ScriptWithFailingSecond =
    "INSERT INTO items (Name) VALUES ('a');\n"
    "INSERT INTO lines (ItemId, Text) VALUES (1, 'l');\n"
    "SELECT Name FROM items";

TEST_F(QueryTest, SelectOpensAsDatasetAndNonSelectRefusesToOpen) {
  Fill(3);
  TZDBQuery* q = NewQuery("SELECT Name FROM items WHERE Name > 'n00001' ORDER BY Name");
  q->Open();
  // Fill names its rows n00001, n00002 and so on, and the filter drops the first of the three.
  EXPECT_EQ(Column(*q, "Name"), (std::vector<String>{"n00002", "n00003"}));
  EXPECT_EQ(q->GetEngineVersion(), "4.26 Build 3");
  q->Close();
  // Open prepared the query itself, so Close undoes that as well.
  EXPECT_FALSE(q->GetPrepared());

  TZDBQuery* update = NewQuery("UPDATE items SET Name = 'x'");
  // Open needs a result set. An UPDATE gives none, and the query has to end up inactive rather
  // than half open.
  EXPECT_EQ(DatabaseErrorText([&] { update->Open(); }), "Error creating table handle");
  EXPECT_FALSE(update->GetActive());

  TZDBQuery* empty = NewQuery("");
  EXPECT_EQ(DatabaseErrorText([&] { empty->Open(); }), "No SQL statement available");
  TZDBQuery* blank = NewQuery("   ");
  EXPECT_EQ(DatabaseErrorText([&] { blank->RunSQL(); }), "No SQL statement available");
}

TEST_F(QueryTest, SqlErrorsArriveAsEngineErrorsAndLeaveTheQueryUnprepared) {
  TZDBQuery* parse = NewQuery("SELECT Name\nFROM items WHER Name = 'a'");
  // Only a holder: EngineErrorCodeOf puts the caught error into it so that the message can be
  // examined.
  EZDBEngineError e(0);
  EXPECT_EQ(EngineErrorCodeOf([&] { parse->Open(); }, &e), 11949);
  EXPECT_NE(e.Message().find("line 2"), String::npos) << e.Message();
  EXPECT_FALSE(parse->GetPrepared());
  EXPECT_EQ(parse->GetStatement(), nullptr);
}

TEST_F(QueryTest, ScriptErrorActions) {
  struct Case {
    TAbortAction Answer;
    Integer Before, After;
    bool Result;
  };
  // The order matters: the first case needs the lines table missing, and the second creates it.
  // BeforeExecute is not called for a statement that fails to prepare, but AfterExecute is, unless
  // the answer is abort. So continue gives 2 and 3; retry gives 3 and 4, the failed attempt adding
  // just an after; abort stops at 1 and 1.
  for (const Case c : {Case{aaContinue, 2, 3, true}, Case{aaRetry, 3, 4, true}, Case{aaAbort, 1, 1, false}}) {
    SCOPED_TRACE(int(c.Answer));
    // Frees the queries and tables of the previous round first, so that none of them still has a
    // table open when the DELETE and the DROP run.
    Queries.clear();
    Tables.clear();
    Database->Execute("DELETE FROM items");
    // The retry case made it.
    if (c.Answer == aaAbort) Database->Execute("DROP TABLE lines");
    TZDBQuery* q = NewQuery(ScriptWithFailingSecond);
    Integer before = 0, after = 0;
    std::vector<String> texts;
    q->BeforeExecute = [&](TObject*) {
      ++before;
      texts.push_back(q->GetStatementText());
    };
    q->AfterExecute = [&](TObject*) { ++after; };
    q->OnQueryError = [&](TObject* sender, Exception& e, TAbortAction& action) {
      EXPECT_EQ(sender, q);
      EXPECT_NE(e.Message().find("lines"), String::npos) << e.Message();
      action = c.Answer;
      // The table has to exist before the handler returns, since the retry prepares the same
      // statement again at once.
      if (c.Answer == aaRetry) CreateLines({});
    };
    bool aborted = false;
    try {
      q->Open();
    } catch (const EAbort&) {
      // An abort arrives as EAbort and not as the engine's error, so it is caught here and checked
      // along with the counts.
      aborted = true;
    }
    EXPECT_EQ(aborted, c.Answer == aaAbort);
    EXPECT_EQ(before, c.Before);
    EXPECT_EQ(after, c.After);
    EXPECT_EQ(q->GetActive(), c.Result);
    if (c.Result) {
      EXPECT_EQ(Column(*q, "Name"), std::vector<String>{"a"});
    }
    if (c.Answer == aaRetry) {
      ASSERT_EQ(texts.size(), 3u);
      // The second text recorded is the retried insert, as its failed first attempt never reached
      // BeforeExecute.
      EXPECT_NE(texts[1].find("lines"), String::npos);
      // Both inserts and the selected row.
      EXPECT_EQ(q->AffectedRowCount, 3);
    }
    q->Close();
    // The first insert stays in every case, even after an abort: this script starts no
    // transaction, so there is nothing to roll back.
    EXPECT_EQ(ItemCount(), 1);
  }
}

TEST_F(QueryTest, FailedScriptRollsBackOnlyATransactionItStarted) {
  TZDBQuery* q = NewQuery(
      "START TRANSACTION;\n"
      "INSERT INTO items (Name) VALUES ('t');\n"
      "INSERT INTO nosuch (Name) VALUES ('b')");
  // The first insert succeeded inside the script's own transaction, so the rollback has to take it
  // away again.
  EXPECT_NE(EngineErrorCodeOf([&] { q->RunSQL(); }), 0);
  EXPECT_FALSE(Database->InTransaction());
  EXPECT_EQ(ItemCount(), 0);

  // Aborted by the handler: rolled back too, silently.
  q->OnQueryError = [](TObject*, Exception&, TAbortAction& action) { action = aaAbort; };
  EXPECT_THROW(q->RunSQL(), EAbort);
  EXPECT_FALSE(Database->InTransaction());
  EXPECT_EQ(ItemCount(), 0);

  Database->StartTransaction();
  TZDBQuery* before = NewQuery("INSERT INTO nosuch (Name) VALUES ('b'); START TRANSACTION");
  // The script fails before it reaches its START TRANSACTION. The open transaction is the
  // caller's, and a failing script must leave it alone.
  EXPECT_NE(EngineErrorCodeOf([&] { before->RunSQL(); }), 0);
  EXPECT_TRUE(Database->InTransaction());
  Database->Rollback();
}

TEST_F(QueryTest, ParamsDescribeTheFirstStatementAfterAScript) {
  TZDBQuery* q = NewQuery(
      "INSERT INTO items (Name) VALUES (:First);\n"
      "INSERT INTO items (Name) VALUES (:Second)");
  // Setting the text parses no further than the first statement, so "Second" is not in the list
  // yet.
  ASSERT_EQ(q->GetParams()->Count(), 1);
  EXPECT_EQ(q->GetParams()->Items(0)->GetName(), "First");
  q->GetParams()->ParamByName("First")->SetAsString("one");
  q->BeforeExecute = [&](TObject*) {
    // The list is rebuilt for each statement before this event, so "Second" is found only when its
    // own insert is about to run. For the first insert FindParam returns null.
    if (TZDBParam* p = q->GetParams()->FindParam("Second")) p->SetAsString("two");
  };
  q->RunSQL();
  EXPECT_EQ(q->AffectedRowCount, 2);
  // After the run the list describes the first statement again, ready for another run.
  ASSERT_EQ(q->GetParams()->Count(), 1);
  EXPECT_EQ(q->GetParams()->Items(0)->GetName(), "First");
  TZDBQuery* check = NewQuery("SELECT Name FROM items ORDER BY Name");
  check->Open();
  EXPECT_EQ(Column(*check, "Name"), (std::vector<String>{"one", "two"}));
}

TEST_F(QueryTest, ParamsSetterCopiesSameNamedValuesAndStoredParamData) {
  TZDBQuery* q = NewQuery("SELECT * FROM items WHERE Name = :A OR Name = :B");
  TZDBQuery* none = NewQuery("SELECT * FROM items");
  // Without an ancestor to compare with, having any parameter at all is reason to store them.
  EXPECT_TRUE(q->ParamDataStored(nullptr));
  EXPECT_FALSE(none->ParamDataStored(nullptr));

  TZDBParams given;
  given.AddParam()->SetName("B");
  given.Items(0)->SetAsString("b");
  given.AddParam()->SetName("C");
  // Values are matched by name: B is taken over, A stays null, and C is not added because the SQL
  // does not mention it.
  q->SetParams(&given);
  ASSERT_EQ(q->GetParams()->Count(), 2);
  EXPECT_TRUE(q->GetParams()->ParamByName("A")->IsNull());
  EXPECT_EQ(q->GetParams()->ParamByName("B")->GetAsString(), "b");

  TZDBParams ancestor;
  ancestor.Assign(q->GetParams());
  // Equal to the ancestor means nothing to store; changing one value tips the answer.
  EXPECT_FALSE(q->ParamDataStored(&ancestor));
  q->GetParams()->ParamByName("A")->SetAsString("a");
  EXPECT_TRUE(q->ParamDataStored(&ancestor));
}

TEST_F(QueryTest, RunSqlOfAnUpdateLeavesTheQueryClosedAndReleased) {
  Fill(4);
  TZDBQuery* q = NewQuery("UPDATE items SET Name = 'z' WHERE Name <= 'n00003'");
  q->RunSQL();
  EXPECT_FALSE(q->GetActive());
  EXPECT_FALSE(q->GetPrepared());
  EXPECT_EQ(q->GetStatement(), nullptr);
  // With no result to keep open, RunSQL also lets go of the statement and the database. The row
  // count has to outlive both.
  EXPECT_EQ(q->GetDatabase(), nullptr);
  EXPECT_EQ(q->AffectedRowCount, 3);

  TZDBQuery* select = NewQuery("SELECT Name FROM items WHERE Name = 'z'");
  // The same call on a SELECT leaves the query open on its result.
  select->RunSQL();
  EXPECT_TRUE(select->GetActive());
  EXPECT_EQ(select->GetRecordCount(), 3);
}

TEST_F(QueryTest, DatabaseExecuteReturnsTheRowsAndFreesItsQuery) {
  Fill(3);
  TZDBParams params;
  params.AddParam()->SetName("N");
  params.Items(0)->SetAsString("n00002");
  EXPECT_EQ(Database->Execute("UPDATE items SET Name = 'y' WHERE Name >= :N", &params), 2);
  EXPECT_EQ(ItemCount(), 3);
  // The use count shows whether the temporary query let go of the database, which it must do even
  // when the statement fails.
  const Integer uses = Database->GetUseCount();
  EXPECT_NE(EngineErrorCodeOf([&] { Database->Execute("UPDATE nosuch SET Name = 'y'"); }), 0);
  EXPECT_EQ(Database->GetUseCount(), uses);

  TZDBQuery* own = NewQuery("");
  // A query passed in is used instead of a temporary one. It stays the caller's and keeps the text
  // it ran. The two rows are those renamed to "y" above.
  EXPECT_EQ(Database->Execute("DELETE FROM items WHERE Name = 'y'", nullptr, own), 2);
  ASSERT_EQ(own->GetSQL()->Count(), 1);
  EXPECT_EQ(own->GetSQL()->Get(0), "DELETE FROM items WHERE Name = 'y'");
}

TEST_F(QueryTest, SqlSetterAndMaxRowCount) {
  Fill(5);
  TZDBQuery* q = NewQuery("SELECT Name FROM items");
  q->Open();
  TStringList same;
  same.SetText("SELECT Name FROM items");
  // Assigning the same text is no change, so an open query stays open.
  q->SetSQL(&same);
  EXPECT_TRUE(q->GetActive());
  q->Close();

  q->SetMaxRowCount(2);
  q->Open();
  EXPECT_EQ(q->GetRecordCount(), 2);
  q->Close();

  // A query prepared by hand holds on to the database, under flag 1, without being open.
  q->SetPrepared(true);
  EXPECT_TRUE(q->GetDatabaseFlag(1));
  q->SetMaxRowCount(4);
  // While prepared, a new limit has to be passed on to the existing statement, which would
  // otherwise keep the old one of 2.
  EXPECT_EQ(q->GetStatement()->MaxRowCount, 4);
  // Ends the explicit preparation as well, and with it the hold on the database.
  q->CloseDataSet();
  EXPECT_FALSE(q->GetPrepared());
  EXPECT_EQ(q->GetDatabase(), nullptr);

  TStringList other;
  other.SetText("SELECT Id FROM items");
  q->Open();
  // Different text invalidates the prepared statement, so the query is closed and unprepared.
  q->SetSQL(&other);
  EXPECT_FALSE(q->GetActive());
  EXPECT_FALSE(q->GetPrepared());
}

TEST_F(QueryTest, LiveResultEditsTheTableUnlessReadOnly) {
  Fill(2);
  TZDBQuery* q = NewQuery("SELECT * FROM items WHERE Name = 'n00001'");
  // Asks for a result whose edits go to the table itself. The check through a second query proves
  // that the change did not stay in a copy.
  q->SetRequestLive(true);
  q->Open();
  EXPECT_FALSE(q->GetReadOnly());
  ASSERT_TRUE(q->GetCanModify());
  q->Edit();
  q->FieldByName("Name")->SetAsString("edited");
  q->Post();
  // Read-only can be changed only while closed, hence the Close before the setter is used again
  // below.
  EXPECT_EQ(DatabaseErrorText([&] { q->SetReadOnly(true); }), "Cannot perform this operation on an open dataset");
  q->Close();
  TZDBQuery* check = NewQuery("SELECT Name FROM items ORDER BY Name");
  check->Open();
  EXPECT_EQ(Column(*check, "Name"), (std::vector<String>{"edited", "n00002"}));

  // The live request is still on, and read-only outranks it.
  q->SetReadOnly(true);
  q->GetSQL()->SetText("SELECT * FROM items WHERE Name = 'edited'");
  q->Open();
  EXPECT_EQ(q->GetRecordCount(), 1);
  EXPECT_FALSE(q->GetCanModify());
}

TEST_F(QueryTest, QueryProgressAbortStopsASelect) {
  Fill(200);
  // The pattern matches 119 of the 200 names, 19 below 100 and 100 from 100 to 199, so that a scan
  // cut short has visibly fewer rows.
  const String sql = "SELECT Name FROM items WHERE Name LIKE '%1%' ORDER BY Name";
  TZDBQuery* full = NewQuery(sql);
  Integer calls = 0;
  full->OnQueryProgress = [&](TObject* sender, Word, bool&) {
    EXPECT_EQ(sender, full);
    ++calls;
  };
  full->Open();
  EXPECT_GT(calls, 1);

  TZDBQuery* q = NewQuery(sql);
  calls = 0;
  q->OnQueryProgress = [&](TObject*, Word, bool& abort) {
    ++calls;
    // Aborting here raises nothing: Open succeeds with the rows found so far, and the handler is
    // not called again.
    abort = true;
  };
  q->Open();
  EXPECT_EQ(calls, 1);
  EXPECT_LT(q->GetRecordCount(), full->GetRecordCount());
}

TEST_F(QueryTest, MasterChangeReopensWithTheMasterValues) {
  CreateLines({{1, "a"}, {1, "b"}, {2, "c"}});
  TZDBQuery* master = NewQuery("SELECT DISTINCT ItemId FROM lines ORDER BY ItemId");
  TDataSource source(nullptr);
  source.SetDataSet(master);
  TZDBQuery* detail = NewQuery("SELECT Text FROM lines WHERE ItemId = :ItemId ORDER BY Text");
  detail->SetDataSource(&source);
  // The detail already follows the master, so making the master follow the detail would close a
  // ring. The setter has to refuse it before either query is open.
  EXPECT_EQ(DatabaseErrorText([&] {
              TDataSource back(nullptr);
              back.SetDataSet(detail);
              master->SetDataSource(&back);
            }),
            "Circular data links are not allowed");
  master->Open();
  detail->Open();
  EXPECT_EQ(Column(*detail, "Text"), (std::vector<String>{"a", "b"}));
  std::vector<TField*> masterFields, detailFields;
  // The link is found through parameter names: :ItemId matches the master's field of that name.
  // The detail side has parameters instead of fields, so its list stays empty.
  detail->GetDetailLinkFields(masterFields, detailFields);
  ASSERT_EQ(masterFields.size(), 1u);
  EXPECT_EQ(masterFields[0], master->FieldByName("ItemId"));
  EXPECT_TRUE(detailFields.empty());
  // Moves the master from ItemId 1 to 2. The detail reruns with the new value without being told
  // to.
  master->Next();
  EXPECT_EQ(Column(*detail, "Text"), std::vector<String>{"c"});
}

TEST_F(QueryTest, MasterInKeyEditingLeavesTheQueryAlone) {
  Fill(2);
  CreateLines({{1, "a"}, {2, "b"}});
  TZDBTable* master = NewTable();
  TDataSource source(nullptr);
  source.SetDataSet(master);
  TZDBQuery* detail = NewQuery("SELECT Text FROM lines WHERE ItemId = :Id");
  detail->SetDataSource(&source);
  Integer runs = 0;
  detail->BeforeExecute = [&](TObject*) { ++runs; };
  master->Open();
  detail->Open();
  EXPECT_EQ(Column(*detail, "Text"), std::vector<String>{"a"});
  // Opening the detail ran it once; the count restarts to catch only what the master causes.
  runs = 0;
  // In this state the master's fields hold a key being typed in, not a row. A detail that followed
  // it would run with meaningless values.
  master->BeginRangeStart();
  ASSERT_EQ(master->GetState(), dsSetKey);
  EXPECT_EQ(runs, 0);
  EXPECT_TRUE(detail->GetActive());
  master->EndKeyEdit(false);
  master->Last();
  // At least one rerun is expected, since moving the master may notify the detail more than once.
  EXPECT_GE(runs, 1);
  EXPECT_EQ(Column(*detail, "Text"), std::vector<String>{"b"});
}

}  // namespace

namespace {

TEST_F(QueryTest, ExportRunsOnTheOpenResult) {
  Fill(3);
  TZDBQuery* q = NewQuery("SELECT Name FROM items WHERE Name >= 'n00002' ORDER BY Name");
  TStringList fields;
  fields.Add("Name");
  const String file = Folder / "q.txt";
  EXPECT_EQ(DatabaseErrorText([&] { q->ExportTable(file, ',', false, &fields, "", "", '.'); }),
            "Cannot perform this operation on a closed dataset");
  q->Open();
  q->ExportTable(file, ',', false, &fields, "", "", '.');
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "\"n00002\"\r\n\"n00003\"\r\n");
}

TEST_F(QueryTest, ImportAndStreamsRunOnTheOpenLiveResult) {
  Fill(3);
  TZDBQuery* q = NewQuery("SELECT * FROM items");
  q->SetRequestLive(true);
  TMemoryStream stream;
  EXPECT_EQ(DatabaseErrorText([&] { q->SaveToStream(&stream); }), "Cannot perform this operation on a closed dataset");
  q->Open();
  q->SaveToStream(&stream);
  // The stream is filled now, before the import, so it holds just the three original rows.
  EXPECT_GT(stream.GetSize(), 0);

  // The text of the names goes back in through the result: three more rows.
  TStringList fields;
  fields.Add("Name");
  const String file = Folder / "names.txt";
  q->ExportTable(file, ',', false, &fields, "", "", '.');
  q->ImportTable(file, ',', false, &fields, "", "", '.');
  q->Close();
  // Three rows were exported and the same three names imported again, which makes six.
  EXPECT_EQ(ItemCount(), 6);

  NewQuery("DELETE FROM items")->RunSQL();
  q->Open();
  // Saving left the position at the end, and loading needs the rows from the first byte.
  stream.SetPosition(0);
  q->LoadFromStream(&stream);
  q->Close();
  TZDBQuery* check = NewQuery("SELECT Name FROM items ORDER BY Name");
  check->Open();
  // Three names and not six: the table was emptied and then refilled from the stream saved before
  // the import.
  EXPECT_EQ(Column(*check, "Name"), (std::vector<String>{"n00001", "n00002", "n00003"}));
}

TEST_F(QueryTest, ProviderStatementsRunThroughTheDatabase) {
  Fill(3);
  TZDBTable* table = NewTable();
  TParams params;
  params.CreateParam(ftString, "N", ptInput)->SetAsString("n00002");
  EXPECT_EQ(table->PSExecuteStatement("UPDATE items SET Name = 'p' WHERE Name >= :N", &params, nullptr), 2);
  // The flag must be clear after the call, or the table would keep holding the database.
  EXPECT_FALSE(table->GetDatabaseFlag(6));

  TDataSet* result = nullptr;
  // Passing a place for the result asks for the dataset itself. It comes back open and belongs to
  // the caller, who frees it.
  EXPECT_EQ(table->PSExecuteStatement("SELECT Name FROM items WHERE Name = 'p'", nullptr, &result), 2);
  ASSERT_NE(result, nullptr);
  std::unique_ptr<TDataSet, FreeObjectDeleter> owned(result);
  EXPECT_TRUE(result->GetActive());
  EXPECT_EQ(Column(*result, "Name"), (std::vector<String>{"p", "p"}));

  result = nullptr;
  EXPECT_NE(EngineErrorCodeOf([&] { table->PSExecuteStatement("SELECT * FROM nosuch", nullptr, &result); }), 0);
  // On failure the pointer stays null, so the caller has nothing to free.
  EXPECT_EQ(result, nullptr);
  EXPECT_FALSE(table->GetDatabaseFlag(6));
}

TEST_F(QueryTest, DeltaParamsTakeNewOrOldValues) {
  Fill(2);
  TZDBTable* table = NewTable();
  table->Open();
  table->Edit();
  table->FieldByName("Name")->SetAsString("changed");
  TParams params;
  params.CreateParam(ftUnknown, "Name", ptInput);
  // The prefix old_ asks for the value before the edit, here "n00001" beside the new "changed".
  params.CreateParam(ftUnknown, "old_Name", ptInput);
  params.CreateParam(ftUnknown, "Id", ptInput);  // unchanged: its old value
  // No field has this name, so the parameter must keep the value it came with.
  params.CreateParam(ftUnknown, "Missing", ptInput)->SetAsString("kept");
  table->AssignDeltaParams(table, &params);
  EXPECT_EQ(params.Items(0)->GetAsString(), "changed");
  // The parameter was created without a type and takes over that of the field.
  EXPECT_EQ(params.Items(0)->GetDataType(), ftString);
  EXPECT_EQ(params.Items(1)->GetAsString(), "n00001");
  EXPECT_EQ(params.Items(2)->GetAsInteger(), 1);
  EXPECT_EQ(params.Items(3)->GetAsString(), "kept");
  // Drops the pending edit, which was needed only to give the field an old and a new value.
  table->Cancel();
}

TEST_F(QueryTest, ProviderAnswersOfTheQuery) {
  TZDBQuery* q = NewQuery("SELECT Name FROM items WHERE Name = :Name");
  q->GetParams()->ParamByName("Name")->SetAsString("x");
  TParams* copy = q->PSGetParams();
  ASSERT_EQ(copy->GetCount(), 1);
  EXPECT_EQ(copy->Items(0)->GetAsString(), "x");

  TParams given;
  given.CreateParam(ftString, "Name", ptInput)->SetAsString("y");
  q->Open();
  q->PSSetParams(&given);
  // The open result belongs to the old value, so setting parameters closes the query.
  EXPECT_FALSE(q->GetActive());
  EXPECT_EQ(q->GetParams()->ParamByName("Name")->GetAsString(), "y");

  // Table name and default order come from the SQL text.
  EXPECT_EQ(q->PSGetTableName(), "items");
  EXPECT_EQ(q->PSGetDefaultOrder(), nullptr);
  // A number in ORDER BY counts the selected columns from 1, so 2 means Name. The index fields
  // become "Name;Id", with just Name marked as descending.
  TZDBQuery* ordered = NewQuery("SELECT Id, Name FROM items ORDER BY 2 DESC, Id");
  ordered->Open();
  std::unique_ptr<TIndexDef> order = ordered->PSGetDefaultOrder();
  ASSERT_NE(order, nullptr);
  EXPECT_EQ(order->GetFields(), "Name;Id");
  EXPECT_EQ(order->GetDescFields(), "Name");
  // With two tables there is no single one to update, so the name is empty.
  EXPECT_EQ(NewQuery("SELECT * FROM items, lines")->PSGetTableName(), "");

  // An empty command text is ignored, so the SQL stays as it was. The real text below replaces it,
  // and the list loses :Name because the new SQL has no parameters.
  q->PSSetCommandText("");
  EXPECT_EQ(q->GetSQL()->Get(0), "SELECT Name FROM items WHERE Name = :Name");
  q->PSSetCommandText("DELETE FROM items");
  EXPECT_EQ(q->GetSQL()->Get(0), "DELETE FROM items");
  EXPECT_EQ(q->GetParams()->Count(), 0);
}

}  // namespace
