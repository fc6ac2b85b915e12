/*
 * Checks expression trees both in memory and as bytes. Trees built by hand are written, read back
 * and compared, while a small record walker checks field positions that a round trip alone would
 * not reveal. Records follow each other in pre-order, each node before its operands and arguments.
 * Other tests cover the value buffer of a single node, the older numbering of kinds, and
 * comparing, copying and freeing, where a parent owns the nodes below it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "engine/expr/ExpTree.h"
#include "engine/expr/ExpTreeStream.h"
#include "engine/expr/tests/ExpTestTrees.h"

using namespace exptest;

namespace {

// Walks the 19 length-prefixed fields of the node record at `start`.
struct RecordView {
  const std::vector<Byte>& buf;
  size_t start;

  uint32_t U32(size_t at) const {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(buf.at(at + static_cast<size_t>(i))) << (8 * i);
    return v;
  }
  // Offset of field n's content (1-based) and its length.
  std::pair<size_t, uint32_t> Field(int n) const {
    // The result points past the length prefix. For a record at 0 with the text "1234", field 1 is
    // {4, 4} and the length of field 2 is at 8.
    size_t pos = start;
    for (int i = 1; i < n; ++i) pos += 4 + U32(pos);
    return {pos + 4, U32(pos)};
  }
  // Reads four bytes whatever length the field declares, so it suits only fields with 32-bit
  // content.
  uint32_t FieldU32(int n) const { return U32(Field(n).first); }
  // Field 19 is the last one and holds 4 bytes, so its end is the end of the record, with text,
  // name and value included.
  size_t Size() const { return Field(19).first + 4 - start; }
};

// Three sizes must agree: the writer's count, the length of the buffer and the reader's count. The
// caller keeps the tree it passes in and owns the one returned.
TExpTreePtr RoundTrip(TExpToken* tree, std::vector<Byte>* bytes = nullptr) {
  std::vector<Byte> buf;
  const Integer written = WriteExpTree(tree, buf);
  EXPECT_EQ(written, static_cast<Integer>(buf.size()));
  TExpToken* back = nullptr;
  EXPECT_EQ(ReadExpTree(buf.data(), buf.size(), back), written);
  if (bytes) *bytes = buf;
  return TExpTreePtr(back);
}

}  // namespace

TEST(ExpTreeStream, IntegerConstantRecordLayout) {
  TExpTreePtr c(IntConst(1234, "1234"));
  std::vector<Byte> buf;
  // A record takes 111 bytes before its text, column name and value are added. Here 4 bytes of
  // text and 4 of value make 119.
  ASSERT_EQ(WriteExpTree(c.get(), buf), 111 + 4 + 4);
  RecordView r{buf, 0};
  EXPECT_EQ(r.Field(1).second, 4u);
  EXPECT_EQ(std::memcmp(&buf[r.Field(1).first], "1234", 4), 0);
  EXPECT_EQ(buf[r.Field(2).first], tkConstant);
  EXPECT_EQ(r.FieldU32(7), 4u);            // value size
  EXPECT_EQ(r.FieldU32(8), 1234u);         // value bytes, little-endian
  EXPECT_EQ(buf[r.Field(13).first], kInteger);
  for (int f : {16, 17, 18, 19}) EXPECT_EQ(r.FieldU32(f), 0u) << "field " << f;
  EXPECT_EQ(r.Size(), buf.size());

  TExpTreePtr back = RoundTrip(c.get());
  EXPECT_TRUE(SameExpTree(c.get(), back.get()));
  EXPECT_EQ(back->Text, "1234");
  EXPECT_EQ(back->GetValueInteger(), 1234);
}

TEST(ExpTreeStream, AndTreeOffsetsFollowPreOrder) {
  TExpTreePtr tree(Operator(tkBinaryOperator, opAnd, "AND", Column("A"), Column("Bee")));
  std::vector<Byte> buf;
  TExpTreePtr back = RoundTrip(tree.get(), &buf);
  RecordView andRec{buf, 0};
  const size_t andSize = 111 + 3 + 2;  // text "AND", Boolean value
  EXPECT_EQ(andRec.Size(), andSize);
  EXPECT_EQ(andRec.FieldU32(16), andSize);
  const size_t aSize = 111 + 1 + 1;  // text and column name "A"
  // The right operand comes after the whole left one: 116 + 113 = 229. The record for "Bee" adds
  // 117, for 346 bytes in all.
  EXPECT_EQ(andRec.FieldU32(17), andSize + aSize);
  EXPECT_EQ(buf.size(), andSize + aSize + 111 + 3 + 3);
  // Writing also stores the computed offset in the node, so the tree passed to the writer is
  // changed by it.
  EXPECT_EQ(tree->LeftOffset, static_cast<Integer>(andSize));
  ASSERT_TRUE(SameExpTree(tree.get(), back.get()));
  EXPECT_EQ(back->Right->ColumnName, "Bee");
}

TEST(ExpTreeStream, FunctionArgumentsFollowTheRecord) {
  TExpTreePtr fn(WithArgs(tkFunction, fnSubstring, "SUBSTRING", {Column("S"), IntConst(2, "2"), IntConst(3, "3")}));
  std::vector<Byte> buf;
  TExpTreePtr back = RoundTrip(fn.get(), &buf);
  RecordView r{buf, 0};
  EXPECT_EQ(r.FieldU32(18), 3u);
  // The first argument begins where the function's own record ends. A function uses the argument
  // count and this offset and leaves both operand offsets at 0.
  EXPECT_EQ(r.FieldU32(19), r.Size());
  EXPECT_EQ(r.FieldU32(16), 0u);
  EXPECT_EQ(r.FieldU32(17), 0u);
  ASSERT_TRUE(SameExpTree(fn.get(), back.get()));
  ASSERT_EQ(back->ArgumentCount(), 3);
  EXPECT_EQ(back->GetArgument(2)->GetValueInteger(), 3);
}

TEST(ExpTreeStream, OperatorExtendedAndFunctionTreesRoundTrip) {
  // NOT (Name IN ('a','b')) OR (X BETWEEN 1 AND -5) AND CASE WHEN s LIKE 'x%' ESCAPE '\' THEN 1 END
  TExpToken* in = WithArgs(tkExtendedOperator, opInList, "IN", {Column("Name"), StrConst("a"), StrConst("b")});
  TExpToken* neg = Operator(tkUnaryOperator, opNegate, "-5", IntConst(5, "5"), nullptr);
  TExpToken* between = WithArgs(tkExtendedOperator, opBetween, "BETWEEN", {Column("X"), IntConst(1, "1"), neg});
  TExpToken* like = WithArgs(tkExtendedOperator, opLike, "LIKE", {Column("s"), StrConst("x%"), StrConst("\\")});
  TExpToken* nullConst = new TExpToken();
  nullConst->Kind = tkConstant;
  nullConst->IsNull = true;
  nullConst->Text = "NULL";
  // The THEN list has one entry more than the WHEN list. The last entry is the ELSE value, a NULL
  // constant here because the expression has no ELSE.
  TExpToken* caseFn = WithArgs(tkFunction, fnCase, "CASE",
                               {WithArgs(tkFunction, fnCaseWhenList, "", {like}),
                                WithArgs(tkFunction, fnCaseThenList, "", {IntConst(1, "1"), nullConst})});
  TExpTreePtr tree(Operator(tkBinaryOperator, opOr, "OR",
                            Operator(tkUnaryOperator, opNot, "NOT", in, nullptr),
                            Operator(tkBinaryOperator, opAnd, "AND", between, caseFn)));
  tree->PrefixLength = 3;
  tree->CaseInsensitive = true;
  tree->Scale = 2;
  tree->Left->OptimizationLevel = 2;

  TExpTreePtr back = RoundTrip(tree.get());
  ASSERT_TRUE(SameExpTree(tree.get(), back.get()));
  EXPECT_EQ(back->Left->OptimizationLevel, 2);
  EXPECT_EQ(back->Right->Left->GetArgument(2)->Text, "-5");
  EXPECT_TRUE(back->Right->Right->GetArgument(1)->GetArgument(1)->IsNull);

  // A changed constant value is a different tree; a changed column-name case is not.
  back->Right->Left->GetArgument(1)->SetValueInteger(7);
  EXPECT_FALSE(SameExpTree(tree.get(), back.get()));
  // Puts the value back first, so that the letter case of the column name is the one difference
  // left.
  back->Right->Left->GetArgument(1)->SetValueInteger(1);
  back->Right->Left->GetArgument(0)->ColumnName = "x";
  EXPECT_TRUE(SameExpTree(tree.get(), back.get()));
}

TEST(ExpTreeStream, NilTreeAndNilBytes) {
  std::vector<Byte> buf{1, 2, 3};
  EXPECT_EQ(WriteExpTree(nullptr, buf), 0);
  EXPECT_TRUE(buf.empty());
  // A non-null pointer that is never followed. It shows that the reader sets its output to null
  // itself, even when the source is null and the claimed length of 100 means nothing.
  TExpToken* tree = reinterpret_cast<TExpToken*>(&buf);
  EXPECT_EQ(ReadExpTree(nullptr, 100, tree), 0);
  EXPECT_EQ(tree, nullptr);
}

TEST(ExpTreeStream, LegacyKindRenumberingRoundTrips) {
  // The two numberings overlap: 4 is an extended operator in the current one and a column name in
  // the old one. A stored kind can therefore be understood only by knowing which numbering it was
  // written with.
  const struct {
    Byte kind, legacy;
  } table[] = {{1, 1}, {2, 2}, {3, 3}, {4, 12}, {5, 4}, {6, 5}, {7, 6}, {8, 10}};
  for (const auto& row : table) {
    TExpToken node;
    node.Kind = static_cast<TExpTokenKind>(row.kind);
    EncodeLegacyTokenKinds(&node);
    EXPECT_EQ(node.Kind, row.legacy) << int(row.kind);
    DecodeLegacyTokenKinds(&node);
    EXPECT_EQ(node.Kind, row.kind) << int(row.kind);
  }
  EncodeLegacyTokenKinds(nullptr);
  DecodeLegacyTokenKinds(nullptr);

  TExpTreePtr tree(Operator(
      tkBinaryOperator, opAnd, "AND",
      Operator(tkUnaryOperator, opNot, "NOT",
               WithArgs(tkExtendedOperator, opLike, "LIKE", {Column("a"), StrConst("x%")}), nullptr),
      Operator(tkCompareOperator, opEqual, "=", WithArgs(tkFunction, fnUpper, "UPPER", {Column("b")}),
               StrConst("B"))));
  // Copied before encoding, which overwrites the kinds in place. Without the copy nothing would
  // hold the current numbers for the final comparison.
  TExpTreePtr original(CopyExpTree(tree.get()));
  EncodeLegacyTokenKinds(tree.get());
  EXPECT_EQ(tree->Left->Left->Kind, 12);
  EXPECT_EQ(tree->Left->Left->GetArgument(0)->Kind, 4);
  EXPECT_EQ(tree->Right->Left->Kind, 10);
  EXPECT_EQ(tree->Right->Right->Kind, 5);

  std::vector<Byte> buf;
  WriteExpTree(tree.get(), buf);
  TExpToken* raw = nullptr;
  // The flag lets old kinds through but leaves them unconverted, so decoding is a separate step
  // and must run exactly once. A column stored as 4 becomes 5; a second pass would take that 5 for
  // an old constant and make it 6.
  ReadExpTree(buf.data(), buf.size(), raw, /*legacyKinds=*/true);
  TExpTreePtr back(raw);
  DecodeLegacyTokenKinds(back.get());
  EXPECT_TRUE(SameExpTree(original.get(), back.get()));
}

