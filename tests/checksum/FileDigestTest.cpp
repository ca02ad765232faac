// The sums of a file read once (8-bit checksum and SHA-256), and the follower
// that reads a file while it is being written.
#include "files/Checksum.h"
#include "files/ContentCheck.h"
#include "files/FileDigest.h"
#include "files/FileFollower.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace veltoweb {
namespace {

using namespace std::chrono_literals;

QByteArray sha256(const QByteArray &b) { return QCryptographicHash::hash(b, QCryptographicHash::Sha256); }

QByteArray bytesOf(int size, int seed)
{
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        b[i] = static_cast<char>((i * 131 + seed * 7 + i / 977) & 0xFF);
    return b;
}

// Appends to a file with write(2), as the engine does.
class Writer {
public:
    explicit Writer(const QString &path, bool truncate = true)
        : fd_(::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | (truncate ? O_TRUNC : 0), 0644))
    {
        EXPECT_GE(fd_, 0);
    }
    ~Writer() { ::close(fd_); }
    void write(const QByteArray &b) { ASSERT_EQ(::write(fd_, b.constData(), size_t(b.size())), b.size()); }
    void truncate() { ASSERT_EQ(::ftruncate(fd_, 0), 0); ::lseek(fd_, 0, SEEK_SET); }

private:
    int fd_;
};

class FileDigestTest : public ::testing::Test {
protected:
    QString path(const QString &name) const { return dir.path() + QLatin1Char('/') + name; }
    QString write(const QString &name, const QByteArray &bytes)
    {
        Writer(path(name)).write(bytes);
        return path(name);
    }
    // The follower's answer is either nothing (read afresh) or right: never the sums of other bytes.
    static ::testing::AssertionResult noneOrSumsOf(const std::optional<ContentSums> &got, const QByteArray &bytes)
    {
        if (!got || (got->bytes == bytes.size() && got->sha256 == sha256(bytes)))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "sums of " << got->bytes << " other bytes";
    }
    static void expectSumsOf(const std::optional<ContentSums> &got, const QByteArray &bytes)
    {
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->bytes, bytes.size());
        EXPECT_EQ(got->sha256, sha256(bytes));
        int sum = 0;
        for (char c : bytes)
            sum = (sum + static_cast<unsigned char>(c)) & 0xFF;
        EXPECT_EQ(got->sum, sum);
    }

    QTemporaryDir dir;
};

TEST_F(FileDigestTest, OneReadGivesTheChecksumAndTheDigest)
{
    const std::optional<ContentSums> abc = ReadContentSums(write("abc", "abc"));
    ASSERT_TRUE(abc.has_value());
    EXPECT_EQ(abc->sum, 38);
    EXPECT_EQ(abc->sha256.toHex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    expectSumsOf(ReadContentSums(write("empty", {})), {});
    // Across the read buffer's blocks; the sum is FileChecksum's.
    for (int size : {256 * 1024, 256 * 1024 + 1, 3 * 1000 * 1000}) {
        const QByteArray b = bytesOf(size, size);
        const QString p = write(QStringLiteral("f%1").arg(size), b);
        expectSumsOf(ReadContentSums(p), b);
        EXPECT_EQ(ReadContentSums(p)->sum, FileChecksum(p));
    }
    // Only a plain file, as FileChecksum.
    ASSERT_TRUE(QFile::link(path("abc"), path("link")));
    EXPECT_FALSE(ReadContentSums(path("link")).has_value());
    EXPECT_FALSE(ReadContentSums(path("missing")).has_value());
    EXPECT_FALSE(QFile::exists(path("missing")));
}

TEST_F(FileDigestTest, FollowerReadsAFileThatGrowsInPieces)
{
    const QByteArray all = bytesOf(2 * 1000 * 1000 + 17, 1);
    Writer w(path("grow"));
    FileFollower follower;
    follower.follow(path("grow"), true);
    for (qsizetype at = 0; at < all.size();) {
        const qsizetype n = std::min<qsizetype>(all.size() - at, 100003 + at % 7);
        w.write(all.mid(at, n));
        at += n;
        std::this_thread::sleep_for(2ms);
    }
    expectSumsOf(follower.finish(path("grow")), all);
    // One finish per follow.
    EXPECT_FALSE(follower.finish(path("grow")).has_value());
}

TEST_F(FileDigestTest, FollowerWithoutDigestGivesTheChecksumAlone)
{
    const QByteArray all = bytesOf(1500 * 1000 + 3, 7);
    Writer w(path("sum"));
    FileFollower follower;
    follower.follow(path("sum"), false);
    w.write(all.left(700000));
    std::this_thread::sleep_for(5ms);
    w.write(all.mid(700000));
    const std::optional<ContentSums> got = follower.finish(path("sum"));
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->bytes, all.size());
    EXPECT_EQ(got->sum, FileChecksum(path("sum")));
    EXPECT_TRUE(got->sha256.isEmpty());
}

