#pragma once
// Whole-buffer compression: zlib streams, and the engine calls that prefer an installed hook.
// The engine object keeps a TCompressionHooks and forwards its CompressBuffer/DecompressBuffer here.
#include <cstddef>
#include <functional>
#include <vector>

#include "platform/rtl/Types.h"

using TCompressEvent = std::function<void(const Byte* data, Integer size, std::vector<Byte>& result, Integer level)>;
using TDecompressEvent = std::function<void(const Byte* data, Integer size, std::vector<Byte>& result)>;

struct TCompressionHooks {
  TCompressEvent OnCompress;
  TDecompressEvent OnDecompress;
};

// No limit on the inflated size.
constexpr size_t UnlimitedDecompressedSize = 0;

// One complete zlib stream of the input at level 0..9; Exception "Compression error: ..." on failure.
std::vector<Byte> CompressBuffer(const void* data, Integer size, Integer level);
// Inflates one whole zlib stream; Exception "Decompression error: ..." on failure, also when the
// result would exceed maxSize (when maxSize is not UnlimitedDecompressedSize).
std::vector<Byte> DecompressBuffer(const void* data, Integer size, size_t maxSize = UnlimitedDecompressedSize);
// Inflates one whole zlib stream into dest from `offset` on, growing dest geometrically in
// multiples of `step` and never beyond offset + maxSize (rounded up to the step): a bomb fails
// before it costs more. Returns the inflated length; failures as DecompressBuffer's.
size_t DecompressInto(const void* data, Integer size, std::vector<Byte>& dest, size_t offset, size_t maxSize,
                      size_t step);

// Engine calls: any failure becomes engine error 15001 (compress) or 15002 (decompress).
std::vector<Byte> EngineCompressBuffer(const TCompressionHooks& hooks, const void* data, Integer size, Integer level);
std::vector<Byte> EngineDecompressBuffer(const TCompressionHooks& hooks, const void* data, Integer size,
                                         size_t maxSize = UnlimitedDecompressedSize);
