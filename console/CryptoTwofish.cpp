/*
 * Implements the Twofish block cipher and runs it in a byte-wise feedback mode, so a ciphertext is
 * as long as its text. Above it sit wrappers that check the key length, a uuencode text form, and
 * EncryptToText and DecryptFromText, which join the two: encipher then encode, decode then
 * decipher. The lookup tables are built once and shared, while each cipher call sets up its own
 * key schedule. Reading a text back needs the key and separator it was written with.
 */
#include "console/CryptoTwofish.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <array>
#include <cstring>

#include "console/ConsoleSeams.h"
#include "engine/core/codec/EngineRandom.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

namespace detail {
namespace {

// Fixed tables, built once at start-up from the nibble tables of the
// published permutations.
struct TwofishTables {
  // q holds the two byte permutations. mds[j][x] is column j of the matrix times x, packed in a
  // word, so a matrix product becomes four lookups joined by XOR.
  Byte q[2][256];
  uint32_t mds[4][256];

  TwofishTables() {
    static const Byte t[2][4][16] = {
        {{0x8, 0x1, 0x7, 0xD, 0x6, 0xF, 0x3, 0x2, 0x0, 0xB, 0x5, 0x9, 0xE, 0xC, 0xA, 0x4},
         {0xE, 0xC, 0xB, 0x8, 0x1, 0x2, 0x3, 0x5, 0xF, 0x4, 0xA, 0x6, 0x7, 0x0, 0x9, 0xD},
         {0xB, 0xA, 0x5, 0xE, 0x6, 0xD, 0x9, 0x0, 0xC, 0x8, 0xF, 0x3, 0x2, 0x4, 0x7, 0x1},
         {0xD, 0x7, 0xF, 0x4, 0x1, 0x2, 0x6, 0xE, 0x9, 0xB, 0x3, 0x0, 0x8, 0x5, 0xC, 0xA}},
        {{0x2, 0x8, 0xB, 0xD, 0xF, 0x7, 0x6, 0xE, 0x3, 0x1, 0x9, 0x4, 0x0, 0xA, 0xC, 0x5},
         {0x1, 0xE, 0x2, 0xB, 0x4, 0xC, 0x3, 0x7, 0x6, 0xD, 0xA, 0x5, 0xF, 0x9, 0x0, 0x8},
         {0x4, 0xC, 0x7, 0x5, 0x1, 0x6, 0x9, 0xA, 0x0, 0xE, 0xD, 0x8, 0x2, 0xB, 0x3, 0xF},
         {0xB, 0x9, 0x5, 0x1, 0xC, 0x3, 0xD, 0xE, 0x6, 0x4, 0x7, 0xF, 0x2, 0x0, 0x8, 0xA}}};
    // Rotates a nibble right by one: 1 becomes 8.
    auto ror4 = [](Byte x) { return static_cast<Byte>(((x >> 1) | (x << 3)) & 15); };
    for (int n = 0; n < 2; ++n)
      for (int x = 0; x < 256; ++x) {
        Byte a = static_cast<Byte>(x >> 4), b = static_cast<Byte>(x & 15);
        // The same mixing step runs twice, each followed by a nibble lookup. The mask drops the
        // bits that a << 3 pushes past the nibble, which keeps the table index below 16.
        Byte a1 = a ^ b, b1 = static_cast<Byte>((a ^ ror4(b) ^ (a << 3)) & 15);
        Byte a2 = t[n][0][a1], b2 = t[n][1][b1];
        Byte a3 = a2 ^ b2, b3 = static_cast<Byte>((a2 ^ ror4(b2) ^ (a2 << 3)) & 15);
        q[n][x] = static_cast<Byte>((t[n][3][b3] << 4) | t[n][2][a3]);
      }
    // Column j of the MDS matrix times a byte, for each of the four inputs.
    static const Byte m[4][4] = {
        {0x01, 0xEF, 0x5B, 0x5B}, {0x5B, 0xEF, 0xEF, 0x01}, {0xEF, 0x5B, 0x01, 0xEF}, {0xEF, 0x01, 0xEF, 0x5B}};
    for (int j = 0; j < 4; ++j)
      for (int x = 0; x < 256; ++x) {
        uint32_t w = 0;
        // Row i lands in byte i, with row 0 lowest, matching the byte order of B.
        for (int i = 0; i < 4; ++i) w |= static_cast<uint32_t>(Mul(m[i][j], static_cast<Byte>(x), 0x169)) << (8 * i);
        mds[j][x] = w;
      }
  }

