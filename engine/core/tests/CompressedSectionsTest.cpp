// Compressed sections: their byte layout, reading back, skipping, plain sections,
// progress, and damaged sections refused with 15002.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "engine/core/file/CompressedSections.h"
#include "engine/core/DataEngine.h"
#include "engine/core/EngineError.h"
#include "engine/core/file/FileRegistry.h"
#include "engine/core/file/MemoryFile.h"
#include "platform/rtl/ByteIO.h"

namespace {

// Compressible but not trivial bytes.
std::vector<Byte> Sample(size_t count, unsigned seed = 7) {
  // The fixed seed makes equal arguments give equal bytes, so a test can call Sample again for the
  // expected content instead of keeping a copy.
  std::mt19937 random(seed);
  std::vector<Byte> bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = Byte(random() % 16 + (i / 1000) % 64);
  return bytes;
}

// Each test gets a new fixture and so a new Registry, which lets tests reuse names such as S\src.
// The engine behind it is shared by all of them, so a test that changes engine settings must
// restore them.
class Sections : public ::testing::Test {
 protected:
  // A registered in-memory file with one open handle.
  struct File {
    TBaseFile* Object = nullptr;
    Integer Handle = 0;
  };

  // Creates the file, fills it and leaves the handle at offset 0, ready to be read as a source.
  // The checks are EXPECT because gtest's ASSERT macros cannot be used in a function that returns
  // a value.
  File Make(const String& name, const std::vector<Byte>& content = {}) {
    File f;
    const TFileResult<Integer> handle = Registry.CreateFile(name, {.InMemory = true}, f.Object);
    EXPECT_TRUE(handle.Ok());
    f.Handle = handle.ValueOr(0);
    if (!content.empty()) Put(f, content.data(), Integer(content.size()));
    Seek(f, 0, 0);
    return f;
  }

  // Origin 0 is absolute and 1 is relative to the current position, so Seek(f, 1, 0) moves nothing
  // and returns the position.
  static Int64 Seek(File f, Word origin, Int64 offset) { return f.Object->Seek(f.Handle, origin, offset).Value(); }

  static void Put(File f, const void* data, Integer count) {
    EXPECT_EQ(f.Object->Write(f.Handle, data, count).ValueOr(-1), count);
  }

  std::vector<Byte> Content(File f) {
    std::vector<Byte> bytes(size_t(f.Object->GetSize().Value()));
    // The position is put back afterwards, so a test can look at the content in the middle of a
    // sequence of section calls.
    const Int64 keep = Seek(f, 1, 0);
    Seek(f, 0, 0);
    EXPECT_EQ(f.Object->Read(f.Handle, bytes.data(), Integer(bytes.size())).ValueOr(-1), Integer(bytes.size()));
    Seek(f, 0, keep);
    return bytes;
  }

  // 0 or the failure's code.
  Word Write(File source, Integer level, File target) {
    // The section is written at the target's current position, so successive calls on one handle
    // lay sections end to end.
    return CompressFileSection(Registry, source.Object, source.Handle, 0, nullptr, nullptr, level, target.Object,
                               target.Handle)
        .Code();
  }

  // The size is the expanded one. A section does not record it, so the caller has to know it.
  Word Read(File source, Int64 size, File target) {
    return DecompressFileSection(Registry, target.Object, target.Handle, 0, nullptr, nullptr, size, source.Object,
                                 source.Handle)
        .Code();
  }

  // Damage surfaces as an exception and not as a returned code, so the action passes only if it
  // throws EZDBEngineError with ZDB_UNCOMPRESS.
  void ExpectDamaged(const std::function<void()>& action) {
    try {
      action();
      ADD_FAILURE() << "no error";
    } catch (const EZDBEngineError& e) {
      EXPECT_EQ(e.EngineErrorCode, ZDB_UNCOMPRESS);
    }
  }

  TFileRegistry Registry{*Engine()};
};

}  // namespace

