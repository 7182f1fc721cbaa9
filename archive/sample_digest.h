// A digest of sample values, by which a record read back is compared with the samples it was made
// from without keeping them.
#pragma once

#include <cstdint>
#include <span>

namespace sismova::archive {

// A 64-bit digest (FNV-1a over whole samples, four lanes) of sample values.
std::uint64_t SampleDigest(std::span<const std::int32_t> samples);

}  // namespace sismova::archive
