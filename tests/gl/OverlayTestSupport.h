#pragma once
// Pieces of the overlay tests: pixel-exact anchors in the orthographic frame
// of GLTest::Target, an opaque quad written with the fixed pipeline (the
// "scene" that covers anchors), and screenshots of a target for a look.
#include "GLTestSupport.h"

#include <QDir>
#include <QImage>
#include <QVector3D>

namespace OverlayTest {

// Opaque colours the overlay tests draw and look for; kPlane is the scene
// that covers anchors.
const QColor kBlack(0, 0, 0, 255);
const QColor kRed(255, 0, 0, 255);
const QColor kGreen(0, 255, 0, 255);
const QColor kBlue(0, 0, 255, 255);
const QColor kWhite(255, 255, 255, 255);
const QColor kOrange(255, 128, 0, 255);
const QColor kPlane(128, 128, 128, 255);

// World point of GLTest::Target::orthoContext() projecting onto the centre
// (or, with centre false, the top-left corner) of pixel (x, y) counted from
// the top, at depth z.
inline QVector3D anchorAt(QSize size, double x, double y, float z = 0.0f, bool centre = true)
{
    const double c = centre ? 0.5 : 0.0;
    return QVector3D(float((x + c) * 2.0 / size.width() - 1.0), float(1.0 - (y + c) * 2.0 / size.height()), z);
}

// Opaque quad over [x0, x1] x [y0, y1] in normalised device coordinates at
// normalised depth ndcZ, drawn with the fixed pipeline and identity matrices.
inline void drawCoverQuad(float x0, float y0, float x1, float y1, float ndcZ, const QColor& color)
{
    GLTest::gl()->glUseProgram(0);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor4f(float(color.redF()), float(color.greenF()), float(color.blueF()), 1.0f);
    glBegin(GL_QUADS);
    glVertex3f(x0, y0, ndcZ);
    glVertex3f(x1, y0, ndcZ);
    glVertex3f(x1, y1, ndcZ);
    glVertex3f(x0, y1, ndcZ);
    glEnd();
}

// The target's colours, first row at the top. Blending leaves a partial
// alpha in the target, which a premultiplied read-back would divide by, so
// the raw bytes are taken and made opaque.
inline QImage grab(const GLTest::Target& target)
{
    QImage image(target.size(), QImage::Format_RGBA8888);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, image.width(), image.height(), GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    for (int y = 0; y < image.height(); ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x)
            row[4 * x + 3] = 255;
    }
    return image.mirrored();
}

// Saves the image, enlarged scale times with sharp pixels, when
// ORLIM_SCREENSHOT_DIR names a folder.
inline void saveScreenshot(const QImage& image, const QString& name, int scale = 4)
{
    const QByteArray dir = qgetenv("ORLIM_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        image.scaled(image.size() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation)
            .save(QDir(QString::fromLocal8Bit(dir)).filePath(name + QStringLiteral(".png")));
}

} // namespace OverlayTest
