#pragma once
// One parsed statement, sub-query or set-operation partner: its clauses, tables and options.
// The model and its services live in DataQuery.cpp; the statement parser in QueryParse.cpp and
// QueryDefinitionParse.cpp, its list items in QueryItems.cpp and QueryDefinitionItems.cpp; column
// binding in QueryColumns.cpp and QueryHaving.cpp; evaluation in QueryEvaluate.cpp; the checks in
// QueryValidate.cpp, QueryDefinitionChecks.cpp and QueryPendingSteps.cpp; execution in
// QueryExecute.cpp, QueryChangeRows.cpp, QuerySubQueryFilter.cpp and QueryDefinitionExecute.cpp.
#include <array>
#include <bitset>
#include <memory>
#include "engine/core/FieldDescriptor.h"
#include <vector>

#include "engine/expr/ExpOwner.h"
#include "engine/expr/ExpTree.h"
#include "engine/sql/CreateField.h"
#include "engine/sql/CreateIndex.h"
#include "engine/sql/FastCondition.h"
#include "engine/sql/JoinExpression.h"
#include "engine/sql/OrderByField.h"
#include "engine/sql/ResultField.h"
#include "engine/sql/SourceTable.h"
#include "engine/sql/StatementKind.h"
#include "engine/sql/UpdateField.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Types.h"

struct TEngineLimits;
struct TTableCreateParams;
class TQueryStatementServices;
class TDataDirectory;
class TDataSession;
class TDataCursor;
class TExpressionParser;
class TExpressionVerifier;
class TFilter;
namespace detail {
class TResultBuilder;
struct TGroup;
class TRowSink;
}  // namespace detail

// Sub-query kinds.
enum : Byte {
  sqNone = 0,
  sqInsertSelect = 1,
  sqInSubQuery = 2,
};

// Set-operation kinds.
enum : Byte {
  soNone = 0,
  soUnion = 1,
  soUnionAll = 2,
  soIntersect = 3,
  soIntersectAll = 4,
  soExcept = 5,
  soExceptAll = 6,
};

// Parse flag sets of the list items.
inline constexpr Byte SelectColumnFlags = 39;
inline constexpr Byte WhereFlags = 60;
inline constexpr Byte HavingFlags = 37;
inline constexpr Byte JoinConditionFlags = 44;
inline constexpr Byte InsertValueFlags = 12;

inline constexpr Integer MaxQueryFieldDescriptors = 1024;
inline constexpr Integer MaxQueryIndexDescriptors = 32;
inline constexpr Integer QueryDescriptorSize = 768;

using TTextCharSet256 = std::bitset<256>;

// Two table-name sets: true when they differ and neither holds the other.
bool MergeTableNames(const String& names, const String& other, Integer maxLength, String& merged);
// Whether a comparison of two columns somewhere under AND and OR compares different tables.
bool IsMultiTableComparison(const TDataQuery& query, TExpToken* expression);
// The target reached from the source through non-cartesian joins.
bool IsReachableByJoins(const TSourceTable* from, const TSourceTable* to);

// Which statement a FROM list belongs to: the words that end a bare correlation name differ,
// and UPDATE's first FROM table names the UPDATE table again.
enum TFromListMode : Byte { fmSelect, fmUpdate, fmDelete };

class TDataQuery : public IExpQuery, public IExpVerifierOwner {
 public:
  // --- execution (QueryExecute.cpp) -------------------------------------------------------------
  // Runs the checked statement: sub-queries and partners first, then this one by kind, timed and
  // framed in the plan. False when a progress callback stopped a SELECT. resultCursor: the SELECT's
  // result, owned by the query.
  bool Execute(TDataCursor*& resultCursor);
  void ExecuteTransactionStatement();
  // The LASTAUTOINC and IDENT_CURRENT tables must still be open.
  void RefreshFunctionTables();
  // Every so many row steps: a session whose server stops or which was removed gives up its
  // statement with an execution error.
  void CheckStopped();
  // Drops what an earlier execution installed and types the parameters' values again.
  void ResetForExecution(bool values, bool conditions);
  // The table INSERT, UPDATE and DELETE change: the first one declared.
  TSourceTable* GetTargetTable() const;

