// OBJ import of a one-million-vertex grid (quads with texture coordinates and
// a few polygroups): the parallel import against the sequential reader, and
// both against one fread of the same bytes, the floor of any load.
#include "mesh/ObjFileImportParallel.h"
#include "mesh/ObjReader.h"
#include "mesh/ObjWriter.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

// Writes one synthetic grid to a temporary file and times three ways of reading it back. The file
// is made on the first call of file(), which each benchmark makes before its loop, so generation
// is never timed. The two importers fill a new ObjMesh per iteration and check its vertex count,
// while the fread benchmark only fills a byte buffer. All three report throughput from the same
// file size, so their rates compare directly.
constexpr int kSide = 1000; // kSide * kSide vertices

struct ObjMesh
{
    QVector<QVector3D> vertices;
    QVector<QVector2D> texCoords;
    QVector<int> corners;
    QVector<int> texCorners;
    // Face f has its corners from starts[f] on; the generator adds a closing entry, so there is
    // one more start than faces.
    QVector<int> starts;
    QVector<int> sizes;
    QVector<int> polygroups;
    QVector<QString> polygroupNames;
    QVector<int> materials;
    QVector<QString> materialNames;
    QString library;
    QString error;
};

struct BenchFile
{
    // Deletes the directory with the file when destroyed, so it must live as long as the
    // benchmarks read path.
    QTemporaryDir dir;
    QString path;
    qint64 bytes = 0;

    BenchFile()
    {
        path = QDir(dir.path()).filePath("grid.obj");
        ObjMesh m;
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                m.vertices.append(QVector3D(float(x), float(y), 0.01f * float((x * y) % 7)));
                m.texCoords.append(QVector2D(float(x) / kSide, float(y) / kSide));
            }
        }
        for (int g = 0; g < 10; ++g)
            m.polygroupNames.append(QString("group%1").arg(g));
        // Stops one short of the side, as a quad needs a next row and column: 999 * 999 faces.
        for (int y = 0; y + 1 < kSide; ++y) {
            for (int x = 0; x + 1 < kSide; ++x) {
                const int v = y * kSide + x;
                // Taken before the corners are appended, so it is the offset of this face's first
                // corner.
                m.starts.append(m.corners.size());
                // Goes round the cell: x = 2, y = 1 gives v = 1002 and corners 1002, 1003, 2003,
                // 2002.
                m.corners << v << v + 1 << v + 1 + kSide << v + kSide;
                m.texCorners << v << v + 1 << v + 1 + kSide << v + kSide;
                m.sizes.append(4);
                // Bands of 100 rows; y ends at 998, so the groups run from 0 to 9 and match the
                // ten names.
                m.polygroups.append(y / 100);
                m.materials.append(-1);
            }
        }
        m.starts.append(m.corners.size());
        if (!writeObjFile(path, m.vertices, m.texCoords, {}, m.corners, m.texCorners, m.starts, m.sizes, m.polygroups,
                          m.polygroupNames, m.materials, m.materialNames, m.library, true, false, m.error))
            std::fprintf(stderr, "cannot write the benchmark file\n");
        // Read after writing; it sizes the fread buffer and the throughput figures.
        bytes = QFileInfo(path).size();
    }
};

BenchFile& file()
{
    // Built once, on first use, and destroyed at program exit.
    static BenchFile f;
    return f;
}

void BM_ObjReadSequential(benchmark::State& state)
{
    BenchFile& f = file();
    for (auto _ : state) {
        // A new mesh each time keeps arrays from an earlier read from being reused; its allocation
        // and release are timed too.
        ObjMesh m;
        if (!readObjFile(f.path, m.vertices, m.texCoords, m.corners, m.texCorners, m.starts, m.sizes, m.polygroups,
                         m.polygroupNames, m.materials, m.materialNames, m.library, m.error, false)
            || m.vertices.size() != kSide * kSide)
            state.SkipWithError("sequential read failed");
        benchmark::DoNotOptimize(m.vertices.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * f.bytes);
}
BENCHMARK(BM_ObjReadSequential)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ObjImportParallel(benchmark::State& state)
{
    BenchFile& f = file();
    for (auto _ : state) {
        ObjMesh m;
        if (!ObjFileImportParallel::importObjFile(f.path, m.vertices, m.texCoords, m.corners, m.texCorners, m.starts,
                                                  m.sizes, m.polygroups, m.polygroupNames, m.materials, m.materialNames,
                                                  m.library, m.error, false)
            || m.vertices.size() != kSide * kSide)
            state.SkipWithError("parallel import failed");
        benchmark::DoNotOptimize(m.vertices.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * f.bytes);
}
// Wall time, since CPU time of the main thread would miss work done on other threads; the other
// two use it too, for comparison.
BENCHMARK(BM_ObjImportParallel)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ObjFread(benchmark::State& state)
{
    BenchFile& f = file();
    const QByteArray path = f.path.toUtf8();
    for (auto _ : state) {
        // The vector zeroes its memory, so the timed part includes touching every page once before
        // fread fills it.
        std::vector<char> buffer(size_t(f.bytes));
        FILE* in = std::fopen(path.constData(), "rb");
        // With an element size of 1, fread returns bytes, so a short read counts as failure; the
        // null test comes first to keep fread off a failed open.
        if (!in || std::fread(buffer.data(), 1, buffer.size(), in) != buffer.size())
            state.SkipWithError("fread failed");
        if (in)
            std::fclose(in);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * f.bytes);
}
BENCHMARK(BM_ObjFread)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
