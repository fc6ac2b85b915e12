/*
 * Turns an expression tree into one flat run of bytes and back. WriteExpTree emits a record per
 * node in pre-order (node, left, right, arguments), and each field is a 4-byte length followed by
 * its contents, low byte first. Child offsets count from the start of the buffer and are patched
 * in once the children are written. ReadExpTree walks the same order with one forward cursor,
 * checking each length before its bytes are used. The legacy functions renumber kinds in place,
 * after reading or before writing for an old peer.
 */
#include "engine/expr/ExpTreeStream.h"

#include <cstring>

#include "engine/core/EngineError.h"
#include "engine/core/EngineErrorCodes.h"

namespace {

// Nineteen 4-byte lengths plus the fixed-width contents of the record.
constexpr size_t kFixedRecordBytes = 111;
constexpr size_t kMaxShortString = 255;

void PutU32(std::vector<Byte>& buf, uint32_t v) {
  for (int i = 0; i < 4; ++i) buf.push_back(static_cast<Byte>(v >> (8 * i)));
}

// Overwrites four bytes that already exist, so the buffer keeps its length and the offsets already
// handed out stay valid.
void PatchU32(std::vector<Byte>& buf, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) buf[at + static_cast<size_t>(i)] = static_cast<Byte>(v >> (8 * i));
}

void PutField(std::vector<Byte>& buf, const void* data, size_t length) {
  PutU32(buf, static_cast<uint32_t>(length));
  const Byte* bytes = static_cast<const Byte*>(data);
  buf.insert(buf.end(), bytes, bytes + length);
}

// Keeps only the low `width` bytes: value 0xFFFF with width 2 is stored as 02 00 00 00 FF FF.
void PutFieldInt(std::vector<Byte>& buf, uint64_t value, size_t width) {
  PutU32(buf, static_cast<uint32_t>(width));
  for (size_t i = 0; i < width; ++i) buf.push_back(static_cast<Byte>(value >> (8 * i)));
}

// Positions are kept as indexes, not pointers, because the buffer may reallocate while the
// children are appended.
struct RecordPatches {
  size_t leftOffset = 0;
  size_t rightOffset = 0;
  size_t argumentsOffset = 0;
};

// Writes one node record with zero offsets and returns where the offsets live.
RecordPatches WriteRecord(const TExpToken& node, std::vector<Byte>& buf) {
  RecordPatches at;
  // Cut to 255 bytes because ReadSubtree refuses a longer name.
  const String name = node.ColumnName.substr(0, kMaxShortString);
  const Integer size = node.Size > 0 ? node.Size : 0;
  PutField(buf, node.Text.data(), node.Text.size());
  PutFieldInt(buf, node.Kind, 1);
  PutFieldInt(buf, node.Code, 1);
  PutFieldInt(buf, node.OptimizationLevel, 1);
  PutField(buf, name.data(), name.size());
  PutFieldInt(buf, static_cast<Word>(node.FieldNumber), 2);
  // The size travels twice, here as a field and next as the length of the value bytes; ReadSubtree
  // insists that the two agree.
  PutFieldInt(buf, static_cast<uint32_t>(size), 4);
  // The value bytes; a size beyond the buffer is padded with zeros.
  PutU32(buf, static_cast<uint32_t>(size));
  // With Size 10 and a capacity of 8, eight bytes are copied and two zeros follow.
  const Integer have = size < node.GetValueCapacity() ? size : node.GetValueCapacity();
  if (have > 0) buf.insert(buf.end(), node.GetValue(), node.GetValue() + have);
  buf.resize(buf.size() + static_cast<size_t>(size - have), 0);
  PutFieldInt(buf, node.IsNull ? 1 : 0, 1);
  PutFieldInt(buf, static_cast<uint32_t>(node.PrefixLength), 4);
  PutFieldInt(buf, node.CaseInsensitive ? 1 : 0, 1);
  PutFieldInt(buf, node.Reserved, 1);
  PutFieldInt(buf, node.DataType, 1);
  PutFieldInt(buf, node.SubType, 1);
  PutFieldInt(buf, node.Scale, 1);
  // The extra 4 skips the length prefix that the next call writes, so the patch lands on the
  // contents.
  at.leftOffset = buf.size() + 4;
  PutFieldInt(buf, 0, 4);
  at.rightOffset = buf.size() + 4;
  PutFieldInt(buf, 0, 4);
  PutFieldInt(buf, static_cast<uint32_t>(node.Arguments.size()), 4);
  at.argumentsOffset = buf.size() + 4;
  PutFieldInt(buf, 0, 4);
  return at;
}

