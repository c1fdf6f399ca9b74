// The small deflate decoder: canonical Huffman codes decoded a bit at a time
// (count of codes by length, then the symbols in code order), which is slow
// beside zlib but quick enough for a recording of a few hundred kilobytes.
// Codes are accepted and refused as zlib's inflate does: complete, or (for
// literals and distances) a single code of one bit or none at all.
#include "platform/record/builtin_inflate.h"

#include <algorithm>

#include "platform/record/deflate_tables.h"

namespace record {

namespace {

// Decodes a zlib stream piece by piece, however the caller splits input and output. inflate()
// takes over the caller's pointers and counts, lets run() step through header, blocks and trailer,
// and hands them back advanced. Each pass of run() is one unit, such as a symbol or a block
// header. When the input ends inside it, rewind() restores the bit buffer and the bytes in taken_
// are read again at the next call. Position, window and checksum carry over between calls.
constexpr int maxBits = 15;
// Masking a stream position with this wraps it into 0 to 32767, the slots of the window.
constexpr std::size_t windowMask = 32767;

// The input ran out inside a unit.
struct OutOfInput {};
// The stream is not valid deflate.
struct Broken {};

using Code = BuiltinInflate::Code;

// Builds the code from the lengths of `n` symbols. The code of the code
// lengths must be complete; the others may also be a lone one-bit code, or
// empty, and then a symbol not in them is found broken when read.
Code build(const std::uint16_t* lengths, int n, bool ofLengths) {
    Code c;
    for (int s = 0; s < n; ++s) ++c.count[lengths[s]];
    // Length 0 means the symbol has no code, so it must not count as one.
    c.count[0] = 0;
    for (int length = 1; length <= maxBits; ++length)
        if (c.count[length] != 0) c.longest = length;
    if (c.longest == 0) return c;
    // The codes still free at each length. Lengths 1, 2, 2 leave 1, then 0, which is complete;
    // below 0 there are more codes than bits can tell apart.
    int left = 1;
    for (int length = 1; length <= maxBits; ++length) {
        left = (left << 1) - c.count[length];
        if (left < 0) throw Broken{};
    }
    if (left > 0 && (ofLengths || c.longest != 1)) throw Broken{};
    std::array<std::uint16_t, maxBits + 1> offsets{};
    // Where each length's symbols start in c.symbol. Filling them in symbol order gives the
    // canonical order that decode() counts through.
    for (int length = 1; length < maxBits; ++length) offsets[length + 1] = offsets[length] + c.count[length];
    for (int s = 0; s < n; ++s)
        if (lengths[s] != 0) c.symbol[offsets[lengths[s]]++] = static_cast<std::uint16_t>(s);
    return c;
}

const std::pair<Code, Code>& fixedCodes() {
    static const std::pair<Code, Code> codes = [] {
        std::array<std::uint16_t, 288> lengths{};
        for (int s = 0; s < 288; ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        // All 32 distance codes have five bits; 30 and 31 are read, then refused.
        std::array<std::uint16_t, 32> distances{};
        distances.fill(5);
        return std::pair{build(lengths.data(), 288, false), build(distances.data(), 32, false)};
    }();
    return codes;
}

}  // namespace

// Starts a unit. Bytes the last unit used are dropped, those left by a rewind stay to be read
// again, and the bit buffer is marked, so a rewind undoes the current unit alone.
void BuiltinInflate::begin() {
    if (takenAt_ == taken_.size())
        taken_.clear();
    else
        taken_.erase(0, takenAt_);
    takenAt_ = 0;
    markBuffer_ = bitBuffer_;
    markCount_ = bitCount_;
}

void BuiltinInflate::rewind() {
    bitBuffer_ = markBuffer_;
    bitCount_ = markCount_;
    takenAt_ = 0;
}

unsigned BuiltinInflate::byte() {
    // Bytes kept from an undone unit come before new input.
    if (takenAt_ < taken_.size()) return static_cast<unsigned char>(taken_[takenAt_++]);
    if (inSize_ == 0) throw OutOfInput{};
    const char c = *in_++;
    --inSize_;
    taken_.push_back(c);
    ++takenAt_;
    return static_cast<unsigned char>(c);
}

// Takes bits from the low end and fetches a byte only when short, so fewer than 8 stay behind.
// With 3 held and 5 needed, one byte makes 11 and leaves 6. A need of 0 gives 0.
int BuiltinInflate::bits(int need) {
    std::uint32_t value = bitBuffer_;
    while (bitCount_ < need) {
        value |= static_cast<std::uint32_t>(byte()) << bitCount_;
        bitBuffer_ = value;
        bitCount_ += 8;
    }
    bitBuffer_ = value >> need;
    bitCount_ -= need;
    return static_cast<int>(value & ((1u << need) - 1));
}

void BuiltinInflate::dropToByte() {
    bitBuffer_ = 0;
    bitCount_ = 0;
}

// Walks the lengths, with `first` the first code of the length and `index` its first symbol. For
// lengths 1, 2, 2 the bits 1, 1 pass length 1, then give code 3 against first 2, so symbol[1 + 1].
// An empty code still takes one bit before it is refused.
int BuiltinInflate::decode(const Code& c) {
    int code = 0, first = 0, index = 0;
    for (int length = 1; length <= std::max(c.longest, 1); ++length) {
        code |= bits(1);
        const int count = c.count[length];
        if (code - count < first) return c.symbol[index + (code - first)];
        index += count;
        first += count;
        first <<= 1;
        code <<= 1;
    }
    throw Broken{};
}

// The caller must have checked room_. The byte also goes into the window, because later matches
// may reach back to output of earlier calls.
void BuiltinInflate::put(char c) {
    window_[total_ & windowMask] = c;
    ++total_;
    *out_++ = c;
    --room_;
    adlerA_ = (adlerA_ + static_cast<unsigned char>(c)) % 65521;
    adlerB_ = (adlerB_ + adlerA_) % 65521;
}

void BuiltinInflate::dynamicCodes() {
    static constexpr std::array<int, 19> order{16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    const int literals = bits(5) + 257, distances = bits(5) + 1, codeLengths = bits(4) + 4;
    if (literals > 286 || distances > 30) throw Broken{};
    std::array<std::uint16_t, 320> lengths{};
    for (int i = 0; i < codeLengths; ++i) lengths[order[i]] = static_cast<std::uint16_t>(bits(3));
    const Code lengthCode = build(lengths.data(), 19, true);
    // The array held the lengths of the length code until here; both codes' lengths now go into it
    // as one list.
    lengths.fill(0);
    for (int i = 0; i < literals + distances;) {
        // An empty code of the code lengths reads as lengths of 0, a bit each.
        const int symbol = lengthCode.longest == 0 ? (bits(1), 0) : decode(lengthCode);
        if (symbol < 16) {
            lengths[i++] = static_cast<std::uint16_t>(symbol);
            continue;
        }
        // 16 repeats the previous length, 17 and 18 write zeros: 18 with extra bits of 5 gives 16
        // of them.
        const int times = symbol == 16 ? 3 + bits(2) : symbol == 17 ? 3 + bits(3) : 11 + bits(7);
        if (symbol == 16 && i == 0) throw Broken{};
        const std::uint16_t repeated = symbol == 16 ? lengths[i - 1] : 0;
        // A repeat may run from the literals into the distances, but not past the end of both.
        if (i + times > literals + distances) throw Broken{};
        for (int n = 0; n < times; ++n) lengths[i++] = repeated;
    }
    // Without a code for it the block could never end.
    if (lengths[deflate::endOfBlock] == 0) throw Broken{};
    dynamicLiterals_ = build(lengths.data(), literals, false);
    dynamicDistances_ = build(lengths.data() + literals, distances, false);
    literals_ = &dynamicLiterals_;
    distances_ = &dynamicDistances_;
}

void BuiltinInflate::blockStart() {
    last_ = bits(1) == 1;
    switch (bits(2)) {
        case 0: {
            // A stored block's length starts on a byte boundary, so the bits left of the current
            // byte are skipped.
            dropToByte();
            const unsigned length = static_cast<unsigned>(bits(16));
            // The length is followed by its complement: 5 must come with 0xfffa.
            if ((length ^ 0xffff) != static_cast<unsigned>(bits(16))) throw Broken{};
            storedLeft_ = length;
            part_ = Part::stored;
            return;
        }
        case 1:
            literals_ = &fixedCodes().first;
            distances_ = &fixedCodes().second;
            break;
        case 2: dynamicCodes(); break;
        default: throw Broken{};
    }
    part_ = Part::codes;
}

Inflater::Result BuiltinInflate::run() {
    using namespace deflate;
    for (;;) {
        begin();
        switch (part_) {
            case Part::header: {
                const int method = bits(8), flags = bits(8);
                // The two bytes together must be a multiple of 31, the method 8 and the window at
                // most 32 KB; 0x78 0x01 passes, as 30721 is 31 x 991.
                if (((method << 8) | flags) % 31 != 0 || (method & 0x0f) != 8 || (method >> 4) > 7) throw Broken{};
                // A preset dictionary: read its number, then refused.
                if ((flags & 0x20) != 0) {
                    bits(16);
                    bits(16);
                    throw Broken{};
                }
                part_ = Part::block;
                break;
            }
            case Part::block: blockStart(); break;
            case Part::stored:
                if (storedLeft_ == 0) {
                    part_ = last_ ? Part::trailer : Part::block;
                } else {
                    // Tested before byte(), so a full output takes no input.
                    if (room_ == 0) return Result::more;
                    put(static_cast<char>(byte()));
                    --storedLeft_;
                }
                break;
            case Part::codes: {
                if (copyLeft_ > 0) {
                    // Copied one byte at a time because source and target may overlap: distance 1
                    // repeats the last byte. When room runs out, copyLeft_ keeps the rest for the
                    // next call.
                    for (; copyLeft_ > 0 && room_ > 0; --copyLeft_) put(window_[(total_ - copyDistance_) & windowMask]);
                    if (copyLeft_ > 0) return Result::more;
                    break;
                }
                int symbol = decode(*literals_);
                // Handled before any test of room, so a block can end with the output full.
                if (symbol == endOfBlock) {
                    part_ = last_ ? Part::trailer : Part::block;
                    break;
                }
                if (symbol < 256) {
                    if (room_ == 0) {
                        // The symbol's bits are already taken; undoing them lets the next call
                        // read it again.
                        rewind();
                        return Result::more;
                    }
                    put(static_cast<char>(symbol));
                    break;
                }
                symbol -= 257;
                if (symbol >= 29) throw Broken{};
                const int length = lengthBase[symbol] + bits(lengthExtra[symbol]);
                const int d = decode(*distances_);
                if (d >= 30) throw Broken{};
                const auto distance = static_cast<std::size_t>(distanceBase[d] + bits(distanceExtra[d]));
                // A match cannot reach back before the first byte put out.
                if (distance > total_) throw Broken{};
                if (room_ == 0) {
                    rewind();
                    return Result::more;
                }
                // Only noted here. The next pass copies, after begin() has closed this unit, so
                // the match's codes are not read twice.
                copyLeft_ = length;
                copyDistance_ = distance;
                break;
            }
            case Part::trailer: {
                dropToByte();
                std::uint32_t check = 0;
                // The checksum is stored with its highest byte first, unlike the bit fields.
                for (int i = 0; i < 4; ++i) check = check << 8 | byte();
                part_ = Part::done;
                ended_ = check == (adlerB_ << 16 | adlerA_) ? Result::end : Result::wrongCheck;
                return ended_;
            }
            // Later calls get the same result again and read nothing.
            case Part::done: return ended_;
        }
    }
}

Inflater::Result BuiltinInflate::inflate(const char*& in, std::size_t& inSize, char*& out, std::size_t& room) {
    in_ = in;
    inSize_ = inSize;
    out_ = out;
    room_ = room;
    Result result = Result::more;
    try {
        result = run();
    } catch (const OutOfInput&) {
        // The result stays `more`. The undone unit's bytes still count as taken from the caller,
        // who must not pass them again.
        rewind();
    } catch (const Broken&) {
        // A broken stream stays broken for later calls.
        part_ = Part::done;
        ended_ = result = Result::broken;
    }
    in = in_;
    inSize = inSize_;
    out = out_;
    room = room_;
    return result;
}

}  // namespace record
