// The filters of a cursor: adding, dropping, activating; parsing and binding
// filter texts; computing the view bitmap from the range and the active
// filters, the filtered key list, and keeping both current record by record.
#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <string_view>
#include <utility>

#include "engine/core/DataEngine.h"
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/EngineError.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/CursorReadGuard.h"
#include "engine/expr/ExpEvaluator.h"
#include "engine/expr/ExpTreeStream.h"
#include "engine/expr/ExpPrepare.h"
#include "platform/os/OsSystem.h"

namespace {

// The void pointer is the cursor that VerifyFilterExpression hands to SetColumnResolver along with
// this function, so the cast back is exact only while both are passed together.
bool ResolveColumnOfCursor(void* data, TExpToken* column) {
  return static_cast<TDataCursor*>(data)->ResolveFilterColumn(column);
}

// Relies on the comparison codes being one unbroken run from opEqual to opLessEqual; a comparison
// code placed outside that run would not be mirrored.
bool IsComparisonCode(Byte code) { return code >= opEqual && code <= opLessEqual; }

constexpr std::string_view FilterContext = "filter expression";

// The context is already this text for every filter after the first: comparing costs less than
// copying it again.
void SetFilterContext(String& context) {
  if (context != FilterContext) context = FilterContext;
}

}  // namespace

// --- adding and removing -------------------------------------------------------------------------

void TDataCursor::FailFilter(const String& message, Integer line, Integer column) const {
  // Callers put no return after this call and go on to use what they have just tested, so they
  // count on RaiseError not coming back. Line and column are 0 where no token can be blamed.
  TEngineErrorContext context;
  context.Table = GetDisplayName();
  context.Database = FDatabase->GetDisplayName();
  context.Message = message;
  context.Line = line;
  context.Column = column;
  GetSession()->GetEngine()->RaiseError(ZDB_INVALIDFILTER, context);
}

void TDataCursor::GetErrorNames(String& database, String& table) const {
  database = FDatabase->GetDisplayName();
  table = GetDisplayName();
}

// One parser serves all filter texts of the cursor, so its owner, error code and context are set
// again before each parse. The caller takes over the returned tree; AddFilter wraps it at once.
TExpToken* TDataCursor::ParseFilterExpression(const String& text) {
  FFilterSet.Parser->Owner = this;
  FFilterSet.Parser->ErrorCode = ZDB_INVALIDFILTER;
  FFilterSet.Parser->ErrorNames = this;
  SetFilterContext(FFilterSet.Parser->Context);
  FFilterSet.Parser->CurrentQuery = nullptr;
  return FFilterSet.Parser->ParseFilter(text);
}

// Column names are bound through ResolveFilterColumn while the tree is verified. The type of the
// root is tested afterwards, because a text such as Qty + 1 may verify well and still give no yes
// or no.
void TDataCursor::VerifyFilterExpression(TExpToken* tree) {
  FFilterSet.Verifier->Owner = this;
  FFilterSet.Verifier->ErrorCode = ZDB_INVALIDFILTER;
  FFilterSet.Verifier->ErrorNames = this;
  SetFilterContext(FFilterSet.Verifier->Context);
  FFilterSet.Verifier->SetColumnResolver(this, &ResolveColumnOfCursor);
  FFilterSet.Verifier->Verify(tree, true, true);
  if (tree->DataType != FIELD_TYPE_BOOLEAN)
    FailFilter("filter expression must be a boolean expression", tree->Line, tree->Column);
}

// Puts the column on the left: a comparison like 5 < Qty goes to MirrorComparison. A comparison
// below a unary operator is reached through that operator's Left.
void TDataCursor::NormalizeFilterComparisons(TExpToken* tree) {
  if (!tree) return;
  if (tree->Kind == tkUnaryOperator) {
    NormalizeFilterComparisons(tree->Left);
    return;
  }
  // Comparisons with columns on both sides, or on neither, stay as written.
  if (tree->Kind == tkBinaryOperator && IsComparisonCode(tree->Code) && !ReferencesColumn(tree->Left) &&
      ReferencesColumn(tree->Right))
    MirrorComparison(tree);
}

