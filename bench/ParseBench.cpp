// ParseUpdateList over the largest list the counters allow: 32767 files; and
// the check of the same list's signature, which comes before the parse.
#include "lists/ListParser.h"
#include "lists/ListSignature.h"
#include "SessionState.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kFiles = 32767;
constexpr int kFilesPerUpdate = 100;

// "xxx" then updates of up to 100 file items each, as the vendor's site writes them.
QString BigUpdateList()
{
    QString list = QStringLiteral("UL=");
    int file = 0;
    for (int u = 1; file < kFiles; ++u) {
        list += QStringLiteral("Aggiornamento %1#agg/%1#%2#Note dell'aggiornamento %1#").arg(u).arg(4096 * u);
        for (int i = 0; i < kFilesPerUpdate && file < kFiles; ++i, ++file)
            list += QStringLiteral("FILE%1.DAT %2 %3 P TAG%4 Descrizione del file numero %1#")
                        .arg(file, 5, 10, QLatin1Char('0'))
                        .arg(1000 + file * 37)
                        .arg(file % 256)
                        .arg(file % 1000, 3, 10, QLatin1Char('0'));
        list += QLatin1Char('@');
    }
    return list;
}

void BM_ParseUpdateList(benchmark::State &state)
{
    veltoweb::SessionState s;
    s.uList = BigUpdateList();
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the loop variable is the library's idiom
        veltoweb::ParseUpdateList(s);
        benchmark::DoNotOptimize(s.files.size());
    }
    if (s.files.size() != kFiles)
        state.SkipWithError("the list did not parse to 32767 files");
    state.counters["files"] = s.files.size();
    state.SetBytesProcessed(state.iterations() * s.uList.size() * 2);
}

// VerifyListSignature of the same list signed: its text as UTF-8 and one
// Ed25519 verification over those bytes.
void BM_VerifyUpdateList(benchmark::State &state)
{
    const veltoweb::ListSigningKey key = veltoweb::GenerateListKey();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString list = veltoweb::SignUpdateList(BigUpdateList(), key.privatePem, 1, now.addDays(1));
    const veltoweb::ListKeys keys = veltoweb::ReadListKeys({key.publicKey});
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the loop variable is the library's idiom
        const veltoweb::ListSignature s = veltoweb::VerifyListSignature(list, keys, true, now);
        benchmark::DoNotOptimize(s.serial);
    }
    state.SetBytesProcessed(state.iterations() * list.size() * 2);
}

}  // namespace

BENCHMARK(BM_ParseUpdateList)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_VerifyUpdateList)->Unit(benchmark::kMillisecond)->MinTime(0.5);

BENCHMARK_MAIN();
