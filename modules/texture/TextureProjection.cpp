#include "modules/texture/TextureProjection.h"

#include "services/progress/ProgressNotify.h"
#include "services/threads/WorkPriority.h"
#include "spatial/VRayTracer.h"

#include <QColor>
#include <QDebug>
#include <QEventLoop>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <system_error>
#include <thread>
#include <vector>

#ifdef __linux__
#include <pthread.h>
#endif

namespace Velm {

QVector3D barycentricPoint(int triangle, float b, float c, const QVector<QVector3D>& values,
                           const QVector<int>& triangleIndices)
{
    const int* corners = triangleIndices.constData() + 3 * triangle;
    return (1.0f - b - c) * values[corners[0]] + b * values[corners[1]] + c * values[corners[2]];
}

namespace VTextureProjectionTools {

namespace {

const QString kProgressText = QStringLiteral("Texture projection");

bool isDirect32Bit(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32
           || format == QImage::Format_ARGB32_Premultiplied;
}

// The value QImage::pixel would give, read straight from the row for the
// 32-bit formats the projection works in.
inline QRgb readPixel(const QImage& image, int x, int y)
{
    if (image.format() == QImage::Format_RGB32)
        return 0xff000000u | reinterpret_cast<const QRgb*>(image.constScanLine(y))[x];
    if (isDirect32Bit(image.format()))
        return reinterpret_cast<const QRgb*>(image.constScanLine(y))[x];
    return image.pixel(x, y);
}

bool cornersInside(const int* corners, int count)
{
    return corners[0] >= 0 && corners[0] < count && corners[1] >= 0 && corners[1] < count && corners[2] >= 0
           && corners[2] < count;
}

ProjectionResult refuse(const QString& message)
{
    ProjectionResult result;
    result.message = message;
    return result;
}

} // namespace

void castRay(const VRayTracer* tracer, const QVector3D& origin, const QVector3D& direction, float tNear, float tFar,
             int faceCulling, int& bestTriangle, float& bestDistance, float& bestB, float& bestC)
{
    int triangle = -1;
    float distance = 0.0f, b = 0.0f, c = 0.0f;
    if (!tracer->intersect(origin, direction, tNear, tFar, faceCulling, &triangle, &distance, &b, &c, nullptr))
        return;
    if (distance < bestDistance) {
        bestTriangle = triangle;
        bestDistance = distance;
        bestB = b;
        bestC = c;
    }
}

std::pair<double, double> uvToPixel(float u, float v, int width, int height)
{
    const float fu = u - std::floor(u);
    const float fv = v - std::floor(v);
    float px = std::min(float(width - 1), fu * float(width));
    if (!(px > 0.0f))
        px = 0.0f;
    float py = std::min(float(height - 1), (1.0f - fv) * float(height));
    if (!(py > 0.0f))
        py = 0.0f;
    return {double(px), double(py)};
}

double cubicInterpolate(double p0, double p1, double p2, double p3, double t)
{
    const double m1 = (p2 - p0) / 2.0;
    const double m2 = (p3 - p1) / 2.0;
    return p1 + m1 * t + (3.0 * p2 - 3.0 * p1 - 2.0 * m1 - m2) * t * t + (2.0 * p1 - 2.0 * p2 + m1 + m2) * t * t * t;
}

double bicubicInterpolate(const double values[16], double fx, double fy)
{
    double rows[4];
    for (int r = 0; r < 4; ++r)
        rows[r] = cubicInterpolate(values[4 * r], values[4 * r + 1], values[4 * r + 2], values[4 * r + 3], fx);
    return cubicInterpolate(rows[0], rows[1], rows[2], rows[3], fy);
}

QRgb sampleBicubic(const QImage& image, double x, double y)
{
    const int width = image.width();
    const int height = image.height();
    const int ix = int(x);
    const int iy = int(y);
    const double fx = x - ix;
    const double fy = y - iy;
    const int columns[4] = {std::max(ix - 1, 0), ix, std::min(ix + 1, width - 1), std::min(ix + 2, width - 1)};
    const int rows[4] = {std::max(iy - 1, 0), iy, std::min(iy + 1, height - 1), std::min(iy + 2, height - 1)};
    QRgb texels[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            texels[4 * r + c] = readPixel(image, columns[c], rows[r]);
    QRgb packed = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        double values[16];
        for (int k = 0; k < 16; ++k)
            values[k] = double((texels[k] >> shift) & 0xffu);
        const double value = std::round(bicubicInterpolate(values, fx, fy));
        const int channel = int(std::min(255.0, std::max(0.0, value)));
        packed |= QRgb(channel) << shift;
    }
    return packed;
}

Task makeTask(const QRect& tile, const ProjectionInputs& inputs, const QImage& workingSource, QImage& output)
{
    Task task;
    task.tile = tile;
    task.sourceTexCoords = inputs.sourceTexCoords;
    task.sourceTexCoordIndices = inputs.sourceTexCoordIndices;
    task.sourceTracer = inputs.sourceTracer;
    task.sourceTexture = workingSource;
    task.targetVertices = inputs.targetVertices;
    task.targetNormals = inputs.targetNormals;
    task.targetTriangles = inputs.targetTriangles;
    task.uvTracer = inputs.uvTracer;
    task.maxDistance = inputs.maxDistance;
    task.uOffset = inputs.uOffset;
    task.vOffset = inputs.vOffset;
    task.triangleMask = inputs.triangleMask;
    task.cancel = inputs.cancel;
    task.resultSize = output.size();
    // bits() detaches here, on the calling thread, once; the tiles only write through it.
    task.resultBits = output.isNull() ? nullptr : reinterpret_cast<QRgb*>(output.bits());
    task.resultStride = output.isNull() ? 0 : output.bytesPerLine() / qsizetype(sizeof(QRgb));
    return task;
}

void projectTile(Task& task)
{
    if (!task.resultBits || !task.sourceTracer || !task.uvTracer)
        return;
    const float width = float(task.resultSize.width());
    const float height = float(task.resultSize.height());
    const int sourceWidth = task.sourceTexture.width();
    const int sourceHeight = task.sourceTexture.height();
    const int triangleSlots = task.targetTriangles.size() / 3;
    const int pointCount = std::min(task.targetVertices.size(), task.targetNormals.size());
    const int sourceSlots = task.sourceTexCoordIndices.size() / 3;
    const int sourceCoordCount = task.sourceTexCoords.size();
    const int maskSize = task.triangleMask ? task.triangleMask->size() : 0;
    const QVector3D down(0.0f, 0.0f, -1.0f);

    for (int x = task.tile.left(); x <= task.tile.right(); ++x) {
        // One column of a tile takes well under a millisecond; a tile not yet
        // started when the run is cancelled does nothing at all.
        if (task.cancel.isCancelled())
            return;
        for (int y = task.tile.top(); y <= task.tile.bottom(); ++y) {
            const float u = float(x) / width + float(task.uOffset);
            const float v = (1.0f - float(y) / height) - float(task.vOffset);

            int t = -1;
            float uvDistance = 0.0f, b = 0.0f, c = 0.0f;
            if (!task.uvTracer->intersect(QVector3D(u, v, 1.0f), down, 0.0f, 2.0f, 0, &t, &uvDistance, &b, &c, nullptr))
                continue;
            if (t < 0 || t >= triangleSlots)
                continue;
            if (task.triangleMask && (t >= maskSize || !task.triangleMask->at(t)))
                continue;
            const int* corners = task.targetTriangles.constData() + 3 * t;
            if (!cornersInside(corners, pointCount))
                continue;
            const QVector3D p = barycentricPoint(t, b, c, task.targetVertices, task.targetTriangles);
            const QVector3D n = barycentricPoint(t, b, c, task.targetNormals, task.targetTriangles);

            int hit = -1;
            float hitDistance = std::numeric_limits<float>::max();
            float hb = 0.0f, hc = 0.0f;
            castRay(task.sourceTracer, p, n, 0.0f, task.maxDistance, 1, hit, hitDistance, hb, hc);
            castRay(task.sourceTracer, p, -n, 0.0f, task.maxDistance, 2, hit, hitDistance, hb, hc);
            if (hit < 0 || hit >= sourceSlots)
                continue;
            const int* sourceCorners = task.sourceTexCoordIndices.constData() + 3 * hit;
            if (!cornersInside(sourceCorners, sourceCoordCount))
                continue;
            const QVector2D* T = task.sourceTexCoords.constData();
            const QVector2D st =
                (1.0f - hb - hc) * T[sourceCorners[0]] + hb * T[sourceCorners[1]] + hc * T[sourceCorners[2]];
            if (!std::isfinite(st.x()) || !std::isfinite(st.y()))
                continue;
            const std::pair<double, double> pixel = uvToPixel(st.x(), st.y(), sourceWidth, sourceHeight);
            const QRgb value = sampleBicubic(task.sourceTexture, pixel.first, pixel.second);
            task.resultBits[qsizetype(y) * task.resultStride + x] = value;
        }
    }
}

// The tiles of one projection on threads of its own ("Texture tiles"), as many as
// Qt's global pool may run (one per processor of the machine unless the
// application set otherwise) and no more than there are tiles. Each thread takes
// the next tile until none is left or the run is cancelled; the last one to stop
// ends the caller's wait. Not the pool's own threads: they serve other callers
// afterwards, which must not run in the work's scheduling class. Not fewer
// threads where the process may use fewer processors: the scheduler shares a
// processor among the threads that want it, so beside busy programs fewer
// threads get a smaller share of the machine (on three processors beside three
// busy programs, one thread per processor took 1.6 times as long). The threads
// are joined before finish() returns. Should not even one thread start, the
// caller runs the tiles.
class TileRun
{
public:
    TileRun(QVector<Task>& tasks, const CancelToken& cancel) : m_tasks(tasks), m_cancel(cancel)
    {
        const int threads = std::min(std::max(1, QThreadPool::globalInstance()->maxThreadCount()), int(tasks.size()));
        m_running = threads;
        m_threads.reserve(size_t(threads));
        for (int i = 0; i < threads; ++i) {
            try {
                m_threads.emplace_back([this] { runTiles(); });
            } catch (const std::system_error&) {
                m_running -= threads - i; // those never started
                break;
            }
        }
        if (m_threads.empty())
            projectTiles();
    }
    ~TileRun() { finish(); }

