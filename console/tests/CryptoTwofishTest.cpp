/*
 * Tests the Twofish string functions from the outside in layers: round trips and key length
 * limits, the UU line coding, the text form that joins both, the block cipher against known
 * answers, and the built-in texts. Where refusals matter, a NoticeCapture takes the cipher's
 * notices through the console seams and counts them. A refused key shows as an empty result plus
 * one notice, while a malformed UU line throws.
 */
#include "console/CryptoTwofish.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "console/tests/ConsoleSeamsScope.h"
#include "platform/rtl/Exceptions.h"

namespace {

struct NoticeCapture {
  int count = 0;
  String title, text;
  // Declared last, so it is destroyed first: the old handler is back before the strings that the
  // capturing function writes to are gone.
  console_test::TConsoleSeamsScope seams;
  NoticeCapture() {
    seams->CipherNotice = [this](const String& t, const String& x, Integer kind) {
      ++count;
      title = t;
      text = x;
      EXPECT_EQ(kind, 2);
    };
  }
};

TEST(CryptoTwofish, RoundTripAndWrongKey) {
  String plain = "Texto de prueba \xF1 with bytes \x01\x02";
  String c = TwofishEncryptString(plain, "clave");
  EXPECT_EQ(c.size(), plain.size());
  EXPECT_NE(c, plain);
  EXPECT_EQ(TwofishDecryptString(c, "clave"), plain);
  String other = TwofishDecryptString(c, "otra");
  // A wrong key is not reported. It gives other bytes of the same length, so callers cannot tell
  // from the size.
  EXPECT_EQ(other.size(), plain.size());
  EXPECT_NE(other, plain);
  EXPECT_EQ(TwofishDecryptBuffer(c.data(), static_cast<Integer>(c.size()), "clave"), plain);
}

// Lengths from 2 to 16 are accepted. Here 1, 17 and 0 characters are refused, one notice for each
// call, and both limits pass without raising the count above 4.
TEST(CryptoTwofish, KeyLengthChecked) {
  NoticeCapture cap;
  EXPECT_EQ(Encripta("abc", "k"), "");
  EXPECT_EQ(cap.title, "Encripta");
  EXPECT_EQ(cap.text, "El tama\xF1o de la clave encriptadora no es correcto");
  EXPECT_EQ(Desencripta("abc", "12345678901234567"), "");
  EXPECT_EQ(cap.title, "Desencripta");
  EXPECT_EQ(EncriptaBuffer("abc", 3, "k"), "");
  EXPECT_EQ(cap.title, "Encripta buffer");
  EXPECT_EQ(DesencriptaBuffer("abc", 3, ""), "");
  EXPECT_EQ(cap.title, "Desencripta buffer");
  EXPECT_EQ(cap.count, 4);
  EXPECT_EQ(Desencripta(Encripta("abc", "12"), "12"), "abc");
  EXPECT_EQ(Desencripta(Encripta("abc", "1234567890123456"), "1234567890123456"), "abc");
  EXPECT_EQ(cap.count, 4);
}

TEST(CryptoTwofish, UULines) {
  EXPECT_EQ(UUEncodeLine(""), "`");
  // The first character is the length, 3 + 32 = '#'. The 24 bits of "Cat" split into 16, 54, 5 and
  // 52, and adding 32 to each gives 0, V, % and T.
  EXPECT_EQ(UUEncodeLine("Cat"), "#0V%T");
  EXPECT_EQ(UUDecodeLine("#0V%T"), "Cat");
  // A value of zero is written as a backquote instead of a space.
  EXPECT_EQ(UUEncodeTriple(String("\0\0\0", 3)), "````");
  // A line holds at most 45 bytes.
  EXPECT_THROW(UUEncodeLine(String(46, 'x')), Exception);
  EXPECT_THROW(UUDecodeLine(" abc"), Exception);
  EXPECT_THROW(UUDecodeLine("b"), Exception);
  // A short last group reads no further than the line: missing characters are 0.
  EXPECT_EQ(UUDecodeLine("#0V"), String("C`\0", 3));
  // The length character still asks for three bytes: 16 in the top six bits gives 0x40, and the
  // rest is zero.
  EXPECT_EQ(UUDecodeLine("#0"), String("\x40\0\0", 3));
  try {
    UUDecodeLine(" 0V%T");
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "UUDecode: Incorrect string format");
  }
  // The sizes cover short last groups of one and two bytes and the longest line. The bytes start
  // 200, 237, 18, so high values and the wrap past 255 are included.
  for (size_t n : {1u, 2u, 4u, 44u, 45u}) {
    String b;
    for (size_t i = 0; i < n; ++i) b += static_cast<char>(i * 37 + 200);
    EXPECT_EQ(UUDecodeLine(UUEncodeLine(b)), b) << n;
  }
}

