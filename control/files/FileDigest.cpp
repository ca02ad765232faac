/*
 * Wraps libcrypto's EVP SHA-256 context in Sha256, whose failure flag sticks until result()
 * restarts it. ReadContentSums feeds the 8-bit sum and the digest from the same blocks ReadBlocks
 * delivers, so the file is read only once.
 */
#include "files/FileDigest.h"

#include "files/Checksum.h"
#include "files/FolderFiles.h"

#include <openssl/evp.h>
#include <unistd.h>

namespace veltoweb {

Sha256::Sha256() : ctx_(EVP_MD_CTX_new())
{
    start();
}

Sha256::~Sha256()
{
    EVP_MD_CTX_free(ctx_);
}

void Sha256::start()
{
    // A context that could not be allocated fails every start, so result() stays empty.
    failed_ = ctx_ == nullptr || EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr) != 1;
}

void Sha256::add(const unsigned char *p, size_t n)
{
    if (!failed_ && EVP_DigestUpdate(ctx_, p, n) != 1)
        failed_ = true;
}

QByteArray Sha256::result()
{
    QByteArray out(EVP_MAX_MD_SIZE, '\0');
    unsigned int size = 0;
    // Any size other than 32 counts as a failure.
    if (failed_ || EVP_DigestFinal_ex(ctx_, reinterpret_cast<unsigned char *>(out.data()), &size) != 1 || size != 32)
        out.clear();
    else
        out.resize(32);
    // Restarting lets the same object digest the next file.
    start();
    return out;
}

std::optional<ContentSums> ReadContentSums(int fd)
{
    ContentSums sums;
    Sha256 sha;
    uint64_t total = 0;
    const bool read = ReadBlocks(fd, [&](const unsigned char *p, size_t n) {
        total += ByteSum(p, n);
        sha.add(p, n);
        sums.bytes += static_cast<int64_t>(n);
    });
    // Only the low 8 bits of the 64-bit total are kept: bytes 200 and 100 give 300, and 300 & 0xFF
    // = 44.
    sums.sum = static_cast<int32_t>(total & 0xFF);
    sums.sha256 = sha.result();
    // A failed read gives nothing, even when the digest of the part read succeeded.
    if (!read || sums.sha256.isEmpty())
        return std::nullopt;
    return sums;
}

std::optional<ContentSums> ReadContentSums(const QString &path)
{
    int fd = -1;
    if (OpenFolderFile(path, FolderFileMode::Read, fd) != 0)
        return std::nullopt;
    std::optional<ContentSums> sums = ReadContentSums(fd);
    ::close(fd);
    return sums;
}

}  // namespace veltoweb
