/*
 * Packs and unpacks whole zlib streams in memory, adding output room until zlib reports the end of
 * the stream. CompressBuffer and DecompressBuffer return a vector cut to the exact length, while
 * DecompressInto writes into the caller's vector and reports the length instead. The engine calls
 * use an installed hook or else the first two functions, and answer any exception with a single
 * engine error code.
 */
#include "engine/core/codec/BufferCompression.h"

#include <zlib.h>

#include <algorithm>

#include "engine/core/EngineError.h"
#include "engine/core/EngineErrorCodes.h"
#include "platform/rtl/Exceptions.h"

namespace detail {
namespace {

constexpr size_t kGrowStep = 256;

// 1 and 256 both give 256, 257 gives 512, and 0 stays 0.
size_t RoundUp256(size_t value) { return (value + kGrowStep - 1) / kGrowStep * kGrowStep; }

String ZlibText(int code, size_t maxLength) {
  const char* text = zError(code);
  String result = text != nullptr ? text : "";
  if (result.size() > maxLength) result.resize(maxLength);
  return result;
}

struct TDeflateGuard {
  z_stream& Stream;
  ~TDeflateGuard() { deflateEnd(&Stream); }
};

struct TInflateGuard {
  z_stream& Stream;
  ~TInflateGuard() { inflateEnd(&Stream); }
};

}  // namespace
}  // namespace detail

std::vector<Byte> CompressBuffer(const void* data, Integer size, Integer level) {
  using namespace detail;
  if (size < 0) size = 0;
  // An estimate that normally lets one deflate call finish: 1000 input bytes give 1000 + 100 + 12
  // = 1112, rounded up to 1280.
  std::vector<Byte> result(RoundUp256(size_t(size) + size_t(size) / 10 + 12));
  z_stream stream{};
  int code = deflateInit(&stream, level);
  if (code < 0) throw Exception("Compression error: " + ZlibText(code, 40));
  // Declared only after a successful init, so that zlib's state is released on return and on every
  // throw below.
  TDeflateGuard guard{stream};
  stream.next_in = static_cast<Bytef*>(const_cast<void*>(data));
  stream.avail_in = uInt(size);
  stream.next_out = result.data();
  stream.avail_out = uInt(result.size());
  while ((code = deflate(&stream, Z_FINISH)) != Z_STREAM_END) {
    // Z_BUF_ERROR only says that no progress was possible with the room given, so it leads to
    // growth and another try.
    if (code < 0 && code != Z_BUF_ERROR) throw Exception("Compression error: " + ZlibText(code, 40));
    const size_t produced = stream.total_out;
    result.resize(result.size() + kGrowStep);
    // The resize may have moved the storage, so the write position is rebuilt from the count of
    // bytes produced so far.
    stream.next_out = result.data() + produced;
    stream.avail_out = uInt(result.size() - produced);
  }
  result.resize(stream.total_out);
  return result;
}

std::vector<Byte> DecompressBuffer(const void* data, Integer size, size_t maxSize) {
  using namespace detail;
  if (size < 0) size = 0;
  // Room grows in steps scaled to the input, 1024 bytes at a time for 1000 bytes of input. The
  // lower bound matters for empty input, where rounding gives 0 and the buffer would never grow.
  const size_t step = std::max<size_t>(RoundUp256(size_t(size)), kGrowStep);
  std::vector<Byte> result(step);
  z_stream stream{};
  stream.next_in = static_cast<Bytef*>(const_cast<void*>(data));
  stream.avail_in = uInt(size);
  int code = inflateInit(&stream);
  if (code < 0) throw Exception("Decompression error: " + ZlibText(code, 42));
  TInflateGuard guard{stream};
  stream.next_out = result.data();
  stream.avail_out = uInt(result.size());
  // Every further call gets fresh room, so Z_BUF_ERROR here means that the input ended too early;
  // being negative, it raises.
  while ((code = inflate(&stream, Z_NO_FLUSH)) != Z_STREAM_END) {
    // A stream asking for a preset dictionary can never end: growing would not help.
    if (code < 0 || code == Z_NEED_DICT) throw Exception("Decompression error: " + ZlibText(code, 42));
    const size_t produced = stream.total_out;
    // Testing before each growth stops an oversized stream early. The test after the loop is still
    // needed for output that passes the limit in the very call that ends the stream.
    if (maxSize != UnlimitedDecompressedSize && produced > maxSize)
      throw Exception("Decompression error: " + ZlibText(Z_DATA_ERROR, 42));
    result.resize(result.size() + step);
    stream.next_out = result.data() + produced;
    stream.avail_out = uInt(result.size() - produced);
  }
  if (maxSize != UnlimitedDecompressedSize && stream.total_out > maxSize)
    throw Exception("Decompression error: " + ZlibText(Z_DATA_ERROR, 42));
  result.resize(stream.total_out);
  return result;
}

