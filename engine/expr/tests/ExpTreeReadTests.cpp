// ReadExpTree takes bytes from clients: whatever arrives, it builds a tree or raises 10051.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "engine/core/EngineError.h"
#include "engine/expr/ExpTreeStream.h"
#include "engine/expr/tests/ExpTestTrees.h"

using namespace exptest;

namespace {

// The root is an AND with a three-argument operator on its left and a function without arguments
// on its right. Its text is "AND", so field 2 has its length at offset 7 (4 + 3) and the kind byte
// at 11.
std::vector<Byte> Sample() {
  TExpTreePtr tree(Operator(tkBinaryOperator, opAnd, "AND",
                            WithArgs(tkExtendedOperator, opInList, "IN", {Column("Name"), StrConst("a"), StrConst("b")}),
                            WithArgs(tkFunction, fnCurrentDate, "CURRENT_DATE", {})));
  std::vector<Byte> buf;
  WriteExpTree(tree.get(), buf);
  return buf;
}

// Least significant byte first, as the records store their numbers: 256 becomes 00 01 00 00. A
// wrong offset makes at() throw, which ends the test instead of writing past the buffer.
void PutU32(std::vector<Byte>& buf, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) buf.at(at + static_cast<size_t>(i)) = static_cast<Byte>(v >> (8 * i));
}

uint32_t GetU32(const std::vector<Byte>& buf, size_t at) {
  uint32_t v = 0;
  // The cast comes before the shift because a Byte is promoted to int, and a value of 0x80 or more
  // moved up 24 bits would not fit a signed int.
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(buf.at(at + static_cast<size_t>(i))) << (8 * i);
  return v;
}

// Where the length of field n (1-based) of the root record starts.
size_t RootFieldLength(const std::vector<Byte>& buf, int n) {
  size_t pos = 0;
  // A field is a 4-byte length followed by that many bytes, so it can be found only by stepping
  // over those before it. Changing an earlier length moves the offsets computed afterwards.
  for (int i = 1; i < n; ++i) pos += 4 + GetU32(buf, pos);
  return pos;
}

// True when the bytes were refused with 10051; false when a tree was read.
bool Refused(const std::vector<Byte>& buf, bool legacy = false) {
  TExpToken* tree = nullptr;
  try {
    const Integer used = ReadExpTree(buf.data(), buf.size(), tree, legacy);
    EXPECT_LE(static_cast<size_t>(used), buf.size());
    FreeExpTree(tree);
    return false;
  } catch (const EZDBEngineError& e) {
    EXPECT_EQ(e.EngineErrorCode, 10051);
    EXPECT_EQ(e.ContextMessage, "invalid filter specified");
    EXPECT_EQ(tree, nullptr);
    return true;
  }
}

}  // namespace

TEST(ExpTreeRead, EveryTruncationIsRefused) {
  const std::vector<Byte> good = Sample();
  ASSERT_FALSE(Refused(good));
  for (size_t n = 0; n < good.size(); ++n) {
    std::vector<Byte> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    cut.reserve(n + 1);  // a non-null pointer even for no bytes
    TExpToken* tree = nullptr;
    EXPECT_THROW(ReadExpTree(cut.data(), n, tree), EZDBEngineError) << n;
  }
}

TEST(ExpTreeRead, TrailingBytesAreLeftUnread) {
  std::vector<Byte> buf = Sample();
  const size_t size = buf.size();
  buf.resize(size + 40, 0xEE);
  TExpToken* tree = nullptr;
  EXPECT_EQ(ReadExpTree(buf.data(), buf.size(), tree), static_cast<Integer>(size));
  FreeExpTree(tree);
}

TEST(ExpTreeRead, MalformedRecordsAreRefused) {
  const struct {
    const char* what;
    // Works on a fresh sample, mostly at a field's content, 4 bytes past its length. The value
    // size case raises field 7 from 2 to 3 while field 8 still holds 2 bytes; the left offset case
    // uses 3, which points back into the root record.
    std::function<void(std::vector<Byte>&)> mutate;
  } cases[] = {
      {"text length past the end", [](auto& b) { PutU32(b, 0, 0xFFFFFFF0u); }},
      {"kind never produced", [](auto& b) { b[RootFieldLength(b, 2) + 4] = 7; }},
      {"unknown kind", [](auto& b) { b[RootFieldLength(b, 2) + 4] = 200; }},
      {"kind that does not fit the shape", [](auto& b) { b[RootFieldLength(b, 2) + 4] = tkFunction; }},
      {"kind with a wrong width", [](auto& b) { PutU32(b, RootFieldLength(b, 2), 2); }},
      {"value size disagrees with its field",
       [](auto& b) { PutU32(b, RootFieldLength(b, 7) + 4, GetU32(b, RootFieldLength(b, 7) + 4) + 1); }},
      {"negative value size", [](auto& b) {
         const size_t at = RootFieldLength(b, 7);
         PutU32(b, at + 4, 0xFFFFFFFFu);
       }},
      {"flag other than 0 or 1", [](auto& b) { b[RootFieldLength(b, 9) + 4] = 2; }},
      {"left offset not after the record", [](auto& b) { PutU32(b, RootFieldLength(b, 16) + 4, 3); }},
      {"binary operator without a right operand", [](auto& b) { PutU32(b, RootFieldLength(b, 17) + 4, 0); }},
      {"argument count without arguments offset", [](auto& b) { PutU32(b, RootFieldLength(b, 18) + 4, 2); }},
  };
  for (const auto& c : cases) {
    std::vector<Byte> buf = Sample();
    c.mutate(buf);
    EXPECT_TRUE(Refused(buf)) << c.what;
  }
}

