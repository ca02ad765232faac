// The 8-bit additive checksum of a file on disk.
#include "files/Checksum.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace veltoweb {
namespace {

class ChecksumTest : public ::testing::Test {
protected:
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString p = dir.path() + QLatin1Char('/') + name;
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return p;
    }

    // The sum modulo 256 the slow way.
    static int32_t reference(const QByteArray &bytes)
    {
        int sum = 0;
        for (char c : bytes)
            sum = (sum + static_cast<unsigned char>(c)) & 0xFF;
        return sum;
    }

    // Bytes whose sum is not a multiple of 256 at any of the block sizes used below.
    static QByteArray bytesOf(int size)
    {
        QByteArray b(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            b[i] = static_cast<char>(0xF0 + (i * 37 % 13));
        return b;
    }

    QTemporaryDir dir;
};

TEST_F(ChecksumTest, SmallFiles)
{
    EXPECT_EQ(FileChecksum(write("empty", {})), 0);
    EXPECT_EQ(FileChecksum(write("abc", "abc")), 38);
    EXPECT_EQ(FileChecksum(write("ff", QByteArray(2, '\xFF'))), 254);  // 510 mod 256: bytes are unsigned
}

TEST_F(ChecksumTest, BlockBoundaries)
{
    for (int size : {63, 64, 65, 16383, 16384, 16385, 3 * 16384 + 100, 262143, 262144, 262144 + 16385, 1 << 20}) {
        const QByteArray b = bytesOf(size);
        EXPECT_EQ(FileChecksum(write(QString::number(size), b)), reference(b)) << size;
    }
}

TEST_F(ChecksumTest, UnreadablePathGivesMinusOneAndCreatesNothing)
{
    const QString missing = dir.path() + QStringLiteral("/missing.bin");
    EXPECT_EQ(FileChecksum(missing), -1);
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_EQ(FileChecksum(dir.path() + QStringLiteral("/no/such/dir/f")), -1);
    EXPECT_EQ(FileChecksum(dir.path()), -1);  // a folder reads as a failure
    EXPECT_EQ(FileChecksum(QString()), -1);
}

}  // namespace
}  // namespace veltoweb
