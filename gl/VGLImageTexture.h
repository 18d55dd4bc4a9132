#pragma once
// A texture made from a QImage under the shared context, so that every
// viewport can draw it (mesh textures, the texture page's image).
//
// Ownership: owns its VGLTexture; the context is borrowed and made current
// around creation and destruction. Threads: GUI thread. Failure: as
// VGLTextureBase; without a usable shared context texture() is null.
#include <QtGlobal>

class QImage;

namespace Velm {

class VGLSharedContext;
class VGLTexture;

class VGLImageTexture
{
public:
    VGLImageTexture(const QImage& image, VGLSharedContext* context, bool* ok = nullptr);
    ~VGLImageTexture();

    VGLTexture* texture() const { return m_texture; }

private:
    Q_DISABLE_COPY(VGLImageTexture)

    VGLSharedContext* m_context = nullptr;
    VGLTexture* m_texture = nullptr;
};

} // namespace Velm