TEST_F(Sections, LayoutOfALevelSixSection) {
  const std::vector<Byte> source = Sample(200000);
  File src = Make("S\\src", source);
  File dst = Make("S\\dst");
  ASSERT_EQ(Write(src, 6, dst), 0);

  const std::vector<Byte> bytes = Content(dst);
  // Stops the test before the fixed offsets below could index past a short result.
  ASSERT_GT(bytes.size(), 17u);
  EXPECT_EQ(DigestToHex(SectionMarker()), "d63d5857558a21843234d4fde7dd6f89");
  EXPECT_TRUE(std::equal(SectionMarker().begin(), SectionMarker().end(), bytes.begin()));
  EXPECT_EQ(bytes[16], 6);

  std::vector<uLong> pieces;
  std::vector<Byte> expanded;
  // The chunks start after the 16-byte marker and the level byte. Each is a 4-byte length followed
  // by that many bytes of an independent zlib stream.
  size_t at = 17;
  while (at < bytes.size()) {
    // Both bounds checks come before the bytes are used, so a wrong length fails the test instead
    // of reading outside the vector.
    ASSERT_LE(at + 4, bytes.size());
    const uint32_t length = LoadU32(&bytes[at]);
    at += 4;
    ASSERT_LE(at + length, bytes.size());
    // The buffer is larger than the 65536-byte piece, so a somewhat oversized piece shows up in
    // the size list below.
    std::vector<Byte> out(70000);
    uLongf outLength = out.size();
    ASSERT_EQ(uncompress(out.data(), &outLength, &bytes[at], length), Z_OK);
    pieces.push_back(outLength);
    expanded.insert(expanded.end(), out.begin(), out.begin() + long(outLength));
    at += length;
  }
  // 200000 = 3 * 65536 + 3392, so only the last piece is short.
  EXPECT_EQ(pieces, (std::vector<uLong>{65536, 65536, 65536, 3392}));
  EXPECT_EQ(expanded, source);

  File back = Make("S\\back");
  Seek(dst, 0, 0);
  ASSERT_EQ(Read(dst, 200000, back), 0);
  EXPECT_EQ(Content(back), source);
  // The reader must stop exactly at the section's end, because another section may follow.
  EXPECT_EQ(Seek(dst, 1, 0), Int64(bytes.size()));
}

TEST_F(Sections, ExactPieceSizeAndEmptySources) {
  File src = Make("S\\src", Sample(65536));
  File dst = Make("S\\dst");
  ASSERT_EQ(Write(src, 1, dst), 0);
  const std::vector<Byte> bytes = Content(dst);
  EXPECT_EQ(LoadU32(&bytes[17]) + 21, bytes.size());  // one chunk, no empty one after it

  // An empty source is the marker and the level alone; reading it consumes just those.
  File empty = Make("S\\empty");
  File section = Make("S\\section");
  ASSERT_EQ(Write(empty, 9, section), 0);
  Put(section, "next", 4);
  // 17 bytes of marker and level plus the 4 bytes of "next".
  EXPECT_EQ(section.Object->GetSize().Value(), 21);
  Seek(section, 0, 0);
  File out = Make("S\\out");
  ASSERT_EQ(Read(section, 0, out), 0);
  // With size 0 the reader must not look for a chunk, or it would take "next" as a length.
  EXPECT_EQ(Seek(section, 1, 0), 17);
}

TEST_F(Sections, LevelZeroIsTheSourceUnchanged) {
  const std::vector<Byte> source = Sample(70000, 3);
  File src = Make("S\\src", source);
  File dst = Make("S\\dst", {1, 2, 3});
  // Make rewinds the handle, so without this seek the section would overwrite the three leading
  // bytes.
  Seek(dst, 0, 3);
  ASSERT_EQ(Write(src, 0, dst), 0);
  Put(dst, "tail", 4);
  std::vector<Byte> expected = {1, 2, 3};
  expected.insert(expected.end(), source.begin(), source.end());
  expected.insert(expected.end(), {'t', 'a', 'i', 'l'});
  EXPECT_EQ(Content(dst), expected);

  File back = Make("S\\back");
  Seek(dst, 0, 3);
  ASSERT_EQ(Read(dst, 70000, back), 0);
  EXPECT_EQ(Content(back), source);
  // Level 0 adds no marker, level or lengths: 3 + 70000 = 70003.
  EXPECT_EQ(Seek(dst, 1, 0), 70003);
}

