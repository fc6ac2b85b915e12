/*
 * Pins the byte layout and the failure behaviour of the binary writer and reader, and the bit
 * layout of the set type. Values are written in a chain, checked at fixed offsets and read back in
 * the same order, since the stream carries no type marks. A read that does not fit must leave the
 * position where it was.
 */
#include "platform/rtl/ByteIO.h"

#include <gtest/gtest.h>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Set.h"

TEST(ByteIO, RoundTripWithExactLittleEndianBytes) {
  ByteWriter w;
  w.U8(0xAB).U16(0x1234).U32(0xDEADBEEF).U64(0x0102030405060708ull).I16(-2).I32(-3).I64(-4).F64(1.5);
  w.ShortString("abc").FixedString("xy", 4).Bool(true);
  const std::vector<Byte>& d = w.Data();
  // The short string takes a length byte plus three characters; the fixed one fills its four bytes
  // whatever the text length.
  ASSERT_EQ(d.size(), 1u + 2 + 4 + 8 + 2 + 4 + 8 + 8 + 4 + 4 + 1);
  // Offsets follow from the sizes before them: U16 starts at 1, U32 at 3, U64 at 7 and I16 at 15.
  EXPECT_EQ(d[1], 0x34);
  EXPECT_EQ(d[2], 0x12);
  EXPECT_EQ(d[3], 0xEF);
  EXPECT_EQ(d[7], 0x08);  // lowest byte of the 64-bit value first
  EXPECT_EQ(d[15], 0xFE);
  EXPECT_EQ(d[16], 0xFF);

  ByteReader r(d);
  EXPECT_EQ(r.U8(), 0xAB);
  EXPECT_EQ(r.U16(), 0x1234);
  EXPECT_EQ(r.U32(), 0xDEADBEEFu);
  EXPECT_EQ(r.U64(), 0x0102030405060708ull);
  EXPECT_EQ(r.I16(), -2);
  EXPECT_EQ(r.I32(), -3);
  EXPECT_EQ(r.I64(), -4);
  EXPECT_EQ(r.F64(), 1.5);
  EXPECT_EQ(r.ShortString(), "abc");
  EXPECT_EQ(r.FixedString(4), "xy");
  EXPECT_TRUE(r.Bool());
  EXPECT_TRUE(r.AtEnd());
}

TEST(ByteIO, OverrunRaisesTheCallersErrorOrAnswersFalse) {
  struct CorruptData : Exception {
    using Exception::Exception;
  };
  const Byte data[] = {1, 2, 3, 10, 'a'};
  // The callback replaces the default EReadError seen at the end of this test.
  ByteReader r(data, sizeof data, [] { throw CorruptData("corrupt"); });
  EXPECT_EQ(r.U16(), 0x0201);
  EXPECT_THROW(r.U32(), CorruptData);
  EXPECT_EQ(r.Position(), 2u);

  uint32_t v = 0;
  EXPECT_FALSE(r.TryU32(v));
  EXPECT_EQ(r.Position(), 2u);
  uint8_t b = 0;
  EXPECT_TRUE(r.TryU8(b));
  EXPECT_EQ(b, 3);
  // A length byte that claims more than is left.
  String s;
  // At position 3 the length byte says 10, but one byte follows it. The length byte must not stay
  // consumed after the failure.
  EXPECT_FALSE(r.TryShortString(s));
  EXPECT_THROW(r.ShortString(), CorruptData);
  EXPECT_EQ(r.Position(), 3u);
  // Added to position 3 this count would wrap round to 2, so a plain sum compared with the size
  // would let it through.
  EXPECT_THROW(r.Skip(SIZE_MAX), CorruptData);
  EXPECT_THROW(r.Seek(6), CorruptData);

  ByteReader plain(data, 1);
  EXPECT_THROW(plain.U16(), EReadError);
}

TEST(ByteIO, WriterLimitsAndPatches) {
  ByteWriter w;
  EXPECT_THROW(w.ShortString(String(256, 'x')), EConvertError);
  w.U32(0).U8(7);
  w.PatchU32(0, 0x11223344);
  EXPECT_EQ(LoadU32(w.Data().data()), 0x11223344u);
  // Five bytes are written, and a four-byte patch at offset 2 would need a sixth.
  EXPECT_THROW(w.PatchU32(2, 1), EListError);
}

TEST(Set, BitsMatchElementOrdinals) {
  enum class Opt { A, B, C = 5 };
  TSet<Opt> s{Opt::A, Opt::C};
  // Ordinals 0 and 5 give 1 + 32 = 0x21; the unused ordinals between them still take up bit
  // positions.
  EXPECT_EQ(s.Bits(), 0x21u);
  EXPECT_TRUE(s.Contains(Opt::C));
  EXPECT_FALSE(s.Contains(Opt::B));
  EXPECT_EQ((s - TSet<Opt>(Opt::A)).Bits(), 0x20u);
  EXPECT_EQ(s * (TSet<Opt>{Opt::B, Opt::C}), TSet<Opt>(Opt::C));
  EXPECT_EQ(TSet<Opt>::FromBits(0x21), s);
}
