#pragma once
// Statements over a scratch database, with a dump of the parsed model and capture of parse errors.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "engine/core/storage/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/storage/DataTable.h"
#include "engine/core/EngineError.h"
#include "engine/core/EngineErrorCodes.h"
#include "engine/core/storage/FieldTypes.h"
#include "engine/core/net/Session.h"
#include "platform/os/testsupport/TestFolder.h"
#include "engine/expr/ExpText.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/QueryStatement.h"
#include "engine/cursor/DataCursor.h"
#include "engine/core/testsupport/TestDatabase.h"
#include "engine/cursor/testsupport/CursorTestMode.h"
#include "engine/cursor/testsupport/CursorOptions.h"

// The statement suites run through the local statement and, linked again beside the server,
// through a remote statement of a live server over the same folder (a fixture of such a suite also
// takes the mode as its parameter). A test that reads the statement's query is local only.
#define SQL_TEST_MODES(Suite)                                                                               \
  INSTANTIATE_TEST_SUITE_P(Modes, Suite, ::testing::ValuesIn(SuiteModes({TCursorTestMode::Local}, {})),    \
                           CursorTestModeName);                                                             \
  INSTANTIATE_TEST_SUITE_P(Live, Suite, ::testing::ValuesIn(SuiteModes({}, {TCursorTestMode::LiveServer})), \
                           CursorTestModeName)
#define SQL_LOCAL_TEST(Fixture, Name) ZDB_LOCAL_SUITE_TEST(Fixture, Name)

namespace sqltest {

// The statement object, with its parse alone reachable and its current query at hand.
class TTestStatement : public TQueryStatement {
 public:
  explicit TTestStatement(TDataDirectory* database) : TQueryStatement(database) {}

  void Parse(const String& text) {
    ParseText(text, 1, 1);
    Query = GetQuery();
  }
  void Prepare(const String& text) {
    TQueryStatement::Prepare(text);
    Query = GetQuery();
  }

  TDataQuery* Query = nullptr;
};

struct TSqlError {
  String Message;
  Integer Line = 0;
  Integer Column = 0;
  bool operator==(const TSqlError&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const TSqlError& e) {
  return os << e.Line << ":" << e.Column << " " << e.Message;
}

template <typename F>
TSqlError CaptureSqlError(F action) {
  try {
    action();
  } catch (const EZDBEngineError& e) {
    EXPECT_EQ(e.EngineErrorCode, ZDB_SQLPARSE);
    return {e.ContextMessage, e.ContextLine, e.ContextColumn};
  }
  return {};
}

inline String TreeText(const TExpToken* tree) { return tree == nullptr ? String("-") : ExpTreeToText(tree); }

// Everything the parser fills that differs from a fresh query, one clause after the other.
inline String DumpQuery(const TDataQuery& q) {
  std::ostringstream s;
  s << "kind " << int(q.Kind);
  if (q.SubQueryKind != sqNone) s << " sub " << int(q.SubQueryKind);
  if (q.SetOperationKind != soNone) s << " setop " << int(q.SetOperationKind);
  if (q.Parenthesised) s << " paren";
  if (q.Distinct) s << " distinct";
  if (q.SelectAll) s << " star";
  if (q.SelectIdentity) s << " identity";
  for (const auto& c : q.SelectList) {
    s << " col[" << c->Text;
    if (!c->DisplayName.empty()) s << " as " << c->DisplayName;
    if (c->AggregateKind != akNone) s << " agg " << int(c->AggregateKind);
    if (!c->Qualifier.empty()) s << " of " << c->Qualifier;
    if (c->IsExpression) s << " expr";
    s << "]";
  }
  for (const auto& c : q.HiddenColumns) s << " hidden[" << c->Text << " agg " << int(c->AggregateKind) << "]";
  if (!q.IntoTableName.empty()) s << " into " << q.IntoTableName;
  for (const auto& t : q.FromTables) {
    s << " from[" << t->Number << " ";
    if (t->DatabaseName != q.GetDatabase()->GetDirectory()) s << t->DatabaseName << "\\";
    s << t->TableName;
    if (t->CorrelationName != t->TableName) s << " " << t->CorrelationName;
    if (t->Exclusive) s << " excl";
    s << " @" << t->Line << ":" << t->Column << "]";
  }
  if (q.HasJoins) s << " joins";
  for (const auto& j : q.JoinClauses)
    s << " join[" << int(j->Kind) << " " << j->Table->CorrelationName << " on " << TreeText(j->Condition) << "]";
  for (const auto& c : q.UpdateColumns) s << " set[" << c->Text << "]";
  for (const auto& v : q.Values) s << " value[" << v->Text << "]";
  if (q.Where != nullptr) s << " where[" << TreeText(q.Where) << "]";
  for (const auto& g : q.GroupBy) s << " group[" << (g->ColumnNumber ? std::to_string(g->ColumnNumber) : g->Text) << "]";
  if (q.Having != nullptr) s << " having[" << TreeText(q.Having) << "]";
  for (const auto& o : q.OrderBy)
    s << " order[" << (o->ColumnNumber ? "#" + std::to_string(o->ColumnNumber) : o->Text)
      << (o->Descending ? " desc" : "") << "]";
  if (q.OrderByImplicit) s << " implicit";
  if (q.OrderByNoCase) s << " nocase";
  if (q.TopCount >= 0) s << " top " << q.TopCount;
  if (q.LocaleGiven) s << " locale " << q.LocaleId;
  if (q.EncryptionGiven) s << " encrypted '" << q.Password << "'";
  if (q.NoJoinOptimize) s << " nojoinoptimize";
  if (q.JoinOptimizeCosts) s << " joinoptimizecosts";
  if (q.CommitIntervalGiven) s << " interval " << q.CommitInterval;
  if (q.CommitFlush) s << " flush";
  for (const auto& p : q.Partners) s << " {" << DumpQuery(*p) << "}";
  for (const auto& sub : q.SubQueries) s << " (" << DumpQuery(*sub) << ")";
  return s.str();
}

class SqlFixture : public EngineFixture {
 protected:
  // Temporary result tables go into the test's own folder.
  SqlFixture() { Session->SetPrivateDir(Folder.Path()); }
  ~SqlFixture() override {
    Statement.reset();
    Remote.reset();
    Session.reset();
  }
  // Tables made in a constructor are made through the files; from here on every statement of a
  // remote mode runs on the server.
  void SetUp() override {
    if (CurrentCursorTestMode() != TCursorTestMode::LiveServer) return;
    Remote = StartCursorTestServer(TCursorTestMode::LiveServer, Folder.Path());
    LocalDir = Dir;
    Dir = Remote->ClientDir();
  }
  void TearDown() override {
    if (!Remote) return;
    Statement.reset();
    Remote.reset();
    Dir = LocalDir;
  }
  bool RemoteMode() const { return Remote != nullptr; }

