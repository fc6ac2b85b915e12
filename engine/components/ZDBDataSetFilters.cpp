// Filters, record searches, Locate and Lookup of an engine dataset, and the saved view.

#include "engine/components/ZDBDataSet.h"
#include "engine/components/ZDBDataSetConsts.h"
#include "engine/core/EngineError.h"
#include "engine/core/EngineErrorCodes.h"
#include "engine/cursor/DataCursor.h"
#include "platform/rtl/DBConsts.h"
#include "platform/rtl/DBErrors.h"
#include "platform/rtl/ScopeExit.h"

namespace {
// Counted on the fields parsed from KeyFields: 128 pass, 129 are refused.
constexpr Integer MaxLocateFields = 128;
constexpr Word RecordNotFoundCode = 8709;
// LocateByValues turns this engine code into the plain "field not found" database error that names
// the field.
constexpr Word UnknownFieldCode = 9985;
}  // namespace

// --- filters -----------------------------------------------------------------------------------------------

TFilter* TZDBDataSet::AddExpressionFilter(const String& Text, TFilterOptions Options) {
  if (FCursor == nullptr) return nullptr;
  return FCursor->AddFilter(nullptr, Text,
                            {.NoPartialCompare = Options.Contains(foNoPartialCompare),
                             .CaseInsensitive = Options.Contains(foCaseInsensitive),
                             .Estimate = true,
                             .OwnsTree = true});
}

TFilter* TZDBDataSet::AddCallbackFilter() {
  // The callback captures this dataset, so the filter must not outlive it. The handler is looked
  // up at each call, not stored in the filter.
  if (FCursor == nullptr) return nullptr;
  // Runs after the other filters, so the handler sees only records that passed them.
  return FCursor->AddFilter(
      this, String(), {.Estimate = true, .Incremental = true},
      [this](TObject*, Integer, const Byte* record, Integer) { return FilterRecordCallback(record); });
}

// Slot owns one filter on the cursor. The caller builds New before this runs, so an exception
// while building it leaves the old filter in its slot and still working. New may be null, which
// just empties the slot.
void TZDBDataSet::ReplaceFilter(TFilter*& Slot, TFilter* New) {
  const bool active = GetFiltered() || FSearchFilters;
  if (active) CursorPosChanged();
  if (Slot != nullptr && FCursor != nullptr) FCursor->DropFilter(Slot);
  Slot = New;
  // A non-null New implies an open cursor, because both Add functions return null without one.
  if (active && New != nullptr) FCursor->ActivateFilter(New);
}

// Builds both filters afresh from the stored text, options and handler, dropping what the slots
// held. Filtered or FSearchFilters must already be set, otherwise ReplaceFilter stores the new
// filters without activating them.
void TZDBDataSet::ActivateFilters() {
  if (FCursor == nullptr) return;
  ReplaceFilter(FExprFilter, GetFilter().empty() ? nullptr : AddExpressionFilter(GetFilter(), GetFilterOptions()));
  ReplaceFilter(FCallbackFilter, GetOnFilterRecord() ? AddCallbackFilter() : nullptr);
}

// The filters stay in their slots, merely inactive; the next ActivateFilters drops and rebuilds
// them, so text changed in the meantime takes effect then.
void TZDBDataSet::DeactivateFilters() {
  if (FCursor == nullptr) return;
  if (FCallbackFilter != nullptr) FCursor->DeactivateFilter(FCallbackFilter);
  if (FExprFilter != nullptr) FCursor->DeactivateFilter(FExprFilter);
}

void TZDBDataSet::SetFiltered(bool Value) {
  if (!GetActive()) {
    TZDBBaseDataSet::SetFiltered(Value);
    return;
  }
  CheckBrowseMode();
  if (Value != GetFiltered()) {
    // Stored before ActivateFilters, since ReplaceFilter reads the flag to decide on activation.
    TZDBBaseDataSet::SetFiltered(Value);
    if (Value)
      ActivateFilters();
    else
      DeactivateFilters();
  }
  // Runs even when Value is unchanged, so assigning Filtered on an open dataset goes back to the
  // first record.
  First();
}

// Shared path of the text and option setters. Unless the dataset is open and filtered, the values
// are just stored and ActivateFilters uses them later.
void TZDBDataSet::SetFilterData(const String& Text, TFilterOptions Options) {
  const bool live = GetActive() && GetFiltered();
  if (live) {
    CheckBrowseMode();
    // Compared and built before the new values are stored: an expression that raises an error here
    // leaves the old text, options and filter together.
    if (Text != GetFilter() || !(Options == GetFilterOptions()))
      ReplaceFilter(FExprFilter, Text.empty() ? nullptr : AddExpressionFilter(Text, Options));
  }
  TZDBBaseDataSet::SetFilterText(Text);
  TZDBBaseDataSet::SetFilterOptions(Options);
  if (live) First();
}

