/*
 * Keeps the icon and builds the default documentation address from name().
 */
#include "nodegraph/VNodeType.h"

namespace Velm {

VNodeType::VNodeType(const QPixmap& icon) : m_icon(icon) {}

VNodeType::~VNodeType() = default;

QString VNodeType::documentationUrl() const
{
    // One arg() fills both %1 markers: the name "Add" ends in Add/Add.html.
    return QStringLiteral("https://pelorin.com/orlim/nodes/%1/%1.html").arg(name());
}

} // namespace Velm