  // Runs the prepared statement as a caller does: the plan text (when asked) in PlanText.
  TDataCursor* ExecuteStatement(bool plan = false, const TParamBlock& params = {}) {
    return Statement->Execute(params, plan, PlanText, {.Progress = true, .DataLost = true, .Log = true});
  }
  // The plan text's lines.
  std::vector<String> PlanTextLines() const {
    std::vector<String> lines;
    size_t at = 0;
    for (size_t end = PlanText.find("\r\n"); end != String::npos; at = end + 2, end = PlanText.find("\r\n", at))
      lines.push_back(PlanText.substr(at, end - at));
    return lines;
  }

  TTestStatement& NewStatement() {
    Statement = std::make_unique<TTestStatement>(Dir);
    return *Statement;
  }
  TDataQuery& Parse(const String& text) {
    NewStatement().Parse(text);
    return *Statement->Query;
  }
  TSqlError ParseError(const String& text) {
    return CaptureSqlError([&] { NewStatement().Parse(text); });
  }
  TSqlError PrepareError(const String& text) {
    return CaptureSqlError([&] { NewStatement().Prepare(text); });
  }
  void CreateTable(const String& name, const TTableCreateParams& params) {
    TDataCursor c(Dir, false);
    c.SetTableName(name);
    ChangeOpenOptions(c, [&](TCursorOpenOptions& o) { o.Exclusive = true; });
    c.CreateTable(params, nullptr, {}, {}, false);
  }
  // A table of the named fields, each {name, type, size}, with the default primary index.
  struct TFieldSpec {
    const char* Name;
    Byte Type;
    Word Size = 0;
    Byte SubType = 0;
  };
  void CreateTable(const String& name, std::initializer_list<TFieldSpec> fields) {
    TTableCreateParams p;
    p.IndexPageSize = 4096;
    for (const TFieldSpec& f : fields) {
      TFieldDesc d;
      d.FieldNo = SmallInt(p.Fields.size() + 1);
      d.FieldName = f.Name;
      d.DataType = f.Type;
      d.Size = f.Size;
      d.SubType = f.SubType;
      p.Fields.push_back(d);
    }
    CreateTable(name, p);
  }

  std::unique_ptr<TTestStatement> Statement;
  String PlanText;
  std::unique_ptr<TCursorTestServer> Remote;
  TDataDirectory* LocalDir = nullptr;
};

}  // namespace sqltest
