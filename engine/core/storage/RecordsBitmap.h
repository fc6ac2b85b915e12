#pragma once
// A bit set over 1-based physical record numbers: filter results, visible sets, record locks.
// No lock of its own; the owner serialises access.
//
// Small sets stay a sorted list and "records 1..n" stays a number, so that a handful of records
// out of millions costs nothing in proportion to the table; past a few records per thousand the
// set becomes plain words.
#include <vector>

#include "platform/rtl/Types.h"

class TRecordsBitmap {
 public:
  TRecordsBitmap() = default;
  explicit TRecordsBitmap(Cardinal count) { SetCount(count); }
  // Copies carry only the form in use: a listed set does not copy its spare words.
  TRecordsBitmap(const TRecordsBitmap& other) { Assign(other); }
  TRecordsBitmap& operator=(const TRecordsBitmap& other) {
    Assign(other);
    return *this;
  }
  TRecordsBitmap(TRecordsBitmap&&) = default;
  TRecordsBitmap& operator=(TRecordsBitmap&&) = default;

  Cardinal GetCount() const { return FCount; }
  // Growth exposes zero bits; shrinking clears the bits above the new count.
  void SetCount(Cardinal n);

  // r in 1..Count (the caller keeps it there).
  bool IsSet(Cardinal r) const {
    return FForm == TForm::Words ? (FWords[(r - 1) / 32] >> ((r - 1) % 32)) & 1u : IsSetOther(r);
  }
  void Include(Cardinal r) {
    if (FForm == TForm::Words)
      FWords[(r - 1) / 32] |= 1u << ((r - 1) % 32);
    else
      IncludeOther(r);
  }
  void Exclude(Cardinal r) {
    if (FForm == TForm::Words)
      FWords[(r - 1) / 32] &= ~(1u << ((r - 1) % 32));
    else
      ExcludeOther(r);
  }

  Cardinal CountSet() const;
  // The n-th set record after (before) position; position is updated only on success.
  bool FindNext(Cardinal& position, Cardinal n = 1) const;
  bool FindPrior(Cardinal& position, Cardinal n = 1) const;

  // Other bitmap of the same count.
  void AndWith(const TRecordsBitmap& other);
  void OrWith(const TRecordsBitmap& other);
  void Invert();
  void ClearAll();
  void SetAll();
  void Assign(const TRecordsBitmap& other);

  Cardinal GetCapacityBits() const { return FCapacityBits; }
  Cardinal GetRemainder() const { return FRemainder; }
  Cardinal GetWordCount() const { return FWordCount; }
  // Allocated size in bytes; never shrinks.
  size_t GetAllocatedBytes() const { return FWords.size() * 4 + FList.capacity() * 4; }
  // The set as words, turned into words first.
  const Cardinal* GetWords() {
    ToWords();
    return FWords.data();
  }

 private:
  // Words: FWords. List: FList, ascending without repeats. Prefix: records 1..FPrefix.
  enum class TForm : Byte { Words, List, Prefix };

  bool IsSetOther(Cardinal r) const;
  void IncludeOther(Cardinal r);
  void ExcludeOther(Cardinal r);
  void ToWords();
  // Words or list, whichever suits the size of the list.
  void FromList(std::vector<Cardinal>&& list);
  void SetWordBits(Cardinal from, Cardinal to);
  void CombineAsWords(const TRecordsBitmap& other, bool orWith);
  Cardinal ListLimit() const { return FCount / 1024 > 32 ? FCount / 1024 : 32; }
  Cardinal LastWordMask() const { return FRemainder == 0 ? ~0u : (1u << FRemainder) - 1; }

  TForm FForm = TForm::List;
  std::vector<Cardinal> FWords;
  std::vector<Cardinal> FList;
  Cardinal FPrefix = 0;
  Cardinal FCount = 0;
  Cardinal FCapacityBits = 0;
  Cardinal FRemainder = 0;
  Cardinal FWordCount = 0;
};
