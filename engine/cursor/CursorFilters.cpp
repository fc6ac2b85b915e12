// The filters of a cursor: adding, dropping, activating; parsing and binding
// filter texts; computing the view bitmap from the range and the active
// filters, the filtered key list, and keeping both current record by record.
#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "engine/core/DataEngine.h"
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/EngineError.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/LocalCursorBackend.h"
#include "engine/cursor/RemoteCursorBackend.h"
#include "engine/cursor/CursorReadGuard.h"
#include "engine/expr/ExpEvaluator.h"
#include "engine/expr/ExpPrepare.h"
#include "platform/os/OsSystem.h"

namespace {

bool ResolveColumnOfCursor(void* data, TExpToken* column) {
  return static_cast<TDataCursor*>(data)->ResolveFilterColumn(column);
}

bool IsComparisonCode(Byte code) { return code >= opEqual && code <= opLessEqual; }

}  // namespace

// --- adding and removing -------------------------------------------------------------------------

void TDataCursor::FailFilter(const String& message, Integer line, Integer column) const {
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

TExpToken* TDataCursor::ParseFilterExpression(const String& text) {
  FParser->Owner = this;
  FParser->ErrorCode = ZDB_INVALIDFILTER;
  FParser->ErrorNames = this;
  FParser->Context = "filter expression";
  FParser->CurrentQuery = nullptr;
  return FParser->ParseFilter(text);
}

void TDataCursor::VerifyFilterExpression(TExpToken* tree) {
  FVerifier->Owner = this;
  FVerifier->ErrorCode = ZDB_INVALIDFILTER;
  FVerifier->ErrorNames = this;
  FVerifier->Context = "filter expression";
  FVerifier->SetColumnResolver(this, &ResolveColumnOfCursor);
  FVerifier->Verify(tree, true, true);
  if (tree->DataType != FIELD_TYPE_BOOLEAN)
    FailFilter("filter expression must be a boolean expression", tree->Line, tree->Column);
}

void TDataCursor::NormalizeFilterComparisons(TExpToken* tree) {
  if (!tree) return;
  if (tree->Kind == tkUnaryOperator) {
    NormalizeFilterComparisons(tree->Left);
    return;
  }
  if (tree->Kind == tkBinaryOperator && IsComparisonCode(tree->Code) && !ReferencesColumn(tree->Left) &&
      ReferencesColumn(tree->Right))
    MirrorComparison(tree);
}

bool TDataCursor::ResolveFilterColumn(TExpToken* column) {
  if (!FieldNameExists(column->ColumnName)) return false;
  const TFieldDesc* field = GetFieldDescByName(column->ColumnName);
  if (field->FieldNo == 0) return false;
  column->FieldNumber = field->FieldNo;
  column->TableQualifier.clear();
  column->DataType = field->DataType;
  column->SubType = field->SubType;
  column->Size = field->PhysicalSize;
  column->Scale = field->PhysicalDecimals;
  return true;
}

void TDataCursor::GetFilterColumnValue(void* owner, const Byte* record, TExpToken* column) {
  auto* cursor = static_cast<TDataCursor*>(owner);
  if (!column->ColumnSource) column->ColumnSource = cursor;
  FieldValueForExpression(owner, record, column);
}

TFilter* TDataCursor::AddFilter(TObject* callbackData, const String& text, bool noPartialCompare,
                                bool caseInsensitive, bool estimate, bool incremental, TFilterCallback callback,
                                bool ownsTree, TExpToken* tree) {
  if (Integer(FFilters.size()) >= MaxCursorFilters) Fail(ZDB_INTERNALLIMIT);
  auto filter = std::make_unique<TFilter>(this);
  if (!text.empty()) {
    TExpTreePtr parsed(ParseFilterExpression(text));
    VerifyFilterExpression(parsed.get());
    NormalizeFilterComparisons(parsed.get());
    TExpTreePtr prepared(PrepareExpTreeInPlace(std::move(parsed), FLocale, &GetFilterColumnValue, this,
                                               caseInsensitive, noPartialCompare));
    if (!prepared) FailFilter("invalid filter specified", 0, 0);
    filter->Tree = prepared.release();
    filter->OwnsTree = true;
  } else if (tree) {
    filter->Tree = tree;
    filter->OwnsTree = ownsTree;
  } else if (callback) {
    filter->IsCallback = true;
    filter->Callback = std::move(callback);
    filter->CallbackData = callbackData;
  } else {
    FailFilter("invalid filter specified", 0, 0);
  }
  filter->Incremental = incremental;
  FBackend->AddFilter(*filter, estimate);
  auto place = FFilters.end();
  if (!incremental)
    place = std::find_if(FFilters.begin(), FFilters.end(), [](const auto& f) { return f->Incremental; });
  return FFilters.insert(place, std::move(filter))->get();
}

TFilter* TDataCursor::GetFilterByHandle(Cardinal handle) const {
  auto* filter = TSafeObject::FindAs<TFilter>(handle);
  if (!filter || filter->Cursor != this) Fail(ZDB_NOSUCHFILTER);
  return filter;
}

void TDataCursor::UpdateFiltersActive() {
  FFiltered = std::any_of(FFilters.begin(), FFilters.end(), [](const auto& f) { return f->Active; });
  FBitmapView = FFiltered || IsPhysicalOrder();
}

bool TDataCursor::HasActiveCallbackFilter() const {
  return std::any_of(FFilters.begin(), FFilters.end(), [](const auto& f) { return f->Active && f->IsCallback; });
}

void TDataCursor::DropFilter(TFilter* filter, bool skipServer) { ChangeFilter(filter, TFilterChange::Drop, skipServer); }

void TDataCursor::ActivateFilter(TFilter* filter) { ChangeFilter(filter, TFilterChange::Activate, false); }

void TDataCursor::DeactivateFilter(TFilter* filter) { ChangeFilter(filter, TFilterChange::Deactivate, false); }

void TDataCursor::ChangeFilter(TFilter* filter, TFilterChange change, bool skipServer) {
  if (filter && std::none_of(FFilters.begin(), FFilters.end(), [&](const auto& f) { return f.get() == filter; })) {
    UpdateFiltersActive();
    Fail(ZDB_NOSUCHFILTER);
  }
  FBackend->ChangeFilter(filter, Byte(change), skipServer);
}

void TLocalCursorBackend::AddFilter(TFilter& filter, bool estimate) {
  TDataCursor& c = FCursor;
  if (!filter.IsCallback) {
    filter.OptimizationLevel = c.OptimizeExpression(filter.Tree, estimate);
    if (c.ReorderAndChain(filter.Tree, estimate)) {
      filter.Reordered = true;
      filter.OptimizationLevel = c.OptimizeExpression(filter.Tree, estimate);
    }
  }
  filter.Bitmap = std::make_unique<TRecordsBitmap>();
}

// The server keeps and evaluates it; here it only holds the server's handle and level.
void TRemoteCursorBackend::AddFilter(TFilter& filter, bool estimate) { FCursor.RemoteAddFilter(filter, estimate); }

void TLocalCursorBackend::ChangeFilter(TFilter* filter, Byte change, bool skipServer) {
  (void)skipServer;
  TDataCursor& c = FCursor;
  const auto each = [&](void (TFilter::*step)()) {
    if (filter)
      (filter->*step)();
    else
      for (auto& f : c.FFilters) (f.get()->*step)();
  };
  switch (TDataCursor::TFilterChange(change)) {
    case TDataCursor::TFilterChange::Drop:
      if (filter)
        std::erase_if(c.FFilters, [&](const auto& f) { return f.get() == filter; });
      else
        c.FFilters.clear();
      break;
    case TDataCursor::TFilterChange::Activate:
      each(&TFilter::Activate);
      break;
    case TDataCursor::TFilterChange::Deactivate:
      each(&TFilter::Deactivate);
      break;
  }
  c.UpdateFiltersActive();
  if (!c.FTable) return;
  TCursorReadGuard read(c);
  c.ComputeRangeBounds();
  if (TDataCursor::TFilterChange(change) == TDataCursor::TFilterChange::Activate) {
    const uint64_t started = OsGetTickCount64();
    if (filter)
      c.EvaluateFilter(filter);
    else
      c.EvaluateAllFilters();
    c.FFilterTime = Double(OsGetTickCount64() - started) / 1000.0;
  }
  c.UpdateFilterView();
  c.BuildFilteredKeyList();
  c.Reposition();
}

void TRemoteCursorBackend::ChangeFilter(TFilter* filter, Byte change, bool skipServer) {
  constexpr Word codes[] = {REQUEST_DROPFILTER, REQUEST_ACTIVATEFILTER, REQUEST_DEACTIVATEFILTER};
  FCursor.RemoteFilterChange(codes[change], filter, skipServer);
}

void TDataCursor::ReevaluateFilter(TFilter* filter) {
  if (!filter || filter->IsCallback) return;
  filter->ResolveOuterValues(filter->Tree);
  if (!FTable) return;
  TCursorReadGuard read(*this);
  ComputeRangeBounds();
  EvaluateFilter(filter);
  UpdateFilterView();
  BuildFilteredKeyList();
  Reposition();
}

void TDataCursor::DropAllFilters() {
  FFilters.clear();
  UpdateFiltersActive();
}

// --- the view --------------------------------------------------------------------------------------

void TDataCursor::RebuildRangeBitmap() {
  const Integer count = std::max<Integer>(FTable->GetPhysicalRecordCount(), 0);
  FRangeBitmap->SetCount(Cardinal(count));
  if (FRanged && !IsPhysicalOrder())
    ScanKeyRange(FRangeLowKey.data(), FRangeHighKey.data(), *FRangeBitmap);
  else
    FRangeBitmap->SetAll();
}

void TDataCursor::EvaluateFilterInput(TFilter& filter, bool rangeBuilt) {
  const Integer count = FTable->GetPhysicalRecordCount();
  // Taken with each evaluation: the owner of a tree may have changed its constants since.
  filter.FindExactImage();
  if (!filter.Active || count <= 0) return;
  FViewBitmap->SetCount(Cardinal(count));
  filter.Bitmap->SetCount(Cardinal(count));
  const bool ranged = FRanged && !IsPhysicalOrder();
  Byte code = FilterInputWhole;
  if (ranged) {
    if (!rangeBuilt) RebuildRangeBitmap();
    filter.Bitmap->Assign(*FRangeBitmap);
    code = FilterInputCandidates;
  } else {
    filter.Bitmap->SetAll();
  }
  if (filter.Incremental && filter.OptimizationLevel != 2) {
    for (auto& ahead : FFilters) {
      if (ahead.get() == &filter) break;
      if (!ahead->Active) continue;
      ahead->Bitmap->SetCount(Cardinal(count));
      filter.Bitmap->AndWith(*ahead->Bitmap);
      code = FilterInputCandidates;
    }
  }
  filter.Evaluate(code);
}

void TDataCursor::EvaluateFilter(TFilter* filter) {
  if (!filter || !FTable) return;
  EvaluateFilterInput(*filter, false);
}

void TDataCursor::EvaluateAllFilters() {
  if (!FTable || FTable->GetPhysicalRecordCount() <= 0) return;
  const bool ranged = FRanged && !IsPhysicalOrder();
  if (ranged) RebuildRangeBitmap();
  for (auto& filter : FFilters) EvaluateFilterInput(*filter, ranged);
}

void TDataCursor::UpdateFilterView() {
  if (!FBitmapView || !FTable) return;
  const Integer count = std::max<Integer>(FTable->GetPhysicalRecordCount(), 0);
  FViewBitmap->SetCount(Cardinal(count));
  if (count == 0) {
    FVisibleCount = 0;
    return;
  }
  auto intersectFilters = [&] {
    bool first = !(FRanged && !IsPhysicalOrder());
    for (auto& filter : FFilters) {
      if (!filter->Active) continue;
      filter->Bitmap->SetCount(Cardinal(count));
      if (first)
        FViewBitmap->Assign(*filter->Bitmap);
      else
        FViewBitmap->AndWith(*filter->Bitmap);
      first = false;
    }
  };
  if (FRanged && !IsPhysicalOrder()) {
    if (FRangeBitmap->GetCount() != Cardinal(count)) RebuildRangeBitmap();
    FViewBitmap->Assign(*FRangeBitmap);
    intersectFilters();
    FVisibleCount = std::min<Integer>(Integer(FViewBitmap->CountSet()), GetTableRecordCount());
    return;
  }
  FViewBitmap->SetAll();
  if (FFiltered) {
    intersectFilters();
    FVisibleCount = Integer(FViewBitmap->CountSet());
  } else {
    // Physical order alone: deleted slots stay in the bitmap and navigation steps over them.
    FVisibleCount = GetTableRecordCount();
  }
}

void TDataCursor::BuildFilteredKeyList() {
  if (!FBitmapView) return;
  FFilteredKeys.clear();
  FFilteredKeysIndex = -1;
  FFilteredPos = 0;
  if (GetTableRecordCount() == 0 || IsPhysicalOrder() || FRanged || FVisibleCount == 0 || !FFiltered) return;
  const Int64 physical = FTable->GetPhysicalRecordCount();
  const Int64 threshold = GetSession()->GetEngine()->GetLimits().TableFilterIndexThreshhold;
  if (Int64(FVisibleCount) * 100 > physical * threshold) return;
  const Integer size = GetKeySize();
  // BuildKey writes the key's bytes, the only ones kept: clearing the whole buffer costs more.
  std::array<Byte, KeyBufferSize> key;
  Cardinal position = 0;
  while (FViewBitmap->FindNext(position)) {
    TBuffer* buffer = nullptr;
    while (!ReadRecord(Integer(position), BufferDirectionNone, false, buffer, false)) {
    }
    const bool deleted = ::GetRecordStatus(buffer->GetDataPtr()) == RECORD_STATUS_DELETED;
    if (!deleted) BuildKey(buffer->GetDataPtr(), key.data());
    ReleaseRecord(buffer);
    // Kept at the key's own size: a list may hold a large part of the table.
    if (!deleted) FFilteredKeys.emplace_back(key.begin(), key.begin() + size);
  }
  std::sort(FFilteredKeys.begin(), FFilteredKeys.end(),
            [&](const auto& a, const auto& b) { return CompareKeys(a.data(), b.data(), size) < 0; });
  FFilteredKeysIndex = FIndexNo;
}

// --- record by record --------------------------------------------------------------------------------

bool TDataCursor::EvaluateFilterRecord(const Byte* record, Integer physicalRecord, const TFilterCallback& callback,
                                       TObject* data, TExpToken* tree, TRecordsBitmap* bitmap) {
  bool passes = false;
  if (callback) {
    passes = callback(data, FRecordSize, record, physicalRecord);
  } else if (tree) {
    EvaluateExpression(tree, record, this, FLocale, &GetFilterColumnValue);
    passes = !tree->IsNull && tree->GetValueWord() != 0;
  }
  if (!passes && bitmap && physicalRecord >= 1 && Cardinal(physicalRecord) <= bitmap->GetCount())
    bitmap->Exclude(Cardinal(physicalRecord));
  return passes;
}

bool TDataCursor::ExactFieldImage(const TExpToken* tree, Integer& offset, std::vector<Byte>& image) const {
  if (!tree || tree->Kind != tkBinaryOperator || tree->Code != opEqual || tree->OptimizationLevel != 2) return false;
  const TExpToken* column = tree->Left;
  const TExpToken* value = tree->Right;
  if (!column || !value || column->Kind != tkColumnName || value->Kind != tkConstant || value->IsNull ||
      value->OuterSource)
    return false;
  const TFieldDesc* field = TableFieldByNumber(column->FieldNumber);
  // Integers alone: equal values are equal bytes, and nothing else is.
  switch (field ? field->DataType : 0) {
    case FIELD_TYPE_SMALLINT:
    case FIELD_TYPE_INTEGER:
    case FIELD_TYPE_WORD:
    case FIELD_TYPE_LARGEINT:
      break;
    default:
      return false;
  }
  if (field->FieldNo <= 0 || value->DataType != field->DataType || value->Size != field->PhysicalSize ||
      value->GetValueCapacity() < field->PhysicalSize)
    return false;
  offset = field->Offset;
  image.assign(size_t(field->PhysicalSize) + 1, 1);
  std::memcpy(image.data() + 1, value->GetValue(), size_t(field->PhysicalSize));
  return true;
}

void TDataCursor::EvaluateRecords(TRecordsBitmap& bitmap, TExpToken* tree, const TFilterCallback& callback,
                                  TObject* data, Byte parentCode) {
  if (parentCode != FilterInputCandidates) bitmap.SetAll();
  const Integer total = parentCode == FilterInputCandidates ? Integer(bitmap.CountSet()) : Integer(bitmap.GetCount());
  const Integer maxLocks = std::max<Integer>(GetSession()->GetEngine()->GetLimits().TableMaxReadLockCount, 1);
  const Integer step = std::max<Integer>(1, total / maxLocks);
  std::vector<Byte> record(size_t(FRecordSize), 0);
  Integer visited = 0;
  Cardinal position = 0;
  while (bitmap.FindNext(position)) {
    TBuffer* buffer = nullptr;
    if (!ReadRecord(Integer(position), BufferDirectionNone, false, buffer, false)) {
      while (!ReadRecord(Integer(position), BufferDirectionNone, false, buffer, false)) {
      }
    }
    std::memcpy(record.data(), buffer->GetDataPtr(), size_t(std::min<Integer>(FRecordSize, buffer->GetSize())));
    ReleaseRecord(buffer);
    if (::GetRecordStatus(record.data()) == RECORD_STATUS_DELETED) {
      bitmap.Exclude(position);
    } else {
      ComputeFields(record.data());
      try {
        EvaluateFilterRecord(record.data(), Integer(position), callback, data, tree, &bitmap);
      } catch (const EZDBEngineError& error) {
        if (error.EngineErrorCode != ZDB_KEYORRECDELETED) throw;
        bitmap.Exclude(position);
      }
    }
    // Writers get their turn during long evaluations.
    if (++visited % step == 0 && FReadLocks > 0 && FTable) {
      FTable->EndRead();
      FTable->BeginRead();
    }
  }
}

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
  if (!FTable || GetTableRecordCount() == 0) return false;
  if (::GetRecordStatus(record) == RECORD_STATUS_DELETED) {
    if (FBitmapView) {
      if (physicalRecord >= 1 && Cardinal(physicalRecord) <= FRangeBitmap->GetCount())
        FRangeBitmap->Exclude(Cardinal(physicalRecord));
      for (auto& filter : FFilters)
        if (filter->Active) filter->ExcludeRecord(physicalRecord);
    }
    return false;
  }
  if (IsPhysicalOrder() && !FFiltered) return true;
  bool passes = true;
  if (FRanged && !IsPhysicalOrder()) {
    std::vector<Byte> key(size_t(KeyBufferSize), 0);
    BuildKey(record, key.data());
    passes = !KeyBelowRange(key.data()) && !KeyAboveRange(key.data());
    if (FBitmapView && physicalRecord >= 1) {
      if (Cardinal(physicalRecord) > FRangeBitmap->GetCount()) FRangeBitmap->SetCount(Cardinal(physicalRecord));
      passes ? FRangeBitmap->Include(Cardinal(physicalRecord)) : FRangeBitmap->Exclude(Cardinal(physicalRecord));
    }
  }
  if (!FBitmapView) return passes;
  // In list order, so that an incremental filter sees only what passed the ones ahead.
  for (auto& filter : FFilters) {
    if (!passes) break;
    if (filter->Active && !filter->EvaluateRecord(physicalRecord, record)) passes = false;
  }
  return passes;
}

