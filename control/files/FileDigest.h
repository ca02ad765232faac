// SHA-256 through OpenSSL's libcrypto, and the sums of a file read once: its
// 8-bit checksum and its SHA-256 from the same blocks.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>

struct evp_md_ctx_st;

namespace veltoweb {

// An incremental SHA-256. A failure of the library is kept and makes result()
// empty, so a digest that could not be computed never matches one.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;

    // Adds n bytes.
    void add(const unsigned char *p, size_t n);
    // The digest of the bytes added (32 bytes), empty after any failure; starts over.
    QByteArray result();

private:
    void start();

    evp_md_ctx_st *ctx_ = nullptr;
    bool failed_ = false;
};

// What one read of a whole file gives.
struct ContentSums {
    int64_t bytes = 0;    // bytes read
    int32_t sum = 0;      // 8-bit checksum (0..255), as FileChecksum gives it
    QByteArray sha256;    // 32 bytes
};

// Reads the plain file at path once (a link is not followed, as FileChecksum);
// nothing when it cannot be opened or read or the digest cannot be computed.
// Never throws.
std::optional<ContentSums> ReadContentSums(const QString &path);
// The same over an open descriptor, from its offset to its end; fd stays open.
std::optional<ContentSums> ReadContentSums(int fd);

}  // namespace veltoweb