void TZDBDataSet::SetFilterText(const String& Value) { SetFilterData(Value, GetFilterOptions()); }

void TZDBDataSet::SetFilterOptions(TFilterOptions Value) { SetFilterData(GetFilter(), Value); }

void TZDBDataSet::SetOnFilterRecord(const TFilterRecordEvent& Value) {
  if (!GetActive() || !GetFiltered()) {
    TZDBBaseDataSet::SetOnFilterRecord(Value);
    return;
  }
  CheckBrowseMode();
  TZDBBaseDataSet::SetOnFilterRecord(Value);
  ReplaceFilter(FCallbackFilter, Value ? AddCallbackFilter() : nullptr);
  First();
}

bool TZDBDataSet::FilterRecordCallback(const Byte* Record) {
  TRecordBuffer previousBuffer = FFilterBuffer;
  // The handler reads the record under test through the fields; it never writes it.
  FFilterBuffer = const_cast<TRecordBuffer>(Record);
  const TDataSetState saved = SetTempState(dsFilter);
  TScopeExit restore([&] {
    RestoreState(saved);
    FFilterBuffer = previousBuffer;
  });
  // A record passes when there is no handler or the handler leaves the flag alone. An exception
  // goes to HandleException here, and the flag keeps whatever the handler had set by then.
  bool accept = true;
  try {
    if (GetOnFilterRecord()) GetOnFilterRecord()(this, accept);
  } catch (...) {
    HandleException();
  }
  return accept;
}

void TZDBDataSet::SetSearchFilters(bool On) {
  if (!GetActive()) return;
  CheckBrowseMode();
  if (On == FSearchFilters) return;
  // Set before ActivateFilters for the same reason as Filtered: ReplaceFilter activates by this
  // flag.
  FSearchFilters = On;
  if (On)
    ActivateFilters();
  else
    DeactivateFilters();
}

// --- searches ----------------------------------------------------------------------------------------------

namespace {
// True when the resynchronisation found the record; 8709 (gone meanwhile) is no failure.
bool ResyncOnCursor(TDataSet& DataSet, const std::function<void()>& Resync) {
  try {
    Resync();
  } catch (const EZDBEngineError& e) {
    if (e.EngineErrorCode != RecordNotFoundCode) throw;
    return false;
  }
  (void)DataSet;
  return true;
}
}  // namespace

bool TZDBDataSet::FindRecord(bool Restart, bool GoForward) {
  CheckBrowseMode();
  DoBeforeScroll();
  SetFound(false);
  CursorPosChanged();
  // Puts the cursor on the current record, so a search without Restart continues from there.
  UpdateCursorPos();
  const bool searching = !GetFiltered();
  Word code = 0;
  {
    if (searching) SetSearchFilters(true);
    // Ends with this inner block, before the Resync below, so the buffers are refilled without the
    // search filters when Filtered is off.
    TScopeExit off([&] {
      if (searching) SetSearchFilters(false);
    });
    if (GoForward) {
      if (Restart) FCursor->SetToBegin();
      // No buffer is passed: the call just moves the cursor to the next record the filters accept,
      // and a nonzero code means there was none.
      code = FCursor->GetNextRecord(nullptr);
    } else {
      if (Restart) FCursor->SetToEnd();
      code = FCursor->GetPriorRecord(nullptr);
    }
  }
  bool found = false;
  if (code == 0) found = ResyncOnCursor(*this, [this] { Resync(TResyncMode{rmExact, rmCenter}); });
  SetFound(found);
  if (found) DoAfterScroll();
  return found;
}

