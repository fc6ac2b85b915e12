#pragma once
// The query component: a dataset over the result of SQL text. The text may be a script; each
// statement is cut off in turn, bound, prepared and run through a statement object, and the
// last statement's result cursor becomes the dataset's records.
#include <memory>

#include "engine/components/ComponentConsts.h"
#include "engine/components/ZDBDBDataSet.h"
#include "engine/components/ZDBParams.h"
#include "platform/rtl/DataSource.h"

class TQueryStatement;
class TStringList;
class TStrings;
class TParams;
class TZDBQuery;

RESOURCESTRING(SZDBNoSQLStatement, "No SQL statement available");

enum TAbortAction { aaContinue, aaRetry, aaAbort };

using TAbortProgressEvent = std::function<void(TObject* Sender, Word PercentDone, bool& Abort)>;
using TAbortErrorEvent = std::function<void(TObject* Sender, Exception& E, TAbortAction& Action)>;

class TZDBQueryDataLink : public TDetailDataLink {
 public:
  explicit TZDBQueryDataLink(TZDBQuery* Query) : FQuery(Query) {}
  TDataSet* GetDetailDataSet() const override;

 protected:
  void ActiveChanged() override;
  void RecordChanged(TField* Field) override;
  void CheckBrowseMode() override;

 private:
  TZDBQuery* FQuery;
};

class TZDBQuery : public TZDBDBDataSet {
  RTL_CLASS(TZDBQuery, TZDBDBDataSet)
 public:
  explicit TZDBQuery(TComponent* AOwner);
  ~TZDBQuery() override;

  // --- published properties ----------------------------------------------------------------------
  String GetEngineVersion() const { return ZDBEngineVersion; }
  void SetEngineVersion(const String&) {}
  TDataSource* GetDataSource() const override { return FDataLink->GetDataSource(); }
  // "Circular data links are not allowed" when the source's dataset leads back here.
  void SetDataSource(TDataSource* Value);
  bool GetParamCheck() const { return FParamCheck; }
  void SetParamCheck(bool Value) { FParamCheck = Value; }
  bool GetRequestLive() const { return FRequestLive; }
  void SetRequestLive(bool Value) { FRequestLive = Value; }
  Integer GetMaxRowCount() const { return FMaxRowCount; }
  void SetMaxRowCount(Integer Value);
  TStrings* GetSQL() const;
  // A different text closes the query and rescans it.
  void SetSQL(const TStrings* Value);
  TZDBParams* GetParams() const { return FParams.get(); }
  // Copies the values of same-named parameters.
  void SetParams(const TZDBParams* Value);
  bool GetReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  bool GetCanModify() const override;
  // The stored "ParamData" is written when it differs from the ancestor's, or without one when
  // there are parameters.
  bool ParamDataStored(const TZDBParams* Ancestor) const;

  TAbortProgressEvent OnQueryProgress;
  TProgressEvent OnSaveProgress;
  TNotifyEvent OnGetParams;
  TNotifyEvent BeforeExecute;
  TNotifyEvent AfterExecute;
  TAbortErrorEvent OnQueryError;

  // --- execution -----------------------------------------------------------------------------------
  // Rows affected, summed over the statements of the last script run.
  Integer AffectedRowCount = 0;
  // Executes the SQL text; a final SELECT opens the dataset on its result.
  void RunSQL();
  bool GetPrepared() const { return FPrepared; }
  void SetPrepared(bool On);
  TQueryStatement* GetStatement() const { return FStatement.get(); }
  const String& GetStatementText() const { return FStatementText; }
  void ReleaseStatement();
  void CloseDataSet() override;
  bool SetDatabaseFlag(Integer Flag, bool Value) override;
  void RefreshFromMaster();
  void GetDetailLinkFields(std::vector<TField*>& MasterFields, std::vector<TField*>& DetailFields) override;

  // --- provider answers ---------------------------------------------------------------------------
  // The parameters are taken and the query closed.
  void PSSetParams(TParams* AParams) override;
  void PSSetCommandText(const String& CommandText) override;
  // The framework's order, else the index the SQL text's ORDER BY describes.
  std::unique_ptr<TIndexDef> PSGetDefaultOrder() override;
  // The one table the SQL text works on, else empty.
  String PSGetTableName() override;
  // The class library's copy of Params.
  TParams* PSGetParams();

  void ImportTable(const String& FileName, char Delimiter, bool HeaderLine, TStrings* Fields,
                   const String& DateFormat, const String& TimeFormat, char DecimalSeparator) override;
  void ExportTable(const String& FileName, char Delimiter, bool HeaderLine, TStrings* Fields,
                   const String& DateFormat, const String& TimeFormat, char DecimalSeparator) override;
  void LoadFromStream(TStream* Stream) override;
  void SaveToStream(TStream* Stream) override;

 protected:
  TDataCursor* CreateCursor() override;

 private:
  struct TScriptPosition {
    Integer Position = 1;
    Integer Line = 1;
    Integer Column = 1;
    Integer StatementLine = 1;
    Integer StatementColumn = 1;
  };

  void SQLChanged();
  void ScanStatement(bool Create);
  void PrepareStatement(const String& Text);
  void FreeStatement();
  TDataCursor* ExecuteSQLText();
  TDataCursor* ExecuteScript();
  void SetStatementCallbacks(bool& HasProgress, bool& HasDataLost, bool& HasLog, bool& StartsTransaction,
                             bool& EndsTransaction);
  void BindMasterParams();
  // Whether a handler ran.
  bool DoQueryError(Exception& E, TAbortAction& Action);

  std::unique_ptr<TStringList> FSQL;
  std::unique_ptr<TZDBParams> FParams;
  std::unique_ptr<TZDBQueryDataLink> FDataLink;
  std::unique_ptr<TQueryStatement> FStatement;
  bool FPrepared = false;
  String FStatementText;
  TScriptPosition FScript;
  TScriptPosition FScanned;
  bool FParamCheck = true;
  bool FRequestLive = false;
  Integer FMaxRowCount = -1;
  bool FReadOnly = false;
  bool FSuppliedCursor = false;
  TDataCursor* FSupplied = nullptr;
  std::unique_ptr<TParams> FProviderParams;
};
