#pragma once
// Describes one kind of node: its name (the "nodeType" text of documents),
// its number and icon, and the factory of new nodes of the kind. Concrete
// types come from the code that uses the framework.
// Ownership: the caller owns the types and the nodes createNode makes; a
// type outlives its nodes. Threads: one thread.

#include <QPixmap>
#include <QString>

namespace Velm {

class VNode;

class VNodeType
{
public:
    explicit VNodeType(const QPixmap& icon);
    virtual ~VNodeType();
    VNodeType(const VNodeType&) = delete;
    VNodeType& operator=(const VNodeType&) = delete;

    virtual VNode* createNode() = 0;
    virtual int typeId() const = 0;
    virtual QString name() const = 0;
    // A service of the kind's own, addressed by node id; its meaning belongs to
    // the kind.
    virtual int typeOperation(int nodeId, int operation, void* argument) = 0;
    // The web page that documents the kind.
    virtual QString documentationUrl() const;

    const QPixmap& icon() const { return m_icon; }

private:
    QPixmap m_icon;
};

} // namespace Velm