// A large copy with a checksum alone is summed while it is written; what
// decides is still the file at the path when it is checked.
TEST_F(FileDigestTest, CheckOfAFollowedCopyJudgesTheFileAtThePath)
{
    const int size = int(ContentCheck::kFollowChecksumFrom) + 4096;
    const QByteArray good = bytesOf(size, 8);
    QByteArray other = good;
    other[size / 2] = char(other[size / 2] + 1);  // the same size, one byte more in the sum
    FileEntry f;
    f.name = QStringLiteral("BIG.BIN");
    f.size = size;
    f.checksum = FileChecksum(write("model", good));
    ASSERT_NE(f.checksum, FileChecksum(write("model2", other)));
    struct Case {
        const char *what;
        bool swapped;    // replaced by other bytes of the same size after it was written
        int checksum;    // listed checksum
        bool content;
    } const cases[] = {
        {"written and listed alike", false, f.checksum, true},
        {"listed with another checksum", false, (f.checksum + 1) & 0xFF, false},
        {"swapped for other bytes after the follow", true, f.checksum, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ContentCheck check;
        FileEntry e = f;
        e.checksum = c.checksum;
        {
            Writer w(path("BIG.BIN"));
            check.attemptOpened(e, path("BIG.BIN"));
            w.write(good);
        }
        if (c.swapped) {
            write("swap", other);
            ASSERT_EQ(::rename(QFile::encodeName(path("swap")).constData(), QFile::encodeName(path("BIG.BIN")).constData()), 0);
        }
        const ContentCheck::Verdict v = check.verify(e, path("BIG.BIN"));
        EXPECT_EQ(v.size, size);
        EXPECT_EQ(v.content, c.content);
    }
}

TEST_F(FileDigestTest, FollowerStartsAgainWithANewAttempt)
{
    const QByteArray first = bytesOf(600000, 2), second = bytesOf(400000, 3);
    Writer w(path("f"));
    FileFollower follower;
    follower.follow(path("f"), true);
    w.write(first);
    std::this_thread::sleep_for(20ms);
    // The next attempt empties the file, then the follow starts again from offset 0.
    w.truncate();
    follower.follow(path("f"), true);
    w.write(second);
    expectSumsOf(follower.finish(path("f")), second);
}

TEST_F(FileDigestTest, FileChangedUnderTheFollowerIsNeverTakenForGood)
{
    const QByteArray first = bytesOf(900000, 4), shorter = bytesOf(300000, 5), other = bytesOf(900000, 6);
    {
        // Cut and written again by someone else while followed.
        Writer w(path("cut"));
        FileFollower follower;
        follower.follow(path("cut"), true);
        w.write(first);
        std::this_thread::sleep_for(50ms);
        w.truncate();
        w.write(shorter);
        EXPECT_TRUE(noneOrSumsOf(follower.finish(path("cut")), shorter));
    }
    {
        // Replaced by another file of the same size.
        write("swap", first);
        FileFollower follower;
        follower.follow(path("swap"), true);
        std::this_thread::sleep_for(50ms);
        write("other", other);
        ASSERT_EQ(::rename(QFile::encodeName(path("other")).constData(), QFile::encodeName(path("swap")).constData()), 0);
        EXPECT_TRUE(noneOrSumsOf(follower.finish(path("swap")), other));
    }
    {
        // A link or a missing file is not followed.
        write("target", first);
        ASSERT_TRUE(QFile::link(path("target"), path("link")));
        FileFollower follower;
        follower.follow(path("link"), true);
        EXPECT_FALSE(follower.finish(path("link")).has_value());
        follower.follow(path("missing"), true);
        EXPECT_FALSE(follower.finish(path("missing")).has_value());
    }
}

TEST_F(FileDigestTest, FinishAnswersOnlyForTheFileFollowed)
{
    write("a", "abc");
    FileFollower follower;
    EXPECT_FALSE(follower.finish(path("a")).has_value());  // nothing followed (no thread either)
    follower.follow(path("a"), true);
    EXPECT_FALSE(follower.finish(path("b")).has_value());
    expectSumsOf(follower.finish(path("a")), "abc");
    // Dropped while following: the destructor ends the thread.
    follower.follow(path("a"), true);
}

}  // namespace
}  // namespace veltoweb