TEST_F(Sections, SkippingLandsOnTheNextSection) {
  const std::vector<Byte> first = Sample(70000, 1);
  const std::vector<Byte> second = Sample(150000, 2);
  const std::vector<Byte> third = Sample(1000, 3);
  File a = Make("S\\a", first);
  File b = Make("S\\b", second);
  File c = Make("S\\c", third);
  File archive = Make("S\\archive");
  ASSERT_EQ(Write(a, 0, archive), 0);
  const Int64 secondStart = Seek(archive, 1, 0);
  ASSERT_EQ(Write(b, 5, archive), 0);
  const Int64 thirdStart = Seek(archive, 1, 0);
  ASSERT_EQ(Write(c, 0, archive), 0);

  Seek(archive, 0, 0);
  // Skipping takes the expanded size for both kinds of section. For a plain one that is also the
  // distance to move; for a compressed one the chunk lengths lead to the end.
  ASSERT_EQ(SkipStreamSection(Registry, archive.Object, archive.Handle, 70000).Code(), 0);
  EXPECT_EQ(Seek(archive, 1, 0), secondStart);
  ASSERT_EQ(SkipStreamSection(Registry, archive.Object, archive.Handle, 150000).Code(), 0);
  EXPECT_EQ(Seek(archive, 1, 0), thirdStart);
  File out = Make("S\\out");
  ASSERT_EQ(Read(archive, 1000, out), 0);
  EXPECT_EQ(Content(out), third);
}

TEST_F(Sections, FileCopiesReadMarkedAndPlainSources) {
  const std::vector<Byte> source = Sample(100000, 5);
  File src = Make("S\\src", source);
  ASSERT_EQ(CompressFileCopy(Registry, src.Object, src.Handle, 0, nullptr, nullptr, 6, "S\\packed", true).Code(), 0);
  EXPECT_TRUE(Registry.FileExists("S\\packed", true));
  // The target already holds ten bytes, which the copy must replace from offset 0.
  File back = Make("S\\back", std::vector<Byte>(10, 0xFF));
  ASSERT_EQ(DecompressFileCopy(Registry, back.Object, back.Handle, 0, nullptr, nullptr, "S\\packed", true).Code(), 0);
  EXPECT_EQ(Content(back), source);

  // A source that does not start with the marker is copied as it is.
  File plainSource = Make("S\\plainsrc", Sample(20, 9));
  ASSERT_EQ(CompressFileCopy(Registry, plainSource.Object, plainSource.Handle, 0, nullptr, nullptr, 0, "S\\plain", true)
                .Code(),
            0);
  File plainBack = Make("S\\plainback");
  ASSERT_EQ(
      DecompressFileCopy(Registry, plainBack.Object, plainBack.Handle, 0, nullptr, nullptr, "S\\plain", true).Code(),
      0);
  EXPECT_EQ(Content(plainBack), Sample(20, 9));

  // File errors come back as codes, unlike damaged data, which throws.
  EXPECT_EQ(DecompressFileCopy(Registry, back.Object, back.Handle, 0, nullptr, nullptr, "S\\missing", true).Code(),
            ZDB_OSENOENT);
  EXPECT_EQ(CompressFileCopy(Registry, src.Object, src.Handle, 0, nullptr, nullptr, 6, "S\\back", true).Code(),
            ZDB_OSEACCES);
}

TEST_F(Sections, ProgressReportsInSteps) {
  struct Seen {
    std::vector<Integer> Percents;
    String Name;
  } seen;
  // Captures nothing; the collecting object arrives through the data pointer handed to the section
  // call.
  auto record = [](void* data, const String& name, Integer percent) {
    static_cast<Seen*>(data)->Percents.push_back(percent);
    static_cast<Seen*>(data)->Name = name;
  };
  File src = Make("S\\src", Sample(65536 * 30));
  File dst = Make("S\\dst");
  ASSERT_EQ(CompressFileSection(Registry, src.Object, src.Handle, 10, record, &seen, 1, dst.Object, dst.Handle).Code(),
            0);
  EXPECT_EQ(seen.Name, "S\\src");
  const std::vector<Integer>& p = seen.Percents;
  ASSERT_GE(p.size(), 10u);
  EXPECT_EQ(p.front(), 0);
  EXPECT_EQ(p.back(), 100);
  // The last step is left out because the closing 100 is reported even when it comes less than 10
  // after the previous value.
  for (size_t i = 1; i + 1 < p.size(); ++i) EXPECT_GE(p[i] - p[i - 1], 10);

  // Reading reports under the target's name; an empty source gives 0 and 100 only.
  seen = {};
  File back = Make("S\\back");
  Seek(dst, 0, 0);
  ASSERT_EQ(
      DecompressFileSection(Registry, back.Object, back.Handle, 25, record, &seen, 65536 * 30, dst.Object, dst.Handle)
          .Code(),
      0);
  EXPECT_EQ(seen.Name, "S\\back");
  // Each of the 30 pieces adds 3.33 percent and a report needs a rise of at least 25. Piece 8
  // gives 26.67, reported as 27; piece 16 gives 53; piece 24 gives 80; then comes the closing 100.
  EXPECT_EQ(seen.Percents, (std::vector<Integer>{0, 27, 53, 80, 100}));

  seen = {};
  File empty = Make("S\\empty");
  ASSERT_EQ(
      CompressFileSection(Registry, empty.Object, empty.Handle, 10, record, &seen, 1, dst.Object, dst.Handle).Code(),
      0);
  EXPECT_EQ(seen.Percents, (std::vector<Integer>{0, 100}));
}

