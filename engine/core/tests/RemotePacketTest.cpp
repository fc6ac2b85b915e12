/*
 * Exercises the TRemotePacket codec in memory, with no socket. A packet is filled through SetCode,
 * Clear and the write calls, then sealed by Finish. The resulting bytes go through Assign and
 * Decode into a second packet, whose read calls take the items back in the order they were
 * written. Some tests build the bytes by hand instead, so that an error shared by the writing and
 * reading sides cannot cancel itself out. The signature digest and the cipher contexts come from
 * the engine returned by Engine(), which the tests share.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/DataEngine.h"
#include "engine/core/codec/RemotePacket.h"
#include "platform/rtl/ByteIO.h"

namespace {

// Settings with the engine's digest and no cipher assigned; the encryption test sets Cipher on the
// result itself. With the defaults no compression is asked for, which also suits Decode, because
// the level of a received packet is read from the packet.
TPacketCodecSettings Clear(Byte asked = 0, Int64 peer = 0) {
  TPacketCodecSettings s;
  s.Digest = Engine()->GetOptions().SignatureDigest;
  s.AskedLevel = asked;
  s.PeerVersion = peer;
  return s;
}

std::vector<Byte> Bytes(const TRemotePacket& p) { return {p.Data(), p.Data() + p.Length()}; }

// A packet assembled byte by byte, without the codec.
std::vector<Byte> HandPacket(Word code, Byte compression, const std::vector<Byte>& body) {
  // The header takes 27 bytes: digest at 0, total length at 16, compression byte at 20, code at
  // 21, body length at 23. The two lengths and the code sit at unaligned or odd places in part, so
  // they are stored through the byte helpers, not through a struct.
  std::vector<Byte> out(27);
  const TMD5Digest d = Engine()->GetOptions().SignatureDigest;
  std::memcpy(out.data(), d.data(), 16);
  // Rounds header plus body up to a multiple of 8. An empty body gives 34 / 8 * 8 = 32, a body of
  // 6 gives 40 / 8 * 8 = 40. The body length stored at 23 stays unrounded, which is how a reader
  // tells body from padding.
  const Cardinal total = (27 + Cardinal(body.size()) + 7) / 8 * 8;
  StoreU32(&out[16], total);
  out[20] = compression;
  StoreU16(&out[21], code);
  StoreU32(&out[23], Cardinal(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  out.resize(total, 0xEE);  // padding is never read
  return out;
}

// An item is a four-byte length followed by that many bytes, so an empty item still takes four
// bytes. Items carry no type; the reader has to know what comes next.
std::vector<Byte> Item(const std::vector<Byte>& bytes) {
  std::vector<Byte> out(4);
  StoreU32(out.data(), Cardinal(bytes.size()));
  out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

std::vector<Byte> Concat(std::initializer_list<std::vector<Byte>> parts) {
  std::vector<Byte> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// FAIL returns from this helper only, so the calling test carries on after a failure. An exception
// of another type is not caught here and ends the test.
void ExpectBadPacket(const std::function<void()>& f) {
  try {
    f();
    FAIL() << "no engine error";
  } catch (const EZDBEngineError& e) {
    EXPECT_EQ(e.EngineErrorCode, ZDB_UNCOMPRESS);
  }
}

TEST(RemotePacket, EmptyRequestIsThirtyTwoBytes) {
  TRemotePacket p;
  // The code is set before Clear and is still expected in the finished packet, so Clear must leave
  // it alone.
  p.SetCode(1234);
  p.Clear();
  p.Finish(Clear());
  const std::vector<Byte> b = Bytes(p);
  ASSERT_EQ(b.size(), 32u);
  EXPECT_EQ(0, std::memcmp(b.data(), Engine()->GetOptions().SignatureDigest.data(), 16));
  EXPECT_EQ(LoadU32(&b[16]), 32u);
  EXPECT_EQ(b[20], 0);
  EXPECT_EQ(LoadU16(&b[21]), 1234);
  EXPECT_EQ(LoadU32(&b[23]), 0u);
  EXPECT_EQ(0, std::memcmp(p.LastHeader().data(), b.data(), 27));
}

// BodyLength counts the item's four-byte length field. One byte gives 27 + 5 = 32 and needs no
// padding; two bytes give 33, which rounds up to 40.
TEST(RemotePacket, TotalLengthRoundsUpToEight) {
  struct Case {
    Cardinal itemBytes;
    Cardinal total;
  } cases[] = {{1, 32}, {2, 40}, {5, 40}, {10, 48}};
  for (const Case& c : cases) {
    TRemotePacket p;
    p.Clear();
    std::vector<Byte> item(c.itemBytes, 7);
    p.WriteValue(item.data(), c.itemBytes);
    p.Finish(Clear());
    EXPECT_EQ(p.Header().BodyLength, 4 + c.itemBytes);
    EXPECT_EQ(p.Length(), c.total) << c.itemBytes;
    EXPECT_EQ(LoadU32(p.Data() + 16), c.total);
  }
}

TEST(RemotePacket, CompressionByteFollowsLevelsAndServerVersion) {
  struct Case {
    Byte asked;
    Int64 server;
    Cardinal body;
    // The byte holds the asked level in its tens and the used level in its units when the two
    // differ: 61 is asked 6, used 1. A single digit means both are the same. The cases pin the
    // edges for newer servers: up to 16 body bytes go uncompressed, 17 to 1024 use level 1, and
    // from 1025 the asked level applies. Version 41000 and version 0 get the asked level whatever
    // the size.
    Byte expected;
  } cases[] = {{6, 41100, 10, 60}, {6, 41100, 100, 61}, {6, 41100, 5000, 6}, {6, 42600, 16, 60},
               {6, 41100, 17, 61}, {6, 41100, 1024, 61}, {6, 41100, 1025, 6}, {6, 41000, 10, 6},
               {6, 41000, 100, 6},  {6, 0, 5000, 6},     {0, 41100, 10, 0},   {0, 41100, 5000, 0},
               {1, 41100, 100, 1}};
  for (const Case& c : cases) {
    TRemotePacket p;
    p.Clear();
    // The body size in the table includes the length field, so a body of 10 carries 6 bytes of
    // data. The subtraction is unsigned: a case below 4 would wrap around.
    std::vector<Byte> body(c.body - 4, 'a');
    p.WriteValue(body.data(), Cardinal(body.size()));
    p.Finish(Clear(c.asked, c.server));
    EXPECT_EQ(p.Data()[20], c.expected) << int(c.asked) << " " << c.server << " " << c.body;
    // The receiver gets the items back whatever the level.
    TRemotePacket r;
    r.Assign(p.Data(), p.Length());
    r.Decode(Clear());
    EXPECT_EQ(r.ReadBytes(), body);
    // The length of a compressed body depends on the compressor, so the exact size is checked just
    // for bodies sent as they are.
    if (UsedCompressionLevel(c.expected) == 0) {
      EXPECT_EQ(p.Header().BodyLength, c.body);
    }
  }
  EXPECT_EQ(AskedCompressionLevel(61), 6);
  EXPECT_EQ(UsedCompressionLevel(61), 1);
  EXPECT_EQ(AskedCompressionLevel(6), 6);
}

TEST(RemotePacket, EncryptionCoversWholeBlocksFromOffsetTwenty) {
  TRemotePacket plain, secret;
  for (TRemotePacket* p : {&plain, &secret}) {
    p->SetCode(77);
    p->Clear();
  }
  plain.Finish(Clear());
  const TMD5Digest key = MD5DigestOfString("quarnivelto");
  TCryptoContext cipher = Engine()->InitCrypto(key.data(), 16);
  TPacketCodecSettings s = Clear();
  // The settings hold a pointer, so the cipher must outlive each Finish and Decode that uses them.
  s.Cipher = &cipher;
  secret.Finish(s);
  ASSERT_EQ(secret.Length(), 32u);
  // One block enciphered with a fresh chain, nothing else touched.
  TCryptoContext fresh = Engine()->InitCrypto(key.data(), 16);
  // Of the 32 bytes, 12 lie behind offset 20. That makes one block of 8, covering the last seven
  // header bytes and one byte of padding; the remaining 4 do not fill a block and stay clear.
  // Digest and total length stay clear too, so a receiver can size the packet before deciphering.
  Byte block[8];
  std::memcpy(block, plain.Data() + 20, 8);
  Engine()->EncryptBlock(fresh, block);
  EXPECT_EQ(0, std::memcmp(secret.Data() + 20, block, 8));
  // Without this check a cipher that changes nothing would pass the comparison above.
  EXPECT_NE(0, std::memcmp(secret.Data() + 20, plain.Data() + 20, 8));
  EXPECT_EQ(0, std::memcmp(secret.Data(), plain.Data(), 20));
  EXPECT_EQ(0, std::memcmp(secret.Data() + 28, plain.Data() + 28, 4));

  // The chain restarts per packet: the same packet enciphers the same way twice.
  TRemotePacket again;
  again.SetCode(77);
  again.Clear();
  again.Finish(s);
  EXPECT_EQ(Bytes(again), Bytes(secret));

  TRemotePacket r;
  r.Assign(secret.Data(), secret.Length());
  r.Decode(s);
  EXPECT_EQ(r.GetCode(), 77);
  EXPECT_EQ(r.Header().BodyLength, 0u);
}

TEST(RemotePacket, HandBuiltReplyDecodes) {
  std::vector<Byte> four(4), eight(8);
  StoreI32(four.data(), -5);
  StoreDouble(eight.data(), 2.5);
  // The items take 8 + 7 + 5 + 12 + 4 = 36 bytes, so the packet is 63 bytes plus one of padding.
  // Decode drops that byte from Length.
  const std::vector<Byte> body = Concat({Item(four), Item({'a', 'b', 'c'}), Item({1}), Item(eight), Item({})});
  const std::vector<Byte> packet = HandPacket(0, 0, body);
  TRemotePacket r;
  r.Assign(packet.data(), packet.size());
  r.Decode(Clear());
  EXPECT_EQ(r.GetCode(), 0);
  EXPECT_EQ(r.Length(), 27 + body.size());
  EXPECT_EQ(r.ReadInteger(), -5);
  EXPECT_EQ(r.ReadText(), "abc");
  EXPECT_TRUE(r.ReadBool());
  EXPECT_EQ(r.ReadDouble(), 2.5);
  EXPECT_EQ(r.ReadText(), "");
  EXPECT_TRUE(r.AtEnd());
  // Nothing is read from the padding.
  ExpectBadPacket([&] { r.ReadByte(); });
}

TEST(RemotePacket, CompressedReplyDecodesOnlyWhenLevelIsUsed) {
  const std::vector<Byte> items = Concat({Item(std::vector<Byte>(300, 'z')), Item({9, 8})});
  const std::vector<Byte> packed = CompressBuffer(items.data(), Integer(items.size()), 1);
  {
    const std::vector<Byte> packet = HandPacket(0, 61, packed);
    TRemotePacket r;
    r.Assign(packet.data(), packet.size());
    r.Decode(Clear());
    EXPECT_EQ(r.Header().BodyLength, items.size());
    EXPECT_EQ(r.ReadBytes(), std::vector<Byte>(300, 'z'));
    // Words are little-endian: the bytes 9, 8 read as 8 * 256 + 9, which is 0x0809.
    EXPECT_EQ(r.ReadWord(), 0x0809);
    // Decode also rewrites the length inside the buffer. It now says 310, the inflated size, and
    // no longer the size that was sent.
    EXPECT_EQ(LoadU32(r.Data() + 23), items.size());
  }
  {
    // 60 means level 6 was asked but none used, so the body must be taken as it stands.
    const std::vector<Byte> packet = HandPacket(0, 60, items);
    TRemotePacket r;
    r.Assign(packet.data(), packet.size());
    r.Decode(Clear());
    EXPECT_EQ(r.ReadBytes(), std::vector<Byte>(300, 'z'));
  }
  {
    // A body that claims compression but is not a stream.
    const std::vector<Byte> packet = HandPacket(0, 61, items);
    TRemotePacket r;
    r.Assign(packet.data(), packet.size());
    ExpectBadPacket([&] { r.Decode(Clear()); });
  }
}

// The three-byte body is followed by two bytes of padding, enough to complete a length field if
// padding were counted. The last case has all its bytes present and fails on the room in the
// destination alone.
TEST(RemotePacket, BadItemsRaiseAndReadNothing) {
  struct Case {
    const char* name;
    std::vector<Byte> body;
    size_t capacity;
  };
  std::vector<Byte> negative(4);
  StoreI32(negative.data(), -1);
  std::vector<Byte> huge(4);
  StoreU32(huge.data(), 0x7FFFFFF0);
  std::vector<Byte> ten(4);
  StoreU32(ten.data(), 10);
  const Case cases[] = {
      {"past the body", Concat({ten, {1, 2, 3, 4, 5, 6}}), 100},
      {"short length field", {1, 0, 0}, 100},
      {"negative length", Concat({negative, {1, 2, 3, 4}}), 100},
      {"oversized length", Concat({huge, {1, 2, 3, 4}}), 0x7FFFFFFF},
      {"above capacity", Item({1, 2, 3, 4, 5}), 4},
  };
  for (const Case& c : cases) {
    const std::vector<Byte> packet = HandPacket(0, 0, c.body);
    TRemotePacket r;
    r.Assign(packet.data(), packet.size());
    r.Decode(Clear());
    Byte dest[16] = {};
    SCOPED_TRACE(c.name);
    // The capacity is capped at the real size of dest, so a read that wrongly succeeded could not
    // write past the array.
    ExpectBadPacket([&] { r.ReadValue(dest, std::min<size_t>(c.capacity, sizeof dest)); });
    // 27 is the start of the body: a refused item leaves even its length field unconsumed.
    EXPECT_EQ(r.Position(), 27u);
  }
}

// Each case forges one field in its own copy of a valid 40-byte packet, so the other fields cannot
// be the cause of the error.
TEST(RemotePacket, ForgedLengthsInTheHeaderRaise) {
  std::vector<Byte> packet = HandPacket(0, 0, Item({1, 2}));
  {
    std::vector<Byte> p = packet;
    StoreU32(&p[23], 1000);  // body longer than the packet
    TRemotePacket r;
    r.Assign(p.data(), p.size());
    ExpectBadPacket([&] { r.Decode(Clear()); });
  }
  {
    std::vector<Byte> p = packet;
    StoreU32(&p[16], 20);  // shorter than a header
    TRemotePacket r;
    r.Assign(p.data(), p.size());
    ExpectBadPacket([&] { r.Decode(Clear()); });
  }
}

TEST(RemotePacket, ReceivingGrowsWithWhatArrivedNotWithTheAnnouncedLength) {
  TRemotePacket r;
  EXPECT_EQ(r.ReceiveRoom(0, MaxRemotePacketSize + 1), 0u);
  // The whole starting buffer is offered although 20 bytes are wanted, so a caller may receive
  // more than it asked for.
  EXPECT_EQ(r.ReceiveRoom(0, 20), RemoteBufferStart);
  struct Step {
    Cardinal received, wanted;
    size_t capacity;
  };
  // The steps share one packet and must run in this order, as the buffer grows from step to step.
  // At 133120 received, doubling would give 266240, so the wanted 140000 caps it and 6880 bytes of
  // room remain; the last step has none.
  const Step steps[] = {
      {1024, 500000000, 1024 + RemoteBufferKeep},  // one step while little has come
      {66560, 500000000, 2 * 66560},               // then as much again as has come
      {133120, 140000, 140000},                    // never past the packet
      {140000, 140000, 140000},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.received);
    EXPECT_EQ(r.ReceiveRoom(s.received, s.wanted), s.capacity - s.received);
    EXPECT_EQ(r.Capacity(), s.capacity);
  }
}

TEST(RemotePacket, FailureBodyCarriesNumbersFromVersion40900) {
  TEngineErrorContext context{.User = "u", .Database = "db", .Table = "t", .Field = "f", .Index = "i",
                              .Message = "m", .Procedure = "p", .Event = "e", .Line = 3, .Column = 9};
  // The body does not say which layout it has, so writer and reader must be given the same
  // version. Below 40900 the two numbers are left out and read back as 0. AtEnd shows that the
  // reader took exactly what was written.
  for (Int64 version : {Int64(40900), Int64(40800)}) {
    TRemotePacket out;
    out.SetCode(9729);
    out.Clear();
    WriteFailureBody(out, context, version);
    out.Finish(Clear());
    TRemotePacket in;
    in.Assign(out.Data(), out.Length());
    in.Decode(Clear());
    const TEngineErrorContext got = ReadFailureBody(in, version);
    EXPECT_EQ(got.User, "u");
    EXPECT_EQ(got.Database, "db");
    EXPECT_EQ(got.Table, "t");
    EXPECT_EQ(got.Field, "f");
    EXPECT_EQ(got.Index, "i");
    EXPECT_EQ(got.Message, "m");
    EXPECT_EQ(got.Procedure, "p");
    EXPECT_EQ(got.Event, "e");
    EXPECT_EQ(got.Line, version >= 40900 ? 3 : 0);
    EXPECT_EQ(got.Column, version >= 40900 ? 9 : 0);
    EXPECT_TRUE(in.AtEnd());
  }
}

TEST(RemotePacket, ParamBlockLayout) {
  TParamBlock block;
  TFieldDesc n;
  n.FieldNo = 1;
  n.FieldName = "N";
  n.DataType = FIELD_TYPE_INTEGER;
  n.PhysicalSize = 4;
  n.Offset = 0;
  TFieldDesc b;
  b.FieldNo = 2;
  b.FieldName = "B";
  b.DataType = FIELD_TYPE_BLOB;
  b.PhysicalSize = 8;
  b.Offset = 5;
  block.Params = {n, b};
  // N takes bytes 0 to 4, a leading byte and the integer. B takes bytes 5 to 13: a leading byte,
  // the blob's length 3, then 2, which counts from one and so points at Blobs[1].
  block.Record.assign(14, 0);
  block.Record[0] = 1;
  StoreI32(&block.Record[1], 42);
  block.Record[5] = 1;
  StoreU32(&block.Record[6], 3);
  StoreU32(&block.Record[10], 2);
  // Blobs runs parallel to Params, with an empty entry for the integer. That entry produces no
  // item in the packet.
  block.Blobs = {{}, {'x', 'y', 'z'}};

  TRemotePacket p;
  p.Clear();
  WriteParamBlock(p, block);
  // Points into the packet's own buffer, so it is good just until the next call that may
  // reallocate it. The checks through it are therefore done before Finish.
  const Byte* at = p.Data() + 27;
  auto expectItem = [&](const std::vector<Byte>& bytes) {
    ASSERT_EQ(LoadU32(at), bytes.size());
    EXPECT_EQ(0, std::memcmp(at + 4, bytes.data(), bytes.size()));
    at += 4 + bytes.size();
  };
  expectItem({2, 0});
  for (const TFieldDesc& d : block.Params) {
    std::vector<Byte> desc(FieldDescSize);
    WriteFieldDesc(d, desc.data());
    expectItem(desc);
  }
  expectItem({1, 42, 0, 0, 0});
  expectItem({1, 3, 0, 0, 0, 2, 0, 0, 0});
  expectItem({'x', 'y', 'z'});
  EXPECT_EQ(at, p.Data() + 27 + p.Header().BodyLength);

  p.Finish(Clear());
  TRemotePacket r;
  r.Assign(p.Data(), p.Length());
  r.Decode(Clear());
  const TParamBlock got = ReadParamBlock(r);
  ASSERT_EQ(got.Params.size(), 2u);
  EXPECT_EQ(got.Params[1].FieldName, "B");
  EXPECT_EQ(LoadI32(&got.Record[1]), 42);
  EXPECT_EQ(got.Blobs[1], (std::vector<Byte>{'x', 'y', 'z'}));
  EXPECT_EQ(LoadU32(&got.Record[6]), 3u);
  EXPECT_EQ(LoadU32(&got.Record[10]), 2u);  // its position in the block
}

TEST(RemotePacket, ParamBlockWithForgedValueRaises) {
  // A descriptor item of the wrong size.
  TRemotePacket p;
  p.Clear();
  // Announces one parameter, so the reader goes on to the descriptor and finds 5 bytes where
  // FieldDescSize are due.
  p.WriteWord(1);
  p.WriteValue("short", 5);
  p.Finish(Clear());
  TRemotePacket r;
  r.Assign(p.Data(), p.Length());
  r.Decode(Clear());
  ExpectBadPacket([&] { ReadParamBlock(r); });
}

TEST(RemotePacket, BuffersStartSmallGrowAndShrinkBackWhenLarge) {
  TRemotePacket p;
  EXPECT_EQ(p.Capacity(), RemoteBufferStart);
  p.Clear();
  std::vector<Byte> item(20000, 1);
  p.WriteValue(item.data(), Cardinal(item.size()));
  EXPECT_EQ(p.Capacity(), 27 + 4 + item.size());
  p.Shrink();  // kept: a buffer this size serves the next packet
  EXPECT_EQ(p.Capacity(), 27 + 4 + item.size());
  // Brings the position to 27 + 5 * 20004 = 100047. The bounds allow spare room for growth, but no
  // more than twice what is in use.
  for (int i = 0; i < 4; ++i) p.WriteValue(item.data(), Cardinal(item.size()));
  EXPECT_GE(p.Capacity(), p.Position());
  EXPECT_LE(p.Capacity(), 2 * size_t(p.Position()));
  // At this size the buffer is given up, and the contents with it, so Shrink belongs after the
  // last use of a packet's data.
  p.Shrink();
  EXPECT_EQ(p.Capacity(), RemoteBufferStart);
}

}  // namespace