// Copies number, type and sizes of the field into the token, so later steps work by field number
// and not by name. On false the token is left unchanged.
bool TDataCursor::ResolveFilterColumn(TExpToken* column) {
  const String& name = column->ColumnName;
  // Only a name of the same length can match: no copy of the fixed name for any other.
  const auto named = [&](std::string_view fixed) { return name.size() == fixed.size() && SameText(name, String(fixed)); };
  const TFieldDesc* field = nullptr;
  // These two names are looked up by GetFieldDescByName instead of the pass over GetFieldDescs.
  if (named(RecordIDFieldName) || named(RecordHashFieldName)) {
    field = GetFieldDescByName(name);
  } else {
    // One pass over the fields: a filter names few columns, each looked up once.
    const auto& descs = GetFieldDescs();
    const auto found =
        std::find_if(descs.begin(), descs.end(), [&](const TFieldDesc& f) { return SameText(f.FieldName, name); });
    if (found != descs.end()) field = &*found;
  }
  // A descriptor numbered 0 counts as not found, the same as an unknown name.
  if (field == nullptr || field->FieldNo == 0) return false;
  column->FieldNumber = field->FieldNo;
  column->TableQualifier.clear();
  column->DataType = field->DataType;
  column->SubType = field->SubType;
  column->Size = field->PhysicalSize;
  column->Scale = field->PhysicalDecimals;
  return true;
}

// The evaluator's way to a column value. A column without a source gets this cursor as its source
// on first use and keeps it, so the token is changed by evaluating it.
void TDataCursor::GetFilterColumnValue(void* owner, const Byte* record, TExpToken* column) {
  auto* cursor = static_cast<TDataCursor*>(owner);
  if (!column->ColumnSource) column->ColumnSource = cursor;
  FieldValueForExpression(owner, record, column);
}

// Takes the condition from the first that is given: text, then tree, then callback. The set owns
// the new filter and the returned pointer stays good until the filter is removed. The filter is
// not activated or evaluated here.
TFilter* TDataCursor::AddFilter(TObject* callbackData, const String& text, const TCursorFilterOptions& options,
                                TFilterCallback callback, TExpToken* tree) {
  // Tested before anything is built, so a full list costs no parse and changes nothing.
  if (Integer(FFilterSet.Filters.size()) >= MaxCursorFilters) Fail(ZDB_INTERNALLIMIT);
  auto filter = std::make_unique<TFilter>(this);
  if (!text.empty()) {
    // Held by a smart pointer from the start, since verifying and normalizing may throw and the
    // tree would leak.
    TExpTreePtr parsed(ParseFilterExpression(text));
    VerifyFilterExpression(parsed.get());
    NormalizeFilterComparisons(parsed.get());
    // Preparing comes last because it needs the bound columns and the final left and right sides.
    // It consumes the parsed tree, and a null result means the text cannot be used as a filter.
    TExpTreePtr prepared(PrepareExpTreeInPlace(std::move(parsed), FLayout.Locale, &GetFilterColumnValue, this,
                                               options.CaseInsensitive, options.NoPartialCompare));
    if (!prepared) FailFilter("invalid filter specified", 0, 0);
    filter->Tree = prepared.release();
    filter->OwnsTree = true;
  } else if (tree) {
    filter->Tree = tree;
    // A tree from outside is freed by the filter only if the caller says so; one parsed above has
    // no other owner.
    filter->OwnsTree = options.OwnsTree;
  } else if (callback) {
    filter->IsCallback = true;
    filter->Callback = std::move(callback);
    filter->CallbackData = callbackData;
  } else {
    FailFilter("invalid filter specified", 0, 0);
  }
  filter->Incremental = options.Incremental;
  // The backend hears of the filter before it joins the list, so if this call throws, the list is
  // as it was.
  FBackend->AddFilter(*filter, options.Estimate);
  // Ordinary filters go in front of the first incremental one, incremental ones to the end. With
  // A, B, I1 in the list, adding an ordinary C gives A, B, C, I1. The incremental evaluation reads
  // the filters ahead of it and depends on this order.
  auto place = FFilterSet.Filters.end();
  if (!options.Incremental)
    place = std::find_if(FFilterSet.Filters.begin(), FFilterSet.Filters.end(),
        [](const auto& f) { return f->Incremental; });
  // Later inserts may move the smart pointers within the vector, but not the filter they point to.
  return FFilterSet.Filters.insert(place, std::move(filter))->get();
}

// Handles are looked up among all safe objects, so the owner is compared too: a handle of another
// cursor's filter fails like an unknown one.
TFilter* TDataCursor::GetFilterByHandle(Cardinal handle) const {
  auto* filter = TSafeObject::FindAs<TFilter>(handle);
  if (!filter || filter->Cursor != this) Fail(ZDB_NOSUCHFILTER);
  return filter;
}

// Has to follow any change to the list or to a filter's Active flag, since both view flags are
// derived from them.
void TDataCursor::UpdateFiltersActive() {
  FFilterSet.Filtered =
      std::any_of(FFilterSet.Filters.begin(), FFilterSet.Filters.end(), [](const auto& f) { return f->Active; });
  // Physical order works from the bitmap even without a filter. A range on an index alone does not
  // need it, as the keys can be compared with the bounds.
  FView.BitmapView = FFilterSet.Filtered || IsPhysicalOrder();
}

