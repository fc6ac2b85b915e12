#pragma once
// The engine's parameters: named, typed values of queries, custom function calls and server
// procedures; the collection also splits SQL text into statements and converts itself to and
// from the engine's record form.
#include <functional>
#include <vector>

#include "engine/core/ParamBlock.h"
#include "platform/rtl/ClassRef.h"
#include "platform/rtl/Collections.h"
#include "platform/rtl/DBTypes.h"
#include "platform/rtl/Variant.h"

class TStream;
class TZDBParams;

class TZDBParam : public TCollectionItem {
  RTL_CLASS(TZDBParam, TCollectionItem)
 public:
  explicit TZDBParam(TCollection* Collection) : TCollectionItem(Collection) {}
  void Assign(TPersistent* Source) override;
  String GetDisplayName() const override;

  // The first parameter of the collection with this one's name; the item itself when it has
  // no name or no collection.
  TZDBParam* GetParamRef() const;

  const String& GetName() const { return FName; }
  void SetName(const String& Value);
  // Read and written through the parameter reference.
  TFieldType GetDataType() const;
  // Clears the value, except in a designer, where the value is converted to the new type.
  void SetDataType(TFieldType Value);
  const TVariant& GetValue() const;
  // An unknown data type is taken from the variant's kind.
  void SetValue(const TVariant& Value);
  bool GetBound() const { return FBound; }
  void SetBound(bool Value) { FBound = Value; }
  void Clear();
  bool IsNull() const;

  // Getters give 0, False or "" for a null parameter; setters set the data type first.
  bool GetAsBoolean() const;
  void SetAsBoolean(bool Value);
  double GetAsFloat() const;
  void SetAsFloat(double Value);
  Currency GetAsCurrency() const;
  void SetAsCurrency(Currency Value);
  Currency GetAsBCD() const { return GetAsCurrency(); }
  void SetAsBCD(Currency Value);
  Integer GetAsInteger() const;
  void SetAsInteger(Integer Value);
  SmallInt GetAsSmallInt() const { return SmallInt(GetAsInteger()); }
  void SetAsSmallInt(SmallInt Value);
  Word GetAsWord() const { return Word(GetAsInteger()); }
  void SetAsWord(Word Value);
  Int64 GetAsLargeInt() const;
  void SetAsLargeInt(Int64 Value);
  TDateTime GetAsDateTime() const;
  void SetAsDate(TDateTime Value);
  void SetAsTime(TDateTime Value);
  void SetAsDateTime(TDateTime Value);
  // An ftBoolean parameter reads "True" or "False".
  String GetAsString() const;
  void SetAsString(const String& Value);
  String GetAsMemo() const { return GetAsString(); }
  void SetAsMemo(const String& Value);
  String GetAsBlob() const { return GetAsString(); }
  void SetAsBlob(const String& Value);

  // The native form of the data type (see GetDataSize for its length). An unknown type raises
  // "Field '%s' is of an unknown type"; types without a native form (and reading byte arrays)
  // raise "Field '%s' is of an unsupported type".
  void GetData(void* Buffer) const;
  void SetData(const void* Buffer);
  Integer GetDataSize() const;
  // AsBlob with exactly Length bytes.
  void SetBlobData(const void* Buffer, Integer Length);
  void LoadFromStream(TStream* Stream, TFieldType BlobType);
  void SaveToStream(TStream* Stream) const;

  // The engine type, subtype and value size the record form carries: a text of more than 512
  // characters travels as a memo BLOB.
  void GetEngineType(Byte& Type, Byte& SubType, Word& Size) const;

 protected:
  void AssignTo(TPersistent* Dest) override;

 private:
  void SetTyped(TFieldType Type, const TVariant& Value);
  bool InDesigner() const;

  String FName;
  TFieldType FDataType = ftUnknown;
  TVariant FValue;
  bool FNull = true;
  bool FBound = false;
};

// One statement split off SQL text by TZDBParams::ParseSQL.
struct TZDBSQLStatement {
  String Text;
  Integer Line = 0;
  Integer Column = 0;
};

class TZDBParams : public TCollection {
  RTL_CLASS(TZDBParams, TCollection)
 public:
  explicit TZDBParams(TPersistent* AOwner = nullptr);
  TPersistent* GetOwner() const override { return FOwner; }
  void Assign(TPersistent* Source) override;

  TZDBParam* Items(Integer Index) const { return static_cast<TZDBParam*>(GetItem(Index)); }
  TZDBParam* AddParam() { return static_cast<TZDBParam*>(Add()); }
  // By name ignoring case, first in order; nullptr when none.
  TZDBParam* FindParam(const String& Name) const;
  // As FindParam; none raises "Parameter '%s' not found".
  TZDBParam* ParamByName(const String& Name) const;
  // Each parameter of Source gives itself to the parameter of the same name here.
  void AssignValues(const TZDBParams* Source);
  bool IsEqual(const TZDBParams* Other) const;

  // The legacy stream property "Data" (read only): replaces the parameters with those stored.
  void ReadData(TStream* Stream);

  // Takes one statement from Text at the 1-based Position, turning every parameter reference
  // into "?" (and, with Create, appending a parameter per named reference after clearing the
  // collection). On return Position is past the consumed text and Line and Column are where it
  // ends; the statement's own line and column are where it began.
  void ParseSQL(const String& Text, Integer& Position, Integer& Line, Integer& Column, bool Create,
                TZDBSQLStatement& Statement);

  // The engine's record form: one descriptor per parameter, one record and the BLOB copies
  // (a BLOB value in the record is its length and the 1-based position of its copy). Returns
  // the parameter count.
  Word ToEngineRecord(TParamBlock& Block) const;
  // Replaces the parameters with those of the record form.
  void FromEngineRecord(const TParamBlock& Block);
  // As above from bare descriptors and a record whose BLOB values are a length and the bytes'
  // address, as a custom function call hands them over.
  void FromEngineRecord(Word Count, const Byte* const* Descriptors, const Byte* Record);

 private:
  using TBlobSource = std::function<const Byte*(Integer index, const Byte* value, Cardinal length)>;
  void FromRecord(const std::vector<struct TFieldDesc>& Descs, const Byte* Record, size_t RecordSize,
                  const TBlobSource& Blobs);

  TPersistent* FOwner;
};
