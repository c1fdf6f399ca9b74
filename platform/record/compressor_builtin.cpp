// The recording's stream where there is no zlib: the small encoder and decoder.
#include "platform/record/builtin_deflate.h"
#include "platform/record/builtin_inflate.h"

namespace record {

std::unique_ptr<Compressor> makeCompressor() { return std::make_unique<BuiltinDeflate>(); }

std::unique_ptr<Inflater> makeInflater() { return std::make_unique<BuiltinInflate>(); }

std::uint32_t crcOf(std::uint32_t crc, const void* data, std::size_t size) { return builtinCrc32(crc, data, size); }

}  // namespace record