bool TDataCursor::HasActiveCallbackFilter() const {
  return std::any_of(FFilterSet.Filters.begin(), FFilterSet.Filters.end(),
                     [](const auto& f) { return f->Active && f->IsCallback; });
}

void TDataCursor::DropFilter(TFilter* filter, bool skipServer) { ChangeFilter(filter, TFilterChange::Drop, skipServer); }

void TDataCursor::ActivateFilter(TFilter* filter) { ChangeFilter(filter, TFilterChange::Activate, false); }

void TDataCursor::DeactivateFilter(TFilter* filter) { ChangeFilter(filter, TFilterChange::Deactivate, false); }

// A null filter skips the membership test and goes to the backend as it is. Any other pointer is
// only compared with the list, not dereferenced, so one whose filter is already gone fails cleanly
// with ZDB_NOSUCHFILTER.
void TDataCursor::ChangeFilter(TFilter* filter, TFilterChange change, bool skipServer) {
  if (filter && std::none_of(FFilterSet.Filters.begin(), FFilterSet.Filters.end(),
                             [&](const auto& f) { return f.get() == filter; })) {
    // Brings the view flags in line with the list before the error leaves this method.
    UpdateFiltersActive();
    Fail(ZDB_NOSUCHFILTER);
  }
  FBackend->ChangeFilter(filter, Byte(change), skipServer);
}

// Recomputes one filter after the outer values its tree refers to have changed. The steps build on
// one another: filter bits, then the incremental filters behind it, the combined view, the key
// list made from that view, and last the cursor's position. Callback filters have no tree to
// resolve and are left alone.
void TDataCursor::ReevaluateFilter(TFilter* filter) {
  if (!filter || filter->IsCallback) return;
  filter->ResolveOuterValues(filter->Tree);
  // Without an open table there are no bits to compute, but the outer values are resolved by now
  // and hold for a later evaluation.
  if (!FTable) return;
  // Held to the end of the method, so the range, the bits, the view and the position are worked
  // out under one read guard.
  TCursorReadGuard read(*this);
  ComputeRangeBounds();
  EvaluateFilter(filter);
  const auto place = std::find_if(FFilterSet.Filters.begin(), FFilterSet.Filters.end(),
                                  [&](const auto& f) { return f.get() == filter; });
  // Incremental filters further down began from this filter's old bits. For a filter at place 1
  // the work resumes at place 2.
  if (filter->Active) ReevaluateIncrementalFrom(size_t(place - FFilterSet.Filters.begin()) + 1);
  UpdateFilterView();
  BuildFilteredKeyList();
  Reposition();
}

// Only the list and the flags change here; the view bitmap, its count and the key list keep their
// old contents until they are rebuilt.
void TDataCursor::DropAllFilters() {
  FFilterSet.Filters.clear();
  UpdateFiltersActive();
}

// --- the view --------------------------------------------------------------------------------------

void TDataCursor::RebuildRangeBitmap() {
  // The clamp keeps a negative count from turning into a huge unsigned one.
  const Integer count = std::max<Integer>(FTable->GetPhysicalRecordCount(), 0);
  FView.RangeBitmap->SetCount(Cardinal(count));
  // Key bounds mean nothing in physical order, so there, as without a range, every record is a
  // candidate.
  if (FView.Ranged && !IsPhysicalOrder())
    ScanKeyRange(FView.RangeLowKey.data(), FView.RangeHighKey.data(), *FView.RangeBitmap);
  else
    FView.RangeBitmap->SetAll();
}

// Fills the filter's bitmap with the records still in question, then lets the filter evaluate
// them. The caller passes rangeBuilt as true when the range bitmap is already current, which saves
// scanning the index again for each filter.
void TDataCursor::EvaluateFilterInput(TFilter& filter, bool rangeBuilt) {
  const Integer count = FTable->GetPhysicalRecordCount();
  // Taken with each evaluation: the owner of a tree may have changed its constants since.
  filter.FindRecordTests();
  // Marks the bits as not valid first, so an early return or an exception below cannot leave old
  // bits looking current.
  filter.NoteEvaluated(false, 0);
  if (!filter.Active || count <= 0) return;
  FView.ViewBitmap->SetCount(Cardinal(count));
  filter.Bitmap->SetCount(Cardinal(count));
  const bool ranged = FView.Ranged && !IsPhysicalOrder();
  Byte code = FilterInputWhole;
  if (ranged) {
    if (!rangeBuilt) RebuildRangeBitmap();
    filter.Bitmap->Assign(*FView.RangeBitmap);
    code = FilterInputCandidates;
  } else {
    filter.Bitmap->SetAll();
  }
  // An incremental filter tests only what the active filters ahead have let through. With a range
  // of records 1, 2, 3 and a filter ahead passing 2, 3, 4, it starts from 2 and 3. The loop stops
  // at the filter itself, so those behind it have no say.
  if (filter.Incremental && filter.OptimizationLevel != 2) {
    for (auto& ahead : FFilterSet.Filters) {
      if (ahead.get() == &filter) break;
      if (!ahead->Active) continue;
      ahead->Bitmap->SetCount(Cardinal(count));
      filter.Bitmap->AndWith(*ahead->Bitmap);
      // Tells the evaluation to keep the bits it is given; with the other code EvaluateRecords
      // would set them all again.
      code = FilterInputCandidates;
    }
  }
  // A long evaluation may let writers in between records. If the count differs afterwards, the
  // bits mix two states of the table and are noted as not valid.
  const Integer before = FTable->GetDataChangeCount();
  filter.Evaluate(code);
  const Integer after = FTable->GetDataChangeCount();
  filter.NoteEvaluated(before == after, after);
}