TEST(CryptoTwofish, TextFormLines) {
  NoticeCapture cap;
  String ten = "0123456789";
  String t = EncryptToText(ten, "secreto", "|");
  // Ten bytes make four groups of three, the last one padded: 1 length character + 4 * 4 = 17.
  EXPECT_EQ(t.size(), 17u);
  EXPECT_EQ(DecryptFromText(t, "secreto", "|"), ten);
  String hundred(100, 'z');
  String h = EncryptToText(hundred, "secreto", "|");
  ASSERT_EQ(std::count(h.begin(), h.end(), '|'), 2);
  // The text is cut every 40 bytes into 40, 40 and 20. Forty bytes take 14 groups, so 1 + 56 = 57
  // characters; twenty take 7, so 29. The two separators stand between the lines, none at the end.
  EXPECT_EQ(h.size(), 2u * 57 + 29 + 2);
  EXPECT_EQ(DecryptFromText(h, "secreto", "|"), hundred);
  EXPECT_EQ(cap.count, 0);
}

}  // namespace

// Published known answers for a zero block under 128-, 192- and 256-bit keys.
TEST(CryptoTwofish, BlockCipherMatchesPublishedVectors) {
  auto fromHex = [](const std::string& hex) {
    String bytes;
    // Two digits make one byte, and bytes are appended one by one so that zeros stay in the key.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
  };
  struct Case {
    const char* key;
    const char* cipher;
  } cases[] = {
      {"00000000000000000000000000000000", "9F589F5CF6122C32B6BFEC2F2AE8C35A"},
      {"0123456789ABCDEFFEDCBA98765432100011223344556677", "CFD1D2E5A9BE9CDF501F13B892BD2248"},
      {"0123456789ABCDEFFEDCBA987654321000112233445566778899AABBCCDDEEFF", "37527BE0052334B89F0CFCCAE87CFA20"},
  };
  for (const Case& c : cases) {
    const Byte zero[16] = {};
    Byte out[16];
    // The block function takes keys of 16, 24 and 32 bytes directly; the limit of 16 characters
    // checked above belongs to the string functions.
    TwofishEncryptBlock(fromHex(c.key), zero, out);
    EXPECT_EQ(String(reinterpret_cast<const char*>(out), 16), fromHex(c.cipher)) << c.key;
  }
}

TEST(CryptoTwofish, MakerTextsDecipher) {
  NoticeCapture cap;
  EXPECT_EQ(GetMakerFolderName(), "ZuvBrevanor");
  EXPECT_EQ(GetMakerWebAddress(), "http://www.example.org/zuvbrevanor");
  EXPECT_EQ(GetMakerMailAddress(), "support@example.org");
  EXPECT_NE(GetMakerAboutLines().find("\r\n"), String::npos);
  EXPECT_FALSE(GetMakerContact().empty());
  EXPECT_EQ(GetEditionSuffix(), "_Eng");
  // None of these getters may raise a cipher notice on the way.
  EXPECT_EQ(cap.count, 0);
}