bool TZDBDataSet::LocateByValues(const String& KeyFields, const std::vector<TVariant>& KeyValues,
                                 TLocateOptions Options) {
  CheckBrowseMode();
  CursorPosChanged();
  std::vector<TField*> fields;
  GetFieldList(fields, KeyFields);
  if (Integer(fields.size()) > MaxLocateFields) DatabaseError(LoadResString(&SZDBLocateTooManyFields), this);
  if (fields.empty()) DatabaseError(LoadResString(&SZDBLocateNoFields), this);

  TRecordBuffer search = GetTempBuffer();
  TRecordBuffer previousBuffer = FFilterBuffer;
  // In the filter state the field assignments below go to FFilterBuffer, so the search values are
  // built in the temporary record and the active record stays untouched.
  FFilterBuffer = search;
  const TDataSetState saved = SetTempState(dsFilter);
  TScopeExit restore([&] {
    RestoreState(saved);
    FFilterBuffer = previousBuffer;
  });
  FCursor->ClearRecord(search);

  for (size_t i = 0; i < fields.size(); ++i) {
    TField* field = fields[i];
    if (field->IsBlob()) DatabaseErrorFmt(SZDBLocateBlobField, this, field->GetFieldName());
    // A single value (or a short list) leaves the remaining fields empty.
    const TVariant value = i < KeyValues.size() ? KeyValues[i] : TVariant::Null();
    if (value.IsNull() || value.IsEmpty())
      field->Clear();
    else if (field->GetDataType() == ftLargeint)
      field->SetAsLargeInt(value.AsInt64());
    else
      field->SetAsVariant(value);
  }

  Integer partialLength = 0;
  // Partial matching applies to the last field alone, and just when it is a string: "Smi" there
  // gives 3, while an integer last field leaves 0.
  if (Options.Contains(loPartialKey) && fields.back()->GetDataType() == ftString)
    partialLength = Integer(fields.back()->GetAsString().size());

  std::vector<Word> numbers;
  for (TField* field : fields) {
    const TFieldDesc* desc = nullptr;
    try {
      desc = FCursor->GetSourceFieldDesc(field->GetFieldName());
    } catch (const EZDBEngineError& e) {
      if (e.EngineErrorCode != UnknownFieldCode) throw;
    }
    if (desc == nullptr) DatabaseErrorFmt(SFieldNotFound, this, field->GetFieldName());
    // The cursor's own field numbers, in the order of KeyFields, not the positions of the
    // dataset's fields.
    numbers.push_back(Word(desc->FieldNo));
  }
  // The search record doubles as the result buffer; Lookup reads the located record from it
  // through GetTempBuffer.
  return FCursor->Locate(Integer(numbers.size()), numbers.data(), search, Options.Contains(loCaseInsensitive),
                         partialLength, search);
}

bool TZDBDataSet::Locate(const String& KeyFields, const std::vector<TVariant>& KeyValues, TLocateOptions Options) {
  DoBeforeScroll();
  if (!LocateByValues(KeyFields, KeyValues, Options)) return false;
  // A record that vanished between the search and the resync counts as not found, and the
  // after-scroll event is skipped.
  if (!ResyncOnCursor(*this, [this] { Resync(TResyncMode{rmExact, rmCenter}); })) return false;
  DoAfterScroll();
  return true;
}

TVariant TZDBDataSet::Lookup(const String& KeyFields, const std::vector<TVariant>& KeyValues,
                             const String& ResultFields) {
  // Searches without options, so neither partial nor case-insensitive. There is no Resync and no
  // scroll event: the dataset's visible records stay as they are.
  if (!LocateByValues(KeyFields, KeyValues, TLocateOptions())) return TVariant::Null();
  TRecordBuffer found = GetTempBuffer();
  const TDataSetState saved = SetTempState(dsCalcFields);
  TScopeExit restore([&] { RestoreState(saved); });
  // The calculation state reads the calculation buffer: point it at the found record.
  TRecordBuffer previousCalc = FCalcBuffer;
  FCalcBuffer = found;
  TScopeExit restoreCalc([&] { FCalcBuffer = previousCalc; });
  CalculateFields(found);
  std::vector<TField*> fields;
  GetFieldList(fields, ResultFields);
  // One result field gives its plain value, several give an array from zero: three fields fill
  // indexes 0 to 2.
  if (fields.size() == 1) return fields[0]->GetAsVariant();
  TVariant result = VarArrayCreate({0, int(fields.size()) - 1}, varVariant);
  for (size_t i = 0; i < fields.size(); ++i) VarArrayPut(result, fields[i]->GetAsVariant(), int(i));
  return result;
}

// --- the saved view ----------------------------------------------------------------------------------------

void TZDBDataSet::SaveAndClearFilters() {
  // There is one saved view, so a second save before RestoreFilters would overwrite the first.
  FSavedView = {GetFiltered(), FSearchFilters, GetFilter(), GetFilterOptions(), FExprFilter, FCallbackFilter};
  // Emptied slots keep a later ReplaceFilter from dropping the saved filters, which still belong
  // to the cursor.
  FExprFilter = nullptr;
  FCallbackFilter = nullptr;
  FSearchFilters = false;
  // The stored values change without the setters: the cursor keeps its filters.
  FFiltered = false;
  FFilterText.clear();
  FFilterOptions = TFilterOptions();
  SaveKeyBuffers();
}

void TZDBDataSet::RestoreFilters() {
  FExprFilter = FSavedView.ExprFilter;
  FCallbackFilter = FSavedView.CallbackFilter;
  FSearchFilters = FSavedView.SearchFilters;
  FFilterText = FSavedView.Filter;
  FFilterOptions = FSavedView.Options;
  FFiltered = FSavedView.Filtered;
  RestoreKeyBuffers();
  // Follows RestoreKeyBuffers because the range is taken from key buffers 1 and 2.
  PushRangeToCursor();
}

void TZDBDataSet::ResetView() {
  // Goes first: with Filtered off, the handler, text and option setters below just store their
  // values instead of rebuilding a filter and moving to the first record each time.
  SetFiltered(false);
  SetSearchFilters(false);
  SetOnFilterRecord(nullptr);
  SetFilterText(String());
  SetFilterOptions(TFilterOptions());
  DropCursorRange();
}