size_t DecompressInto(const void* data, Integer size, std::vector<Byte>& dest, size_t offset, size_t maxSize,
                      size_t step) {
  using namespace detail;
  if (size < 0) size = 0;
  const auto roundUp = [step](size_t value) { return (value + step - 1) / step * step; };
  // The step must not be 0. With offset 100, maxSize 1000 and step 512 the limit is 1536, more
  // than the 1100 allowed, which is why the exact length is tested again at the end.
  const size_t limit = roundUp(offset + maxSize);
  z_stream stream{};
  stream.next_in = static_cast<Bytef*>(const_cast<void*>(data));
  stream.avail_in = uInt(size);
  int code = inflateInit(&stream);
  if (code < 0) throw Exception("Decompression error: " + ZlibText(code, 42));
  TInflateGuard guard{stream};
  const auto fail = [] { throw Exception("Decompression error: " + ZlibText(Z_DATA_ERROR, 42)); };
  // A vector that already has a step of room after the offset is used as it is, so a caller can
  // reuse one buffer.
  if (dest.size() < offset + step) dest.resize(std::min(limit, roundUp(offset + std::max<size_t>(size_t(size), step))), 0);
  for (;;) {
    const size_t produced = stream.total_out;
    stream.next_out = dest.data() + offset + produced;
    // The clamp is needed because zlib counts the available output in 32 bits.
    const size_t room = std::min(dest.size() - offset - produced, size_t(UINT32_MAX));
    stream.avail_out = uInt(room);
    code = inflate(&stream, Z_NO_FLUSH);
    if (code == Z_STREAM_END) break;
    if (code == Z_NEED_DICT || (code < 0 && code != Z_BUF_ERROR)) throw Exception("Decompression error: " + ZlibText(code, 42));
    // Room is left over, so space was not the obstacle: either the input is used up and the stream
    // is cut short, or inflate is simply called again.
    if (stream.avail_out != 0) {
      // Input ran out before the stream ended.
      if (stream.avail_in == 0) fail();
      continue;
    }
    if (stream.total_out >= maxSize || dest.size() >= limit) fail();
    // Doubling keeps the number of reallocations low; the loop start recomputes next_out, as the
    // storage may have moved.
    dest.resize(std::min(limit, roundUp(dest.size() * 2)), 0);
  }
  if (stream.total_out > maxSize) fail();
  // The vector is not cut to the result, so the caller must use this length to find where the data
  // ends.
  return stream.total_out;
}

std::vector<Byte> EngineCompressBuffer(const TCompressionHooks& hooks, const void* data, Integer size, Integer level) {
  try {
    if (hooks.OnCompress) {
      std::vector<Byte> result;
      hooks.OnCompress(static_cast<const Byte*>(data), size, result, level);
      return result;
    }
    return CompressBuffer(data, size, level);
  } catch (...) {
    // Only the code and a default context are passed on; the text of the caught exception, from
    // zlib or a hook, is not.
    RaiseEngineError(ZDB_COMPRESS, TEngineErrorContext{});
  }
}

std::vector<Byte> EngineDecompressBuffer(const TCompressionHooks& hooks, const void* data, Integer size,
                                         size_t maxSize) {
  try {
    if (hooks.OnDecompress) {
      std::vector<Byte> result;
      hooks.OnDecompress(static_cast<const Byte*>(data), size, result);
      // The hook is not told the limit, so its result can only be measured once it is complete.
      if (maxSize != UnlimitedDecompressedSize && result.size() > maxSize)
        throw Exception("Decompression error: " + detail::ZlibText(Z_DATA_ERROR, 42));
      return result;
    }
    return DecompressBuffer(data, size, maxSize);
  } catch (...) {
    RaiseEngineError(ZDB_UNCOMPRESS, TEngineErrorContext{});
  }
}
