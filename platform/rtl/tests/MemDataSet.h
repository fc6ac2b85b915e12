#pragma once
// A small dataset over rows kept in memory, written the way an engine
// dataset uses the framework: one block per record buffer holding the
// record image (a not-null byte and the native value per column), the
// calculated area, the record information and the bookmark (the row id,
// padded to the bookmark size). OnFilterRecord filters, a master link
// ranges the rows on DetailFields.
#include <map>
#include <memory>
#include <vector>

#include "platform/rtl/DataSet.h"
#include "platform/rtl/DataSource.h"

class TMemDataSet : public TDataSet {
  RTL_CLASS(TMemDataSet, TDataSet)
 public:
  struct TColumn {
    String Name;
    TFieldType Type;
    Integer Size = 0;
    bool Required = false;
  };

  explicit TMemDataSet(TComponent* AOwner);
  ~TMemDataSet() override;

  // The structure; set while closed.
  std::vector<TColumn> Columns;
  bool ReadOnly = false;

  // Rows in storage order and the raw record image of one.
  Integer StoredRowCount() const { return static_cast<Integer>(FRows.size()); }
  const std::vector<Byte>& StoredRow(Integer Index) const { return FRows.at(static_cast<size_t>(Index)).Data; }
  // Offset of a column's not-null byte in the record image.
  Integer ColumnOffset(const String& Name) const;
  // Native size of a column's value.
  static Integer NativeSize(TFieldType Type, Integer Size);

  // Master-detail: rows whose DetailFields equal the master's MasterFields.
  TDataSource* GetDataSource() const override { return FMasterLink.GetDataSource(); }
  void SetMasterSource(TDataSource* Value);
  void SetMasterFields(const String& Value) { FMasterLink.SetFieldNames(Value); }
  String DetailFields;
  TMasterDataLink& MasterLink() { return FMasterLink; }

  // Rebuilds the ring with another bookmark size while open.
  void ChangeBookmarkSize(Integer Size);

  Integer GetRecordCount() const override;
  Integer GetRecNo() const override;
  void SetRecNo(Integer Value) override;
  bool GetCanModify() const override { return !ReadOnly; }
  void SetFiltered(bool Value) override;
  void SetOnFilterRecord(const TFilterRecordEvent& Value) override;
  bool Locate(const String& KeyFields, const std::vector<TVariant>& KeyValues, TLocateOptions Options) override;
  using TDataSet::Locate;
  TVariant Lookup(const String& KeyFields, const std::vector<TVariant>& KeyValues,
                  const String& ResultFields) override;
  bool GetFieldData(TField* Field, void* Buffer) override;
  using TDataSet::GetFieldData;
  void SetFieldData(TField* Field, const void* Buffer) override;
  using TDataSet::SetFieldData;
  TStream* CreateBlobStream(TField* Field, TBlobStreamMode Mode) override;
  Integer CompareBookmarks(const TBookmark& A, const TBookmark& B) override;
  bool BookmarkValid(const TBookmark& Bookmark) override;

 protected:
  TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(TRecordBuffer& Buffer) override;
  TGetResult GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) override;
  Integer GetRecordSize() const override { return FDataSize; }
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return FOpen; }
  void InternalInitFieldDefs() override;
  void InternalFirst() override { FPos = -1; }
  void InternalLast() override { FPos = static_cast<Integer>(FView.size()); }
  void InternalGotoBookmark(const TBookmark& Bookmark) override;
  void InternalSetToRecord(TRecordBuffer Buffer) override;
  void InternalInitRecord(TRecordBuffer Buffer) override;
  void InternalPost() override;
  void InternalDelete() override;
  void InternalAddRecord(TRecordBuffer Buffer, bool Append) override;
  void InternalEdit() override;
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer Buffer) override;
  void SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) override;
  void GetBookmarkData(TRecordBuffer Buffer, TBookmark& Data) override;
  void SetBookmarkData(TRecordBuffer Buffer, const TBookmark& Data) override;
  void ClearCalcFields(TRecordBuffer Buffer) override;
  void DoOnNewRecord() override;
  bool FindRecord(bool Restart, bool GoForward) override;

 private:
  friend class TMemBlobStream;
  struct TRow {
    Integer Id = 0;
    std::vector<Byte> Data;
    std::map<Integer, std::vector<Byte>> Blobs;  // by field number
  };

  TRecordBuffer ActiveRecBuf() const;
  void ComputeLayout();
  Integer InfoOffset() const { return FDataSize + FCalcFieldsSize; }
  Integer BookmarkOffset() const { return InfoOffset() + 5; }
  Integer BufferSize() const { return BookmarkOffset() + FBookmarkSize; }
  Integer BufferRowId(TRecordBuffer Buffer) const;
  void RowToBuffer(const TRow& Row, TRecordBuffer Buffer);
  void BufferToRow(TRecordBuffer Buffer, TRow& Row);
  bool Accepts(const TRow& Row);
  bool MatchesRange(const TRow& Row);
  void RebuildView();
  Integer ViewIndexOf(Integer RowId) const;
  bool MatchRow(const TRow& Row, const std::vector<TField*>& Fields, const std::vector<TVariant>& Values,
                TLocateOptions Options);
  Integer FindRow(const String& KeyFields, const std::vector<TVariant>& KeyValues, TLocateOptions Options);
  void MasterChanged();
  void MasterDisabled();
  std::vector<Byte>& BufferBlob(TRecordBuffer Buffer, Integer FieldNo) { return FBufferBlobs[Buffer][FieldNo]; }

  std::vector<TRow> FRows;
  std::vector<Integer> FView;  // indexes into FRows
  Integer FPos = -1;
  Integer FNextId = 0;
  bool FOpen = false;
  Integer FDataSize = 0;
  std::vector<Integer> FOffsets;  // by field number - 1
  TRecordBuffer FFilterBuffer = nullptr;
  TRecordBuffer FOldBuffer = nullptr;
  std::map<TRecordBuffer, std::map<Integer, std::vector<Byte>>> FBufferBlobs;
  TMasterDataLink FMasterLink;
  std::vector<TVariant> FRange;
  bool FRangeActive = false;
};
