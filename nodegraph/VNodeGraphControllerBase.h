#pragma once
// The narrow interface through which evaluation contexts evaluate source
// nodes and read their results. Implemented by VNodeGraphController.
// Threads: the thread the controller lives on.

#include "nodegraph/VDataRef.h"
#include "nodegraph/VEvalStatus.h"

#include <QObject>

namespace Velm {

class VNodeGraphControllerBase : public QObject
{
    Q_OBJECT

public:
    explicit VNodeGraphControllerBase(QObject* parent = nullptr);
    ~VNodeGraphControllerBase() override;

    virtual VEvalStatus evaluate(int nodeId, void* context) = 0;
    virtual VDataRef result(int nodeId) const = 0;
    virtual bool hasOutput(int nodeId) const = 0;
};

} // namespace Velm
