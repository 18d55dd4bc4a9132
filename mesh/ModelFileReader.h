#pragma once
// Abstract reader of one mesh file: reads it into a polygon mesh with a value
// per vertex and a flag per face, and writes changed vertex positions back.
// The reader owns the mesh it hands out; a caller must not keep the pointer
// beyond the reader's life. Statuses are 0 for success and -1 for failure;
// a failed read leaves the mesh and both lists as they were. Not a Qt object;
// one thread at a time.

#include "mesh/GeomStack.h"

#include <QString>
#include <QVector>

#include <memory>

namespace VelmPlugin {

class ModelFileReader
{
public:
    // Keeps nothing of the path; subclasses read it.
    explicit ModelFileReader(const QString& path);
    virtual ~ModelFileReader();
    ModelFileReader(const ModelFileReader&) = delete;
    ModelFileReader& operator=(const ModelFileReader&) = delete;

    // Null until a read succeeded.
    virtual GeometryStack2::GeomStack* geometry() = 0;
    virtual int read(QString path) = 0;
    virtual int write(QString path) = 0;

protected:
    std::unique_ptr<GeometryStack2::GeomStack> m_geometry;
    QVector<float> m_vertexValues;
    QVector<bool> m_faceFlags;
};

} // namespace VelmPlugin
