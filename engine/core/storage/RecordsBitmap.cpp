/*
 * Holds a set of record numbers from 1 to FCount in one of three forms: Prefix (records 1 to
 * FPrefix), List (ascending numbers without duplicates) or Words (record r at bit r - 1). Changes
 * keep the compact form while the result fits it and otherwise go through ToWords. Searches and
 * counts rely on two rules that each change must keep: the list stays sorted, and bits past FCount
 * stay zero.
 */
#include "engine/core/storage/RecordsBitmap.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>

void TRecordsBitmap::SetCount(Cardinal n) {
  if (n == FCount) return;
  const Cardinal oldCount = FCount;
  FCount = n;
  FRemainder = n % 32;
  // For n = 70 the remainder is 6, the capacity 96 bits and the word count 3.
  FCapacityBits = n / 32 * 32 + (FRemainder != 0 ? 32 : 0);
  FWordCount = FCapacityBits / 32;
  if (FForm == TForm::List) {
    // Cuts the records above n off the end, which works because the list is ascending.
    FList.erase(std::upper_bound(FList.begin(), FList.end(), n), FList.end());
    return;
  }
  if (FForm == TForm::Prefix) {
    FPrefix = std::min(FPrefix, n);
    return;
  }
  // The vector grows here but isn't shortened when the count falls, so words past FWordCount may
  // exist and must be zero for a later growth.
  if (FWordCount > FWords.size()) FWords.resize(FWordCount, 0);
  if (n < oldCount) {
    // Clear everything from bit n up to the old count, so that a later growth shows zeros.
    const Cardinal first = n / 32;
    // From 100 records down to 40, first is 1 and last is 3: word 1 keeps its low 8 bits, words 2
    // and 3 become zero.
    const Cardinal last = (oldCount - 1) / 32;
    for (Cardinal w = first; w <= last; ++w) {
      if (w == first && FRemainder != 0)
        FWords[w] &= (1u << FRemainder) - 1;
      else if (w >= FWordCount || w > first || FRemainder == 0)
        FWords[w] = 0;
    }
  }
}

bool TRecordsBitmap::IsSetOther(Cardinal r) const {
  if (FForm == TForm::Prefix) return r <= FPrefix;
  return std::binary_search(FList.begin(), FList.end(), r);
}

void TRecordsBitmap::IncludeOther(Cardinal r) {
  if (FForm == TForm::Prefix) {
    if (r <= FPrefix) return;
    // A prefix of 5 takes in record 6 by growing to 6; record 8 would leave a gap, so the set
    // turns into words.
    if (r == FPrefix + 1) {
      ++FPrefix;
      return;
    }
    ToWords();
    Include(r);
    return;
  }
  // Walks of an index meet records in ascending order more often than not: no search for those.
  const auto at = FList.empty() || FList.back() < r ? FList.end() : std::lower_bound(FList.begin(), FList.end(), r);
  if (at != FList.end() && *at == r) return;
  // At the limit another number would make the list too long, so the set changes to words before
  // the record is added.
  if (FList.size() >= ListLimit()) {
    ToWords();
    Include(r);
    return;
  }
  FList.insert(at, r);
}

void TRecordsBitmap::ExcludeOther(Cardinal r) {
  if (FForm == TForm::Prefix) {
    if (r > FPrefix) return;
    // Taking the last record off shortens the prefix; one from the middle leaves a hole that a
    // prefix can't express.
    if (r == FPrefix) {
      --FPrefix;
      return;
    }
    ToWords();
    Exclude(r);
    return;
  }
  const auto at = std::lower_bound(FList.begin(), FList.end(), r);
  if (at != FList.end() && *at == r) FList.erase(at);
}

void TRecordsBitmap::SetWordBits(Cardinal from, Cardinal to) {
  // Records from..to, 1-based, into words that hold nothing there yet.
  if (from > to) return;
  // Records 30 to 70 are bits 29 to 69: bits 29 to 31 singly, word 1 as a whole, then bits 64 to
  // 69 singly.
  Cardinal bit = from - 1;
  const Cardinal end = to;  // one past the last 0-based bit
  while (bit < end && bit % 32 != 0) FWords[bit / 32] |= 1u << (bit % 32), ++bit;
  while (bit + 32 <= end) FWords[bit / 32] = ~0u, bit += 32;
  while (bit < end) FWords[bit / 32] |= 1u << (bit % 32), ++bit;
}

