#pragma once
// The table component: a dataset over one table of a database, with its index selection,
// master-detail link, field and index definitions, header values read open or closed, and
// the maintenance of the table as a whole (ZDBTableMaintenance.cpp).
#include <memory>

#include "engine/components/ComponentConsts.h"
#include "engine/components/ZDBDBDataSet.h"
#include "engine/components/ZDBFieldDefs.h"
#include "engine/components/ZDBIndexDefs.h"
#include "platform/rtl/ScopeExit.h"
#include "engine/core/FieldDescriptor.h"
#include "engine/core/storage/IndexFileFormat.h"

struct TTableCreateParams;
class TMasterDataLink;
class TDataSource;
class TStrings;

RESOURCESTRING(SZDBMissingTableName, "Missing table name");
RESOURCESTRING(SZDBOnePrimaryIndex, "Only one primary index allowed per table");

// The values an index descriptor gives an index definition.
struct TZDBIndexDefValues {
  String Name;
  String Fields;
  String DescFields;
  TIndexOptions Options;
  TIndexCompression Compression = icNone;
};

class TZDBTable : public TZDBDBDataSet {
  RTL_CLASS(TZDBTable, TZDBDBDataSet)
 public:
  explicit TZDBTable(TComponent* AOwner);
  ~TZDBTable() override;

  // --- published properties ----------------------------------------------------------------------
  String GetEngineVersion() const { return ZDBEngineVersion; }
  void SetEngineVersion(const String&) {}
  bool GetExclusive() const { return FExclusive; }
  void SetExclusive(bool Value);
  bool GetReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  const String& GetTableName() const { return FTableName; }
  // A directory path sends its folder part to DatabaseName.
  void SetTableName(const String& Value);
  String GetIndexName() const { return FIndexByFields ? String() : FIndexText; }
  void SetIndexName(const String& Value) { SetIndexSelection(Value, false); }
  String GetIndexFieldNames() const { return FIndexByFields ? FIndexText : String(); }
  void SetIndexFieldNames(const String& Value) { SetIndexSelection(Value, !Value.empty()); }
  TDataSource* GetMasterSource() const;
  // "Circular data links are not allowed" when the source's dataset leads back here.
  void SetMasterSource(TDataSource* Value);
  String GetMasterFields() const;
  void SetMasterFields(const String& Value);
  // The engine's definitions (the framework's stay reachable through TDataSet).
  TZDBFieldDefs* GetFieldDefs() const { return FZDBFieldDefs.get(); }
  void SetFieldDefs(TZDBFieldDefs* Value);
  TZDBIndexDefs* GetIndexDefs() const { return FZDBIndexDefs.get(); }
  void SetIndexDefs(TZDBIndexDefs* Value);
  bool GetStoreDefs() const { return FStoreDefs; }
  void SetStoreDefs(bool Value) { FStoreDefs = Value; }
  // The definitions are stored with the form only when StoreDefs is set and they hold items.
  bool FieldDefsStored() const;
  bool IndexDefsStored() const;

  // --- header values, open or closed -----------------------------------------------------------
  Integer GetTotalRecordCount();
  Integer GetIndexPageSize();
  Integer GetBlobBlockSize();
  Integer GetLastAutoIncValue();
  String GetTextIndexFields();
  String GetVersion();
  Word GetUserMajorVersion();
  Word GetUserMinorVersion();
  Cardinal GetLocaleID();
  bool GetEncrypted();
  String GetPassword();
  String GetDescription();

  bool TableFileExists();
  // A cursor on the table that the caller frees with FreeTemporaryCursor.
  TDataCursor* CreateTemporaryCursor(bool Open, bool Exclusive);
  // Nothing for none or for the table's own cursor.
  void FreeTemporaryCursor(TDataCursor*& Cursor);

  // --- ranges and the master link --------------------------------------------------------------
  void BeginRangeStart() { BeginKeyEdit(1, true); }
  void BeginRangeEnd() { BeginKeyEdit(2, true); }
  void ActivateRange();
  void RemoveRange();
  void ApplyMasterRange();
  void HandleMasterChange();
  void HandleMasterDisable();
  TDataSource* GetDataSource() const override { return GetMasterSource(); }
  void GetDetailLinkFields(std::vector<TField*>& MasterFields, std::vector<TField*>& DetailFields) override;
  void SaveAndClearFilters() override;
  void RestoreFilters() override;
  bool GetCanModify() const override;

  // --- definitions -------------------------------------------------------------------------------
  void DataEvent(TDataEvent Event, intptr_t Info) override;
  // Open or closed: through the table's cursor or a temporary one.
  void InitFieldDefs() override;
  void UpdateIndexDefs() override;
  void AddFieldDef(Integer FieldNo, const String& Name, TFieldType DataType, Integer Size, bool Required,
                   const String& DefaultValue, const String& MinValue, const String& MaxValue,
                   const String& Description, TFieldCharCase CharCase, Byte Compression) override;
  TZDBIndexDefValues IndexDescriptorToDefValues(const TIndexDesc& Desc, Integer IndexNumber);
  void AddIndexDefFromValues(const TZDBIndexDefValues& Values);
  // The index name the text selects; "No index for fields '%s'" when by fields none fits.
  String ResolveIndexName(const String& Text, bool ByFields);
  void SetIndexSelection(const String& Text, bool ByFields);

