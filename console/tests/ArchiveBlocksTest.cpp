// File data parts of the backup archive, read back and fuzzed (the native
// tree runs this under the sanitizers).
#include "console/ArchiveBlocks.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <random>

#include "console/tests/Lzrw1KhCompressor.h"
#include "platform/rtl/Streams.h"

namespace {

// Four bytes, lowest first: 16385 (0x4001) becomes 01 40 00 00, and -16385 becomes FF BF FF FF.
String Int(Integer v) {
  String s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(static_cast<uint32_t>(v) >> (8 * i));
  return s;
}

// Repeatable filler of exactly n bytes. The words come from a set of 50, so the text compresses
// well, and about one separator in seven is a line break.
String Text(size_t n, uint32_t seed) {
  String s;
  std::mt19937 rng(seed);
  while (s.size() < n) s += "word" + std::to_string(rng() % 50) + (rng() % 7 ? " " : "\r\n");
  s.resize(n);
  return s;
}

String ZlibBlock(const String& data) {
  // compressBound gives the worst-case size; compress2 then sets n to the bytes really used, and
  // the string is cut to that.
  String out(compressBound(static_cast<uLong>(data.size())), '\0');
  uLongf n = static_cast<uLongf>(out.size());
  compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(data.data()),
            static_cast<uLong>(data.size()), 9);
  out.resize(n);
  return out;
}

// "EC2", one zlib block per 16,384 bytes (the last one stored raw), 0.
String Ec2Part(const String& data) {
  String part = String("EC2\0", 4);
  for (size_t i = 0; i < data.size(); i += 16384) {
    String piece = data.substr(i, 16384);
    // A negative length marks a raw block. 50,000 bytes give three zlib blocks and a raw one of
    // 848 bytes with length -848. Empty data gives no block at all, just the mark and the closing
    // 0.
    if (i + 16384 >= data.size()) {
      part += Int(-static_cast<Integer>(piece.size())) + piece;
    } else {
      String z = ZlibBlock(piece);
      part += Int(static_cast<Integer>(z.size())) + z;
    }
  }
  return part + Int(0);
}

// "ECS", the count of what follows, records of N and an LZRW1-KH block.
String EcsPart(const String& data) {
  // Records are gathered first because their total size has to stand in front of them.
  String records;
  for (size_t i = 0; i < data.size(); i += 32768) {
    String piece = data.substr(i, 32768);
    std::vector<Byte> packed = Lzrw1KhCompress(std::vector<Byte>(piece.begin(), piece.end()));
    records += Int(static_cast<Integer>(packed.size())) + String(packed.begin(), packed.end());
  }
  return String("ECS\0", 4) + Int(static_cast<Integer>(records.size())) + records;
}

String ReadPart(const String& bytes, Int64* limit = nullptr, bool readOver = false) {
  TStringStream archive(bytes);
  TStringStream out;
  TArchiveReadHooks hooks;
  hooks.Limit = limit;
  // With readOver there is no output stream: the data is passed over and the result is empty.
  ReadArchiveFileData(archive, readOver ? nullptr : &out, hooks);
  return out.DataString();
}

TEST(ArchiveBlocks, PartsReadBack) {
  String data = Text(50000, 1);
  EXPECT_EQ(ReadPart(Ec2Part(data)), data);
  EXPECT_EQ(ReadPart(EcsPart(data)), data);
  EXPECT_EQ(ReadPart(Ec2Part("")), "");
  EXPECT_EQ(ReadPart(Ec2Part(data), nullptr, true), "");
  // Less than the 50,000 bytes of data, so the reader has to stop with EArchiveDamage.
  Int64 limit = 20000;
  EXPECT_THROW(ReadPart(Ec2Part(data), &limit), EArchiveDamage);
  try {
    ReadPart(String("ECX\0", 4) + Int(0));
    ADD_FAILURE();
  } catch (const EArchiveFormat& e) {
    EXPECT_STREQ(e.what(), "Invalid archive type");
  }
  // Each part breaks one rule, and the code tells which kind of failure was seen. In the record
  // past its count, 8 bytes are announced and the length takes 4, which leaves 4 for a record of
  // 5. In the last case 4 + 5 = 9 fits, so the fault lies inside the packed block.
  struct Case {
    const char* what;
    String part;
    Integer code;
  } cases[] = {
      {"block over 16,384", String("EC2\0", 4) + Int(16385) + String(16385, 'x'), BACKUP_ERR_READ_ARCHIVE},
      {"raw block over 16,384", String("EC2\0", 4) + Int(-16385) + String(16385, 'x'), BACKUP_ERR_READ_ARCHIVE},
      {"not zlib", String("EC2\0", 4) + Int(4) + "abcd" + Int(0), BACKUP_ERR_COMPRESSION},
      {"legacy record over 32,768", String("ECS\0", 4) + Int(40000) + Int(32769), BACKUP_ERR_READ_ARCHIVE},
      {"legacy record past its count", String("ECS\0", 4) + Int(8) + Int(5) + "12345", BACKUP_ERR_READ_ARCHIVE},
      {"legacy copy before the start", String("ECS\0", 4) + Int(9) + Int(5) + String("\0\x80\0\0\x10", 5),
       BACKUP_ERR_READ_ARCHIVE},
  };
  for (const Case& c : cases) {
    try {
      ReadPart(c.part);
      ADD_FAILURE() << c.what;
    } catch (const EArchiveDamage& e) {
      EXPECT_EQ(e.Code, c.code) << c.what;
    }
  }
}

// Mutated parts: a result no longer than the blocks allow, or one of the
// reader's failures; never a read or write out of bounds.
TEST(ArchiveBlocks, FuzzedPartsFailCleanly) {
  String data = Text(40000, 2) + String(3000, 'z');
  const String seeds[] = {Ec2Part(data), EcsPart(data)};
  // The fixed seed repeats the same mutations on each run, so the round number printed on a
  // failure is enough to find the case again.
  std::mt19937 rng(4747);
  int outcomes[3] = {};
#ifdef _WIN32
  const int rounds = 300;  // a smoke run; the native tree does the rest
#else
  const int rounds = 3000;
#endif
  for (int round = 0; round < rounds; ++round) {
    String part = seeds[round % 2];
    int edits = 1 + static_cast<int>(rng() % 8);
    // Edits start at byte 4: the mark stays whole and the part still reaches the reader for its
    // format.
    for (int e = 0; e < edits; ++e) part[4 + rng() % (part.size() - 4)] = static_cast<char>(rng());
    // About one part in four is also cut, to between 4 bytes and one less than its size.
    if (rng() % 4 == 0) part.resize(4 + rng() % (part.size() - 4));
    try {
      String out = ReadPart(part);
      ASSERT_LE(out.size(), 64u * 32768u) << round;
      ++outcomes[0];
    } catch (const EArchiveDamage& e) {
      ASSERT_TRUE(e.Code == BACKUP_ERR_READ_ARCHIVE || e.Code == BACKUP_ERR_COMPRESSION) << round;
      ++outcomes[1];
    } catch (const Exception&) {
      ++outcomes[2];  // cut short: the stream's read error
    }
  }
  // Both kinds of failure must turn up, or the mutations were not reaching the reader's checks.
  EXPECT_GT(outcomes[1], 0);
  EXPECT_GT(outcomes[2], 0);
}

}  // namespace