TEST(ExpToken, ValueCapacityRule) {
  TExpToken t;
  EXPECT_EQ(t.GetValueCapacity(), 1024);
  for (Integer size : {1, 512, 1024}) {
    t.SetValueCapacity(size);
    EXPECT_EQ(t.GetValueCapacity(), 1024) << size;
  }
  t.GetValue()[1000] = 0xAB;
  t.SetValueCapacity(3000);
  EXPECT_EQ(t.GetValueCapacity(), 3000);
  EXPECT_EQ(t.GetValue()[1000], 0xAB);  // growth keeps the bytes
  EXPECT_EQ(t.GetValue()[2999], 0);     // and zero-fills the rest
  // The buffer stays at 3000 because 2000 is still above the minimum. The request for 10 further
  // down falls back to 1024, and 0 releases the buffer altogether.
  t.SetValueCapacity(2000);
  EXPECT_EQ(t.GetValueCapacity(), 3000);  // never shrinks above the minimum
  t.SetValueCapacity(10);
  EXPECT_EQ(t.GetValueCapacity(), 1024);
  t.SetValueCapacity(0);
  EXPECT_EQ(t.GetValueCapacity(), 0);
  EXPECT_EQ(t.GetValue(), nullptr);

  // The data size moves the capacity only when it changes, and a live node keeps a buffer.
  TExpToken s;
  s.SetDataSize(5000);
  EXPECT_EQ(s.GetValueCapacity(), 5000);
  s.SetValueCapacity(6000);
  s.SetDataSize(5000);
  EXPECT_EQ(s.GetValueCapacity(), 6000);
  // Unlike a capacity of 0, which frees the buffer, a data size of 0 leaves the node with the
  // minimum of 1024 bytes.
  s.SetDataSize(0);
  EXPECT_EQ(s.Size, 0);
  EXPECT_EQ(s.GetValueCapacity(), 1024);
}

