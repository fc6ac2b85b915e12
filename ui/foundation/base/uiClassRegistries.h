#pragma once
// Class registries: an ordered map from an item class to a registered class
// that honours inheritance, and a list of classes with display names.
#include "platform/rtl/ClassRef.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/StringList.h"

class TuiRegisteredClassListItemData : public TObject {
 public:
  const TMetaClass* ItemClass = nullptr;
  const TMetaClass* RegisteredClass = nullptr;
};

// An entry for a class always comes after the entries of its ancestors, so
// the search from the end meets the most derived registered ancestor first.
class TuiRegisteredClassList : public TObject {
 public:
  TuiRegisteredClassList() = default;
  ~TuiRegisteredClassList() override;

  void Clear();
  // From the last entry to the first: true at the first entry whose item
  // class is ItemClass or an ancestor (Index its position). Entries for
  // descendants of ItemClass met on the way leave their position in Index.
  virtual bool Find(const TMetaClass* ItemClass, Integer& Index) const;
  virtual void AddClassPair(const TMetaClass* ItemClass, const TMetaClass* RegisteredClass);
  virtual void RemoveClassPair(const TMetaClass* ItemClass, const TMetaClass* RegisteredClass);
  // The registered class of the most derived registered ancestor, or nullptr.
  const TMetaClass* LookUp(const TMetaClass* ItemClass) const;

  Integer GetCount() const { return FItems.GetCount(); }
  TuiRegisteredClassListItemData* GetItem(Integer Index) const {
    return static_cast<TuiRegisteredClassListItemData*>(FItems.Get(Index));
  }

 private:
  TList FItems;
};

class TuiRegisteredClasses;

class TuiRegisteredClassesStringList : public TStringList {
 public:
  explicit TuiRegisteredClassesStringList(TuiRegisteredClasses* AOwner) : Owner(AOwner) {}
  TuiRegisteredClasses* Owner;
};

// Classes with descriptions "Name|further text"; only the part before the
// first "|" is the display name.
class TuiRegisteredClasses : public TObject {
 public:
  explicit TuiRegisteredClasses(bool ARegisterWithStreaming = false);

  // Ignored when the class is already listed.
  void Register(const TMetaClass* AClass, const String& Description);
  // Ignored when the class is not listed.
  void Unregister(const TMetaClass* AClass);
  void Clear() { FItems.Clear(); }
  Integer IndexOfClass(const TMetaClass* AClass) const;

  Integer GetCount() const { return FItems.GetCount(); }
  const TMetaClass* GetClass(Integer Index) const;
  String GetDescription(Integer Index) const { return FItems.Get(Index); }
  String GetDisplayName(Integer Index) const;
  bool GetRegisterWithStreaming() const { return FRegisterWithStreaming; }
  bool GetSorted() const { return FSorted; }
  void SetSorted(bool Value);

  virtual Integer CompareClasses(Integer Index1, Integer Index2) const;
  virtual void Sort();

 private:
  TuiRegisteredClassesStringList FItems{this};
  bool FRegisterWithStreaming;
  bool FSorted = false;
};
