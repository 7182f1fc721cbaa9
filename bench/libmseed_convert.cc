// The libmseed-based converter as a program of its own: the yardstick for sismova-convert as a
// whole process, start-up and first touch of its memory included.
//
//   sismova-bench-libmseed-convert INPUT DESTINATION
// Writes DESTINATION/<day of year>/<station>__<YYMMDD_HHMMSS>.HH<Z|N|E>.mseed; exit status 1 when
// the conversion failed.
#include <cstdio>

#include "bench/libmseed_reference.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: sismova-bench-libmseed-convert INPUT DESTINATION\n");
    return 2;
  }
  sismova::bench::LibmseedConverter converter;
  if (!converter.Convert(argv[1], argv[2])) {
    std::fprintf(stderr, "sismova-bench-libmseed-convert: %s not converted\n", argv[1]);
    return 1;
  }
  return 0;
}