// Tells whether the active filters' bits still match the table, so that they need no new
// evaluation. With no active filter it is true as long as there is a bitmap view.
bool TDataCursor::FilterBitsStand() const {
  if (!FTable || !FView.BitmapView) return false;
  const Integer now = FTable->GetDataChangeCount();
  for (const auto& filter : FFilterSet.Filters)
    if (filter->Active && !filter->BitsStandAt(now)) return false;
  return true;
}

void TDataCursor::EvaluateFilter(TFilter* filter) {
  if (!filter || !FTable) return;
  EvaluateFilterInput(*filter, false);
}

// Goes forward through the list, because each incremental filter reads the bits of those ahead,
// which must be renewed first.
void TDataCursor::ReevaluateIncrementalFrom(size_t from) {
  if (!FTable || FTable->GetPhysicalRecordCount() <= 0) return;
  bool rangeBuilt = false;
  auto& filters = FFilterSet.Filters;
  for (size_t i = from; i < filters.size(); ++i) {
    TFilter& filter = *filters[i];
    if (!filter.Active || !filter.Incremental || filter.OptimizationLevel == 2) continue;
    EvaluateFilterInput(filter, rangeBuilt);
    // The first evaluation has built the range bitmap if there is a range; the others share it.
    rangeBuilt = true;
  }
}

// Works in list order for the same reason, with the range scanned once for all filters. The view
// is not touched: UpdateFilterView has to follow.
void TDataCursor::EvaluateAllFilters() {
  if (!FTable || FTable->GetPhysicalRecordCount() <= 0) return;
  const bool ranged = FView.Ranged && !IsPhysicalOrder();
  if (ranged) RebuildRangeBitmap();
  for (auto& filter : FFilterSet.Filters) EvaluateFilterInput(*filter, ranged);
}

// Combines the finished bitmaps into the view and counts it, without evaluating a filter. For a
// range of 1, 2, 3, 5 and a filter passing 2, 3, 4 the view becomes 2, 3 and the count 2.
void TDataCursor::UpdateFilterView() {
  if (!FView.BitmapView || !FTable) return;
  const Integer count = std::max<Integer>(FTable->GetPhysicalRecordCount(), 0);
  FView.ViewBitmap->SetCount(Cardinal(count));
  if (count == 0) {
    FView.VisibleCount = 0;
    return;
  }
  auto intersectFilters = [&] {
    // Without a range the first active filter's bits replace the view and the next ones are
    // intersected with it. With a range the view already holds the range, so even the first is
    // intersected.
    bool first = !(FView.Ranged && !IsPhysicalOrder());
    for (auto& filter : FFilterSet.Filters) {
      if (!filter->Active) continue;
      filter->Bitmap->SetCount(Cardinal(count));
      if (first)
        FView.ViewBitmap->Assign(*filter->Bitmap);
      else
        FView.ViewBitmap->AndWith(*filter->Bitmap);
      first = false;
    }
  };
  if (FView.Ranged && !IsPhysicalOrder()) {
    // Only a differing size shows here that the range bitmap is out of date; after a change of the
    // bounds it must have been rebuilt by the caller.
    if (FView.RangeBitmap->GetCount() != Cardinal(count)) RebuildRangeBitmap();
    FView.ViewBitmap->Assign(*FView.RangeBitmap);
    intersectFilters();
    // Range bits may still include deleted records, so the count is kept from exceeding the number
    // of live ones.
    FView.VisibleCount = std::min<Integer>(Integer(FView.ViewBitmap->CountSet()), GetTableRecordCount());
    return;
  }
  FView.ViewBitmap->SetAll();
  if (FFilterSet.Filtered) {
    intersectFilters();
    FView.VisibleCount = Integer(FView.ViewBitmap->CountSet());
  } else {
    // Physical order alone: deleted slots stay in the bitmap and navigation steps over them.
    FView.VisibleCount = GetTableRecordCount();
  }
}