void TRecordsBitmap::ToWords() {
  if (FForm == TForm::Words) return;
  if (FWords.size() < FWordCount) FWords.resize(FWordCount);
  // The words may still hold bits from an earlier use, as the other forms leave them alone. The
  // whole vector is cleared, past FWordCount too, so that a later growth shows zeros.
  std::memset(FWords.data(), 0, FWords.size() * sizeof(Cardinal));
  if (FForm == TForm::Prefix)
    SetWordBits(1, FPrefix);
  else
    for (Cardinal r : FList) FWords[(r - 1) / 32] |= 1u << ((r - 1) % 32);
  FList.clear();
  FPrefix = 0;
  FForm = TForm::Words;
}

// The list must come sorted, without duplicates and within FCount; nothing here checks it.
void TRecordsBitmap::FromList(std::vector<Cardinal>&& list) {
  FForm = TForm::List;
  FPrefix = 0;
  FList = std::move(list);
  if (FList.size() > ListLimit()) ToWords();
}

namespace {

// The first word at or after w that holds a bit; count if none. A small range in a large table
// leaves long runs of empty words before it: eight at a time.
Cardinal SkipZeroWords(const Cardinal* words, Cardinal w, Cardinal count) {
  // A block is read while eight whole words remain, so the loads stay inside the array; the single
  // steps below find the exact word in a block that holds a bit, or finish the tail.
  while (w + 8 <= count) {
    std::uint64_t a, b, c, d;
    std::memcpy(&a, words + w, 8);
    std::memcpy(&b, words + w + 2, 8);
    std::memcpy(&c, words + w + 4, 8);
    std::memcpy(&d, words + w + 6, 8);
    if ((a | b | c | d) != 0) break;
    w += 8;
  }
  while (w < count && words[w] == 0) ++w;
  return w;
}

}  // namespace

Cardinal TRecordsBitmap::CountSet() const {
  if (FForm == TForm::Prefix) return FPrefix;
  if (FForm == TForm::List) return Cardinal(FList.size());
  Cardinal total = 0;
  for (Cardinal w = 0; w < FWordCount; ++w) {
    Cardinal word = FWords[w];
    if (word == 0) {
      // Lands on the next word with a bit, which is counted at once; the loop's own step then
      // moves past it.
      w = SkipZeroWords(FWords.data(), w, FWordCount);
      if (w >= FWordCount) break;
      word = FWords[w];
    }
    total += word == ~0u ? 32 : Cardinal(std::popcount(word));
  }
  return total;
}

// Moves position to the nth set record after it. Position 0 starts before the first record; on
// false the position is unchanged.
bool TRecordsBitmap::FindNext(Cardinal& position, Cardinal n) const {
  if (n == 0 || position >= FCount) return false;
  if (FForm == TForm::Prefix) {
    // Added in 64 bits so that a large position and n can't wrap round. Inside a prefix every next
    // record is set, so the nth is simply n further.
    if (Int64(position) + n > FPrefix) return false;
    position += n;
    return true;
  }
  if (FForm == TForm::List) {
    // In the list 3, 8, 12 with position 3 and n = 2, the first entry above 3 has index 1, one
    // further is 12.
    const size_t at = size_t(std::upper_bound(FList.begin(), FList.end(), position) - FList.begin()) + n - 1;
    if (at >= FList.size()) return false;
    position = FList[at];
    return true;
  }
  // A word at a time: the first without the bits before the position (and past the count).
  Cardinal w = position / 32;
  // Bit number position belongs to record position + 1, so dropping the lower bits leaves just the
  // records after it: position 33 keeps word 1 from bit 1, record 34.
  Cardinal word = FWords[w] & (~0u << (position % 32));
  if (w == (FCount - 1) / 32 && FCount % 32 != 0) word &= (1u << (FCount % 32)) - 1;
  Cardinal left = n;
  for (;;) {
    if (word != 0) {
      const Cardinal ones = Cardinal(std::popcount(word));
      if (left <= ones) {
        while (--left > 0) word &= word - 1;
        // The lowest left - 1 bits are gone, so the lowest remaining one is the answer: with bits
        // 2, 5 and 9 and left = 2 it is bit 5, record w * 32 + 6.
        position = w * 32 + Cardinal(std::countr_zero(word)) + 1;
        return true;
      }
      left -= ones;
    }
    if (++w >= FWordCount) return false;
    word = FWords[w];
    if (word == 0) {
      w = SkipZeroWords(FWords.data(), w, FWordCount);
      if (w >= FWordCount) return false;
      word = FWords[w];
    }
  }
}

