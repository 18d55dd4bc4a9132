/*
 * Loads and saves wrapping parameters as a settings file with one key per field. A single table
 * gives each field's key, range, fallback and member pointer, and reading, writing and clamping
 * all loop over it, so a new row takes part in all three. Reading checks the file, then the group,
 * then each value, and brings the numbers into range; writing fills a temporary file and renames
 * it over the target.
 */
#include "modules/wrapping/WrappingParameterFile.h"

#include "services/files/RegularFile.h"
#include "services/files/SettingsFileFormat.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Wrapping {

namespace {

const char* const kGroup = "wrappingSettings";

// Gives these free functions a fixed translation context, since there is no QObject here to supply
// tr().
QString tr(const char* text)
{
    return QCoreApplication::translate("WrappingParameterFile", text);
}

// A finite number from a value the settings store read: plain text as the
// user writes it (C locale), or the number a variant-encoded value holds.
bool toFiniteNumber(const QVariant& value, double* number)
{
    bool ok = false;
    switch (static_cast<int>(value.type())) {
    case QMetaType::QString:
        *number = value.toString().trimmed().toDouble(&ok);
        break;
    case QMetaType::Float:
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        *number = value.toDouble(&ok);
        break;
    default:
        break;
    }
    return ok && std::isfinite(*number);
}

// Expects a finite value, because a NaN would pass through both comparisons. Clamping comes before
// rounding, so lround only sees numbers within the field's range: for Subdivisions (1 to 10), 250
// gives 10 and 2.6 gives 3.
float clampToField(const WrappingParameterField& field, double value)
{
    const double clamped = std::min<double>(std::max<double>(value, field.minimum), field.maximum);
    return field.isInt ? float(std::lround(clamped)) : float(clamped);
}

} // namespace

// isInt decides which member pointer is followed; the other one is null in the table and must not
// be used.
float WrappingParameterField::value(const WrappingParameters& parameters) const
{
    return isInt ? float(parameters.*intField) : parameters.*floatField;
}

// Rounds to the nearest integer instead of cutting off, so 2.6 is stored as 3. The range is not
// checked here; the callers in this file clamp first.
void WrappingParameterField::setValue(WrappingParameters& parameters, float value) const
{
    if (isInt)
        parameters.*intField = int(std::lround(value));
    else
        parameters.*floatField = value;
}

const QVector<WrappingParameterField>& wrappingParameterFields()
{
    using P = WrappingParameters;
    // Each row holds the label, file key, integer flag, minimum, maximum, fallback and the two
    // member pointers, of which exactly one is set. The row order is the field index by which the
    // dialog addresses its sliders. Changing a key makes existing files lose that value without an
    // error, since a missing key reads as the fallback.
    static const QVector<WrappingParameterField> fields = {
        {"Subdivisions", "Subdivisions", true, 1, 10, 3, &P::nSubdivisions, nullptr},
        {"ICP Iterations", "ICP_iterations", true, 1, 100, 5, &P::nICPIterations, nullptr},
        {"Optimization Iterations", "Optimization_iterations", true, 1, 100, 20, &P::nUsualLevMarIters, nullptr},
        {"Sampling Initial", "Sampling_initial", false, 0.00001f, 100, 5.0f, nullptr, &P::samplingMaxMultiplier},
        {"Sampling Final", "Sampling_final", false, 0.00001f, 100, 0.02f, nullptr, &P::samplingMinMultiplier},
        {"Smoothness Initial", "Smoothness_initial", false, 0.00001f, 100, 1.0f, nullptr, &P::globalSmoothWeightMax},
        {"Smoothness Final", "Smoothness_final", false, 0.00001f, 100, 0.05f, nullptr, &P::globalSmoothWeightMin},
        {"Control Points Weight Initial", "Control_points_weight_initial", false, 0, 100, 10.0f, nullptr,
         &P::globalControlPointsWeightInitial},
        {"Control Points Weight Final", "Control_points_weight_final", false, 0, 100, 10.0f, nullptr,
         &P::globalControlPointsWeightFinal},
        {"Max Optimization Iterations", "Max_optimization_iterations", true, 1, 1000, 100, &P::nEndLevMarIters,
         nullptr},
        {"Normals Threshold", "Normals_threshold", false, 0, 1, 0.65f, nullptr, &P::minCosBetweenNormals},
        {"Dp Initial", "Dp_initial", false, 0.00001f, 1, 0.01f, nullptr, &P::maxDp},
        {"Dp Final", "Dp_final", false, 0.00001f, 1, 0.002f, nullptr, &P::minDp},
    };
    return fields;
}