  // --- maintenance (on a closed table) ------------------------------------------------------------
  void CreateTable(Cardinal LocaleID, Word UserMajorVersion, Word UserMinorVersion, bool Encrypted,
                   const String& Password, const String& Description, Integer IndexPageSize, Integer BlobBlockSize,
                   Integer LastAutoIncValue, const String& TextIndexFields, TStrings* TextIndexStopWords,
                   const String& TextIndexSpaceChars, const String& TextIndexIncludeChars);
  void AlterTable(Cardinal LocaleID, Word UserMajorVersion, Word UserMinorVersion, bool Encrypted,
                  const String& Password, const String& Description, Integer IndexPageSize, Integer BlobBlockSize,
                  Integer LastAutoIncValue, const String& TextIndexFields, TStrings* TextIndexStopWords,
                  const String& TextIndexSpaceChars, const String& TextIndexIncludeChars, bool SuppressBackups);
  // True when the table was found without errors.
  bool RepairTable(bool ForceIndexRebuild);
  void UpgradeTable();
  void DeleteTable();
  TFieldDesc FieldDefToDescriptor(TZDBFieldDef* Def);
  // TextIndex: the full-text index "Sys Text" over Fields.
  TIndexDesc IndexDefToDescriptor(const String& Name, const String& Fields, const String& DescFields,
                                  TIndexOptions Options, TIndexCompression Compression, bool TextIndex);
  void FillFieldDefsFromFields();

  // Open or closed, through the table's own cursor or a temporary shared one.
  void ImportTable(const String& FileName, char Delimiter, bool HeaderLine, TStrings* Fields,
                   const String& DateFormat, const String& TimeFormat, char DecimalSeparator) override;
  void ExportTable(const String& FileName, char Delimiter, bool HeaderLine, TStrings* Fields,
                   const String& DateFormat, const String& TimeFormat, char DecimalSeparator) override;
  void LoadFromStream(TStream* Stream) override;
  void SaveToStream(TStream* Stream) override;

  // --- provider answers ---------------------------------------------------------------------------
  std::unique_ptr<TIndexDef> PSGetDefaultOrder() override;
  std::unique_ptr<TIndexDefs> PSGetIndexDefs(TIndexOptions IndexTypes) override;
  String PSGetTableName() override { return FTableName; }
  void PSSetParams(TParams* AParams) override;
  void PSSetCommandText(const String& CommandText) override;
  String PSGetKeyFields() override;

 protected:
  TDataCursor* CreateCursor() override;
  void ClearFieldDefs() override;
  void UpdateIndex() override;
  void DoOnNewRecord() override;
  TDataCursor* OpenTableCursor();

 private:
  void DefinitionChanged();
  // Runs Body with a cursor on the table: the own one when open, else a temporary one
  // (opened when OpenTemporary), under usage flag Flag.
  template <typename F>
  auto WithTableCursor(Integer Flag, bool OpenTemporary, F&& Body);
  // The closed-table frame of repair, upgrade and delete.
  template <typename F>
  auto WithExclusiveCursor(F&& Body);
  // Field numbers and descriptors of the definitions, primary index first.
  void BuildDefinition(TTableCreateParams& Params, bool Alter, const String& TextIndexFields);
  // True when every field of the index definition exists as a field of the table.
  bool IndexFieldsExist(TZDBIndexDef* Def);

  String FTableName;
  bool FExclusive = false;
  bool FReadOnly = false;
  String FIndexText;
  bool FIndexByFields = false;
  bool FStoreDefs = false;
  bool FAddingDefs = false;
  bool FClearingDefs = false;
  std::unique_ptr<TZDBFieldDefs> FZDBFieldDefs;
  std::unique_ptr<TZDBIndexDefs> FZDBIndexDefs;
  std::unique_ptr<TMasterDataLink> FMasterLink;
  String FSavedMasterFields;
  TDataSource* FSavedMasterSource = nullptr;
};

template <typename F>
auto TZDBTable::WithTableCursor(Integer Flag, bool OpenTemporary, F&& Body) {
  const bool held = SetDatabaseFlag(Flag, true);
  TScopeExit release([this, Flag, held] {
    if (!held) SetDatabaseFlag(Flag, false);
  });
  TDataCursor* cursor = FCursor;
  TScopeExit freeCursor([this, &cursor] { FreeTemporaryCursor(cursor); });
  if (cursor == nullptr) cursor = CreateTemporaryCursor(OpenTemporary, false);
  return Body(*cursor);
}