// The mirror of FindNext: the nth set record before position, which may itself lie past the last
// record.
bool TRecordsBitmap::FindPrior(Cardinal& position, Cardinal n) const {
  if (n == 0 || position < 2 || FCount == 0) return false;
  if (FForm == TForm::Prefix) {
    // With position 10, a prefix of 6 and n = 2, last is 6 and the answer 5.
    const Cardinal last = std::min({position - 1, FCount, FPrefix});
    if (last < n) return false;
    position = last - n + 1;
    return true;
  }
  if (FForm == TForm::List) {
    const size_t before = size_t(std::lower_bound(FList.begin(), FList.end(), position) - FList.begin());
    // The entries below position number before, so the nth back from there is at before - n; with
    // fewer than n there is none.
    if (before < n) return false;
    position = FList[before - n];
    return true;
  }
  Cardinal found = 0;
  // 0-based index of the record just before position, clipped to the last record.
  Int64 bit = Int64(std::min(position - 1, FCount)) - 1;
  // Goes bit by bit down to the top bit of a word, from where whole words can be tested.
  while (bit >= 0 && bit % 32 != 31) {
    if ((FWords[bit / 32] >> (bit % 32)) & 1u) {
      if (++found == n) {
        position = Cardinal(bit) + 1;
        return true;
      }
    }
    --bit;
  }
  // The test of bit matters when the walk above ran out at -1: -1 / 32 is 0, and word 0 would be
  // searched a second time.
  for (Int64 w = bit / 32; bit >= 0 && w >= 0; --w) {
    const Cardinal word = FWords[w];
    if (word == 0) continue;
    if (word == ~0u) {
      if (n - found <= 32) {
        // In a full word the kth bit from the top is known without a search: with 3 still to find
        // it is record w * 32 + 30.
        position = Cardinal(w * 32 + 32 - (n - found) + 1);
        return true;
      }
      found += 32;
      continue;
    }
    for (int b = 31; b >= 0; --b) {
      if ((word >> b) & 1u) {
        if (++found == n) {
          position = Cardinal(w * 32 + b + 1);
          return true;
        }
      }
    }
  }
  return false;
}

void TRecordsBitmap::CombineAsWords(const TRecordsBitmap& other, bool orWith) {
  // Counts that differ combine word by word over the words both have, as they always did.
  ToWords();
  // Works on a copy, since other may be in a compact form and must not change.
  TRecordsBitmap words(other);
  words.ToWords();
  const Cardinal n = std::min(FWordCount, words.FWordCount);
  for (Cardinal w = 0; w < n; ++w) orWith ? FWords[w] |= words.FWords[w] : FWords[w] &= words.FWords[w];
  // A larger other set can bring in bits past this one's count: with 40 records here and 64 there,
  // an OR may set bits 8 to 31 of word 1.
  if (FRemainder != 0 && n == FWordCount && n > 0) FWords[n - 1] &= LastWordMask();
}

