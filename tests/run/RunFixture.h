// Shared set-up for the download-run tests: a fresh session with one site and
// the default low-speed values, the scripted engine installed, a scripted
// progress window on the fake clock, and helpers to build updates and files.
#pragma once

#include "run/DownloadRun.h"
#include "Engine.h"
#include "Scripted.h"
#include "ScriptedEngine.h"
#include "ScriptedProgressView.h"
#include "SessionTables.h"

#include <QStringList>
#include <memory>
#include <vector>

namespace veltoweb::test {

class RunTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        engine = installEngine<ScriptedEngine>();
        view = std::make_unique<ScriptedProgressView>(*clock, engine);
        SessionState &s = state();
        s.downloadPath = dir.path();
        s.lowSpeedDelay = 60;
        s.lowSpeedMin = 500;
        s.lowSpeedFraction = 0.65f;
        setSites({QStringLiteral("http://one.example/agg")});
    }

    void TearDown() override
    {
        view.reset();
        engine = nullptr;
        CoreTest::TearDown();
    }

    void setSites(const QStringList &urls)
    {
        SessionState &s = state();
        s.sites.clear();
        for (const QString &u : urls)
            s.sites.append(SiteEntry{u, u});
        s.curSite = 1;
    }

    // Appends an update with its files and makes it the current one; returns its index.
    int addUpdate(const QString &name, const QString &subDir, const std::vector<FileEntry> &files,
                  int32_t goodSpeed = 1000000)
    {
        UpdateEntry u;
        u.name = name;
        u.dir = subDir;
        u.goodSpeed = goodSpeed;
        current = AddUpdate(state(), u, files);
        return current;
    }

    // Deterministic content of n bytes.
    static QByteArray content(int n, int seed = 7)
    {
        QByteArray b(n, '\0');
        for (int i = 0; i < n; ++i)
            b[i] = static_cast<char>((i * 31 + seed) & 0xFF);
        return b;
    }

    static int checksumOf(const QByteArray &b)
    {
        int sum = 0;
        for (char c : b)
            sum = (sum + static_cast<unsigned char>(c)) % 256;
        return sum;
    }

    // A file entry expecting body: its size and (unless withChecksum is false) its checksum.
    static FileEntry fileFor(const QString &name, const QByteArray &body, bool withChecksum = true)
    {
        FileEntry f;
        f.name = name;
        f.kind = QStringLiteral("P");
        f.tag = QStringLiteral("TAG001");
        f.descr = QStringLiteral("Descrizione ") + name;
        f.size = static_cast<int32_t>(body.size());
        f.checksum = withChecksum ? checksumOf(body) : -1;
        return f;
    }

    // A transfer that delivers body after secs seconds, reporting rate bytes per second meanwhile.
    static EngineAttempt serve(const QByteArray &body, double secs = 0, int32_t rate = 0)
    {
        EngineAttempt a;
        a.body = body;
        a.endAfter = secs;
        a.bytesPerSec = rate;
        return a;
    }

    // Runs the current update (the one added last).
    void run() { DownloadRun(state(), current, *ui).perform(*view); }

    UpdateEntry &result(int i = 1) { return state().results.at(i); }

    ScriptedEngine *engine = nullptr;
    std::unique_ptr<ScriptedProgressView> view;
    int current = 0;  // the update run() runs
};

}  // namespace veltoweb::test
