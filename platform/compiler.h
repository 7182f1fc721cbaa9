// What GCC and Clang offer beyond standard C++, behind names that every compiler takes, so that
// the same sources build with Visual C++ as well.
#pragma once

// Marks a function whose parameter number `formatIndex` (counted from 1) is a printf format and
// whose values start at parameter number `firstValue`: GCC and Clang check every call against the
// format; other compilers take the mark as nothing.
#if defined(__GNUC__)
#define SISMOVA_PRINTF_FORMAT(formatIndex, firstValue) \
  __attribute__((format(printf, formatIndex, firstValue)))
#else
#define SISMOVA_PRINTF_FORMAT(formatIndex, firstValue)
#endif

// 1 where GCC's vector extensions (`__attribute__((vector_size(N)))`, element-wise operators) are
// there to use, 0 elsewhere: code that reads every sample takes them where it can and a plain loop
// otherwise, with the same results. Defining it as 0 on the compiler's command line builds the
// plain loops with GCC or Clang too, so that they are tested where the vectors are not.
#if !defined(SISMOVA_VECTOR_EXTENSIONS)
#if defined(__GNUC__)
#define SISMOVA_VECTOR_EXTENSIONS 1
#else
#define SISMOVA_VECTOR_EXTENSIONS 0
#endif
#endif

// Marks a hot loop's function to be built twice, for the baseline x86-64 and for processors with
// AVX2 (x86-64-v3), the loader choosing once at start which one runs: the encoder's difference
// loops then work on 32 bytes at a time instead of 16, with the same results. Only where the
// loader can choose (GCC on x86-64 ELF, through ifunc); elsewhere it is nothing. Not under
// ThreadSanitizer either: the loader would run its instrumented chooser before the sanitizer has
// started, and the program would crash before main.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__ELF__) && \
    !defined(__SANITIZE_THREAD__)
#define SISMOVA_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define SISMOVA_VECTOR_CLONES
#endif
