/*
 * Stores the values of expression nodes and copies, compares and frees whole trees of them. A
 * value lives in one of three states: a few bytes inside the node with the rest read as zeros, a
 * heap buffer, or nothing after its capacity was set to zero. Typed setters go through Writable,
 * which picks or grows the storage, while typed getters read whichever state is current without
 * forcing a buffer. Child pointers are plain, so a tree is released by FreeExpTree; deleting one
 * node leaves its children alive.
 */
#include "engine/expr/ExpTree.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

#include "platform/rtl/Strings.h"

namespace {

constexpr Byte kTypeString = 1;
constexpr Byte kTypeBlob = 3;
constexpr Byte kSubtypeMemo = 22;
// Texts longer than 512 characters reach custom functions as a Memo.
constexpr Integer kMaxInlineTextSize = 513;

// Size counts the terminator, so 512 characters give 513 and stay a string, while 513 characters
// give 514 and become a Memo. GetValueType, GetValueSubtype, GetValueSize and ReadValue all ask
// here, which keeps the four answers consistent.
bool PresentedAsMemo(const TExpToken& t) {
  return t.DataType == kTypeBlob || (t.DataType == kTypeString && t.Size > kMaxInlineTextSize);
}

}  // namespace

TExpToken::TExpToken() = default;

TExpToken::TExpToken(String text) : Text(std::move(text)) {}

TExpToken::~TExpToken() = default;

const Byte* TExpToken::GetValue() const {
  static const Byte zeros[ExpTokenMinValueCapacity] = {};
  // A node without written bytes shares one static block of zeros, so reading it allocates
  // nothing. That pointer does not follow later writes to the node.
  if (FUnwritten) return FHeadWritten ? Materialize() : zeros;
  return FValue.empty() ? nullptr : FValue.data();
}

// Moves the head bytes into a real buffer of 1,024 bytes. It is const because readers trigger it
// too, so a const read can change where the value is stored.
Byte* TExpToken::Materialize() const {
  FValue.assign(ExpTokenMinValueCapacity, 0);
  std::memcpy(FValue.data(), FHead.data(), FHead.size());
  FUnwritten = false;
  return FValue.data();
}

// Works without creating the buffer: for an unwritten node and a count of 20, 8 bytes come from
// the head and 12 are zeros.
Integer TExpToken::CopyValuePrefix(Byte* dest, Integer count) const {
  const Integer n = std::min(count, GetValueCapacity());
  if (n <= 0) return 0;
  if (FUnwritten) {
    const Integer head = std::min(n, HeadSize);
    std::memcpy(dest, FHead.data(), static_cast<size_t>(head));
    if (n > head) std::memset(dest + head, 0, static_cast<size_t>(n - head));
  } else {
    std::memcpy(dest, FValue.data(), static_cast<size_t>(n));
  }
  return n;
}

void TExpToken::SetValueCapacity(Integer capacity) {
  if (capacity <= 0) {
    // Swapping with an empty vector gives the memory back, which clear() would not do. Capacity is
    // then 0 and GetValue returns null until something grows the buffer again.
    std::vector<Byte>().swap(FValue);
    FUnwritten = false;
    return;
  }
  if (capacity <= ExpTokenMinValueCapacity) {
    if (FUnwritten) return;
    // This also cuts a larger buffer down: from 5,000 bytes, a request for 2,000 keeps 5,000, but
    // a request for 10 leaves 1,024 and drops the bytes beyond.
    FValue.resize(ExpTokenMinValueCapacity, 0);
    FValue.shrink_to_fit();
    return;
  }
  if (FUnwritten) Materialize();
  if (capacity > GetValueCapacity()) FValue.resize(static_cast<size_t>(capacity), 0);
}

void TExpToken::SetDataSize(Integer size) {
  // With an equal size the capacity is not looked at, so a buffer freed earlier stays freed.
  if (size == Size) return;
  Size = size;
  // The lower bound of 1 keeps a size of 0 from taking the branch that frees the buffer.
  SetValueCapacity(std::max(size, 1));
}