// A value of a few bytes waits in the node until its buffer is asked for: every way of reading
// it must see the same bytes the buffer would hold.
TEST(ExpToken, SmallValuesReadAsIfInTheBuffer) {
  TExpToken t;
  t.SetValueInteger(0x01020304);
  EXPECT_EQ(t.GetValueInteger(), 0x01020304);
  EXPECT_EQ(t.GetValueCapacity(), 1024);
  Byte prefix[12];
  std::memset(prefix, 0xEE, sizeof(prefix));
  EXPECT_EQ(t.CopyValuePrefix(prefix, 12), 12);
  const Byte expected[12] = {4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(prefix, expected, sizeof(prefix)), 0);
  const Byte* value = std::as_const(t).GetValue();
  EXPECT_EQ(std::memcmp(value, expected, sizeof(expected)), 0);
  EXPECT_EQ(value[1023], 0);
  // Once handed out, the buffer is the value: later writes show through it.
  t.SetValueInteger(7);
  EXPECT_EQ(value[0], 7);

  // A written zero still yields a buffer of its own, as any write did.
  TExpToken zero;
  zero.SetValueWord(0);
  const Byte* zeroValue = std::as_const(zero).GetValue();
  zero.SetValueWord(9);
  EXPECT_EQ(zeroValue[0], 9);

  TExpToken grown;
  grown.SetValueInt64(-2);
  // Grows while the eight bytes of -2 (FE followed by seven FF) may still wait in the node. They
  // must end up at the front of the larger buffer, with zeros from byte 8 on.
  grown.SetValueCapacity(3000);
  EXPECT_EQ(grown.GetValueInt64(), -2);
  EXPECT_EQ(grown.GetValue()[7], 0xFF);
  EXPECT_EQ(grown.GetValue()[8], 0);

  TExpTreePtr text(StrConst("abc"));
  EXPECT_EQ(text->GetValueText(), "abc");
  TExpTreePtr copy(CopyExpTree(text.get()));
  EXPECT_TRUE(SameExpToken(*text, *copy));
  EXPECT_EQ(std::memcmp(copy->GetValue(), "abc", 4), 0);
  Byte read[4];
  copy->ReadValue(read);
  EXPECT_EQ(std::memcmp(read, "abc", 4), 0);

  TExpToken freed;
  freed.SetValueDouble(1.5);
  // Releasing the buffer drops the value as well: a number reads as 0 and a prefix copy yields no
  // bytes.
  freed.SetValueCapacity(0);
  EXPECT_EQ(freed.GetValue(), nullptr);
  EXPECT_EQ(freed.GetValueInt64(), 0);
  EXPECT_EQ(freed.CopyValuePrefix(read, 4), 0);
}