  // --- data changes (QueryChangeRows.cpp) ---------------------------------------------------------
  void InsertValues();
  void InsertFromSelect();
  void UpdateRows();
  void DeleteRows();
  // Rows between intermediate commits without COMMIT INTERVAL: twice the table data buffer in
  // rows, capped by the buffer count.
  static Integer DefaultCommitInterval(Integer physicalRecordSize, const TEngineLimits& limits);
  // The SET or INSERT values, evaluated, into the target's record buffer.
  void StoreValues(TSourceTable& target, bool update, Byte* subQueryRow);
  void SuspendChangeDetection(bool suspend);

  // --- IN sub-query filter (QuerySubQueryFilter.cpp) ------------------------------------------------
  bool ApplySubQueryFilter(TExpToken* inNode) override;
  TExpToken* BuildSubQueryFilter(TExpToken* inNode);
  // Builds of the filter; a test watches that it is made once per execution.
  Integer SubQueryFilterBuilds = 0;
  TExpToken* SubQueryFilterValue = nullptr;  // the constant inside the filter's tree

  // --- definition and maintenance (QueryDefinitionParse.cpp, QueryDefinitionChecks.cpp,
  // QueryDefinitionExecute.cpp) -----------------------------------------------------------------------
  void ParseCreateTable();
  void ParseAlterTable();
  void ParseTableOptions(bool alter);
  void ParseTextIndexOptions();
  void ParseStopWords();
  void ParseUserVersion();
  void ParseIndexFlags(TCreateIndex* index);
  void ParseIndexColumns(TCreateIndex* index);
  void ParseIndexCompression(TCreateIndex* index);
  void ParsePrimaryKey(TCreateIndex* index);
  void ParseTransferOptions();
  void ParseIfExists();
  void ParseIfNotExists();
  void ValidateCreateTable();
  void ValidateCreateIndex();
  void ValidateAlterTable();
  void KeepTableSettingsNotGiven(TDataCursor& cursor);
  void AlterColumn(const TCreateField& column, std::vector<TFieldDesc>& fields, SmallInt& highest);
  void ChangeFieldDescriptor(const TCreateField& column, TFieldDesc& desc);
  void WriteAlteredIndexes(TDataCursor& cursor, const std::vector<TFieldDesc>& fields);
  // An index definition as a descriptor; columns resolved against fields.
  void FillIndexDescriptor(const TCreateIndex& index, Byte* target, const std::vector<TFieldDesc>& fields,
                           bool textIndex);
  void FillFieldDescriptor(const TCreateField& column, SmallInt number, TFieldDesc& desc);
  void ExecuteDefinition();
  void ExecuteCreateTable();
  void ExecuteAlterTable();
  void ExecuteEmptyTable();
  void ExecuteOptimizeTable();
  void ExecuteExportTable();
  void ExecuteImportTable();
  void ExecuteTransfer(bool import);
  void ExecuteVerifyTable();
  void ExecuteRepairTable();
  void ExecuteUpgradeTable();
  void ExecuteDropTable();
  void ExecuteRenameTable();
  void ExecuteCreateIndex();
  void ExecuteDropIndex();
  // The statement's callbacks on the target's cursor.
  void InstallCursorCallbacks(bool progress, bool stepped, bool dataLost);
  bool TargetExists() const;
  bool StructureGiven = false;

  explicit TDataQuery(TQueryStatementServices* statement);
  ~TDataQuery() override;
  TDataQuery(const TDataQuery&) = delete;
  TDataQuery& operator=(const TDataQuery&) = delete;

  // --- services --------------------------------------------------------------------------------
  TQueryStatementServices* GetStatement() const { return Statement; }
  TDataSession* GetSession() const;
  TDataDirectory* GetDatabase() const;
  Integer GetProgressStep() const;
  bool GetPlanRequested() const;
  TExpressionParser& Parser() const;
  TExpressionVerifier& Verifier() const;
  [[noreturn]] void RaiseExecutionError(const String& message) const;
  TSourceTable* GetDriverTable() const { return FromTables.empty() ? nullptr : FromTables.front().get(); }
  // Asks the session's right-check hook for the right the kind needs.
  void CheckRight(TDataDirectory* database) const;
  void AddSubQuery(TDataQuery* query);
  TDataQuery* AddPartner();

