// Load and save of a host-sized GoZ file (one million vertices, quads with
// texture coordinates, polygroups and a per-vertex mask), next to one fread
// of the same bytes: the load should stay within a small factor of it.
#include "mesh/GoZMeshData.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 1000; // kSide * kSide vertices

// A grid of this side has (kSide - 1) squared quads, here 998001.
struct BenchFiles
{
    // Removes the folder with both files when the object is destroyed, so the paths are valid only
    // as long as it lives.
    QTemporaryDir dir;
    std::string input;
    std::string output;
    size_t bytes = 0;

    BenchFiles()
    {
        input = QDir(dir.path()).filePath("grid.goz").toStdString();
        output = QDir(dir.path()).filePath("saved.goz").toStdString();
        GoZMeshData d;
        d.text1 = "grid";
        d.vertexCount = kSide * kSide;
        d.vertices.reserve(size_t(3) * kSide * kSide);
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                d.vertices.insert(d.vertices.end(), {float(x), float(y), 0.01f * float((x * y) % 7)});
                // One value per vertex; x + y reaches 1998 at most, so the modulo changes nothing
                // at this grid size.
                d.values30002.push_back(uint16_t((x + y) % 65536));
            }
        }
        d.faceTag = 20001;
        d.uvTag = 25001;
        // Stops one short of the last row and column, because each quad also uses the next ones.
        for (int y = 0; y + 1 < kSide; ++y) {
            for (int x = 0; x + 1 < kSide; ++x) {
                const int v = y * kSide + x;
                // Corners run around the quad: the first one is 0, 1, 1001, 1000. The texture
                // coordinates below follow the same corner order, two floats per corner.
                d.faces.insert(d.faces.end(), {v, v + 1, v + 1 + kSide, v + kSide});
                const float u0 = float(x) / kSide, v0 = float(y) / kSide, s = 1.0f / kSide;
                d.uvs.insert(d.uvs.end(), {u0, v0, u0 + s, v0, u0 + s, v0 + s, u0, v0 + s});
                // Bands of 100 rows share a group; the last quad row, 998, falls into group 9.
                d.polygroups.push_back(int16_t(y / 100));
            }
        }
        d.faceCount = (kSide - 1) * (kSide - 1);
        if (!d.save(input.c_str()))
            std::fprintf(stderr, "cannot write the benchmark file\n");
        if (FILE* f = std::fopen(input.c_str(), "rb")) {
            // The size is taken from the file on disk so that the throughput figures count real
            // bytes; it stays 0 if the file cannot be opened.
            std::fseek(f, 0, SEEK_END);
            bytes = size_t(std::ftell(f));
            std::fclose(f);
        }
    }
};

BenchFiles& files()
{
    // Built on the first call and shared by the benchmarks, which call this before their timed
    // loops, so making the grid is not measured.
    static BenchFiles f;
    return f;
}

void BM_GoZLoad(benchmark::State& state)
{
    BenchFiles& f = files();
    for (auto _ : state) {
        // A fresh object each time, so that every load pays for its own allocations.
        GoZMeshData d;
        if (!d.load(f.input.c_str()))
            state.SkipWithError("load failed");
        // Keeps the compiler from dropping a load whose result is otherwise unused.
        benchmark::DoNotOptimize(d.vertices.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes));
}
BENCHMARK(BM_GoZLoad)->Unit(benchmark::kMillisecond);

void BM_GoZSave(benchmark::State& state)
{
    BenchFiles& f = files();
    GoZMeshData d;
    // Loaded once outside the timed loop, so only the saving is measured. The output path differs
    // from the input, which the other benchmarks still read.
    if (!d.load(f.input.c_str()))
        state.SkipWithError("load failed");
    for (auto _ : state) {
        if (!d.save(f.output.c_str()))
            state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes));
}
BENCHMARK(BM_GoZSave)->Unit(benchmark::kMillisecond);

// Peer: the same bytes in one fread into one buffer, the floor of any load.
void BM_GoZLoad_fread(benchmark::State& state)
{
    BenchFiles& f = files();
    for (auto _ : state) {
        // Allocated and zero-filled inside the timed loop, so that cost is part of this figure
        // too.
        std::vector<char> buffer(f.bytes);
        FILE* file = std::fopen(f.input.c_str(), "rb");
        // A short read counts as a failure, since it would make the time look too good.
        if (!file || std::fread(buffer.data(), 1, buffer.size(), file) != buffer.size())
            state.SkipWithError("fread failed");
        if (file)
            std::fclose(file);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes));
}
BENCHMARK(BM_GoZLoad_fread)->Unit(benchmark::kMillisecond);

} // namespace
