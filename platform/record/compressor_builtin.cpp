// The recording's stream where there is no zlib: the small encoder.
#include "platform/record/builtin_deflate.h"

namespace record {

std::unique_ptr<Compressor> makeCompressor() { return std::make_unique<BuiltinDeflate>(); }

std::uint32_t crcOf(std::uint32_t crc, const void* data, std::size_t size) { return builtinCrc32(crc, data, size); }

}  // namespace record
