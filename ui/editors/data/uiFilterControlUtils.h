#pragma once
// How an editor takes part in filtering: the filter helpers' class
// operations and the registry from a properties class to its helper.
#include <bitset>

#include "platform/rtl/ClassRef.h"
#include "platform/rtl/Variant.h"
#include "uiClassRegistries.h"
#include "uiDataStorage.h"

// Operator numbers 0..39 (five bytes when stored): 1..10 the standard set,
// 11..14 the extended one; 7 and 8 (like, not like) only for text values.
using TuiFilterOperators = std::bitset<40>;

class TuiCustomEdit;
class TuiCustomEditProperties;
class TComponent;

// Makes the editor of a filter row; editor controls have no class
// references of their own, so a helper names a maker.
using TuiFilterEditMaker = TuiCustomEdit* (*)(TComponent* AOwner);

// A helper is a class reference: one immutable instance per class, reached
// through Instance(), whose virtual operations are the class operations.
// The operations that work on an editor and its properties need the editor
// framework, which is Win32 only (uiFilterControlEdits.cpp).
class TuiCustomFilterEditHelper : public TObject {
  RTL_CLASS(TuiCustomFilterEditHelper, TObject)

 public:
  static const TuiCustomFilterEditHelper* Instance();

#ifdef _WIN32
  // Drops the handlers a filter row must not run: validation, value and
  // change reports, button clicks.
  virtual void ClearPropertiesEvents(TuiCustomEditProperties* Properties) const;
  virtual void PrepareFilterEdit(TuiCustomEdit* Edit, TuiCustomEditProperties* Source) const;
#endif
  virtual bool KeepsValuesProvider(TObject* Source) const { return true; }
  virtual bool KeepsButtons() const { return false; }
  // The editor a filter row creates; none for the base.
  virtual TuiFilterEditMaker FilterEditClass() const { return nullptr; }
#ifdef _WIN32
  virtual void ReadFilterValue(TuiCustomEdit* Edit, TuiCustomEditProperties* Properties, TVariant& Value,
                               String& DisplayText) const;
#endif
  // Without a value type, or with one that is no text, like and not like
  // are left out.
  virtual TuiFilterOperators SupportedOperators(TObject* Properties, TuiValueTypeClass ValueTypeClass,
                                                bool Extended) const;
#ifdef _WIN32
  // Readies a copy of Source for a filter row: left and top aligned, no
  // beep, editable, validated on Enter, no handlers.
  virtual void PrepareFilterProperties(TuiCustomEditProperties* Properties, TuiCustomEditProperties* Source,
                                       bool KeepButtons) const;
#endif
  virtual bool IsFilterValueValid(TuiValueTypeClass ValueTypeClass, TVariant& Value) const;
  virtual void WriteFilterValue(TObject* Edit, TObject* Properties, const TVariant& Value) const {}
  virtual bool FilterByDisplayText() const { return false; }

  TuiCustomFilterEditHelper() = default;
};

// Helpers are filed under the parent of the properties class they are
// registered with, so every sibling of that class finds them too.
class TuiFilterEditsController : public TuiRegisteredClassList {
 public:
  void AddClassPair(const TMetaClass* ItemClass, const TMetaClass* HelperClass) override;
  // Frees the process-wide registry when its last pair goes; `this` may be
  // gone when this returns.
  void RemoveClassPair(const TMetaClass* ItemClass, const TMetaClass* HelperClass) override;
  // The helper instance for a properties class, or nullptr.
  const TuiCustomFilterEditHelper* FindHelper(const TMetaClass* PropertiesClass) const;
};

// The process-wide registry, created on first use.
TuiFilterEditsController* GetFilterEditsRegistry();
// True while the process-wide registry exists (for checks after shut-down).
bool FilterEditsRegistryExists();
// Puts Registry (nullptr: none yet) in place of the process-wide registry
// and answers the one it replaces, so a test can start from an empty one.
TuiFilterEditsController* ExchangeFilterEditsRegistry(TuiFilterEditsController* Registry);
