// The random source: splitmix64 steps over a state that seeding only stirs.
#include "platform/random.h"

namespace platform {

static std::uint64_t splitmix(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

void Random::mix(std::uint64_t value) {
    state_ ^= value * 0xd1342543de82ef95ULL;
    splitmix(state_);
}

double Random::next() { return static_cast<double>(splitmix(state_) >> 11) * 0x1.0p-53; }

}  // namespace platform