// Lists the visible keys in index order when few records pass, so that moving through the view
// need not step over all the hidden ones. The old list is dropped first; every return before the
// end leaves FilteredKeysIndex at -1, meaning no list.
void TDataCursor::BuildFilteredKeyList() {
  if (!FView.BitmapView) return;
  FFilterSet.FilteredKeys.Clear();
  FFilterSet.FilteredRecords.clear();
  FFilterSet.FilteredKeysIndex = -1;
  FFilterSet.FilteredPos = 0;
  FListedImages.Clear();
  FListedBatch = 0;
  if (GetTableRecordCount() == 0 || IsPhysicalOrder() || FView.Ranged || FView.VisibleCount == 0 ||
      !FFilterSet.Filtered)
    return;
  const Int64 physical = FTable->GetPhysicalRecordCount();
  const Int64 threshold = GetSession()->GetEngine()->GetLimits().TableFilterIndexThreshhold;
  // The threshold is a percentage of the physical records. At 30 with 1000 records, 200 visible
  // give 20000 against 30000 and the list is built; 400 give 40000 and it is not. The 64-bit types
  // keep the products from overflowing.
  if (Int64(FView.VisibleCount) * 100 > physical * threshold) return;
  const Integer size = GetKeySize();
  if (ListFromWalkMemo()) return;
  // BuildKey writes the key's bytes, the only ones kept: clearing the whole buffer costs more.
  std::array<Byte, KeyBufferSize> key;
  // Kept at the key's own size, end to end: a list may hold a large part of the table.
  std::vector<Byte> keys;
  std::vector<Integer> records;
  Cardinal position = 0;
  while (FView.ViewBitmap->FindNext(position)) {
    TBuffer* buffer = nullptr;
    // Repeats until the read succeeds, since a record skipped here would be missing from the list.
    while (!ReadRecord(Integer(position), BufferDirectionNone, false, buffer, false)) {
    }
    // Status and key are both taken from the buffer before it is released.
    const bool deleted = ::GetRecordStatus(buffer->GetDataPtr()) == RECORD_STATUS_DELETED;
    if (!deleted) BuildKey(buffer->GetDataPtr(), key.data());
    ReleaseRecord(buffer);
    if (deleted) continue;
    keys.insert(keys.end(), key.begin(), key.begin() + size);
    records.push_back(Integer(position));
  }
  // Key i starts at i times the key size: with 12-byte keys, key 3 starts at byte 36.
  const auto keyOf = [&](size_t i) { return keys.data() + i * size_t(size); };
  // Positions are sorted instead of the keys, so keys[i] and records[i] stay a pair without moving
  // any bytes.
  std::vector<size_t> order(records.size());
  std::iota(order.begin(), order.end(), size_t(0));
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return CompareKeys(keyOf(a), keyOf(b), size) < 0; });
  FFilterSet.FilteredKeys.Reserve(size, order.size());
  FFilterSet.FilteredRecords.reserve(order.size());
  for (const size_t i : order) {
    FFilterSet.FilteredKeys.Add(keyOf(i), size);
    FFilterSet.FilteredRecords.push_back(records[i]);
  }
  // Set last, so a list broken off by an exception is not taken for a complete one.
  FFilterSet.FilteredKeysIndex = FView.IndexNo;
}

// Checks that the last walk can stand in for reading the view: it must have covered its whole
// range and the index must not have changed since. A memo with fewer records than are visible is
// refused without counting.
bool TDataCursor::WalkMemoHoldsView() const {
  const TWalkMemo& memo = FView.WalkMemo;
  if (!memo.Whole || memo.Changes != FTable->GetIndexChangeCount() ||
      Integer(memo.Records.size()) < FView.VisibleCount)
    return false;
  // The walk took every record of its range: those the view keeps, as many as it shows, are the
  // visible records, and the index holds their keys in order.
  Integer kept = 0;
  for (const Integer record : memo.Records)
    if (InView(record)) ++kept;
  return kept == FView.VisibleCount;
}

// Passes key and physical record of every visible record to the visitor, in the memo's order, and
// returns the index they belong to. On -1 the visitor has not been called, so the caller can start
// over another way.
Integer TDataCursor::VisitViewKeys(TFunctionRef<void(const Byte*, Integer)> visit) {
  const TWalkMemo& memo = FView.WalkMemo;
  if (!FView.BitmapView || !FFilterSet.Filtered || FView.Ranged || memo.Index < 0 || memo.Index >= TextIndexSlot ||
      !WalkMemoHoldsView())
    return -1;
  for (size_t i = 0; i < memo.Records.size(); ++i)
    if (InView(memo.Records[i])) visit(memo.Keys.data() + i * size_t(memo.KeySize), memo.Records[i]);
  return memo.Index;
}

