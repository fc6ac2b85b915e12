#pragma once
// The best rows of a TOP whose order no index gives.
#include <functional>
#include <vector>

#include "platform/rtl/Types.h"

class TDataCursor;
class TResultField;
struct TFieldDesc;

// Only the best rows met so far are kept, ranked by the result's primary index with the row's
// place in the run as its RecordID, worst on top of a heap: ties and an early stop keep the rows
// the index would have kept.
class TTopRows {
 public:
  // Writes a column of the candidate's result row as the row builder would.
  using TCopyColumn = std::function<void(const TResultField& column, Byte* row)>;

  // keyColumns: the ORDER BY columns when each copies a source column, so that a candidate can be
  // ranked before its row is built; empty otherwise.
  TTopRows(TDataCursor& result, Integer count, std::vector<const TResultField*> keyColumns, TCopyColumn copy);

  // False when the current candidate, as row recordId, would not be among the best.
  bool Admits(Integer recordId);
  void Offer(std::vector<Byte>&& row);
  // The kept rows in the order they came, so that the RecordIDs they get keep the ties' order.
  std::vector<std::vector<Byte>> Take();

 private:
  struct TEntry {
    std::vector<Byte> Key;
    std::vector<Byte> Row;
  };
  // A key column whose bytes go over unchanged, or by the builder's copy.
  struct TKeyColumn {
    const TResultField* Column;
    const TFieldDesc* Source;
    const TFieldDesc* Target;
    bool Raw;
  };
  // a before b in the result's order.
  bool Before(const TEntry& a, const TEntry& b) const;
  void FillKeyRow();
  // -1 or 1 when the candidate's first key field alone puts it before or after the key; 0 when
  // it does not decide.
  int CompareLeadingField(const Byte* key);

  TDataCursor& FResult;
  const size_t FCount;
  size_t FKeySize = 0;
  std::vector<Byte> FScratch;
  std::vector<TEntry> FHeap;
  std::vector<TKeyColumn> FKeyColumns;
  TCopyColumn FCopy;
  std::vector<Byte> FKeyRow;
  // The first key field's key bytes come straight from its source column.
  bool FLeadingRaw = false;
  size_t FLeadingSize = 0;
  bool FLeadingDescending = false;
};