TEST(ExpToken, LongTextsReachCustomFunctionsAsMemo) {
  TExpTreePtr longText(StrConst(String(600, 'x')));
  EXPECT_EQ(longText->GetValueType(), 3);
  EXPECT_EQ(longText->GetValueSubtype(), 22);
  // A text of 600 characters is handed over as a descriptor, not as its characters: the length
  // comes first, stored as 58 02, and the address of the text follows at byte 4.
  ASSERT_EQ(longText->GetValueSize(), static_cast<Integer>(4 + sizeof(void*)));
  std::vector<Byte> out(static_cast<size_t>(longText->GetValueSize()));
  longText->ReadValue(out.data());
  EXPECT_EQ(out[0] | (out[1] << 8), 600);
  const Byte* address = nullptr;
  std::memcpy(&address, out.data() + 4, sizeof(address));
  // The address leads into the node's own buffer, so it is good only as long as the node keeps
  // that buffer.
  EXPECT_EQ(address, longText->GetValue());

  // 512 characters is still an ordinary string, copied byte for byte.
  TExpTreePtr shortText(StrConst(String(512, 'y')));
  EXPECT_EQ(shortText->GetValueType(), 1);
  EXPECT_EQ(shortText->GetValueSize(), 513);
  std::vector<Byte> copy(513);
  shortText->ReadValue(copy.data());
  EXPECT_EQ(copy[511], 'y');
  EXPECT_EQ(copy[512], 0);
}