void TRecordsBitmap::AndWith(const TRecordsBitmap& other) {
  if (this == &other) return;
  if (other.FCount != FCount) return CombineAsWords(other, false);
  if (other.FForm == TForm::Prefix) {
    const Cardinal limit = other.FPrefix;
    switch (FForm) {
      case TForm::Prefix:
        FPrefix = std::min(FPrefix, limit);
        return;
      case TForm::List:
        FList.erase(std::upper_bound(FList.begin(), FList.end(), limit), FList.end());
        return;
      case TForm::Words:
        // Bit limit is the first record past the prefix. For a limit of 40, bits 40 to 63 go
        // singly, then everything from word 2 is filled with zeros.
        for (Cardinal bit = limit; bit < FCapacityBits; ++bit) {
          if (bit % 32 == 0) {
            std::fill(FWords.begin() + bit / 32, FWords.begin() + FWordCount, 0u);
            return;
          }
          FWords[bit / 32] &= ~(1u << (bit % 32));
        }
        return;
    }
  }
  if (FForm == TForm::Prefix) {
    // Intersection is symmetric, so the roles are swapped: this set becomes a copy of other and is
    // cut by the old prefix. The limit must be saved before Assign overwrites it.
    const Cardinal limit = FPrefix;
    Assign(other);
    TRecordsBitmap prefix(FCount);
    prefix.FForm = TForm::Prefix;
    prefix.FPrefix = limit;
    AndWith(prefix);
    return;
  }
  if (FForm == TForm::List) {
    // Removing entries keeps the order, so the list needs no sorting.
    std::erase_if(FList, [&](Cardinal r) { return !other.IsSet(r); });
    return;
  }
  // The result can't be longer than other's list, so a set in words may go back to a list here.
  if (other.FForm == TForm::List) {
    std::vector<Cardinal> kept;
    for (Cardinal r : other.FList)
      if (IsSet(r)) kept.push_back(r);
    FromList(std::move(kept));
    return;
  }
  for (Cardinal w = 0; w < FWordCount; ++w) FWords[w] &= other.FWords[w];
}

void TRecordsBitmap::OrWith(const TRecordsBitmap& other) {
  if (this == &other) return;
  if (other.FCount != FCount) return CombineAsWords(other, true);
  // A full set gains nothing from any other.
  if (FForm == TForm::Prefix && FPrefix == FCount) return;
  if (other.FForm == TForm::Prefix && FForm == TForm::Prefix) {
    FPrefix = std::max(FPrefix, other.FPrefix);
    return;
  }
  if (FForm == TForm::List && other.FForm == TForm::List) {
    std::vector<Cardinal> both;
    both.reserve(FList.size() + other.FList.size());
    // The union comes out sorted and without duplicates, as FromList requires.
    std::set_union(FList.begin(), FList.end(), other.FList.begin(), other.FList.end(), std::back_inserter(both));
    FromList(std::move(both));
    return;
  }
  if (other.FForm == TForm::Prefix && other.FPrefix == FCount) {
    SetAll();
    return;
  }
  ToWords();
  switch (other.FForm) {
    case TForm::Prefix:
      // Bits already set here don't matter: writing whole words of ones gives the same result as
      // an OR.
      SetWordBits(1, other.FPrefix);
      return;
    case TForm::List:
      for (Cardinal r : other.FList) Include(r);
      return;
    case TForm::Words:
      for (Cardinal w = 0; w < FWordCount; ++w) FWords[w] |= other.FWords[w];
      return;
  }
}

void TRecordsBitmap::Invert() {
  // Full and empty sets swap by changing form, without touching a word.
  if (FForm == TForm::Prefix && FPrefix == FCount) return ClearAll();
  if ((FForm == TForm::Prefix && FPrefix == 0) || (FForm == TForm::List && FList.empty())) return SetAll();
  ToWords();
  for (Cardinal w = 0; w < FWordCount; ++w) FWords[w] = ~FWords[w];
  // Inverting also turns on the unused bits past the count, which CountSet would count as records.
  if (FWordCount > 0) FWords[FWordCount - 1] &= LastWordMask();
}

void TRecordsBitmap::ClearAll() {
  // The words keep their old bits; ToWords clears them before they are used again.
  FForm = TForm::List;
  FList.clear();
  FPrefix = 0;
}

void TRecordsBitmap::SetAll() {
  FForm = TForm::Prefix;
  FList.clear();
  FPrefix = FCount;
}

void TRecordsBitmap::Assign(const TRecordsBitmap& other) {
  if (this == &other) return;
  // Emptied first, so that SetCount finds an empty list and spends no time on words about to be
  // replaced.
  ClearAll();
  SetCount(other.FCount);
  FForm = other.FForm;
  FPrefix = other.FPrefix;
  FList = other.FList;
  if (FForm != TForm::Words) return;
  // A fresh set takes the words as they are: no zeros written first only to be overwritten.
  if (FWords.size() < FWordCount) {
    FWords.assign(other.FWords.begin(), other.FWords.begin() + FWordCount);
    return;
  }
  std::copy(other.FWords.begin(), other.FWords.begin() + FWordCount, FWords.begin());
  // Words past the count are cleared too, because SetCount reuses them as they are when the set
  // grows.
  std::fill(FWords.begin() + FWordCount, FWords.end(), 0u);
}