  // Multiplies in GF(2^8) by shift and XOR. poly includes the 0x100 bit, so the reduction brings
  // aa back under 256: Mul(0x80, 2, 0x169) shifts to 0x100, which reduces to 0x69.
  static Byte Mul(Byte a, Byte b, unsigned poly) {
    unsigned r = 0, aa = a;
    while (b) {
      if (b & 1) r ^= aa;
      aa <<= 1;
      if (aa & 0x100) aa ^= poly;
      b >>= 1;
    }
    return static_cast<Byte>(r);
  }
};

const TwofishTables& Tables() {
  // A local static is built on first call, so other static initialisers may use the tables in any
  // order.
  static const TwofishTables tables;
  return tables;
}

// n must be from 1 to 31, since 0 would shift by 32, which is undefined. The callers pass 1, 8 or
// 9.
uint32_t Rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
uint32_t Ror(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
// Byte 0 is the lowest: B(0x11223344, 1) is 0x33.
Byte B(uint32_t x, int i) { return static_cast<Byte>(x >> (8 * i)); }

// The q permutations applied at each stage, per byte position, outermost last.
const int kQOrder[4][5] = {
    {1, 0, 0, 1, 1},  // byte 0: q1(q0(q0(q1(q1(x))))) from the 256-bit stage inwards
    {0, 0, 1, 1, 0},
    {1, 1, 0, 0, 0},
    {0, 1, 1, 0, 1}};

// The h function before the MDS step: k stages of q and key-byte XOR.
Byte HByte(Byte x, int j, const uint32_t* L, int k) {
  const TwofishTables& tb = Tables();
  // Stages from the innermost: k=4 uses L3, k>=3 uses L2, then L1 and L0.
  if (k == 4) x = tb.q[kQOrder[j][4]][x] ^ B(L[3], j);
  // k is 2, 3 or 4. With 2, both conditional stages are skipped and x starts at the L1 stage.
  if (k >= 3) x = tb.q[kQOrder[j][3]][x] ^ B(L[2], j);
  x = tb.q[kQOrder[j][2]][x] ^ B(L[1], j);
  x = tb.q[kQOrder[j][1]][x] ^ B(L[0], j);
  return tb.q[kQOrder[j][0]][x];
}

uint32_t H(uint32_t x, const uint32_t* L, int k) {
  const TwofishTables& tb = Tables();
  uint32_t r = 0;
  for (int j = 0; j < 4; ++j) r ^= tb.mds[j][HByte(B(x, j), j, L, k)];
  return r;
}

struct TwofishKey {
  // Words 0 to 3 are mixed into the input and 4 to 7 into the output; 8 to 39 serve the 16 rounds,
  // two each.
  uint32_t K[40];
  uint32_t S[4][256];  // key-dependent S-boxes fused with the MDS columns

  // The schedule is unusable afterwards until Setup runs again.
  void Wipe() { std::memset(this, 0xFF, sizeof(*this)); }

  void Setup(const String& key) {
    std::memset(K, 0, sizeof(K));
    std::memset(S, 0, sizeof(S));
    if (key.size() > 32) return;
    Byte m[32] = {};
    std::memcpy(m, key.data(), key.size());
    // Shorter keys are filled with zero bytes up to 16, 24 or 32: a key of 17 bytes gives k = 3
    // and counts as 24.
    int k = key.size() <= 16 ? 2 : key.size() <= 24 ? 3 : 4;
    uint32_t Me[4], Mo[4], Sv[4];
    static const Byte rs[4][8] = {{0x01, 0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E},
                                  {0xA4, 0x56, 0x82, 0xF3, 0x1E, 0xC6, 0x68, 0xE5},
                                  {0x02, 0xA1, 0xFC, 0xC1, 0x47, 0xAE, 0x3D, 0x19},
                                  {0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E, 0x03}};
    for (int i = 0; i < k; ++i) {
      auto word = [&](int o) {
        return static_cast<uint32_t>(m[o]) | (static_cast<uint32_t>(m[o + 1]) << 8) |
               (static_cast<uint32_t>(m[o + 2]) << 16) | (static_cast<uint32_t>(m[o + 3]) << 24);
      };
      // Each 8-byte piece of the key gives one even and one odd word, which feed the two halves of
      // the subkey loop.
      Me[i] = word(8 * i);
      Mo[i] = word(8 * i + 4);
      uint32_t s = 0;
      for (int r = 0; r < 4; ++r) {
        Byte v = 0;
        // Reduces the eight key bytes of a piece to the four bytes of one S-box word, using a
        // different polynomial from the MDS step.
        for (int c = 0; c < 8; ++c) v ^= TwofishTables::Mul(rs[r][c], m[8 * i + c], 0x14D);
        s |= static_cast<uint32_t>(v) << (8 * r);
      }
      // Stored in reverse: with k = 2 the first piece goes to Sv[1] and the second to Sv[0]. HByte
      // depends on this order.
      Sv[k - 1 - i] = s;
    }
    // Copies a small number into all four bytes: 6 * rho is 0x06060606. The largest factor is 39,
    // so no byte carries into the next.
    const uint32_t rho = 0x01010101;
    for (uint32_t i = 0; i < 20; ++i) {
      uint32_t A = H(2 * i * rho, Me, k);
      uint32_t Bw = Rol(H((2 * i + 1) * rho, Mo, k), 8);
      // These sums rely on unsigned wrap-around at 32 bits, as do those in EncryptBlock.
      K[2 * i] = A + Bw;
      K[2 * i + 1] = Rol(A + 2 * Bw, 9);
    }
    const TwofishTables& tb = Tables();
    // Doing the key-dependent stages here for all 256 byte values leaves G with four lookups per
    // word.
    for (int j = 0; j < 4; ++j)
      for (int x = 0; x < 256; ++x) S[j][x] = tb.mds[j][HByte(static_cast<Byte>(x), j, Sv, k)];
  }

  uint32_t G(uint32_t x) const { return S[0][B(x, 0)] ^ S[1][B(x, 1)] ^ S[2][B(x, 2)] ^ S[3][B(x, 3)]; }

  // There is no inverse, because the feedback mode uses this direction for deciphering too. All of
  // in is read before out is written, so both may be the same buffer.
  void EncryptBlock(const Byte in[16], Byte out[16]) const {
    uint32_t R[4];
    for (int i = 0; i < 4; ++i)
      R[i] = (static_cast<uint32_t>(in[4 * i]) | (static_cast<uint32_t>(in[4 * i + 1]) << 8) |
              (static_cast<uint32_t>(in[4 * i + 2]) << 16) | (static_cast<uint32_t>(in[4 * i + 3]) << 24)) ^
             K[i];
    for (int r = 0; r < 16; ++r) {
      uint32_t T0 = G(R[0]), T1 = G(Rol(R[1], 8));
      // Round 0 takes K[8] and K[9], round 15 takes K[38] and K[39].
      uint32_t F0 = T0 + T1 + K[2 * r + 8], F1 = T0 + 2 * T1 + K[2 * r + 9];
      uint32_t n2 = Ror(R[2] ^ F0, 1), n3 = Rol(R[3], 1) ^ F1;
      R[2] = R[0];
      R[3] = R[1];
      R[0] = n2;
      R[1] = n3;
    }
    for (int i = 0; i < 4; ++i) {
      // The halves are swapped after the last round as well; the offset of 2 undoes that swap.
      uint32_t c = R[(i + 2) % 4] ^ K[i + 4];
      for (int b = 0; b < 4; ++b) out[4 * i + b] = B(c, b);
    }
  }
};

// Enciphers the register once per byte and XORs the first byte of the result with the input. Both
// directions share this code and differ only in what enters the register.
String Cfb8(const void* buffer, Integer length, const String& key, bool encrypt) {
  String out;
  if (length <= 0 || buffer == nullptr) return out;
  TwofishKey ks;
  ks.Setup(key);
  Byte reg[16], enc[16];
  std::memset(reg, 0xFF, sizeof(reg));
  // The starting register is a fixed block enciphered with the key, so no start value has to be
  // stored beside the ciphertext.
  ks.EncryptBlock(reg, enc);
  std::memcpy(reg, enc, 16);
  out.resize(static_cast<size_t>(length));
  const Byte* in = static_cast<const Byte*>(buffer);
  for (Integer i = 0; i < length; ++i) {
    ks.EncryptBlock(reg, enc);
    Byte o = in[i] ^ enc[0];
    std::memmove(reg, reg + 1, 15);
    // The ciphertext byte is fed back in both directions: the output when enciphering, the input
    // when deciphering. Otherwise the two registers would drift apart after the first byte.
    reg[15] = encrypt ? o : in[i];
    out[i] = static_cast<char>(o);
  }
  std::memset(reg, 0, sizeof(reg));
  std::memset(enc, 0, sizeof(enc));
  ks.Wipe();
  return out;
}

void Notice(const String& title, const String& text) {
  // A handler set in the seams replaces the message box. Without one, nothing is shown outside
  // Windows.
  if (ConsoleSeams().CipherNotice) {
    ConsoleSeams().CipherNotice(title, text, 2);
    return;
  }
#ifdef _WIN32
  MessageBoxA(nullptr, text.c_str(), title.c_str(), MB_OK | MB_ICONWARNING);
#endif
}

// Limits the checked wrappers to keys of 2 to 16 bytes, so they run with k = 2. The Twofish
// functions above them skip this check and show no notice.
bool KeyOk(const String& key, const String& title) {
  if (key.size() >= 2 && key.size() <= 16) return true;
  Notice(title, "El tama\xF1o de la clave encriptadora no es correcto");
  return false;
}

// Zero is written as a backquote instead of a space; 1 gives '!' and 63 gives '_'.
char UUChar(int v) { return v == 0 ? '`' : static_cast<char>(v + 32); }
int UUValue(char c) { return c == '`' ? 0 : (static_cast<Byte>(c) - 32) & 63; }

// The tables and the process's random generator are ready before any form.
struct UnitStart {
  UnitStart() {
    Tables();
    Randomize();
  }
} unitStart;

}  // namespace
}  // namespace detail

void TwofishEncryptBlock(const String& Key, const Byte In[16], Byte Out[16]) {
  detail::TwofishKey ks;
  ks.Setup(Key);
  ks.EncryptBlock(In, Out);
  ks.Wipe();
}

String TwofishEncryptString(const String& Text, const String& Key) {
  return detail::Cfb8(Text.data(), static_cast<Integer>(Text.size()), Key, true);
}
String TwofishDecryptString(const String& Text, const String& Key) {
  return detail::Cfb8(Text.data(), static_cast<Integer>(Text.size()), Key, false);
}
String TwofishEncryptBuffer(const void* Buffer, Integer Length, const String& Key) {
  return detail::Cfb8(Buffer, Length, Key, true);
}
String TwofishDecryptBuffer(const void* Buffer, Integer Length, const String& Key) {
  return detail::Cfb8(Buffer, Length, Key, false);
}

String Encripta(const String& Text, const String& Key) {
  return detail::KeyOk(Key, "Encripta") ? TwofishEncryptString(Text, Key) : String();
}
String Desencripta(const String& Text, const String& Key) {
  return detail::KeyOk(Key, "Desencripta") ? TwofishDecryptString(Text, Key) : String();
}
String EncriptaBuffer(const void* Buffer, Integer Length, const String& Key) {
  return detail::KeyOk(Key, "Encripta buffer") ? TwofishEncryptBuffer(Buffer, Length, Key) : String();
}
String DesencriptaBuffer(const void* Buffer, Integer Length, const String& Key) {
  return detail::KeyOk(Key, "Desencripta buffer") ? TwofishDecryptBuffer(Buffer, Length, Key) : String();
}

// Turns three bytes into four characters of six bits each: "Cat" becomes "0V%T". The true length
// is not recorded here; UUEncodeLine puts it in front.
String UUEncodeTriple(const String& Bytes) {
  String out;
  size_t n = Bytes.size();
  out.reserve((n + 2) / 3 * 4);
  Byte prev[3] = {0, 0, 0};
  for (size_t i = 0; i < n; i += 3) {
    Byte g[3];
    // Missing bytes of a last group repeat the group before; readers cut them.
    for (size_t k = 0; k < 3; ++k) g[k] = i + k < n ? static_cast<Byte>(Bytes[i + k]) : prev[k];
    out += detail::UUChar(g[0] >> 2);
    out += detail::UUChar(((g[0] & 3) << 4) | (g[1] >> 4));
    out += detail::UUChar(((g[1] & 15) << 2) | (g[2] >> 6));
    out += detail::UUChar(g[2] & 63);
    std::memcpy(prev, g, 3);
  }
  return out;
}

// Yields three bytes for each group, fill bytes included, so the caller has to cut the result.
String UUDecodeQuad(const String& Text) {
  String out;
  // Characters missing from a last, short group count as 0.
  auto at = [&](size_t i) { return i < Text.size() ? detail::UUValue(Text[i]) : 0; };
  for (size_t i = 0; i < Text.size(); i += 4) {
    int c1 = at(i), c2 = at(i + 1), c3 = at(i + 2), c4 = at(i + 3);
    out += static_cast<char>((c1 << 2) | ((c2 >> 4) & 3));
    // The cast keeps the low eight bits and drops the part of c2 already used in the byte before.
    out += static_cast<char>((c2 << 4) | ((c3 >> 2) & 15));
    out += static_cast<char>((c3 << 6) | (c4 & 63));
  }
  return out;
}

String UUEncodeLine(const String& Bytes) {
  if (Bytes.size() > 45) throw Exception("UUEncode: String too long");
  // A zero length would otherwise be written as a space.
  if (Bytes.empty()) return "`";
  return String(1, static_cast<char>(32 + Bytes.size())) + UUEncodeTriple(Bytes);
}

String UUDecodeLine(const String& Line) {
  if (Line.empty() || static_cast<Byte>(Line[0]) < 33 || static_cast<Byte>(Line[0]) > 97)
    throw Exception("UUDecode: Incorrect string format");
  String out = UUDecodeQuad(Line.substr(1));
  if (Line[0] != '`') {
    // The first character is 32 plus the byte count: '#' is 35, so three bytes are kept and any
    // fill is dropped.
    size_t n = static_cast<Byte>(Line[0]) - 32;
    if (out.size() > n) out.resize(n);
  }
  return out;
}

// Enciphers the whole text first and then cuts the result into lines of 40 bytes, below the limit
// of UUEncodeLine: 100 bytes give lines of 40, 40 and 20. The separator must use characters
// outside the encoded range, '!' to '`', or it could be mistaken for data.
String EncryptToText(const String& Text, const String& Key, const String& Separator) {
  String c = Encripta(Text, Key);
  if (c.size() <= 40) return UUEncodeLine(c);
  String out;
  for (size_t i = 0; i < c.size(); i += 40) {
    if (i > 0) out += Separator;
    out += UUEncodeLine(c.substr(i, 40));
  }
  return out;
}

String DecryptFromText(const String& Text, const String& Key, const String& Separator) {
  String text = Text;
  // A full line of 40 bytes takes 57 characters, so a text of 40 or fewer cannot hold a separator.
  // The carriage return lets the string list split the lines.
  if (text.size() > 40 && !Separator.empty()) text = StringReplace(text, Separator, "\r", true, false);
  TStringList lines;
  lines.SetText(text);
  String bytes;
  if (lines.GetCount() <= 1) {
    bytes = UUDecodeLine(text);
  } else {
    for (Integer i = 0; i < lines.GetCount(); ++i)
      if (!lines[i].empty()) bytes += UUDecodeLine(lines[i]);
  }
  // The lines are joined before deciphering because the feedback runs on across line ends.
  return Desencripta(bytes, Key);
}

String GetEditionSuffix() { return "_Eng"; }

namespace detail {
namespace {
// The enciphered literals below depend on this key; changing it means enciphering each of them
// again.
const char kMakerKey[] = "Brv#Mk47";
String MakerText(const char* Enciphered) { return DecryptFromText(Enciphered, kMakerKey, "|"); }
}  // namespace
}  // namespace detail

String GetMakerAboutLines() {
  return detail::MakerText(
      "H/)+P0F%ONO*)LK;54`F>,=X_3EIO/UYIJZ@2;<%&EU.\\P\\2^;'F%2WF%|5CQ>UV%PIMF>>]9JHL_`19^^P1VHQ");
}
String GetMakerWebAddress() { return detail::MakerText("B#G#Y3&]*1/,=K,*JMCT,Z]B*YI)U\\>/WL.Q27VM[ZY]]39]]"); }
String GetMakerMailAddress() { return detail::MakerText("3%8ZF#VEYBU]FS,<G:8X0VGZT)7ZT"); }
// Uses the same literal as the mail address, so both functions return the same text.
String GetMakerContact() { return detail::MakerText("3%8ZF#VEYBU]FS,<G:8X0VGZT)7ZT"); }
String GetMakerFolderName() { return detail::MakerText("+/)+P(,=,]$[>,Y?>"); }
