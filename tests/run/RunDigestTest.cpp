// Files whose update carries SHA-256 digests: verified by size, 8-bit checksum
// and digest; a digest that differs is a checksum error like any other.
#include "RunFixture.h"

#include <QCryptographicHash>
#include <QFile>

namespace veltoweb::test {
namespace {

QByteArray sha256(const QByteArray &b) { return QCryptographicHash::hash(b, QCryptographicHash::Sha256); }

// The same size and the same 8-bit sum as b, other bytes: two bytes moved by
// +1 and -1. Only the digest tells them apart.
QByteArray swapped(QByteArray b)
{
    b[10] = static_cast<char>(b[10] + 1);
    b[20] = static_cast<char>(b[20] - 1);
    return b;
}

FileEntry withDigest(FileEntry f, const QByteArray &good)
{
    f.digest = sha256(good);
    return f;
}

class RunDigestTest : public RunTest {
protected:
    bool handedOff() const { return QFile::exists(path("ELENCO.VRT")) || QFile::exists(path("LISTA")); }
};

TEST_F(RunDigestTest, FilesWithTheirDigestAreReceived)
{
    const QByteArray a = content(300000, 1), b = content(5, 2), empty;
    FileEntry fb = withDigest(fileFor("b.txt", b), b);
    fb.checksum = -1;  // the digest is checked even without an 8-bit checksum
    addUpdate(QStringLiteral("D"), QString(),
              {withDigest(fileFor("a.zip", a), a), fb, withDigest(fileFor("e.dat", empty), empty)});
    engine->attempts = {serve(a, 2, 100000), serve(b, 0), serve(empty, 0)};

    run();

    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(state().files.at(i).state, FileState::Received) << i;
    EXPECT_EQ(state().updates.at(1).state, UpdateState::Complete);
    EXPECT_TRUE(handedOff());
}

// A mirror that swaps a file for another of the same size and 8-bit sum.
TEST_F(RunDigestTest, SwappedFileIsAChecksumErrorAndNothingIsHandedOff)
{
    const QByteArray good = content(70000, 3), bad = swapped(good), other = content(900, 4);
    ASSERT_EQ(checksumOf(bad), checksumOf(good));
    FileEntry noSum = withDigest(fileFor("n.dat", other), other);
    noSum.checksum = -1;
    addUpdate(QStringLiteral("D"), QString(), {withDigest(fileFor("s.zip", good), good), noSum});
    engine->attempts = {serve(bad, 1), serve(swapped(other), 0)};

    run();

    EXPECT_EQ(state().files.at(1).state, FileState::ChecksumError);
    EXPECT_EQ(state().files.at(1).diskSize, good.size());
    EXPECT_EQ(state().files.at(2).state, FileState::ChecksumError);
    EXPECT_EQ(state().updates.at(1).state, UpdateState::Partial);
    EXPECT_EQ(result().state, UpdateState::Partial);
    ASSERT_EQ(state().resultFiles.size(), 2);
    EXPECT_EQ(state().resultFiles.at(1).state, FileState::ChecksumError);
    EXPECT_FALSE(handedOff());
    EXPECT_TRUE(ui->boxes.empty());
}

// Without digests the same swap passes, as it always did.
TEST_F(RunDigestTest, WithoutDigestsTheSwapStillPasses)
{
    const QByteArray good = content(70000, 3);
    addUpdate(QStringLiteral("D"), QString(), {fileFor("s.zip", good)});
    engine->attempts = {serve(swapped(good), 1)};

    run();

    EXPECT_EQ(state().files.at(1).state, FileState::Received);
    EXPECT_TRUE(handedOff());
}

// A failed attempt leaves other bytes in the file; the retry's file is the one checked.
TEST_F(RunDigestTest, RetriedFileIsCheckedAsTheLastAttemptWroteIt)
{
    const QByteArray good = content(4000, 5);
    addUpdate(QStringLiteral("D"), QString(), {withDigest(fileFor("r.zip", good), good)});
    EngineAttempt broken = serve(swapped(good), 3, 1000);
    broken.fails = true;
    engine->attempts = {broken, serve(good, 1)};
    ui->boxAnswers = {MsgAnswer::Yes};

    run();

    EXPECT_EQ(engine->trace(), QStringLiteral("open:0 read:0 bytes* error close:0 open:0 read:0 bytes* close:0"));
    EXPECT_EQ(state().files.at(1).state, FileState::Received);
    EXPECT_TRUE(handedOff());
}

}  // namespace
}  // namespace veltoweb::test