WrappingParameters clampedToSliderRanges(const WrappingParameters& parameters)
{
    // Starting from a copy keeps any member that has no row in the table.
    WrappingParameters clamped = parameters;
    for (const WrappingParameterField& field : wrappingParameterFields()) {
        const float value = field.value(parameters);
        // A non-finite value has no nearest bound, so it takes the fallback: for Normals
        // Threshold, 1.5 becomes 1 but NaN becomes 0.65.
        field.setValue(clamped, clampToField(field, std::isfinite(value) ? value : field.fallback));
    }
    return clamped;
}

WrappingParameterFileResult readWrappingParameterFile(const QString& path)
{
    WrappingParameterFileResult result;
    const QString name = QDir::toNativeSeparators(path);
    if (!QFileInfo::exists(path)) {
        result.error = tr("The wrapping settings file \"%1\" does not exist.").arg(name);
        return result;
    }
    // Opened only to tell an unreadable file from a damaged one, so that the message fits;
    // readSettingsFile below reads the content.
    QFile probe(path);
    if (!openRegularFile(probe, QIODevice::ReadOnly)) {
        result.error = tr("The wrapping settings file \"%1\" cannot be read.").arg(name);
        return result;
    }
    probe.close();
    // Read with Orlim's settings reader, which refuses an encoded value that
    // no parameter file holds instead of decoding it.
    QSettings::SettingsMap values;
    QString reason;
    if (!readSettingsFile(path, &values, &reason)) {
        result.error = tr("The wrapping settings file \"%1\" is damaged: %2.").arg(name, reason);
        return result;
    }
    const QString prefix = QLatin1String(kGroup) + QLatin1Char('/');
    // The map is sorted, so the first key not less than the prefix shows whether the group has any
    // entry. The slash in the prefix matters: a key such as "wrappingSettingsPath" does not count
    // as part of the group.
    const auto first = values.lowerBound(prefix);
    if (first == values.cend() || !first.key().startsWith(prefix)) {
        result.error =
            tr("The file \"%1\" holds no wrapping settings (group \"%2\").").arg(name, QLatin1String(kGroup));
        return result;
    }
    for (const WrappingParameterField& field : wrappingParameterFields()) {
        const QString key = QLatin1String(field.key);
        double number = field.fallback;
        const auto found = values.constFind(prefix + key);
        // A missing key keeps the fallback, but a present value that is not a number fails the
        // whole read. A number out of range is no error: 50 for Subdivisions is stored as 10.
        if (found != values.cend() && !toFiniteNumber(found.value(), &number)) {
            result.error =
                tr("The value of \"%1\" in the wrapping settings file \"%2\" is not a number.").arg(key, name);
            return result;
        }
        field.setValue(result.parameters, clampToField(field, number));
    }
    result.ok = true;
    return result;
}

bool writeWrappingParameterFile(const QString& path, const WrappingParameters& parameters, QString* error)
{
    const QString name = QDir::toNativeSeparators(path);
    auto fail = [&](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    const QFileInfo target(path);
    // The temporary file is made in the target's own folder because a rename cannot cross file
    // systems.
    QTemporaryFile temporary(target.absoluteDir().filePath(target.fileName() + QStringLiteral(".XXXXXX")));
    if (!temporary.open())
        return fail(tr("The wrapping settings cannot be saved to \"%1\": the folder cannot be written.").arg(name));
    // QTemporaryFile creates its file for the owner alone, and the rename would carry that over to
    // the saved file; this lets others read it.
    temporary.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    QSettings::SettingsMap values;
    const QString prefix = QLatin1String(kGroup) + QLatin1Char('/');
    for (const WrappingParameterField& field : wrappingParameterFields()) {
        const QString key = prefix + QLatin1String(field.key);
        // Values are stored as the members hold them, without clamping, and keep their int or
        // float type; the range is applied when the file is read.
        if (field.isInt)
            values.insert(key, parameters.*field.intField);
        else
            values.insert(key, QVariant::fromValue(parameters.*field.floatField));
    }
    QByteArray text;
    // The text must be encoded, written in full and flushed before the rename. Until then the
    // target is untouched, so a full disk leaves the earlier file as it was.
    if (!writeSettingsText(values, &text) || temporary.write(text) != text.size() || !temporary.flush())
        return fail(tr("The wrapping settings cannot be saved to \"%1\".").arg(name));
    temporary.close();
    // On POSIX systems the rename replaces an existing target in one step, so a reader finds
    // either the old file or the complete new one.
    if (std::rename(QFile::encodeName(temporary.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        return fail(tr("The wrapping settings cannot be saved to \"%1\".").arg(name));
    // Automatic removal stays on until the rename has succeeded, so that each failure above
    // deletes the temporary file. After it, the old name no longer belongs to this object.
    temporary.setAutoRemove(false);
    return true;
}

} // namespace Wrapping