void WriteSubtree(TExpToken& node, std::vector<Byte>& buf) {
  node.WritePosition = static_cast<Integer>(buf.size());
  const RecordPatches at = WriteRecord(node, buf);
  // Clears offsets left by an earlier write. Zero can mean "no child" because only the root record
  // starts at 0.
  node.LeftOffset = node.RightOffset = node.ArgumentsOffset = 0;
  if (node.Left) {
    node.LeftOffset = static_cast<Integer>(buf.size());
    WriteSubtree(*node.Left, buf);
  }
  if (node.Right) {
    node.RightOffset = static_cast<Integer>(buf.size());
    WriteSubtree(*node.Right, buf);
  }
  if (!node.Arguments.empty()) {
    // Only the first argument's offset is stored; the others follow it directly, each after the
    // previous argument's whole subtree.
    node.ArgumentsOffset = static_cast<Integer>(buf.size());
    for (TExpToken* arg : node.Arguments) {
      if (arg) {
        WriteSubtree(*arg, buf);
      } else {
        // The form has no empty slot; a NULL constant keeps the argument positions.
        TExpToken placeholder;
        placeholder.Kind = tkConstant;
        placeholder.IsNull = true;
        WriteSubtree(placeholder, buf);
      }
    }
  }
  PatchU32(buf, at.leftOffset, static_cast<uint32_t>(node.LeftOffset));
  PatchU32(buf, at.rightOffset, static_cast<uint32_t>(node.RightOffset));
  PatchU32(buf, at.argumentsOffset, static_cast<uint32_t>(node.ArgumentsOffset));
}

// Maps old numbers to current ones and undoes EncodeLegacyKind: 12 becomes 4 here and 4 becomes 12
// there. Each must run once per tree, since a second pass shifts kinds again (4 to 5, then 5 to
// 6).
Byte DecodeLegacyKind(Byte kind) {
  switch (kind) {
    case 4: return 5;
    case 5: return 6;
    case 6: return 7;
    case 10: return 8;
    case 12: return 4;
    default: return kind;
  }
}

Byte EncodeLegacyKind(Byte kind) {
  switch (kind) {
    case 4: return 12;
    case 5: return 4;
    case 6: return 5;
    case 7: return 6;
    case 8: return 10;
    default: return kind;
  }
}

[[noreturn]] void RaiseInvalidTree() {
  TEngineErrorContext context;
  context.Message = "invalid filter specified";
  RaiseEngineError(ZDB_INVALIDFILTER, context);
}

// Forward-only cursor over borrowed bytes. FPos stays at or below FCount, so FCount - FPos cannot
// wrap around.
class TreeReader {
 public:
  TreeReader(const Byte* bytes, size_t count, bool legacyKinds)
      : FBytes(bytes), FCount(count), FLegacy(legacyKinds) {}

  TExpToken* ReadSubtree(Integer depth) {
    // The root has depth 1, so 1000 levels are accepted and the next one raises. This bounds the
    // recursion on hostile nesting.
    if (depth > MaxExpTreeDepth) RaiseInvalidTree();
    const size_t start = FPos;
    TExpTreePtr node(new TExpToken());
    node->ReadPosition = static_cast<Integer>(start);

    size_t len = Length();
    node->Text.assign(reinterpret_cast<const char*>(Take(len)), len);
    node->Kind = static_cast<TExpTokenKind>(Fixed(1));
    node->Code = static_cast<Byte>(Fixed(1));
    node->OptimizationLevel = static_cast<Byte>(Fixed(1));
    len = Length();
    if (len > kMaxShortString) RaiseInvalidTree();
    node->ColumnName.assign(reinterpret_cast<const char*>(Take(len)), len);
    // Going through Word restores the sign: FF FF is 65535, then -1.
    node->FieldNumber = static_cast<SmallInt>(static_cast<Word>(Fixed(2)));
    const Integer size = static_cast<Integer>(static_cast<uint32_t>(Fixed(4)));
    // A size of 2^31 or more turns negative and is refused. Length() also proves that the bytes
    // are present before SetDataSize is asked for that many.
    if (size < 0 || Length() != static_cast<size_t>(size)) RaiseInvalidTree();
    const Byte* value = Take(static_cast<size_t>(size));
    node->SetDataSize(size);
    node->SetValueBytes(value, size);
    node->IsNull = Flag();
    node->PrefixLength = static_cast<Integer>(static_cast<uint32_t>(Fixed(4)));
    node->CaseInsensitive = Flag();
    node->Reserved = static_cast<Byte>(Fixed(1));
    node->DataType = static_cast<Byte>(Fixed(1));
    node->SubType = static_cast<Byte>(Fixed(1));
    node->Scale = static_cast<Byte>(Fixed(1));
    const uint32_t leftOffset = static_cast<uint32_t>(Fixed(4));
    const uint32_t rightOffset = static_cast<uint32_t>(Fixed(4));
    const uint32_t argCount = static_cast<uint32_t>(Fixed(4));
    const uint32_t argsOffset = static_cast<uint32_t>(Fixed(4));
    node->LeftOffset = static_cast<Integer>(leftOffset);
    node->RightOffset = static_cast<Integer>(rightOffset);
    node->ArgumentsOffset = static_cast<Integer>(argsOffset);

    CheckShape(*node, leftOffset != 0, rightOffset != 0, argCount);
    if ((argCount == 0) != (argsOffset == 0)) RaiseInvalidTree();
    // Every argument needs at least one record: this bounds the list before it is allocated.
    if (argCount > (FCount - FPos) / kFixedRecordBytes) RaiseInvalidTree();

    if (leftOffset != 0) {
      // An offset must equal the cursor, so it cannot point backwards, skip bytes or share a
      // subtree, and the input cannot describe a cycle.
      if (leftOffset != FPos) RaiseInvalidTree();
      node->Left = ReadSubtree(depth + 1);
    }
    if (rightOffset != 0) {
      if (rightOffset != FPos) RaiseInvalidTree();
      node->Right = ReadSubtree(depth + 1);
    }
    if (argCount != 0) {
      if (argsOffset != FPos) RaiseInvalidTree();
      // Slots start as null so the list is well defined if a later argument raises.
      node->Arguments.assign(argCount, nullptr);
      for (uint32_t i = 0; i < argCount; ++i) node->Arguments[i] = ReadSubtree(depth + 1);
    }
    return node.release();
  }

