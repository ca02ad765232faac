// ParseUpdateList over the largest list the counters allow: 32767 files.
#include "ListParser.h"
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
    for (auto _ : state) {
        veltoweb::ParseUpdateList(s);
        benchmark::DoNotOptimize(s.files.size());
    }
    if (s.fileIndex != kFiles)
        state.SkipWithError("the list did not parse to 32767 files");
    state.counters["files"] = s.fileIndex;
    state.SetBytesProcessed(state.iterations() * s.uList.size() * 2);
}

}  // namespace

BENCHMARK(BM_ParseUpdateList)->Unit(benchmark::kMillisecond)->MinTime(0.5);

BENCHMARK_MAIN();
