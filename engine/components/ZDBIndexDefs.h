#pragma once
// The engine's index definitions: the class library's definition with the engine's key
// compression.
#include "platform/rtl/ClassRef.h"
#include "platform/rtl/DataDefs.h"

class TDataSet;

enum TIndexCompression : Byte { icNone = 0, icDuplicateByte = 1, icTrailingByte = 2, icFull = 3 };

class TZDBIndexDef : public TNamedItem {
  RTL_CLASS(TZDBIndexDef, TNamedItem)
 public:
  explicit TZDBIndexDef(TCollection* Collection) : TNamedItem(Collection) {}
  // From a class library TIndexDef or another TZDBIndexDef.
  void Assign(TPersistent* Source) override;
  // "<Primary>" for the unnamed primary index.
  String GetDisplayName() const override;

  // Empty while the options hold ixExpression.
  String GetFields() const;
  // Drops ixExpression.
  void SetFields(const String& Value);
  const String& GetDescFields() const { return FDescFields; }
  // A non-empty value makes the index descending.
  void SetDescFields(const String& Value);
  TIndexOptions GetOptions() const { return FOptions; }
  // ixDescending without descending fields makes every field descending.
  void SetOptions(TIndexOptions Value);
  TIndexCompression GetCompression() const { return FCompression; }
  void SetCompression(TIndexCompression Value) { FCompression = Value; }

 protected:
  // To a class library TIndexDef.
  void AssignTo(TPersistent* Dest) override;

 private:
  String FFields;
  String FDescFields;
  TIndexOptions FOptions;
  TIndexCompression FCompression = icNone;
};

class TZDBIndexDefs : public TDefCollection {
  RTL_CLASS(TZDBIndexDefs, TDefCollection)
 public:
  // The table component is both the dataset and the owner.
  explicit TZDBIndexDefs(TDataSet* ADataSet);

  // "Duplicate index name '%s'" for a name in use.
  TZDBIndexDef* Add(const String& Name, const String& Fields, TIndexOptions Options,
                    const String& DescFields = String(), TIndexCompression Compression = icNone);
  // "Index '%s' not found".
  TZDBIndexDef* Find(const String& Name) const;
  // "No index for fields '%s'".
  TZDBIndexDef* FindIndexForFields(const String& Fields);
  // After Update, skipping descending and expression indexes (and, when CaseInsensitive is
  // asked for, case-sensitive ones): the first index on exactly these fields, else the first
  // whose fields start with them followed by ";"; nullptr when none.
  TZDBIndexDef* GetIndexForFields(const String& Fields, bool CaseInsensitive);
  TZDBIndexDef* Items(Integer Index) const { return static_cast<TZDBIndexDef*>(GetItem(Index)); }
  // Asks the dataset to refresh the definitions when they are out of date.
  void Update();
  using TDefCollection::Update;
  // Set while Update reads the definitions from the dataset, its change notice included.
  bool GetLoading() const { return FLoading; }

 private:
  bool FLoading = false;
};