void TDataCursor::UpdateViewForRecord(Integer physicalRecord, const Byte* record) {
  if (!FBitmapView || physicalRecord < 1) return;
  if (Cardinal(physicalRecord) > FViewBitmap->GetCount()) FViewBitmap->SetCount(Cardinal(physicalRecord));
  const bool was = FViewBitmap->IsSet(Cardinal(physicalRecord));
  const bool now = RecordPassesView(physicalRecord, record);
  if (!FFiltered && !FRanged) {
    now ? FViewBitmap->Include(Cardinal(physicalRecord)) : FViewBitmap->Exclude(Cardinal(physicalRecord));
    FVisibleCount = GetTableRecordCount();
    return;
  }
  if (now && !was) {
    FViewBitmap->Include(Cardinal(physicalRecord));
    ++FVisibleCount;
  } else if (!now && was) {
    FViewBitmap->Exclude(Cardinal(physicalRecord));
    if (FVisibleCount > 0) --FVisibleCount;
  }
}

void TDataCursor::UpdateKeyListForRecord(Integer physicalRecord, const Byte* newRecord, const Byte* oldRecord) {
  if (FFilteredKeysIndex < 0 || FFilteredKeysIndex != FIndexNo || IsPhysicalOrder()) return;
  if (oldRecord) RemoveFromKeyList(oldRecord);
  if (!InView(physicalRecord)) return;
  std::vector<Byte> key(size_t(KeyBufferSize), 0);
  BuildKey(newRecord, key.data());
  Integer index = 0;
  if (FindFilteredKey(key.data(), index)) return;
  key.resize(size_t(GetKeySize()));
  FFilteredKeys.insert(FFilteredKeys.begin() + index, std::move(key));
  // The current entry moved one place up.
  if (FFilteredKeys.size() > 1 && index <= FFilteredPos) ++FFilteredPos;
}

void TDataCursor::RemoveRecordFromView(Integer physicalRecord) {
  if (physicalRecord < 1) return;
  if (Cardinal(physicalRecord) <= FRangeBitmap->GetCount()) FRangeBitmap->Exclude(Cardinal(physicalRecord));
  for (auto& filter : FFilters)
    if (filter->Active) filter->ExcludeRecord(physicalRecord);
  DropFromView(physicalRecord);
}

void TDataCursor::RemoveFromKeyList(const Byte* record) {
  if (FFilteredKeysIndex < 0 || FFilteredKeysIndex != FIndexNo || IsPhysicalOrder() || FFilteredKeys.empty()) return;
  std::vector<Byte> key(size_t(KeyBufferSize), 0);
  BuildKey(record, key.data());
  Integer index = 0;
  if (!FindFilteredKey(key.data(), index)) return;
  FFilteredKeys.erase(FFilteredKeys.begin() + index);
  if (FFilteredPos > index) --FFilteredPos;
}