  // --- parsing (QueryParse.cpp) -------------------------------------------------------------------
  void Parse(TDataQuery* outerQuery);
  void ParseStatementKind();
  void ParseCreateKind();
  // Parses a statement nested in this one (a partner, a sub-select, an IN sub-query) under its
  // own marks and context, restoring this one's afterwards.
  void ParseNestedSelect(TDataQuery* query);
  void ParseSelect();
  void ParseFromList(TFromListMode mode);
  // Count: the "(" read before the FROM item.
  void ParseJoins(Integer& count);
  void ParseSetOperations();
  void ParseOrderByClause();
  void ParseSelectOptions();
  // LOCALE and ENCRYPTED WITH, each optional.
  void ParseLocaleAndEncryption();
  void ParseInsert();
  void ParseUpdate();
  void ParseDelete();
  void ParseCommitClause();
  // WHERE, COMMIT, NOJOINOPTIMIZE, JOINOPTIMIZECOSTS and the end of an UPDATE or DELETE.
  void ParseChangeTail();
  // The clauses of the definition and maintenance statements (kinds 5 to 20).
  void ParseDefinition();
  void ParseTargetTable();
  void ParseOptimizeTable();
  void ParseTransferTable();
  void ParseCreateIndex();
  void ParseTransactionTables();
  String ParseTableName();
  void CheckEndOfStatement();

  // --- items (QueryItems.cpp) ---------------------------------------------------------------------
  void ParseSelectColumn(TResultField* column);
  void SetAggregateColumn(TResultField* column, const String& text);
  void CollectNestedAggregates(TExpToken* expression);
  void ParseUpdateColumn(TUpdateField* column);
  void ParseValue(TUpdateValue* value, Byte flags);
  void ParseGroupByItem(TGroupByField* item);
  void ParseOrderByItem(TOrderByField* item);
  // The column's name (its new name when it has one already) and, unless it is optional and
  // absent, its data type; false when no type followed.
  bool ParseColumnType(TCreateField* column, bool typeRequired);
  // DESCRIPTION, NOT NULL or NULLABLE, PRIMARY KEY or UNIQUE (a one-column index; the primary
  // one has no name), DEFAULT, MIN, MAX, CHARCASE, COMPRESS, each optional, in this order.
  void ParseColumnAttributes(TCreateField* column);
  void ParseIndexColumn(TCreateIndexField* column);
  // A constant expression evaluated without a row, as text.
  void ParseConstantText(String& text);
  // The text of a DEFAULT (purpose 0), MIN (1) or MAX (2) value.
  void ParseDefaultLiteral(String& text, Byte purpose);
  Byte ParseDelimiterChar();
  Byte ParseDecimalSeparator();
  void EvaluateConstant(TExpToken* tree) const;
  TExpToken* ParseWhereExpression(bool full);
  TExpToken* ParseHavingExpression();
  void CheckDuplicateCorrelationName(const String& name, TSourceTable* table);

  // --- columns (QueryColumns.cpp) ---------------------------------------------------------------
  TSourceTable* FindSourceTable(const String& correlationName) const;
  TSourceTable* FindSourceColumn(const String& correlationName, const String& columnName, SmallInt& fieldNumber,
                                 bool allowEmpty) const;
  void ResolveUpdateColumns(bool allowStar);
  void VerifyUpdateValues(bool withResolver);
  void ValuesFromSubQuery();
  // The correlation names an expression refers to, joined by ";"; true when it mixes tables
  // other than by a plain column-to-column comparison.
  bool GetReferencedTables(String& names, Integer maxLength, TExpToken* expression) const;
  static bool ResolveSourceColumn(void* query, TExpToken* column);
  static bool ResolveQueryColumn(void* query, TExpToken* column);
  // HAVING's first pass binds only the columns inside aggregate calls; its second binds names
  // to result columns.
  static bool ResolveHavingSourceColumn(void* query, TExpToken* column);
  static bool ResolveHavingResultColumn(void* query, TExpToken* column);
  // Value getters: a bound column's value from its table's current row buffer, or from a result
  // row of the result cursor.
  static void GetSourceColumnValue(void* query, const Byte* record, TExpToken* column);
  static void GetResultColumnValue(void* query, const Byte* record, TExpToken* column);
  // Conditions over the current source rows or a result row: true when the result is true.
  bool EvaluateScanExpression();
  bool EvaluatePostJoinExpression();
  // At the start of a pass over the candidate rows: the conditions' trees and constants are
  // settled by then.
  void PrepareFastConditions();
  bool EvaluateHaving(const Byte* resultRow);
  void EvaluateOverSources(TExpToken* tree);

