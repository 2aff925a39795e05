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
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<QBUUID> QBUUID::parse(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    QBUUID u;
    int byte = 0;
    for (std::size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        int hi = hexValue(text[i]), lo = hexValue(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        u.bytes[byte++] = static_cast<std::uint8_t>(hi * 16 + lo);
        i += 2;
    }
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