TEST(ExpTree, SameExpTreeTreatsNilArgumentsAsUnequal) {
  for (int position = 0; position < 3; ++position) {
    TExpTreePtr a(WithArgs(tkFunction, fnConcat, "CONCAT", {Column("a"), Column("b"), Column("c")}));
    TExpTreePtr b(CopyExpTree(a.get()));
    ASSERT_TRUE(SameExpTree(a.get(), b.get()));
    // Once taken out of the tree, this argument is no longer freed along with it and needs its own
    // call below.
    TExpToken* removed = b->Arguments[position];
    b->Arguments[position] = nullptr;
    EXPECT_FALSE(SameExpTree(a.get(), b.get())) << position;
    EXPECT_FALSE(SameExpTree(b.get(), a.get())) << position;
    FreeExpTree(removed);
  }
  EXPECT_TRUE(SameExpTree(nullptr, nullptr));
  TExpTreePtr one(Column("a"));
  EXPECT_FALSE(SameExpTree(one.get(), nullptr));
}

TEST(ExpTree, CopyIsDeepAndAssignSharesOperands) {
  EXPECT_EQ(CopyExpTree(nullptr), nullptr);
  TExpTreePtr tree(Operator(tkBinaryOperator, opAdd, "+", Column("A"),
                            WithArgs(tkFunction, fnLength, "LENGTH", {StrConst("abc")})));
  tree->Line = 3;
  TExpTreePtr copy(CopyExpTree(tree.get()));
  // Holds although Line is 3 in the original and 0 in the copy: positions do not count in the
  // comparison.
  EXPECT_TRUE(SameExpTree(tree.get(), copy.get()));
  EXPECT_NE(copy->Left, tree->Left);
  EXPECT_NE(copy->Right->GetArgument(0), tree->Right->GetArgument(0));
  EXPECT_EQ(copy->Right->GetArgument(0)->GetValueText(), "abc");
  EXPECT_EQ(copy->Line, 0);  // positions are not copied

  TExpToken shallow;
  // Copies the operand pointers and not the operands, so two nodes now refer to the same children.
  shallow.Assign(*tree);
  EXPECT_EQ(shallow.Left, tree->Left);
  EXPECT_EQ(shallow.Right, tree->Right);
  shallow.Left = shallow.Right = nullptr;  // not ours to free

  TExpToken holder;
  holder.SetArgument(2, nullptr);
  EXPECT_EQ(holder.ArgumentCount(), 3);
  EXPECT_EQ(holder.GetArgument(5), nullptr);
}

TEST(ExpTree, FreeHandlesLongChains) {
  TExpToken* chain = Column("a");
  // Builds 50000 AND nodes nested on the left side. Freeing them with one nested call for each
  // level could exhaust the stack.
  for (int i = 0; i < 50000; ++i) chain = Operator(tkBinaryOperator, opAnd, "AND", chain, Column("b"));
  FreeExpTree(chain);
  EXPECT_EQ(chain, nullptr);
}
