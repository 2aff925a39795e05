#include "QBCore/platform/QBDigest.hpp"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <stdexcept>
#include <string>

static std::string hexPrefix(const unsigned char* digest, int count) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(static_cast<std::size_t>(count) * 2);
    for (int i = 0; i < count; ++i) {
        out.push_back(digits[digest[i] >> 4]);
        out.push_back(digits[digest[i] & 0xF]);
    }
    return out;
}

namespace {

// SHA256() and SHA1() look the algorithm up again on every call, which costs more than hashing
// a task line; each thread keeps its algorithms and a context instead.
class Hasher {
public:
    explicit Hasher(const char* algorithm) : md_(EVP_MD_fetch(nullptr, algorithm, nullptr)), ctx_(EVP_MD_CTX_new()) {
        if (!md_ || !ctx_) throw std::runtime_error(std::string("OpenSSL has no ") + algorithm);
    }
    ~Hasher() {
        EVP_MD_CTX_free(ctx_);
        EVP_MD_free(md_);
    }
    Hasher(const Hasher&) = delete;
    Hasher& operator=(const Hasher&) = delete;

    void digest(std::string_view bytes, unsigned char* out) {
        unsigned int length = 0;
        if (EVP_DigestInit_ex(ctx_, md_, nullptr) != 1 || EVP_DigestUpdate(ctx_, bytes.data(), bytes.size()) != 1 ||
            EVP_DigestFinal_ex(ctx_, out, &length) != 1)
            throw std::runtime_error("OpenSSL could not compute a digest");
    }

private:
    EVP_MD* md_;
    EVP_MD_CTX* ctx_;
};

}  // namespace

std::string QBDigest::content(std::string_view bytes) {
    thread_local Hasher sha256("SHA256");
    unsigned char d[SHA256_DIGEST_LENGTH];
    sha256.digest(bytes, d);
    return hexPrefix(d, 8);
}

std::future<std::string> QBDigest::contentMeanwhile(std::string_view bytes) {
    // Below this a thread costs about what the digest does.
    constexpr std::size_t kWorthAThread = 256 * 1024;
    return std::async(bytes.size() >= kWorthAThread ? std::launch::async : std::launch::deferred, [bytes] { return content(bytes); });
}

std::string QBDigest::task(std::string_view bytes) {
    thread_local Hasher sha1("SHA1");
    unsigned char d[SHA_DIGEST_LENGTH];
    sha1.digest(bytes, d);
    return hexPrefix(d, 4);
}