  // --- checks (QueryValidate.cpp) -----------------------------------------------------------------
  void Validate();
  void ValidateSelect();
  void ValidateInsert();
  void ValidateUpdate();
  void ValidateDelete();
  // The checks of UPDATE and DELETE, which share their order.
  void ValidateChange(bool update);
  // The checks of CREATE TABLE, ALTER TABLE and CREATE INDEX.
  void ValidateDefinition();
  void OpenSourceTables();
  void OpenFunctionTables();
  void AllocateSourceBuffers();
  void AddToWhereExpression(TExpToken* condition);
  void SplitJoinConditions();

  // --- result columns (QueryResultColumns.cpp) ------------------------------------------------------
  void ResolveResultColumns();
  void ExpandStars();
  void TypeResultColumn(TResultField& c, size_t index);
  void FindResultColumnSource(TResultField& c);
  void NameResultColumns();
  void ReadHiddenAggregateColumns(Integer firstHidden);
  void CheckAggregateMix();
  void CheckPartnerColumns(const TDataQuery& partner, Integer visible);
  void ExpandStarColumns(TSourceTable* table, size_t& position, Integer line, Integer column);
  bool FindResultColumn(bool includeAggregates, const String& name, Integer& number, const String& qualifier) const;
  // The visible columns: the select list less the hidden aggregate columns.
  Integer VisibleColumnCount() const;
  bool IsSingleGroupRow();
  bool CanUseIndexAggregate();
  void ResolveOrderByColumns();
  void FindOrderByIndex();
  bool CanBeLive();
  // The only column is UPPER or LOWER over a column of this query's one table, and an index
  // without case leads with that column: a live result lets that index serve an IN filter.
  bool CaseCallHasIndexWithoutCase() const;
  void SetLiveColumns();
  void VerifyWhereExpression();
  void DistributeWhereConditions();
  void VerifyScanExpression();
  void VerifyHavingExpression(bool secondPass);
  void BindHavingAggregates();
  void AddCartesianJoins();
  void AddJoinClauseJoins();
  void RewriteRightOuterJoins();
  void SortSourceTables();
  void RenumberSourceTables();
  void RemoveRedundantJoins();
  // Carries ranges over inner joins' equalities (QueryJoinRanges.cpp): a.x = b.y and a.x >= 5 give
  // b.y >= 5, a filter on b's index, when both columns are of one integer type.
  void DeriveJoinRanges();
  void ResolveGroupByColumns();
  void CheckDistinctColumns();
  void VerifyJoinConditions();

  // --- WHERE distribution and installation (QueryWhere.cpp) -----------------------------------------
  void AddToScanExpression(TExpToken* condition);
  void AddToPostJoinExpression(TExpToken* condition);
  // Drops every filter and target filter and the post-join expression, so that a checked
  // statement can run again.
  void ResetJoinsAndFilters();
  void ApplyWhereConditions(bool firstPass);
  void ApplyWhereTree(bool firstPass, TExpToken* node);
  void ApplyTableCondition(bool firstPass, TExpToken* condition, TSourceTable* table);
  // The table's kept filter made of this condition takes the values of the fresh prepared copy;
  // false when there is none or the copy would make another filter.
  bool RebindKeptFilter(TSourceTable& table, const TExpToken* condition, const TExpToken* fresh);
  void DropKeptFilter(TSourceTable& table);
  bool IsDerivedRange(const TExpToken* condition) const;
  // A carried range is counted in the first pass and made a filter in the second only on the driver.
  void ApplyCarriedRange(bool firstPass, TExpToken* condition, TSourceTable* table);
  // The WHERE passes, join ordering and the plan sections up to "Join Execution", for an
  // execution of a checked SELECT, UPDATE or DELETE.
  void PrepareCandidateRows();
  // Candidate rows: the driver's joined rows that pass the scan and post-join expressions.
  bool FirstCandidateRow();
  bool NextCandidateRow();
  bool LastCandidateRow();
  bool PriorCandidateRow();
  // The physical numbers of all candidate rows in file order, when the driver is read alone and
  // its conditions are answered by the fast tests: each block of records the cursor hands over
  // is tested where it lies. False, with nothing read, for any other statement.
  // images, when given, takes the first imageSize bytes of each row chosen, for as long as they
  // fit in maxImageBytes.
  bool CandidateRowsByBlocks(std::vector<Integer>& rows, std::vector<Byte>* images = nullptr, size_t imageSize = 0,
                             size_t maxImageBytes = 0);
  // After the first candidate of a lone driver: whether the rest can be folded where the cursor's
  // batches lie (the driver read ahead alone, its conditions the fast tests', every aggregate
  // folded from its row), and that fold, each candidate's progress stepped; false when the
  // progress callback stopped it.
  bool FoldsCandidateBlocks(const detail::TResultBuilder& builder);
  bool FoldCandidateBlocks(detail::TResultBuilder& builder, detail::TGroup& group);