// Copies the list from the walk memo without reading a record. The tests come before the first
// change, so on false the list is still empty and BuildFilteredKeyList goes on with its own
// reading.
bool TDataCursor::ListFromWalkMemo() {
  const TWalkMemo& memo = FView.WalkMemo;
  const Integer size = GetKeySize();
  if (memo.Index != FView.IndexNo || memo.KeySize != size || !WalkMemoHoldsView()) return false;
  FFilterSet.FilteredKeys.Reserve(size, size_t(FView.VisibleCount));
  FFilterSet.FilteredRecords.reserve(size_t(FView.VisibleCount));
  for (size_t i = 0; i < memo.Records.size(); ++i) {
    if (!InView(memo.Records[i])) continue;
    FFilterSet.FilteredKeys.Add(memo.Keys.data() + i * size_t(size), size);
    FFilterSet.FilteredRecords.push_back(memo.Records[i]);
  }
  FFilterSet.FilteredKeysIndex = FView.IndexNo;
  return true;
}

// --- record by record --------------------------------------------------------------------------------

bool TDataCursor::EvaluateFilterRecord(const Byte* record, Integer physicalRecord, const TFilterCallback& callback,
                                       TObject* data, TExpToken* tree, TRecordsBitmap* bitmap) {
  // A callback takes precedence over a tree; with neither, the record does not pass. Failing
  // clears the record's bit, but passing does not set it, so the caller must supply a bitmap where
  // the bit is already set.
  bool passes = false;
  if (callback) {
    passes = callback(data, FLayout.RecordSize, record, physicalRecord);
  } else if (tree) {
    EvaluateExpression(tree, record, this, FLayout.Locale, &GetFilterColumnValue);
    // A null result, as from comparing a null column, counts as not passing.
    passes = !tree->IsNull && tree->GetValueWord() != 0;
  }
  if (!passes && bitmap && physicalRecord >= 1 && Cardinal(physicalRecord) <= bitmap->GetCount())
    bitmap->Exclude(Cardinal(physicalRecord));
  return passes;
}

// Tries to turn the tree into plain integer ranges that can be tested on the record's bytes. The
// lambda accepts a column only if the constant has the field's exact type and size, and gives its
// offset; the null rule is the evaluator's, so both ways must agree.
bool TDataCursor::BuildRecordTests(const TExpToken* tree, TIntegerRanges& ranges) const {
  return ranges.Build(tree, TIntegerRanges::TNullRule::Evaluator,
                      [this](const TExpToken* column, const TExpToken* constant, TIntegerFieldPlace& place) {
                        const TFieldDesc* field = TableFieldByNumber(column->FieldNumber);
                        // Of the field's own type: the evaluator converts no other to it.
                        if (field == nullptr || field->FieldNo <= 0 || !TIntegerRanges::IsIntegerType(field->DataType) ||
                            constant->DataType != field->DataType || constant->Size != field->PhysicalSize)
                          return false;
                        place = {nullptr, field->Offset, field->DataType};
                        return true;
                      });
}

void TDataCursor::EvaluateRecords(TRecordsBitmap& bitmap, TExpToken* tree, const TFilterCallback& callback,
                                  TObject* data, Byte parentCode) {
  // Candidates keep the bits they came with; any other code starts from the whole table.
  if (parentCode != FilterInputCandidates) bitmap.SetAll();
  const Integer total = parentCode == FilterInputCandidates ? Integer(bitmap.CountSet()) : Integer(bitmap.GetCount());
  const Integer maxLocks = std::max<Integer>(GetSession()->GetEngine()->GetLimits().TableMaxReadLockCount, 1);
  // Spreads the pauses for writers over the work: 10000 records and a limit of 100 give one every
  // 100 records. With 50 records the division gives 0, and the lower bound of 1 keeps the modulo
  // below from dividing by zero.
  const Integer step = std::max<Integer>(1, total / maxLocks);
  std::vector<Byte> record(size_t(FLayout.RecordSize), 0);
  Integer visited = 0;
  Cardinal position = 0;
  while (bitmap.FindNext(position)) {
    TBuffer* buffer = nullptr;
    if (!ReadRecord(Integer(position), BufferDirectionNone, false, buffer, false)) {
      while (!ReadRecord(Integer(position), BufferDirectionNone, false, buffer, false)) {
      }
    }
    // Works on a copy, so the buffer can be released before a callback or the evaluator runs. The
    // shorter of the two sizes bounds the copy.
    std::memcpy(record.data(), buffer->GetDataPtr(), size_t(std::min<Integer>(FLayout.RecordSize, buffer->GetSize())));
    ReleaseRecord(buffer);
    if (::GetRecordStatus(record.data()) == RECORD_STATUS_DELETED) {
      bitmap.Exclude(position);
    } else {
      // Computed fields are filled in first, so the filter sees their values for this record.
      ComputeFields(record.data());
      try {
        EvaluateFilterRecord(record.data(), Integer(position), callback, data, tree, &bitmap);
      } catch (const EZDBEngineError& error) {
        // A record deleted during its own evaluation just drops out; any other error ends the
        // whole evaluation.
        if (error.EngineErrorCode != ZDB_KEYORRECDELETED) throw;
        bitmap.Exclude(position);
      }
    }
    // Writers get their turn during long evaluations.
    if (++visited % step == 0 && FOpenState.ReadLocks > 0 && FTable) {
      FTable->EndRead();
      FTable->BeginRead();
    }
  }
}