TEST_F(Sections, DamagedSectionsAreRefused) {
  const std::vector<Byte> source = Sample(1000);
  File src = Make("S\\src", source);
  File good = Make("S\\good");
  ASSERT_EQ(Write(src, 6, good), 0);
  const std::vector<Byte> bytes = Content(good);
  File out = Make("S\\out");

  // A chunk longer than any writer makes.
  std::vector<Byte> oversized(bytes.begin(), bytes.begin() + 17);
  // Enough bytes follow the length for the whole chunk to be present, so the refusal is due to the
  // length itself and not to a short file.
  oversized.resize(17 + 4 + 200000, 0);
  StoreU32(&oversized[17], 131073);
  File big = Make("S\\big", oversized);
  ExpectDamaged([&] { Read(big, 1000, out); });
  Seek(big, 0, 0);
  ExpectDamaged([&] { SkipStreamSection(Registry, big.Object, big.Handle, 1000).Code(); });

  // A chunk that expands past the size the reader expects.
  Seek(good, 0, 0);
  ExpectDamaged([&] { Read(good, 500, out); });

  // A section cut short, and a chunk whose bytes are not a stream.
  File cut = Make("S\\cut", std::vector<Byte>(bytes.begin(), bytes.end() - 10));
  ExpectDamaged([&] { Read(cut, 1000, out); });
  std::vector<Byte> garbage = bytes;
  // Starting at 21 leaves the marker, level and first length intact, so only the chunk data is
  // wrong.
  for (size_t i = 21; i < garbage.size(); ++i) garbage[i] ^= 0x5A;
  File bad = Make("S\\bad", garbage);
  ExpectDamaged([&] { Read(bad, 1000, out); });

  // A plain section shorter than its expanded size.
  File shortPlain = Make("S\\short", Sample(10));
  ExpectDamaged([&] { Read(shortPlain, 20, out); });
}

namespace {

// The engine's compression hooks write and read the chunks of a section.
TEST_F(Sections, ChunksGoThroughTheEngineHooks) {
  Integer compressCalls = 0;
  Integer decompressCalls = 0;
  // Stores each piece reversed: nothing zlib would read.
  Engine()->SetOnCompress([&](const Byte* data, Integer size, std::vector<Byte>& result, Integer) {
    ++compressCalls;
    result.assign(std::make_reverse_iterator(data + size), std::make_reverse_iterator(data));
  });
  Engine()->SetOnDecompress([&](const Byte* data, Integer size, std::vector<Byte>& result) {
    ++decompressCalls;
    result.assign(std::make_reverse_iterator(data + size), std::make_reverse_iterator(data));
  });
  // The hooks refer to this test's counters and would outlive them in the shared engine. The
  // destructor clears them even when an ASSERT returns early, and being declared after the
  // counters it runs before they go away.
  struct Unhook {
    ~Unhook() {
      Engine()->SetOnCompress(nullptr);
      Engine()->SetOnDecompress(nullptr);
    }
  } unhook;

  const std::vector<Byte> source = Sample(70000);
  File src = Make("S\\src", source);
  File dst = Make("S\\dst");
  ASSERT_EQ(Write(src, 6, dst), 0);
  // 70000 bytes make two pieces, 65536 and 4464, with one hook call for each.
  EXPECT_EQ(compressCalls, 2);
  const std::vector<Byte> bytes = Content(dst);
  // Reversing keeps the length, so the chunks are as long as their pieces.
  ASSERT_EQ(bytes.size(), 17u + 4 + 65536 + 4 + 4464);
  EXPECT_EQ(LoadU32(&bytes[17]), 65536u);
  // The first stored byte is the last byte of the first piece, which shows that the hook's output
  // was written unchanged.
  EXPECT_EQ(bytes[21], source[65535]);

  File back = Make("S\\back");
  Seek(dst, 0, 0);
  ASSERT_EQ(Read(dst, 70000, back), 0);
  EXPECT_EQ(decompressCalls, 2);
  EXPECT_EQ(Content(back), source);
}

}  // namespace