  // --- join tree (QueryJoinTree.cpp) ------------------------------------------------------------------
  void AddJoin(TSourceTable* source, Byte kind, TExpToken* condition, TSourceTable* target);
  TSourceTable* FindJoinExpressionSource(TExpToken*& condition, TSourceTable* target);
  bool ReferencesOnlyEarlierTables(TExpToken* condition, Word position, TExpToken** offending = nullptr);
  void RerootJoinTree(Byte kind, TSourceTable* table);
  void MoveSourceTable(TSourceTable* table, TSourceTable* other, bool move);
  TSourceTable* FindJoinSource(Byte kind, const TSourceTable* table) const;
  bool IsInnerJoinTarget(const TSourceTable* table) const;
  bool IsOnOuterJoinSide(Byte kind, const TSourceTable* table) const;
  TSourceTable* FindJoinRoot(TSourceTable* table) const;
  bool HasOtherJoinTo(const TJoin* join, const TSourceTable* table) const;
  // The table of a column node: its bound table, else the one its names resolve to.
  TSourceTable* ColumnTable(const TExpToken* column) const;

  // --- join order (QueryJoinOrder.cpp) ----------------------------------------------------------------
  void OptimizeJoinOrder();
  bool CanImproveDriverTable(TSourceTable*& candidate);
  void ChangeDriverTable(TSourceTable* candidate);
  void RestoreDriverTable();
  bool JoinConditionsValid();
  Byte GetJoinOptimizationLevel();

  // --- joined rows (QueryJoinRows.cpp) ------------------------------------------------------------------
  bool FirstJoinedRow(TSourceTable* table);
  bool NextJoinedRow(TSourceTable* table);
  bool LastJoinedRow(TSourceTable* table);
  bool PriorJoinedRow(TSourceTable* table);
  // The target filter in its cursor's form: target columns on the left, every part that
  // depends on other tables a constant refreshed from their current rows.
  TExpToken* BuildJoinFilterTree(TJoin& join);
  void RefreshJoinFilterValues(TJoin& join);

  // --- plan text (QueryPlan.cpp) ------------------------------------------------------------------------
  void AddPlanLine(const String& text);
  void GetJoinPlanText(String& text);
  void WriteWherePlanHeader();
  void WriteTablesInvolved();
  void WriteStatementOpening();
  void WriteStatementClosing();
  void WriteFilterPlan(TExpToken* condition, TFilter* filter, TSourceTable* table);
  void WriteOuterJoinConditionPlan(TExpToken* condition, TSourceTable* table);
  void WritePerRowConditionPlan(TExpToken* condition, Byte level, TSourceTable* table);
  void WriteJoinOrderingPlan();
  void WriteOptimizedJoinOrderingPlan(bool roundsRan, bool kept);
  void WriteScanExpressionPlan();
  void WriteJoinExecutionPlan();
  void WriteJoinFilterPlan(TJoin& join, TFilter* filter);
  void WriteUnappliedRangePlan(TExpToken* condition, TSourceTable* table);
  void WriteKeyMergePlan(const TJoin& join, Integer slot);
  // How the join's target finds the rows of each source row.
  void WriteJoinPathPlan(TJoin& join);
  void WriteRowExpressionPlan(TSourceTable* table);
  void WriteSubQueryFilterPlan(TExpToken* condition, TFilter* filter);
  // "Result Set Generation". Order: 0 physical record order, 1 the primary index, 2 the
  // secondary index named; for a canned result 0 means ORDER BY through the result table.
  void WriteLiveResultPlan(Byte order, const String& indexName, const String& tableName);
  void WriteCannedResultPlan(const std::vector<String>& groupColumns,
                             const std::vector<std::pair<String, bool>>& orderColumns, Byte indexOrder,
                             const String& indexName, const String& tableName);

