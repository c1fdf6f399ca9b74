// The random source: uniform reals in [0, 1). Seeding mixes the clock into the
// state and never resets it, so two draws within one clock tick still differ.
#pragma once

#include <cstdint>

namespace platform {

class Random {
public:
    void mix(std::uint64_t value);
    double next();

private:
    std::uint64_t state_ = 0x853c49e6748fea9bULL;
};

}  // namespace platform
