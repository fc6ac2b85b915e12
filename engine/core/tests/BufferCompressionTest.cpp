/*
 * Checks the zlib wrappers in two layers. CompressBuffer and DecompressBuffer are compared with
 * direct zlib calls, on growing results, broken streams and a size limit, and their failures carry
 * zlib's text. EngineCompressBuffer and EngineDecompressBuffer sit above them: they go through
 * hooks when these are set and turn failures into engine error codes. The helpers supply
 * repeatable data, plain zlib packing and unpacking, and the text of a raised exception.
 */
#include "engine/core/codec/BufferCompression.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "engine/core/EngineError.h"
#include "engine/core/testsupport/EngineErrorCode.h"

namespace {

// The fixed generator seed gives the same noise on every run. The other form repeats a
// 16-character text, which packs well.
std::vector<Byte> Sample(size_t n, bool random) {
  std::vector<Byte> data(n);
  std::mt19937 gen(42);
  for (size_t i = 0; i < n; ++i) data[i] = random ? Byte(gen()) : Byte("database engine "[i % 16]);
  return data;
}

std::vector<Byte> ZlibInflate(const std::vector<Byte>& packed, size_t expected) {
  // The spare byte gives zlib a real output buffer even for size 0, and a result one byte too long
  // shows up as a wrong length.
  std::vector<Byte> out(expected + 1);
  uLongf length = uLongf(out.size());
  EXPECT_EQ(uncompress(out.data(), &length, packed.data(), uLong(packed.size())), Z_OK);
  out.resize(length);
  return out;
}

std::vector<Byte> ZlibDeflate(const std::vector<Byte>& data, int level) {
  // compressBound gives the largest size that the packed data can take; the buffer is cut to the
  // real length afterwards.
  uLongf length = compressBound(uLong(data.size()));
  std::vector<Byte> out(length);
  EXPECT_EQ(compress2(out.data(), &length, data.data(), uLong(data.size()), level), Z_OK);
  out.resize(length);
  return out;
}

String MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EZDBEngineError&) {
    // An engine error is passed on, so a test fails if one appears where a plain Exception is
    // expected. This handler must stay ahead of the general one.
    throw;
  } catch (const Exception& e) {
    return e.Message();
  }
  return "";
}

}  // namespace

TEST(BufferCompression, RoundTripsWithPlainZlibBothWays) {
  for (size_t size : {size_t(0), size_t(1), size_t(255), size_t(256), size_t(70000)}) {
    for (bool random : {false, true}) {
      for (int level : {0, 1, 6, 9}) {
        std::vector<Byte> data = Sample(size, random);
        std::vector<Byte> packed = CompressBuffer(data.data(), Integer(size), level);
        // Each direction has plain zlib on the other side, so a mistake shared by both wrappers
        // cannot cancel out.
        EXPECT_EQ(ZlibInflate(packed, size), data) << size << " " << random << " " << level;
        std::vector<Byte> external = ZlibDeflate(data, level);
        EXPECT_EQ(DecompressBuffer(external.data(), Integer(external.size())), data) << size;
      }
    }
  }
}

TEST(BufferCompression, DecompressionGrowsFarBeyondInputSize) {
  // 1 MB of one byte deflates to about a kilobyte: the result grows by many steps.
  std::vector<Byte> data(1 << 20, 'x');
  std::vector<Byte> packed = ZlibDeflate(data, 9);
  ASSERT_LT(packed.size(), 4096u);
  EXPECT_EQ(DecompressBuffer(packed.data(), Integer(packed.size())), data);
  // Incompressible input at level 0 is larger than the input; compression grows to fit.
  std::vector<Byte> noise = Sample(300000, true);
  // Level 0 stores the bytes without packing them, and the framing of the stream comes on top, so
  // the output outgrows the input.
  std::vector<Byte> stored = CompressBuffer(noise.data(), Integer(noise.size()), 0);
  EXPECT_GT(stored.size(), noise.size());
  EXPECT_EQ(ZlibInflate(stored, noise.size()), noise);
}