Byte* TExpToken::Writable(Integer bytes) {
  if (!FUnwritten && static_cast<Integer>(FValue.size()) >= bytes && !FValue.empty()) return FValue.data();
  // Values of up to 8 bytes, such as numbers, stay in the node. FHeadWritten must be set here, or
  // the const GetValue would answer with zeros.
  if (FUnwritten && bytes <= HeadSize) {
    FHeadWritten = true;
    return FHead.data();
  }
  if (GetValueCapacity() < bytes) SetValueCapacity(bytes);
  return GetValue();
}

// Left, Right and Arguments end up shared with the source, and the pointers held before are
// overwritten without being freed. Before either tree is freed, one side must drop the shared
// ones, as CopyExpTree does. Line, Column, OuterSource, CustomFunction and the offset and position
// fields keep the target's values.
void TExpToken::Assign(const TExpToken& source) {
  if (&source == this) return;
  Text = source.Text;
  Kind = source.Kind;
  Code = source.Code;
  OptimizationLevel = source.OptimizationLevel;
  EstimatedRecords = source.EstimatedRecords;
  EstimatedCost = source.EstimatedCost;
  ChainDepth = source.ChainDepth;
  ColumnName = source.ColumnName;
  FieldNumber = source.FieldNumber;
  TableQualifier = source.TableQualifier;
  ColumnSource = source.ColumnSource;
  Query = source.Query;
  FValue = source.FValue;
  FUnwritten = source.FUnwritten;
  FHead = source.FHead;
  FHeadWritten = source.FHeadWritten;
  IsNull = source.IsNull;
  Converted = source.Converted;
  PrefixLength = source.PrefixLength;
  CaseInsensitive = source.CaseInsensitive;
  Reserved = source.Reserved;
  DataType = source.DataType;
  SubType = source.SubType;
  Size = source.Size;
  Scale = source.Scale;
  Parent = source.Parent;
  Left = source.Left;
  Right = source.Right;
  Arguments = source.Arguments;
}

Byte TExpToken::AssignValue(const TExpToken& source) {
  if (&source != this) {
    FValue = source.FValue;
    FUnwritten = source.FUnwritten;
    FHead = source.FHead;
    FHeadWritten = source.FHeadWritten;
    IsNull = source.IsNull;
    Converted = source.Converted;
    DataType = source.DataType;
    SubType = source.SubType;
    Size = source.Size;
    Scale = source.Scale;
  }
  return Scale;
}

// Null can mean an index out of range or an empty entry; ArgumentCount tells them apart.
TExpToken* TExpToken::GetArgument(Integer n) const {
  if (n < 0 || n >= ArgumentCount()) return nullptr;
  return Arguments[static_cast<size_t>(n)];
}

// Gaps are filled with null: setting index 3 on a node with one argument gives four entries, with
// 1 and 2 null. A replaced node is not freed, so the caller must still hold it.
void TExpToken::SetArgument(Integer n, TExpToken* node) {
  if (n < 0) return;
  if (n >= ArgumentCount()) Arguments.resize(static_cast<size_t>(n) + 1, nullptr);
  Arguments[static_cast<size_t>(n)] = node;
}

Byte TExpToken::GetValueType() const { return PresentedAsMemo(*this) ? kTypeBlob : DataType; }

Byte TExpToken::GetValueSubtype() const { return PresentedAsMemo(*this) ? kSubtypeMemo : SubType; }

Integer TExpToken::GetValueSize() const {
  // The pair is a 32-bit length and an in-process address of the build's width.
  if (PresentedAsMemo(*this)) return static_cast<Integer>(4 + sizeof(const Byte*));
  return Size;
}