TEST(ExpTreeRead, ColumnNameLongerThanAShortStringIsRefused) {
  TExpTreePtr column(Column("c"));
  column->ColumnName = String(255, 'n');
  std::vector<Byte> buf;
  WriteExpTree(column.get(), buf);
  ASSERT_FALSE(Refused(buf));
  // Rewrite the record with a 256-byte name.
  const size_t at = RootFieldLength(buf, 5);
  PutU32(buf, at, 256);
  buf.insert(buf.begin() + static_cast<std::ptrdiff_t>(at + 4), Byte('n'));
  EXPECT_TRUE(Refused(buf));
}

TEST(ExpTreeRead, HugeArgumentCountAllocatesNothing) {
  TExpTreePtr fn(WithArgs(tkFunction, fnConcat, "CONCAT", {Column("a"), Column("b")}));
  std::vector<Byte> buf;
  WriteExpTree(fn.get(), buf);
  // The arguments offset stays valid and two arguments really follow, so the refusal has to come
  // from the count itself.
  PutU32(buf, RootFieldLength(buf, 18) + 4, 0x7FFFFFFF);
  EXPECT_TRUE(Refused(buf));
}

TEST(ExpTreeRead, NestingDepthIsBounded) {
  auto chain = [](int depth) {
    TExpToken* tree = Column("a");
    // The column is the first level, so the loop adds depth - 1 NOT nodes: a depth of 3 gives
    // NOT(NOT(a)).
    for (int i = 1; i < depth; ++i) tree = Operator(tkUnaryOperator, opNot, "NOT", tree, nullptr);
    std::vector<Byte> buf;
    WriteExpTree(tree, buf);
    FreeExpTree(tree);
    return buf;
  };
  EXPECT_FALSE(Refused(chain(MaxExpTreeDepth)));
  EXPECT_TRUE(Refused(chain(MaxExpTreeDepth + 1)));
}

TEST(ExpTreeRead, LegacyKindsNeedTheLegacyReader) {
  TExpTreePtr tree(WithArgs(tkFunction, fnUpper, "UPPER", {Column("a")}));
  // Rewrites the kinds in place, so the writer stores the old numbers: 10 for the function and 4
  // for its column.
  EncodeLegacyTokenKinds(tree.get());
  std::vector<Byte> buf;
  WriteExpTree(tree.get(), buf);
  EXPECT_TRUE(Refused(buf));  // kind 10 is no current kind
  EXPECT_FALSE(Refused(buf, /*legacy=*/true));
}

// Random and mutated bytes: no crash, no hang, no huge allocation (ASan would report one).
TEST(ExpTreeRead, Fuzz) {
  std::mt19937 rng(20240611u);
  const std::vector<Byte> good = Sample();
  auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
  int refused = 0, read = 0;
  for (int iteration = 0; iteration < 4000; ++iteration) {
    std::vector<Byte> buf;
    switch (iteration % 3) {
      case 0: {  // random bytes
        buf.resize(pick(700));
        for (Byte& b : buf) b = static_cast<Byte>(rng());
        break;
      }
      case 1: {  // a valid tree with a few bytes changed
        buf = good;
        for (uint32_t k = 0, n = 1 + pick(4); k < n; ++k) buf[pick(static_cast<uint32_t>(buf.size()))] = static_cast<Byte>(rng());
        break;
      }
      default: {  // a valid tree with one 32-bit word replaced by an edge value
        buf = good;
        static const uint32_t edges[] = {0, 1, 2, 4, 111, 255, 256, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu};
        const size_t at = pick(static_cast<uint32_t>(buf.size() - 3));
        PutU32(buf, at, edges[pick(10)]);
        // In about half the cases the buffer is also cut, to between 1 byte and its full length.
        if (pick(2)) buf.resize(pick(static_cast<uint32_t>(buf.size())) + 1);
        break;
      }
    }
    // Random input may have length 0. The spare capacity keeps data() non-null then, because the
    // reader answers a null pointer with 0 instead of refusing it.
    buf.reserve(buf.size() + 1);
    if (Refused(buf)) ++refused; else ++read;
  }
  // Both outcomes must occur, or the loop would exercise one side of the reader only. A changed
  // letter in a node's text, for example, still leaves a readable tree.
  EXPECT_GT(refused, 0);
  EXPECT_GT(read, 0);
}
