// SISMOVA_VECTOR_CLONES marks a hot loop's function to be built twice, for the baseline x86-64 and
// for processors with AVX2 (x86-64-v3), the loader choosing once at start which one runs: the
// encoder's difference loops then work on 32 bytes at a time instead of 16, with the same results.
// Only where the loader can choose (GCC on x86-64 ELF, through ifunc); elsewhere it is nothing.
#pragma once

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__ELF__)
#define SISMOVA_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define SISMOVA_VECTOR_CLONES
#endif
