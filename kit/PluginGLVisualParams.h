#pragma once
// What the viewports draw: wireframe, texture and lighting, each for the base mesh
// and for the scan. A plain value record passed by value in signals; all six
// flags are on when default-constructed.

#include <QMetaType>

class PluginGLVisualParams
{
public:
    PluginGLVisualParams() = default;

    bool wireframeBase() const { return m_wireframeBase; }
    bool textureBase() const { return m_textureBase; }
    bool lightningBase() const { return m_lightningBase; }
    bool wireframeScan() const { return m_wireframeScan; }
    bool textureScan() const { return m_textureScan; }
    bool lightningScan() const { return m_lightningScan; }

    void setWireframeBase(bool on) { m_wireframeBase = on; }
    void setTextureBase(bool on) { m_textureBase = on; }
    void setLightningBase(bool on) { m_lightningBase = on; }
    void setWireframeScan(bool on) { m_wireframeScan = on; }
    void setTextureScan(bool on) { m_textureScan = on; }
    void setLightningScan(bool on) { m_lightningScan = on; }

    bool operator==(const PluginGLVisualParams& other) const
    {
        return m_wireframeBase == other.m_wireframeBase && m_textureBase == other.m_textureBase
               && m_lightningBase == other.m_lightningBase && m_wireframeScan == other.m_wireframeScan
               && m_textureScan == other.m_textureScan && m_lightningScan == other.m_lightningScan;
    }
    bool operator!=(const PluginGLVisualParams& other) const { return !(*this == other); }

private:
    bool m_wireframeBase = true;
    bool m_textureBase = true;
    bool m_lightningBase = true;
    bool m_wireframeScan = true;
    bool m_textureScan = true;
    bool m_lightningScan = true;
};

Q_DECLARE_METATYPE(PluginGLVisualParams)