  // --- result rows (QueryResultRows.cpp) ----------------------------------------------------------------
  // Runs the partners, then fills this query's result; false when the progress callback
  // stopped it (the rows produced so far stay).
  bool ExecuteSelect();
  // ExecuteSelect without running the partners.
  bool FillSelectResult();
  bool ProduceRows();
  // COUNT(*) of a two-table join on one integer equality by merging the driver's sorted join values
  // with the joined table's index (QueryJoinCount.cpp); false, with nothing produced, for any
  // other statement.
  bool CountJoinByKeys(detail::TResultBuilder& builder);
  // Where the rows go, from the query's shape.
  std::unique_ptr<detail::TRowSink> ChooseRowSink(detail::TResultBuilder& builder);
  // How many result rows to make room for at first.
  Int64 ExpectedRows();
  void ComputeRunningSums();
  void TrimToTop();
  void DeletePhysicalRecords(const std::vector<Integer>& numbers);
  void MergePartners();
  bool ReportProgress(Word percent);
  // Called whenever the driver moves on; reports each step of the session's progress step.
  bool StepProgress();
  // StepProgress for a driver that shows `total` rows; only the row where the next step is
  // reached leaves the line.
  bool StepProgress(Integer total) {
    ++DriverRowsPassed;
    if (total <= 0 || (total == ProgressDueTotal && DriverRowsPassed < ProgressDueRows)) return true;
    return ReachProgress(total);
  }
  bool ReachProgress(Integer total);
  void SaveResultAs(const String& databaseName, const String& tableName, bool progress);

  void PrepareResultTable();
  void CreateResultTable();
  // Its steps: the columns (with hidden aggregate and set-operation fields), the indexes that order
  // and group the rows, then the files under a name no other maker holds.
  void AddResultFields(TTableCreateParams& p);
  void AddResultIndexes(TTableCreateParams& p);
  void CreateResultTableFiles(const TTableCreateParams& p);

  // IExpVerifierOwner: LASTAUTOINC and IDENT_CURRENT tables.
  IExpColumnSource* CreateSourceTable(const String& tableName) override;

  // --- links ---------------------------------------------------------------------------------------
  TQueryStatementServices* Statement;
  TDataQuery* OuterQuery = nullptr;
  std::vector<std::unique_ptr<TDataQuery>> SubQueries;
  std::vector<std::unique_ptr<TDataQuery>> Partners;
  TDataDirectory* ResultDatabase = nullptr;  // released through the session
  TDataCursor* ResultCursor = nullptr;       // owned unless it is the source table's own

  // --- statement ---------------------------------------------------------------------------------
  TStatementKind Kind = skNone;
  bool UniqueIndex = false;
  bool NoCaseIndex = false;
  bool Parenthesised = false;
  String StatementText;
  bool Executed = false;

  // --- request -----------------------------------------------------------------------------------
  bool LiveRequested = false;
  Integer MaxRowCount = -1;
  Integer RowsAffected = 0;
  double ExecutionTime = 0;

