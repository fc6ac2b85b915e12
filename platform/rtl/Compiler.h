#pragma once
// The compiler's own extensions that the fast paths use, named once here: both trees build with
// the same compiler family (native and mingw-w64).
#include <cstdint>

// 128-bit integers, for products and sums of 64-bit values that must not overflow.
__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

// The high half of a 64 × 64-bit product: a 64-bit value scaled into [0, count).
inline uint64_t MultiplyHigh(uint64_t a, uint64_t b) { return uint64_t((UInt128(a) * b) >> 64); }

// Hints that the cache line at `at` is read, or written, soon; never a fault, whatever `at` is.
inline void PrefetchRead(const void* at) { __builtin_prefetch(at, 0); }
inline void PrefetchWrite(const void* at) { __builtin_prefetch(at, 1); }

// A function compiled for 256-bit integer vectors beside the baseline; called only where
// CpuHasAvx2() says the processor has them.
#define ZDB_TARGET_AVX2 [[gnu::target("avx2")]]
inline bool CpuHasAvx2() { return __builtin_cpu_supports("avx2"); }
// Likewise for 512-bit integer vectors, with their rotates and three-input logic at every width.
#define ZDB_TARGET_AVX512 [[gnu::target("avx512f,avx512vl")]]
inline bool CpuHasAvx512() { return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl"); }
