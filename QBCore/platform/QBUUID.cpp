#include "QBCore/platform/QBUUID.hpp"

#include <openssl/rand.h>
#include <pthread.h>

#include <array>
#include <atomic>
#include <cstring>

#include <random>
#include <stdexcept>

namespace {

std::atomic<unsigned> forkGeneration{0};

// Ids are cut from a block of the system generator's bytes, one call for 32 ids instead of one
// per id (a build makes tens of thousands). A forked child starts a block of its own, so parent
// and child never hand out the same id.
bool randomBytes(std::uint8_t* out, std::size_t count) {
    static const int registered = pthread_atfork(nullptr, nullptr, [] { forkGeneration.fetch_add(1); });
    (void)registered;
    struct Block {
        std::array<std::uint8_t, 512> bytes{};
        std::size_t used = 512;
        unsigned generation = 0;
    };
    thread_local Block block;
    const unsigned generation = forkGeneration.load();
    if (block.generation != generation || block.used + count > block.bytes.size()) {
        if (RAND_bytes(block.bytes.data(), static_cast<int>(block.bytes.size())) != 1) return false;
        block.used = 0;
        block.generation = generation;
    }
    std::memcpy(out, block.bytes.data() + block.used, count);
    block.used += count;
    return true;
}

}  // namespace

QBUUID QBUUID::random() {
    QBUUID u;
    if (!randomBytes(u.bytes.data(), u.bytes.size())) {
        // The system generator failing is exceptional; fall back rather than hand out a nil id.
        static thread_local std::mt19937_64 gen{std::random_device{}()};
        for (auto& b : u.bytes) b = static_cast<std::uint8_t>(gen());
    }
    u.bytes[6] = static_cast<std::uint8_t>((u.bytes[6] & 0x0F) | 0x40);
    u.bytes[8] = static_cast<std::uint8_t>((u.bytes[8] & 0x3F) | 0x80);
    return u;
}

static int hexValue(char c) {
    static constexpr auto kTable = [] {
        std::array<std::int8_t, 256> t{};
        t.fill(-1);
        for (int i = 0; i < 10; ++i) t['0' + i] = static_cast<std::int8_t>(i);
        for (int i = 0; i < 6; ++i) t['a' + i] = t['A' + i] = static_cast<std::int8_t>(10 + i);
        return t;
    }();
    return kTable[static_cast<unsigned char>(c)];
}

std::optional<QBUUID> QBUUID::parse(std::string_view text) {
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') return std::nullopt;
    // Where each byte's two digits start; a long note's front matter holds thousands of ids.
    static constexpr std::uint8_t kDigits[16] = {0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34};
    QBUUID u;
    int bad = 0;
    for (int byte = 0; byte < 16; ++byte) {
        const int hi = hexValue(text[kDigits[byte]]), lo = hexValue(text[kDigits[byte] + 1]);
        bad |= hi | lo;
        u.bytes[byte] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    if (bad < 0) return std::nullopt;
    return u;
}

std::string QBUUID::string() const {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 0xF]);
    }
    return out;
}

bool QBUUID::isNil() const {
    for (auto b : bytes)
        if (b) return false;
    return true;
}
