#pragma once
// The layout's random source: SplitMix64, so a seed gives the same jitter on every machine and
// with every standard library (std::uniform_real_distribution does not promise that), and the
// same collection is drawn the same way twice.
#include <cstdint>

class QBGraphRandom {
public:
    static constexpr std::uint64_t kDefaultSeed = 0x9b1f3c5e7a2d4086ull;

    explicit QBGraphRandom(std::uint64_t seed = kDefaultSeed) : state_(seed) {}

    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    // Uniform in [low, high], from the top 24 bits: every value is a float exactly.
    float uniform(float low, float high) {
        const float unit = static_cast<float>(next() >> 40) / static_cast<float>(1u << 24);
        return low + (high - low) * unit;
    }

private:
    std::uint64_t state_;
};
