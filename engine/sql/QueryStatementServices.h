#pragma once
// What a query asks of the statement that owns it: its database, its parser and verifier, its
// parameter list. The statement is the parser's owner; sub-queries are made and parsed here.
#include <vector>

#include "engine/expr/ExpOwner.h"
#include "engine/expr/ExpTokenizer.h"
#include "engine/expr/ExpVerifier.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Types.h"

class TDataDirectory;
class TDataSession;
class TDataQuery;

class TQueryStatementServices : public IExpParserOwner {
 public:
  ~TQueryStatementServices() override = default;

  virtual TDataDirectory* GetDatabase() const = 0;
  virtual TExpressionParser& GetParser() = 0;
  virtual TExpressionVerifier& GetVerifier() = 0;
  virtual bool GetPlanRequested() const { return false; }
  // Percent done of a result being produced; false stops it.
  virtual bool ReportProgress(Word /*percent*/) { return true; }
  // The callbacks of the long table operations, relayed from the target's cursor. A remote
  // cursor asks its server only for the ones the caller set.
  virtual bool HasProgress() const { return false; }
  virtual bool HasStepProgress() const { return false; }
  virtual bool HasLog() const { return false; }
  virtual bool HasDataLost() const { return false; }
  virtual void DoProgress(Word /*percent*/) {}
  virtual void DoStepProgress(const String& /*step*/, Word /*percent*/) {}
  virtual void DoLog(const String& /*line*/) {}
  virtual void DoDataLost(Byte /*cause*/, const String& /*context*/, bool& /*doContinue*/, bool& /*stopAsking*/) {}
  TDataSession* GetSession() const;
  Integer GetProgressStep() const;
  // Engine error 11950 with the message, in the database's name.
  [[noreturn]] void RaiseExecutionError(const String& message) const;

  // Tables one statement may name in all, its sub-queries' included; 0 sets none but the 65,535
  // that table numbers hold. A server bounds its clients' statements: planning thousands of
  // tables would hold it for minutes.
  Integer MaxTables = 0;
  static constexpr Integer MaxTableNumber = 65535;
  Integer TablesParsed = 0;
  // Counts one more table where the parser stands; past MaxTables the parse fails there.
  void CountTable(const TExpressionParser& parser);

  // The ? parameters of the last parse, in text order; the tokens belong to the query's trees.
  std::vector<TExpToken*> Params;
  // The plan of the last execution, when one was requested; an entry may hold CR LF breaks.
  TStringList PlanLines;

  // IExpParserOwner: IN sub-queries become sub-queries of the query being parsed.
  IExpQuery* CreateSubQuery(IExpQuery* current) override;
  void ParseSubQuery(TExpressionParser& parser, IExpQuery* subQuery) override;
  String GetSubQueryText(IExpQuery* subQuery) override;
  void AddParameter(TExpToken* parameter) override { Params.push_back(parameter); }
};