  size_t Position() const { return FPos; }

 private:
  size_t Length() {
    if (FCount - FPos < 4) RaiseInvalidTree();
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(FBytes[FPos + static_cast<size_t>(i)]) << (8 * i);
    FPos += 4;
    // Comparing with what remains, rather than adding to FPos, avoids overflow. With 10 bytes and
    // the prefix at 4, the length may be at most 2.
    if (v > FCount - FPos) RaiseInvalidTree();
    return v;
  }

  // Does no check of its own: `len` must come from Length() or have been compared with it.
  const Byte* Take(size_t len) {
    const Byte* p = FBytes + FPos;
    FPos += len;
    return p;
  }

  uint64_t Fixed(size_t width) {
    if (Length() != width) RaiseInvalidTree();
    const Byte* p = Take(width);
    uint64_t v = 0;
    for (size_t i = 0; i < width; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
    return v;
  }

  bool Flag() {
    const uint64_t v = Fixed(1);
    if (v > 1) RaiseInvalidTree();
    return v != 0;
  }

  void CheckShape(const TExpToken& node, bool hasLeft, bool hasRight, uint32_t argCount) const {
    Byte kind = node.Kind;
    if (FLegacy) {
      // DecodeLegacyKind returns 7 and 8 unchanged, so without this test they would pass for
      // current kinds.
      if (kind == 7 || kind == 8) RaiseInvalidTree();  // not legacy numbers
      kind = DecodeLegacyKind(kind);
    }
    bool ok = false;
    switch (kind) {
      case tkUnaryOperator: ok = hasLeft && !hasRight && argCount == 0; break;
      case tkBinaryOperator:
      case tkCompareOperator: ok = hasLeft && hasRight && argCount == 0; break;
      case tkExtendedOperator: ok = !hasLeft && !hasRight && argCount >= 1; break;
      case tkColumnName:
      case tkConstant: ok = !hasLeft && !hasRight && argCount == 0; break;
      case tkFunction: ok = !hasLeft && !hasRight; break;
      default: ok = false;
    }
    if (!ok) RaiseInvalidTree();
  }

  const Byte* FBytes;
  size_t FCount;
  bool FLegacy;
  size_t FPos = 0;
};

}  // namespace

Integer WriteExpTree(TExpToken* tree, std::vector<Byte>& buffer) {
  // Offsets are absolute, so the tree has to start at position 0.
  buffer.clear();
  if (tree == nullptr) return 0;
  WriteSubtree(*tree, buffer);
  return static_cast<Integer>(buffer.size());
}

Integer ReadExpTree(const Byte* bytes, size_t count, TExpToken*& tree, bool legacyKinds) {
  // Cleared first, so the caller holds null if reading raises. Bytes after the tree are not an
  // error; the returned count shows where it ended.
  tree = nullptr;
  if (bytes == nullptr) return 0;
  TreeReader reader(bytes, count, legacyKinds);
  tree = reader.ReadSubtree(1);
  return static_cast<Integer>(reader.Position());
}

void EncodeLegacyTokenKinds(TExpToken* tree) {
  if (tree == nullptr) return;
  EncodeLegacyTokenKinds(tree->Left);
  EncodeLegacyTokenKinds(tree->Right);
  for (TExpToken* arg : tree->Arguments) EncodeLegacyTokenKinds(arg);
  tree->Kind = static_cast<TExpTokenKind>(EncodeLegacyKind(tree->Kind));
}

void DecodeLegacyTokenKinds(TExpToken* tree) {
  if (tree == nullptr) return;
  DecodeLegacyTokenKinds(tree->Left);
  DecodeLegacyTokenKinds(tree->Right);
  for (TExpToken* arg : tree->Arguments) DecodeLegacyTokenKinds(arg);
  tree->Kind = static_cast<TExpTokenKind>(DecodeLegacyKind(tree->Kind));
}