void TExpToken::ReadValue(Byte* dest) const {
  if (dest == nullptr) return;
  if (PresentedAsMemo(*this)) {
    // The length leaves out the terminator: Size 600 gives 599, written as bytes 57 02 00 00 in
    // hex. The address after it points into this node's storage, so it holds only until the value
    // is resized or the node is freed.
    const Integer length = std::max<Integer>(Size - 1, 0);
    for (int i = 0; i < 4; ++i) dest[i] = static_cast<Byte>(static_cast<uint32_t>(length) >> (8 * i));
    const Byte* bytes = GetValue();
    std::memcpy(dest + 4, &bytes, sizeof(bytes));
    return;
  }
  const Integer n = CopyValuePrefix(dest, std::max<Integer>(Size, 0));
  // Size may exceed the capacity; the remainder is zeroed so that dest receives exactly Size
  // bytes.
  if (Size > n) std::memset(dest + n, 0, static_cast<size_t>(Size - n));
}

namespace {

// Bytes beyond the capacity count as zero, so a freed value (null, capacity 0) reads as 0. Width
// must not exceed 8: an unwritten node reports a capacity of 1,024 although buf is then its 8-byte
// head.
uint64_t ReadLE(const Byte* buf, Integer capacity, size_t width) {
  uint64_t v = 0;
  // Every evaluated operand is read here: a whole value on a little-endian machine is one load.
  if constexpr (std::endian::native == std::endian::little)
    if (static_cast<size_t>(capacity) >= width) {
      std::memcpy(&v, buf, width);
      return v;
    }
  for (size_t i = 0; i < width && i < static_cast<size_t>(capacity); ++i) v |= static_cast<uint64_t>(buf[i]) << (8 * i);
  return v;
}

void WriteLE(Byte* p, uint64_t v, size_t width) {
  if constexpr (std::endian::native == std::endian::little)
    std::memcpy(p, &v, width);
  else
    for (size_t i = 0; i < width; ++i) p[i] = static_cast<Byte>(v >> (8 * i));
}

}  // namespace

Word TExpToken::GetValueWord() const { return static_cast<Word>(ReadLE(Readable(), GetValueCapacity(), 2)); }

void TExpToken::SetValueWord(Word v) {
  WriteLE(Writable(2), v, 2);
}

Integer TExpToken::GetValueInteger() const {
  return static_cast<Integer>(static_cast<uint32_t>(ReadLE(Readable(), GetValueCapacity(), 4)));
}

// Only four bytes change, and Size and DataType are left alone. Writing -1 to a fresh node and
// reading it with GetValueInt64 gives 4294967295, because the upper four bytes are still zero.
void TExpToken::SetValueInteger(Integer v) {
  WriteLE(Writable(4), static_cast<uint32_t>(v), 4);
}

Int64 TExpToken::GetValueInt64() const { return static_cast<Int64>(ReadLE(Readable(), GetValueCapacity(), 8)); }

void TExpToken::SetValueInt64(Int64 v) {
  WriteLE(Writable(8), static_cast<uint64_t>(v), 8);
}

Double TExpToken::GetValueDouble() const {
  const uint64_t bits = ReadLE(Readable(), GetValueCapacity(), 8);
  Double d;
  std::memcpy(&d, &bits, sizeof(d));
  return d;
}

void TExpToken::SetValueDouble(Double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof(bits));
  SetValueInt64(static_cast<Int64>(bits));
}

String TExpToken::GetValueText() const {
  const size_t limit =
      std::min(static_cast<size_t>(GetValueCapacity()), static_cast<size_t>(std::max<Integer>(Size, 0)));
  // The head holds just 8 bytes, so a longer scan needs the full buffer; shorter texts are read
  // without allocating it.
  const Byte* value = limit <= static_cast<size_t>(HeadSize) ? Readable() : GetValue();
  size_t n = 0;
  while (n < limit && value[n] != 0) ++n;
  return String(reinterpret_cast<const char*>(value), n);
}

// On a fresh node "abc" gives size 4 and stays in the head; 7 characters plus the terminator are
// the most that fit there. A zero inside the text is stored, but GetValueText stops at it.
void TExpToken::SetValueText(const String& text) {
  const Integer size = static_cast<Integer>(text.size()) + 1;
  SetDataSize(size);
  Byte* value = Writable(size);
  if (!text.empty()) std::memcpy(value, text.data(), text.size());
  value[text.size()] = 0;
}