TEST(BufferCompression, FailuresCarryZlibText) {
  std::vector<Byte> data = Sample(100, false);
  // zlib accepts levels up to 9, so 12 is refused as a stream error.
  EXPECT_EQ(MessageOf([&] { CompressBuffer(data.data(), 100, 12); }), "Compression error: stream error");

  std::vector<Byte> garbage = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(MessageOf([&] { DecompressBuffer(garbage.data(), 8); }), "Decompression error: data error");
  std::vector<Byte> packed = ZlibDeflate(Sample(5000, true), 6);
  // Half a stream is valid as far as it goes. Running out of input must raise an error, not return
  // the part already unpacked.
  EXPECT_EQ(MessageOf([&] { DecompressBuffer(packed.data(), Integer(packed.size() / 2)); }),
            "Decompression error: buffer error");
}

TEST(BufferCompression, StreamNeedingDictionaryFailsInsteadOfGrowingForever) {
  z_stream stream{};
  ASSERT_EQ(deflateInit(&stream, 6), Z_OK);
  const Byte dictionary[] = "dictionary";
  // The dictionary has to be set between deflateInit and the first deflate. It marks the stream,
  // so unpacking stops and asks for the dictionary, a state that more output space cannot resolve.
  deflateSetDictionary(&stream, dictionary, sizeof dictionary);
  std::vector<Byte> data = Sample(1000, false);
  std::vector<Byte> out(2000);
  stream.next_in = data.data();
  stream.avail_in = uInt(data.size());
  stream.next_out = out.data();
  stream.avail_out = uInt(out.size());
  ASSERT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  EXPECT_EQ(MessageOf([&] { DecompressBuffer(out.data(), Integer(out.size())); }), "Decompression error: need dictionary");
}

TEST(BufferCompression, SizeLimitStopsOversizedResult) {
  std::vector<Byte> data(1 << 20, 'x');
  std::vector<Byte> packed = ZlibDeflate(data, 9);
  // The result would be 1048576 bytes, well over the limit of 65536. The next check sets the limit
  // to exactly the size of the result, which is still allowed.
  EXPECT_THROW(DecompressBuffer(packed.data(), Integer(packed.size()), 65536), Exception);
  EXPECT_EQ(DecompressBuffer(packed.data(), Integer(packed.size()), data.size()).size(), data.size());
}

TEST(BufferCompression, EngineCallsUseHooksAndMapFailures) {
  TCompressionHooks none;
  std::vector<Byte> data = Sample(3000, false);
  std::vector<Byte> packed = EngineCompressBuffer(none, data.data(), 3000, 6);
  EXPECT_EQ(EngineDecompressBuffer(none, packed.data(), Integer(packed.size())), data);

  std::vector<Byte> garbage = {9, 9, 9, 9};
  // The engine layer replaces zlib's text with a code: 15002 for unpacking and 15001 for packing.
  EXPECT_EQ(EngineErrorCodeOf([&] { EngineDecompressBuffer(none, garbage.data(), 4); }), 15002);
  EXPECT_EQ(EngineErrorCodeOf([&] { EngineCompressBuffer(none, data.data(), 3000, 99); }), 15001);

  TCompressionHooks hooks;
  // The hooks use a format of their own: the input and one byte for the level, so 3000 bytes
  // become 3001 and end in 4. This is no zlib stream, so the round trip works only if both hooks
  // are called.
  hooks.OnCompress = [](const Byte* in, Integer size, std::vector<Byte>& out, Integer level) {
    out.assign(in, in + size);
    out.push_back(Byte(level));
  };
  hooks.OnDecompress = [](const Byte* in, Integer size, std::vector<Byte>& out) { out.assign(in, in + size - 1); };
  std::vector<Byte> viaHook = EngineCompressBuffer(hooks, data.data(), 3000, 4);
  EXPECT_EQ(viaHook.size(), 3001u);
  EXPECT_EQ(viaHook.back(), 4);
  EXPECT_EQ(EngineDecompressBuffer(hooks, viaHook.data(), 3001), data);

  TCompressionHooks raising;
  // The two hooks throw unrelated exception types, and both must come out as engine error codes.
  raising.OnCompress = [](const Byte*, Integer, std::vector<Byte>&, Integer) { throw std::runtime_error("x"); };
  raising.OnDecompress = [](const Byte*, Integer, std::vector<Byte>&) { throw Exception("y"); };
  EXPECT_EQ(EngineErrorCodeOf([&] { EngineCompressBuffer(raising, data.data(), 3000, 6); }), 15001);
  EXPECT_EQ(EngineErrorCodeOf([&] { EngineDecompressBuffer(raising, packed.data(), Integer(packed.size())); }), 15002);
}
