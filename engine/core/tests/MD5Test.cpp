#include "engine/core/codec/MD5.h"

#include <gtest/gtest.h>

#include <vector>

TEST(MD5, Rfc1321Suite) {
  const struct {
    const char* text;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      {"ZDB_COMP", "d63d5857558a21843234d4fde7dd6f89"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DigestToHex(MD5DigestOfString(c.text)), c.digest) << '"' << c.text << '"';
    EXPECT_EQ(DigestToHex(MD5DigestOfBuffer(c.text, String(c.text).size())), c.digest);
  }
}

TEST(MD5, LongInputCrossesBlockBoundaries) {
  // Lengths around the 56/64-byte padding boundary and a large buffer.
  String million(1000000, 'a');
  EXPECT_EQ(DigestToHex(MD5DigestOfString(million)), "7707d6ae4e027c70eea2a935c2296f21");
  EXPECT_EQ(DigestToHex(MD5DigestOfString(String(55, 'a'))), "ef1772b6dff9a122358552954ad0df65");
  EXPECT_EQ(DigestToHex(MD5DigestOfString(String(56, 'a'))), "3b0c8ac703f828b04c6c197006d17218");
  EXPECT_EQ(DigestToHex(MD5DigestOfString(String(64, 'a'))), "014842d480b571495a4a0363793f7367");
  // The end mark and the bit count spill into a second last block from 56 bytes past a block on.
  const struct {
    size_t length;
    const char* digest;
  } spills[] = {{63, "b06521f39153d618550606be297466d5"},
                {119, "8a7bd0732ed6a28ce75f6dabc90e1613"},
                {120, "5f61c0ccad4cac44c75ff505e1f1e537"},
                {128, "e510683b3f5ffe4093d021808bc6ff70"}};
  for (const auto& c : spills) EXPECT_EQ(DigestToHex(MD5DigestOfString(String(c.length, 'a'))), c.digest) << c.length;
}

TEST(MD5, EveryByteValueInEveryWordPosition) {
  // Words are read little-endian whatever the bytes: high bytes and zeros must not be mixed up.
  std::vector<Byte> bytes(256 * 3);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = Byte(i);
  EXPECT_EQ(DigestToHex(MD5DigestOfBuffer(bytes.data(), bytes.size())), "e6899eaaf06fd702f3ed3f988eb19362");
  EXPECT_EQ(DigestToHex(MD5DigestOfBuffer(bytes.data(), 60)), "63ed72093ae09e2c8553ee069e63d702");
}

TEST(MD5, SameDigestComparesAllBytes) {
  TMD5Digest a = MD5DigestOfString("abc");
  TMD5Digest b = a;
  EXPECT_TRUE(SameDigest(a, b));
  b[15] ^= 1;
  EXPECT_FALSE(SameDigest(a, b));
  b = a;
  b[0] ^= 0x80;
  EXPECT_FALSE(SameDigest(a, b));
}

TEST(MD5, BuffersSideBySideGiveEachBuffersDigest) {
  // Counts that fill the lanes (4, 8 or 16 of them), leave some empty and need more than one pass;
  // lengths on both sides of the one- and two-block tails, of a row of 8 words, and past a whole
  // block.
  std::vector<Byte> bytes(200 * 33);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = Byte(i * 7 + i / 251);
  for (size_t length : {0, 1, 2, 3, 5, 10, 31, 32, 33, 54, 55, 56, 61, 63, 64, 66, 119, 120, 125, 200}) {
    for (size_t count : {1, 3, 4, 5, 8, 9, 16, 17, 33}) {
      std::vector<const Byte*> buffers;
      for (size_t i = 0; i < count; ++i) buffers.push_back(bytes.data() + i * 200);
      std::vector<TMD5Digest> digests(count);
      MD5DigestsOfBuffers(buffers.data(), count, length, digests.data());
      for (size_t i = 0; i < count; ++i)
        EXPECT_EQ(DigestToHex(digests[i]), DigestToHex(MD5DigestOfBuffer(buffers[i], length)))
            << "length " << length << ", buffer " << i << " of " << count;
    }
  }
  // A known vector in a lane of its own.
  const String abc = "abc", empty;
  const Byte* both[] = {reinterpret_cast<const Byte*>(abc.data()), reinterpret_cast<const Byte*>(empty.data())};
  TMD5Digest two[2];
  MD5DigestsOfBuffers(both, 1, 3, two);
  EXPECT_EQ(DigestToHex(two[0]), "900150983cd24fb0d6963f7d28e17f72");
}
