// Stores the record being built (header and frames of the workspace) in the workspace's record
// format: its length, encoding fields and byte order.
#pragma once

#include <cstdint>

#include "conversion/workspace.h"

namespace sismova {

// Writes workspace.recordFormat.length bytes at `out`: the header template with blockette 1000's
// encoding, word order and length set for the format, then the format's frames. Every binary
// field goes in the format's byte order. Steim-1 words as the encoder keeps them (first difference
// lowest) stand in the file as SEED has them either way: 8-bit differences in their own order,
// 16-bit ones each in the byte order. Steim-2 words are whole 32-bit values in the byte order,
// but for the four 8-bit differences of code 1, which stand in their own order as in Steim-1.
void StoreRecord(const ConversionWorkspace& workspace, std::uint8_t* out);

}  // namespace sismova
