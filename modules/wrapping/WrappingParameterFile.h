#pragma once
// Wrapping parameter files: user-chosen INI files with the group
// "wrappingSettings" and one key per parameter that the Preferences dialog
// exposes, and the table of those parameters (caption, key, slider range,
// value read when the key is missing) that the dialog builds its sliders from.
//
// Free functions, any thread. Failure, all reported as a message and never
// half done:
// - reading a missing, unreadable or damaged file (one that is no regular
//   file, or holds an encoded value other than a fixed-size number, which
//   Orlim's settings reader refuses: SettingsFileFormat), a file without the
//   group, or a value that is not a finite number fails and hands back
//   nothing; keys missing from the group read their fallback values; every
//   value is brought into its slider's range;
// - writing goes to a temporary file beside the target that replaces it only
//   once it is written whole, so a failed save leaves the chosen file as it
//   was.

#include "wrapping/WrappingParameters.h"

#include <QString>
#include <QVector>

namespace Wrapping {

struct WrappingParameterField
{
    const char* caption;
    const char* key;
    bool isInt;
    float minimum;
    float maximum;
    float fallback; // read when the key is missing
    int WrappingParameters::*intField;
    float WrappingParameters::*floatField;

    float value(const WrappingParameters& parameters) const;
    void setValue(WrappingParameters& parameters, float value) const;
};

// The thirteen parameters in file order; the last two ("Dp_initial",
// "Dp_final") have sliders that the dialog does not show.
const QVector<WrappingParameterField>& wrappingParameterFields();
// The number of fields the dialog shows.
constexpr int kVisibleWrappingParameterFields = 11;

// Every field of the table brought into its slider's range; others unchanged.
WrappingParameters clampedToSliderRanges(const WrappingParameters& parameters);

struct WrappingParameterFileResult
{
    bool ok = false;
    QString error;
    WrappingParameters parameters; // only meaningful when ok
};

WrappingParameterFileResult readWrappingParameterFile(const QString& path);
bool writeWrappingParameterFile(const QString& path, const WrappingParameters& parameters, QString* error);

} // namespace Wrapping