    // Waits in a local event loop that repaints and takes the user's input in turn
    // with the progress reports, so a Cancel pressed meanwhile is taken at once;
    // progress is reported from there (at most 25 times a second, as a future's
    // watcher does). Answers whether the tiles stopped; false when the application
    // was told to exit meanwhile.
    bool waitInEventLoop()
    {
        if (m_running > 0) {
            const ProgressFromEventLoop reportsFromTheLoop;
            QTimer reports;
            int reported = 0;
            QObject::connect(&reports, &QTimer::timeout, [this, &reported] {
                const int done = m_done;
                if (done != reported)
                    notifyProgressValue(kProgressText, reported = done);
            });
            reports.start(40);
            m_loop.exec();
        }
        return m_running == 0;
    }
    // Waits until every thread has ended; answers how many tiles were done.
    int finish()
    {
        for (std::thread& thread : m_threads)
            if (thread.joinable())
                thread.join();
        return m_done;
    }

private:
    void runTiles()
    {
        // A thread of this run alone: scheduled as work, ended with the run.
#ifdef __linux__
        pthread_setname_np(pthread_self(), "Texture tiles");
#endif
        lowerThreadPriorityForWork();
        projectTiles();
        if (--m_running == 0)
            QMetaObject::invokeMethod(&m_loop, &QEventLoop::quit, Qt::QueuedConnection);
    }
    void projectTiles()
    {
        for (int tile = m_next++; tile < m_tasks.size() && !m_cancel.isCancelled(); tile = m_next++) {
            projectTile(m_tasks[tile]);
            ++m_done;
        }
    }

