#pragma once
// Something painted with QPainter over a view, with a visibility flag. An
// interface kept for painters drawn outside OpenGL; nothing derives from it yet.
class QPainter;

namespace Velm {

class HPaintingObject
{
public:
    HPaintingObject() = default;
    virtual ~HPaintingObject();

    virtual void paint(QPainter& painter) = 0;

    bool isVisible() const { return m_visible; }
    void setVisible(bool visible) { m_visible = visible; }

private:
    bool m_visible = true;
};

} // namespace Velm