void TExpToken::SetValueBytes(const Byte* data, Integer count) {
  if (count <= 0) return;
  std::memcpy(Writable(count), data, static_cast<size_t>(count));
}

// Recursion goes as deep as the tree, so the depth of the input bounds the stack used.
// ColumnSource and Query still refer to the same objects as in the source.
TExpToken* CopyExpTree(const TExpToken* tree) {
  if (tree == nullptr) return nullptr;
  TExpTreePtr copy(new TExpToken());
  copy->Assign(*tree);
  // Clear the shared references before filling in copies so a failure frees only what we own.
  copy->Left = nullptr;
  copy->Right = nullptr;
  copy->Arguments.assign(tree->Arguments.size(), nullptr);
  copy->Left = CopyExpTree(tree->Left);
  copy->Right = CopyExpTree(tree->Right);
  for (size_t i = 0; i < tree->Arguments.size(); ++i) copy->Arguments[i] = CopyExpTree(tree->Arguments[i]);
  return copy.release();
}

void FreeExpTree(TExpToken*& tree) {
  if (tree == nullptr) return;
  // An explicit stack: long operator chains must not exhaust the call stack. Most trees fit
  // in the fixed part, which costs no allocation.
  std::array<TExpToken*, 32> fixed;
  std::vector<TExpToken*> spilled;
  size_t count = 0;
  // Nodes spill only while the fixed part is full, and the loop empties the spilled part first.
  // While anything is spilled, count is therefore still 32, which is why testing count alone ends
  // the loop correctly.
  const auto push = [&](TExpToken* node) {
    if (count < fixed.size())
      fixed[count++] = node;
    else
      spilled.push_back(node);
  };
  push(tree);
  tree = nullptr;
  while (count > 0) {
    TExpToken* node;
    if (!spilled.empty()) {
      node = spilled.back();
      spilled.pop_back();
    } else {
      node = fixed[--count];
    }
    // Children are saved before their parent is deleted, since the node's destructor does not
    // touch them. Each node must be reachable by one path only, or it would be deleted twice.
    if (node->Left) push(node->Left);
    if (node->Right) push(node->Right);
    for (TExpToken*& arg : node->Arguments) {
      if (arg) push(arg);
      arg = nullptr;
    }
    node->Left = nullptr;
    node->Right = nullptr;
    delete node;
  }
}

bool SameExpToken(const TExpToken& a, const TExpToken& b) {
  if (a.Kind != b.Kind || a.Code != b.Code) return false;
  if (!AnsiSameText(a.ColumnName, b.ColumnName)) return false;
  if (!AnsiSameText(a.TableQualifier, b.TableQualifier)) return false;
  if (a.PrefixLength != b.PrefixLength || a.CaseInsensitive != b.CaseInsensitive || a.Reserved != b.Reserved ||
      a.DataType != b.DataType || a.SubType != b.SubType || a.Size != b.Size || a.Scale != b.Scale)
    return false;
  // Values matter only for constants and are compared byte by byte over Size. A Size larger than
  // either capacity makes the nodes unequal, which keeps memcmp inside both buffers.
  if (a.Kind == tkConstant) {
    if (a.IsNull != b.IsNull) return false;
    const Integer n = std::max<Integer>(a.Size, 0);
    if (n > a.GetValueCapacity() || n > b.GetValueCapacity()) return false;
    if (n > 0 && std::memcmp(a.GetValue(), b.GetValue(), static_cast<size_t>(n)) != 0) return false;
  }
  return true;
}

// Operands are compared by position, so a + b does not match b + a. Two null trees are equal; a
// null and a node are not.
bool SameExpTree(const TExpToken* a, const TExpToken* b) {
  if (a == nullptr || b == nullptr) return a == b;
  if (!SameExpTree(a->Left, b->Left)) return false;
  if (!SameExpTree(a->Right, b->Right)) return false;
  if (a->Arguments.size() != b->Arguments.size()) return false;
  for (size_t i = 0; i < a->Arguments.size(); ++i)
    if (!SameExpTree(a->Arguments[i], b->Arguments[i])) return false;
  return SameExpToken(*a, *b);
}