  // --- lists ---------------------------------------------------------------------------------------
  std::vector<std::unique_ptr<TSourceTable>> FromTables;  // in join order
  std::vector<std::unique_ptr<TSourceTable>> FunctionTables;
  std::vector<TSourceTable*> TriedDrivers;
  std::vector<std::unique_ptr<TJoinExpression>> JoinClauses;
  std::vector<std::unique_ptr<TResultField>> SelectList;
  // Held here until the result columns take them into the select list, so that a statement that
  // fails before then still frees them.
  std::vector<std::unique_ptr<TResultField>> HiddenColumns;
  std::vector<std::unique_ptr<TUpdateField>> UpdateColumns;
  std::vector<std::unique_ptr<TUpdateValue>> Values;
  std::vector<std::unique_ptr<TCreateField>> ColumnDefinitions;
  std::vector<std::unique_ptr<TCreateIndex>> IndexDefinitions;
  std::unique_ptr<TCreateIndex> TextIndexDefinition;
  std::vector<std::unique_ptr<TOrderByField>> OrderBy;
  std::vector<std::unique_ptr<TGroupByField>> GroupBy;

  // --- trees (owned) -------------------------------------------------------------------------------
  TExpToken* Where = nullptr;
  TExpToken* Having = nullptr;
  TExpToken* ScanExpression = nullptr;
  TExpToken* PostJoinExpression = nullptr;
  // The two above when they are plain integer comparisons, tested without the evaluator.
  TFastCondition FastScan;
  TFastCondition FastPostJoin;

  // --- flags ---------------------------------------------------------------------------------------
  bool Distinct = false;
  bool HasAggregateExpression = false;
  bool UsesAvg = false;
  bool UsesStdDev = false;
  bool UsesRunSum = false;
  bool HasExpressionColumn = false;
  bool HasBlobExpressionColumn = false;
  bool HasScanExpression = false;
  bool HasPostJoinExpression = false;
  bool HasJoins = false;
  bool NoJoinOptimize = false;
  bool JoinOptimizeCosts = false;
  bool HasWhere = false;
  bool HasHaving = false;
  bool HavingForGroupBy = false;
  bool HasOrderBy = false;
  bool OrderByImplicit = false;
  bool OrderByIndex = false;
  Integer OrderByIndexNumber = 0;
  bool OrderByHasExpression = false;
  bool OrderByNoCase = false;
  bool HasGroupBy = false;
  bool SingleGroupRow = false;
  // Set while the rows being produced may come in any order: nothing they make depends on it.
  bool RowsInAnyOrder = false;
  bool IndexAggregate = false;
  Integer IndexAggregateNumber = 0;
  bool HasAggregateColumn = false;
  bool HasNonAggregateColumn = false;
  bool HasBlobColumn = false;
  Integer ResultBlobBlockSize = 512;
  // A live result made its table count one more user.
  bool LiveUserAdded = false;
  SmallInt IntersectMarkField = 0;
  bool KeepSourceRecordIds = false;
  // Rows or a join's hash took megabytes: the heap's free pages go back to the system when the
  // query goes, or what it freed after the last release stays with the process.
  bool LargeWorkBuffers = false;
  Word LastProgress = 0;
  Integer DriverRowsPassed = 0;
  // Below this many rows passed, of this driver count, no step of progress is due.
  Integer ProgressDueRows = 0;
  Integer ProgressDueTotal = -1;
  uint32_t RowSteps = 0;
  bool ResultIsLive = false;
  bool ResultCursorShared = false;
  // A temporary result just created holds no rows yet: its first filling need not empty it.
  bool ResultFresh = false;
  Byte SubQueryKind = sqNone;
  Byte SetOperationKind = soNone;
  bool SelectAll = false;
  bool SelectIdentity = false;
  bool ReadsBlobColumns = false;
  bool HasBlobTargetColumn = false;

  // --- SELECT options ----------------------------------------------------------------------------
  String IntoTableName;
  Integer TopCount = -1;
  Cardinal LocaleId = 0;
  bool LocaleGiven = false;
  bool Encrypted = false;
  String Password;
  bool EncryptionGiven = false;

  // --- change options ------------------------------------------------------------------------------
  Integer CommitInterval = 0;
  bool CommitIntervalGiven = false;
  bool CommitFlush = false;
  std::unique_ptr<TStringList> TransactionTables;