// Reads every record whose bit is set, for a bitmap that may still name deleted ones. Bits already
// clear cost no read.
void TDataCursor::RemoveDeletedRecords(TRecordsBitmap& bitmap) {
  Cardinal position = 0;
  while (bitmap.FindNext(position)) {
    TBuffer* buffer = nullptr;
    while (!ReadRecord(Integer(position), BufferDirectionNone, false, buffer, false)) {
    }
    const bool deleted = ::GetRecordStatus(buffer->GetDataPtr()) == RECORD_STATUS_DELETED;
    ReleaseRecord(buffer);
    if (deleted) bitmap.Exclude(position);
  }
}

// --- record upkeep ---------------------------------------------------------------------------------

bool TDataCursor::RecordPassesView(Integer physicalRecord, const Byte* record) {
  // Decides whether the record belongs in the view and updates the range and filter bits on the
  // way, so it is more than a query. The view bitmap itself is left to the caller.
  if (!FTable || GetTableRecordCount() == 0) return false;
  if (::GetRecordStatus(record) == RECORD_STATUS_DELETED) {
    if (FView.BitmapView) {
      if (physicalRecord >= 1 && Cardinal(physicalRecord) <= FView.RangeBitmap->GetCount())
        FView.RangeBitmap->Exclude(Cardinal(physicalRecord));
      for (auto& filter : FFilterSet.Filters)
        if (filter->Active) filter->ExcludeRecord(physicalRecord);
    }
    return false;
  }
  if (IsPhysicalOrder() && !FFilterSet.Filtered) return true;
  bool passes = true;
  if (FView.Ranged && !IsPhysicalOrder()) {
    std::vector<Byte> key(size_t(KeyBufferSize), 0);
    BuildKey(record, key.data());
    // The key is tested against the bounds directly, which spares a new scan of the index for one
    // record.
    passes = !KeyBelowRange(key.data()) && !KeyAboveRange(key.data());
    if (FView.BitmapView && physicalRecord >= 1) {
      TRecordsBitmap& range = *FView.RangeBitmap;
      // A newly added record may lie beyond the bitmap's end; it has to grow before the bit can be
      // written.
      if (Cardinal(physicalRecord) > range.GetCount()) range.SetCount(Cardinal(physicalRecord));
      passes ? range.Include(Cardinal(physicalRecord)) : range.Exclude(Cardinal(physicalRecord));
    }
  }
  if (!FView.BitmapView) return passes;
  // In list order, so that an incremental filter sees only what passed the ones ahead.
  for (auto& filter : FFilterSet.Filters) {
    if (!passes) break;
    if (filter->Active && !filter->EvaluateRecord(physicalRecord, record)) passes = false;
  }
  return passes;
}

void TDataCursor::UpdateViewForRecord(Integer physicalRecord, const Byte* record) {
  if (!FView.BitmapView || physicalRecord < 1) return;
  // Grown before the old bit is read, so a new record counts as not visible until now.
  if (Cardinal(physicalRecord) > FView.ViewBitmap->GetCount()) FView.ViewBitmap->SetCount(Cardinal(physicalRecord));
  const bool was = FView.ViewBitmap->IsSet(Cardinal(physicalRecord));
  const bool now = RecordPassesView(physicalRecord, record);
  // In physical order alone the count is that of the live records in the table, so it is fetched
  // and not stepped up or down.
  if (!FFilterSet.Filtered && !FView.Ranged) {
    now ? FView.ViewBitmap->Include(Cardinal(physicalRecord)) : FView.ViewBitmap->Exclude(Cardinal(physicalRecord));
    FView.VisibleCount = GetTableRecordCount();
    return;
  }
  // The count moves only when the bit does. An updated record that was visible and still is leaves
  // it alone, so repeated calls do not count it twice.
  if (now && !was) {
    FView.ViewBitmap->Include(Cardinal(physicalRecord));
    ++FView.VisibleCount;
  } else if (!now && was) {
    FView.ViewBitmap->Exclude(Cardinal(physicalRecord));
    if (FView.VisibleCount > 0) --FView.VisibleCount;
  }
}

