#include "hall/digest.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>
#include <stdexcept>

namespace hall {

namespace {
std::string hexOf(const unsigned char* digest, unsigned int length) {
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}
}  // namespace

void prepareDigests() {
    if (OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) != 1) throw std::runtime_error("SHA-256 failed");
    sha256Hex("");
}

std::string sha256Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    return hexOf(digest, length);
}

std::string digestBytes(const std::string& hex) {
    const auto digit = [&](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        throw std::invalid_argument("not a digest: " + hex.substr(0, 64));
    };
    if (hex.size() != 64) throw std::invalid_argument("not a digest: " + hex.substr(0, 64));
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) bytes += static_cast<char>(digit(hex[i]) * 16 + digit(hex[i + 1]));
    return bytes;
}

std::string digestHex(const std::string& bytes) {
    if (bytes.size() != 32) throw std::invalid_argument("not a stored digest");
    return hexOf(reinterpret_cast<const unsigned char*>(bytes.data()), 32);
}

struct Sha256::Context {
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(md); }

    void update(const unsigned char* bytes, std::size_t size) {
        if (EVP_DigestUpdate(md, bytes, size) != 1) throw std::runtime_error("SHA-256 failed");
    }
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
    // The context is already owned by context_ here, so a throw still frees it.
    if (context_->md == nullptr || EVP_DigestInit_ex(context_->md, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
}

Sha256::~Sha256() = default;

void Sha256::flush() {
    context_->update(pending_, used_);
    used_ = 0;
}

Sha256& Sha256::add(const std::string& bytes) {
    add(static_cast<std::int64_t>(bytes.size()));
    if (used_ + bytes.size() > sizeof pending_) flush();
    if (bytes.size() > sizeof pending_) {
        context_->update(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        return *this;
    }
    std::memcpy(pending_ + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
    return *this;
}

std::string Sha256::hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    flush();
    if (EVP_DigestFinal_ex(context_->md, digest, &length) != 1) throw std::runtime_error("SHA-256 failed");
    return hexOf(digest, length);
}

}  // namespace hall