    QVector<Task>& m_tasks;
    const CancelToken m_cancel;
    std::atomic<int> m_running{0};
    std::atomic<int> m_next{0};
    std::atomic<int> m_done{0};
    QEventLoop m_loop;
    std::vector<std::thread> m_threads; // last: joined before the rest goes
};

ProjectionResult projectTexture(const ProjectionInputs& inputs)
{
    if (!inputs.sourceTracer || !inputs.uvTracer)
        return refuse(QStringLiteral("The texture projection has no ray tracer."));
    if (inputs.sourceTexture.isNull())
        return refuse(QStringLiteral("The scan has no texture image."));
    if (inputs.sourceTexCoords.isEmpty() || inputs.sourceTexCoordIndices.isEmpty())
        return refuse(QStringLiteral("The scan has a texture image but no texture coordinates."));
    if (inputs.tileSize.width() <= 0 || inputs.tileSize.height() <= 0)
        return refuse(QStringLiteral("The texture projection needs tiles of at least one texel."));

    QImage workingSource;
    QImage::Format outputFormat = QImage::Format_ARGB32;
    if (inputs.sourceTexture.hasAlphaChannel()) {
        workingSource = inputs.sourceTexture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        outputFormat = QImage::Format_ARGB32_Premultiplied;
    } else {
        // Same pixel values as QImage::pixel gives for any format, read directly.
        workingSource = inputs.sourceTexture.format() == QImage::Format_RGB32
                            ? inputs.sourceTexture
                            : inputs.sourceTexture.convertToFormat(QImage::Format_RGB32);
    }
    if (workingSource.isNull())
        return refuse(QStringLiteral("The scan's texture could not be converted."));

    const int W = std::max(0, inputs.outputSize.width());
    const int H = std::max(0, inputs.outputSize.height());
    QImage output;
    if (W > 0 && H > 0)
        output = QImage(W, H, outputFormat);
    if (!output.isNull())
        output.fill(Qt::transparent);

    const int tw = inputs.tileSize.width();
    const int th = inputs.tileSize.height();
    const int tilesX = output.isNull() ? 0 : int(std::ceil(float(W) / float(tw)));
    const int tilesY = output.isNull() ? 0 : int(std::ceil(float(H) / float(th)));
    notifyProgressRange(kProgressText, 0, tilesX * tilesY - 1);

    QVector<Task> tasks;
    tasks.reserve(tilesX * tilesY);
    for (int tx = 0; tx < tilesX; ++tx)
        for (int ty = 0; ty < tilesY; ++ty) {
            const int x0 = tx * tw;
            const int y0 = ty * th;
            const QRect tile(QPoint(x0, y0), QPoint(std::min(W - 1, x0 + tw - 1), std::min(H - 1, y0 + th - 1)));
            tasks.append(makeTask(tile, inputs, workingSource, output));
        }

    const int tileCount = tasks.size();
    notifyProgressRange(kProgressText, 0, tileCount);
    TileRun run(tasks, inputs.cancel);
    // A cancel through the token ends the tiles and so the wait; only an exit of
    // the application (or a loop that cannot start while one is pending) leaves
    // it with tiles still to do.
    if (!run.waitInEventLoop())
        inputs.cancel.cancel();
    const int tilesDone = run.finish();
    if (tileCount > 0)
        notifyProgressValue(kProgressText, tilesDone);
    notifyProgressFinished();
    ProjectionResult result;
    if (inputs.cancel.isCancelled()) {
        result.cancelled = true;
        result.message = QStringLiteral("The texture projection was cancelled.");
        return result;
    }

    if (output.format() == QImage::Format_ARGB32_Premultiplied)
        output = output.convertToFormat(QImage::Format_ARGB32);
    if (output.isNull()) {
        result.message = QStringLiteral("The projected texture of %1 x %2 texels could not be created.")
                             .arg(inputs.outputSize.width())
                             .arg(inputs.outputSize.height());
        return result;
    }
    result.ok = true;
    result.image = output;
    return result;
}

QImage projectTexture(const QVector<QVector2D>& sourceTexCoords, const QVector<int>& sourceTexCoordIndices,
                      const QImage& sourceTexture, const VRayTracer* sourceTracer,
                      const QVector<QVector3D>& targetVertices, const QVector<QVector3D>& targetNormals,
                      const QVector<int>& targetTriangles, const QSize& outputSize, const VRayTracer* uvTracer,
                      float maxDistance, int uOffset, int vOffset, const QVector<bool>* triangleMask,
                      const QSize& tileSize)
{
    ProjectionInputs inputs;
    inputs.sourceTexCoords = sourceTexCoords;
    inputs.sourceTexCoordIndices = sourceTexCoordIndices;
    inputs.sourceTexture = sourceTexture;
    inputs.sourceTracer = sourceTracer;
    inputs.targetVertices = targetVertices;
    inputs.targetNormals = targetNormals;
    inputs.targetTriangles = targetTriangles;
    inputs.outputSize = outputSize;
    inputs.uvTracer = uvTracer;
    inputs.maxDistance = maxDistance;
    inputs.uOffset = uOffset;
    inputs.vOffset = vOffset;
    inputs.triangleMask = triangleMask;
    inputs.tileSize = tileSize;
    const ProjectionResult result = projectTexture(inputs);
    if (!result.ok)
        qWarning().noquote() << result.message;
    return result.image;
}

} // namespace VTextureProjectionTools
} // namespace Velm