  // --- definition options --------------------------------------------------------------------------
  bool IfExists = false;
  bool IfNotExists = false;
  String Description;
  bool DescriptionGiven = false;
  Integer IndexPageSize = 4096;
  bool IndexPageSizeGiven = false;
  Integer BlobBlockSize = 512;
  bool BlobBlockSizeGiven = false;
  Word UserMajorVersion = 1;
  bool UserMajorVersionGiven = false;
  Word UserMinorVersion = 0;
  bool UserMinorVersionGiven = false;
  Integer LastAutoIncValue = -1;
  bool StructureChange = false;
  bool NoBackup = false;
  std::unique_ptr<TStringList> StopWords;
  bool StopWordsGiven = false;
  TTextCharSet256 SpaceChars;
  bool SpaceCharsGiven = false;
  TTextCharSet256 IncludeChars;
  bool IncludeCharsGiven = false;
  String NewTableName;
  String IndexName;

  // --- transfer options ----------------------------------------------------------------------------
  bool ExclusiveTransfer = false;
  String FileName;
  String Delimiter = ",";
  bool WithHeaders = false;
  std::unique_ptr<TStringList> ExportColumns;  // made on first use
  String DateFormat = "yyyy-mm-dd";
  String TimeFormat = "hh:mm:ss.zzz ampm";
  String DecimalSeparator = ".";
  bool ForceIndexRebuild = false;

  // --- descriptors ---------------------------------------------------------------------------------
  Integer FieldDescriptorCount = 0;
  std::array<Byte*, MaxQueryFieldDescriptors> FieldDescriptors{};
  Integer IndexDescriptorCount = 0;
  std::array<Byte*, MaxQueryIndexDescriptors> IndexDescriptors{};
  Byte* TextIndexDescriptor = nullptr;
  // A zeroed 768-byte descriptor in the next free slot.
  Byte* AddFieldDescriptor();
  Byte* AddIndexDescriptor();

  // --- execution -------------------------------------------------------------------------------------
  TObject* SubQueryFilter = nullptr;
  // At least one filter went in with the first WHERE pass, and what the installed ones cost.
  bool OptimizedFilterInstalled = false;
  Int64 InstalledFilterCost = 0;
  // Constant scan and post-join expressions are decided once per execution.
  bool CandidatesChecked = false;
  bool CandidatesPossible = true;
  TSourceTable* OldDriver = nullptr;
  // The plan's WHERE header is written once per execution, before its first condition.
  bool WherePlanWritten = false;
  // WHERE conditions made by DeriveJoinRanges, with the text of what they were carried from.
  struct TDerivedRange {
    const TExpToken* Condition;
    String From;
    String Through;
  };
  std::vector<TDerivedRange> DerivedRanges;

 private:
  void FreeResult();
  void FreeDescriptors();
  // Opens a FROM item's table and reads its correlation name and EXCLUSIVE; `stopWords` end a
  // bare correlation name.
  TSourceTable* ParseFromItem(const char* const* stopWords, size_t stopCount);
  // A verified, evaluated constant expression.
  TExpToken* ParseConstant();
  Byte ParseConstantChar();
  void BindHavingNode(TExpToken*& node);
  void ParseOptionalCorrelation(TSourceTable* table, const char* const* stopWords, size_t stopCount);
  // True when the node left the WHERE tree.
  bool DistributeCondition(TExpToken*& node);
  // Adds a comparison of columns of two tables as a join, or moves it to the scan expression.
  bool DistributeJoinComparison(TExpToken*& node, TSourceTable* left, TSourceTable* right);
  bool StepTable(TSourceTable* table, Byte mode);
  Word ReadNextRow(TSourceTable* table, Byte* buffer);
  // The join's index probes read their key from the source's rows: those rows are taken in its order.
  void OrderSourceByLookup(TJoin& join);
  // A single grouped row whose columns, conditions and later joins read none of the table's fields.
  bool ColumnsUnused(const TSourceTable* table) const;
  bool StartJoin(TJoin& join, bool last);
  bool StartJoins(TSourceTable* table, size_t from, bool last);
  bool StepCombination(TSourceTable* table, size_t from, bool backward);
  bool StepJoin(TJoin& join, bool backward);
  // The one inner join of a table read ahead, probed through a lookup, with nothing joined to its
  // target: its rows are stepped without the general walk. Nil otherwise.
  TJoin* PairedJoin(TSourceTable* table) const;
  bool NextPairedRow(TSourceTable* table, TJoin& join);
  void SetNullRow(TSourceTable* table);
  bool RowPasses();
  bool CheckCandidatesPossible();
};
