/*
 * Turns a list of QColor into tightly packed RGBA bytes and hands them to the base class for
 * upload.
 */
#include "gl/VGLTexBufferColor.h"

#include <QOpenGLFunctions>

namespace Velm {

VGLTexBufferColor::VGLTexBufferColor(int count) : VGLTexBuffer(count, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 1, 4) {}

VGLTexBufferColor::VGLTexBufferColor(const QVector<QColor>& values) : VGLTexBufferColor(values.size())
{
    setData(values);
}

bool VGLTexBufferColor::setData(const QVector<QColor>& values)
{
    if (values.size() != count())
        return false;
    // Element i fills bytes 4i to 4i + 3 in the order GL_RGBA expects, so element 2 starts at byte
    // 8.
    QVector<unsigned char> bytes(values.size() * 4);
    for (int i = 0; i < values.size(); ++i) {
        const QColor& color = values[i];
        bytes[4 * i] = (unsigned char)color.red();
        bytes[4 * i + 1] = (unsigned char)color.green();
        bytes[4 * i + 2] = (unsigned char)color.blue();
        bytes[4 * i + 3] = (unsigned char)color.alpha();
    }
    VGLTexBuffer::setData(bytes.constData());
    return true;
}

} // namespace Velm