// Moves one record's entry in the key list: the key of the old image goes out and that of the new
// one comes in if the record is visible. The view must already be updated for the record, as
// InView decides on the insert. A list built for another index is left alone.
void TDataCursor::UpdateKeyListForRecord(Integer physicalRecord, const Byte* newRecord, const Byte* oldRecord) {
  if (FFilterSet.FilteredKeysIndex < 0 || FFilterSet.FilteredKeysIndex != FView.IndexNo || IsPhysicalOrder()) return;
  if (oldRecord) RemoveFromKeyList(oldRecord);
  if (!InView(physicalRecord)) return;
  std::array<Byte, KeyBufferSize> key;
  BuildKey(newRecord, key.data());
  Integer index = 0;
  // A key already listed is not added twice; otherwise index is now the place that keeps the list
  // sorted.
  if (FindFilteredKey(key.data(), index)) return;
  // Compared before the key goes in, while both counts can still be equal. If the records no
  // longer run parallel to the keys they are dropped altogether, since a shifted pairing would be
  // worse than none.
  if (FFilterSet.FilteredRecords.size() == size_t(FFilterSet.FilteredKeys.Count()))
    FFilterSet.FilteredRecords.insert(FFilterSet.FilteredRecords.begin() + index, physicalRecord);
  else
    FFilterSet.FilteredRecords.clear();
  FFilterSet.FilteredKeys.Insert(index, key.data(), GetKeySize());
  // The current entry moved one place up.
  if (FFilterSet.FilteredKeys.Count() > 1 && index <= FFilterSet.FilteredPos) ++FFilterSet.FilteredPos;
}

// Takes the record out of the range and filter bits as well as the view, so that combining them
// again does not bring it back. No record image is needed.
void TDataCursor::RemoveRecordFromView(Integer physicalRecord) {
  if (physicalRecord < 1) return;
  if (Cardinal(physicalRecord) <= FView.RangeBitmap->GetCount()) FView.RangeBitmap->Exclude(Cardinal(physicalRecord));
  for (auto& filter : FFilterSet.Filters)
    if (filter->Active) filter->ExcludeRecord(physicalRecord);
  DropFromView(physicalRecord);
}

void TDataCursor::RemoveFromKeyList(const Byte* record) {
  if (FFilterSet.FilteredKeysIndex < 0 || FFilterSet.FilteredKeysIndex != FView.IndexNo || IsPhysicalOrder() ||
      FFilterSet.FilteredKeys.Empty())
    return;
  std::array<Byte, KeyBufferSize> key;
  BuildKey(record, key.data());
  Integer index = 0;
  // The key must be built from the image that was listed; with a changed key the old entry would
  // not be found and would stay.
  if (!FindFilteredKey(key.data(), index)) return;
  if (FFilterSet.FilteredRecords.size() == size_t(FFilterSet.FilteredKeys.Count()))
    FFilterSet.FilteredRecords.erase(FFilterSet.FilteredRecords.begin() + index);
  else
    FFilterSet.FilteredRecords.clear();
  FFilterSet.FilteredKeys.Delete(index);
  // Keeps the position on the same entry: at position 5, deleting entry 2 gives 4. If the current
  // entry itself goes, the number stays and stands for the one that followed.
  if (FFilterSet.FilteredPos > index) --FFilterSet.FilteredPos;
}

// A filter tree the server received names only this cursor's fields, by number and type.
namespace {

// Walks operands and arguments alike, and one column that does not fit rejects the whole tree.
// Missing children fit.
bool ColumnsFit(const TExpToken* node, const std::vector<TFieldDesc>& fields, Integer depth) {
  if (!node) return true;
  // Bounds the recursion, so a very deep tree is refused before it can exhaust the stack.
  if (depth > MaxExpTreeDepth) return false;
  if (node->Kind == tkColumnName) {
    // GetFilterColumnValue fills in the source only where it is empty, so a column that arrives
    // with one would not be read from this cursor.
    if (node->ColumnSource) return false;
    const auto field = std::find_if(fields.begin(), fields.end(),
                                    [&](const TFieldDesc& f) { return f.FieldNo == node->FieldNumber; });
    // The test against end comes before the field is dereferenced. The type has to match too, as
    // the tree is evaluated with the type it states.
    if (node->FieldNumber < 1 || field == fields.end() || field->DataType != node->DataType) return false;
  }
  if (!ColumnsFit(node->Left, fields, depth + 1) || !ColumnsFit(node->Right, fields, depth + 1)) return false;
  for (const TExpToken* argument : node->Arguments)
    if (!ColumnsFit(argument, fields, depth + 1)) return false;
  return true;
}

}  // namespace

bool TDataCursor::FitsReceivedFilterTree(const TExpToken* tree) const { return ColumnsFit(tree, GetFieldDescs(), 0); }
