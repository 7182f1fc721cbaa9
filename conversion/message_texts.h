// The texts of the messages that more than one part of the converter shows or looks for. Each is
// the system's own wording, kept as it has always read.
#pragma once

namespace sismova {

// About a recorder file that cannot be read, or an output that cannot be made or written (then
// with the output's path and the system's reason as the detail).
inline constexpr const char* kCannotBeOpenedText = "File cannot be opened!";
// About a file that is not a usable recorder file.
inline constexpr const char* kInvalidFormatText = "Invalid Format!";
// About a file whose outputs, read back, differ from its samples.
inline constexpr const char* kVerificationFailedText = "Verification failed!";
// When the memory for the conversion cannot be had.
inline constexpr const char* kOutOfMemoryText = "Out of memory!";
// The file label at the end of a batch that was not stopped.
inline constexpr const char* kConversionCompletedText = "Conversion completed!";

}  // namespace sismova
