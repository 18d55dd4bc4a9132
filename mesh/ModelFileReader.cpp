/*
 * Leaves all members empty at construction; subclasses fill them by reading.
 */
#include "mesh/ModelFileReader.h"

namespace VelmPlugin {

ModelFileReader::ModelFileReader(const QString&) {}

ModelFileReader::~ModelFileReader() = default;

} // namespace VelmPlugin
