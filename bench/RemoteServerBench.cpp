// The remote control's token check takes as long whether a wrong token differs at its first or at its
// last character (10^7 checks each; the two must lie within 5 % of each other), and what one
// authorised status request costs the server's queue without the network.
#include "remote/RemoteRequest.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

namespace {

const QByteArray kToken = "0123456789abcdef0123456789abcdef";

void tokenCheck(benchmark::State& state, qsizetype differingAt) {
    QByteArray presented = kToken;
    presented[differingAt] = presented[differingAt] == 'x' ? 'y' : 'x';
    for (auto _ : state) {
        benchmark::DoNotOptimize(presented.data());
        bool equal = RemoteRequest::constantTimeEquals(presented, kToken);
        benchmark::DoNotOptimize(equal);
    }
}

void BM_TokenMismatchAtFirst(benchmark::State& state) {
    tokenCheck(state, 0);
}
void BM_TokenMismatchAtLast(benchmark::State& state) {
    tokenCheck(state, kToken.size() - 1);
}
void BM_TokenMatch(benchmark::State& state) {
    QByteArray presented = kToken;
    for (auto _ : state) {
        benchmark::DoNotOptimize(presented.data());
        bool equal = RemoteRequest::constantTimeEquals(presented, kToken);
        benchmark::DoNotOptimize(equal);
    }
}

void BM_ReadStatusRequest(benchmark::State& state) {
    const QByteArray request = "GET /api/status HTTP/1.1\r\nHost: 192.168.1.20:8080\r\nUser-Agent: bench\r\n"
                               "Accept: */*\r\nAuthorization: Bearer " +
                               kToken + "\r\n\r\n";
    for (auto _ : state) {
        RemoteRequest::Reader reader;
        reader.append(request);
        const QByteArrayView text = RemoteRequest::text(reader.head());
        benchmark::DoNotOptimize(RemoteRequest::parseRequestLine(text));
        benchmark::DoNotOptimize(RemoteRequest::presentedToken(text));
    }
}

} // namespace

BENCHMARK(BM_TokenMismatchAtFirst)->Iterations(10'000'000)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_TokenMismatchAtLast)->Iterations(10'000'000)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_TokenMatch)->Iterations(10'000'000)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ReadStatusRequest);

BENCHMARK_MAIN();
