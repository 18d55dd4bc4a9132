#pragma once
// What the current context offers beyond OpenGL 2.1, for the drawing paths that
// need it. Mesh drawing pulls vertices from float textures in the vertex shader;
// the two-pass cavity shading renders into float colour targets, four draw
// buffers and a depth texture through a framebuffer object. Where a context
// lacks them the materials take their simpler paths.
//
// Threads: GUI thread with a context current. detect() reads the current
// context; current() caches the answer per context.
class QOpenGLContext;

namespace Velm {

struct VGLFeatures
{
    bool framebufferObjects = false;
    bool floatTextures = false; // 32-bit float RGBA/RGB/RG storage and render targets
    bool depthTextures = false; // depth textures usable as framebuffer attachments
    int maxDrawBuffers = 1;
    int maxColorAttachments = 0;
    int maxVertexTextureUnits = 0;

    // Positions, normals and colours read by index in the vertex shader.
    bool vertexPulling() const { return floatTextures && maxVertexTextureUnits >= 4; }
    // Several colour outputs into float targets plus a depth texture.
    bool multipassTargets() const
    {
        return framebufferObjects && floatTextures && depthTextures && maxDrawBuffers >= 4 && maxColorAttachments >= 4;
    }

    static VGLFeatures detect(QOpenGLContext* context);
    // Features of the current context (all false without one).
    static VGLFeatures current();
};

} // namespace Velm
