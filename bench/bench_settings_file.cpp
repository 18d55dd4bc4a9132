// Reading a settings file through QSettings: Orlim's own format against Qt's
// INI format on the same bytes, for a wrapping preset (13 keys, floats in the
// variant encoding) and for a store of 2,000 keys in 40 groups. Each read
// opens a fresh copy of the file, since QSettings keeps what it read of a
// path; the copy is made outside the timed part.
#include "services/files/SettingsFileFormat.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

namespace {

QByteArray presetText()
{
    QSettings::SettingsMap values;
    const char* const floats[] = {"Sampling_initial", "Sampling_final", "Smoothness_initial", "Smoothness_final",
                                  "Control_points_weight_initial", "Control_points_weight_final",
                                  "Normals_threshold", "Dp_initial", "Dp_final"};
    float number = 0.0137f;
    for (const char* key : floats)
        values.insert(QStringLiteral("wrappingSettings/") + QLatin1String(key), QVariant::fromValue(number *= 3.1f));
    for (const char* key : {"Subdivisions", "ICP_iterations", "Optimization_iterations", "Max_optimization_iterations"})
        values.insert(QStringLiteral("wrappingSettings/") + QLatin1String(key), 42);
    QByteArray text;
    writeSettingsText(values, &text);
    return text;
}

QByteArray largeStoreText()
{
    QSettings::SettingsMap values;
    for (int i = 0; i < 2000; ++i) {
        const QString key = QStringLiteral("group%1/key%2").arg(i % 40).arg(i);
        if (i % 3 == 0)
            values.insert(key, QVariant::fromValue(float(i) * 0.37f));
        else if (i % 3 == 1)
            values.insert(key, i);
        else
            values.insert(key, QStringLiteral("/home/user/exchange folder %1;copy").arg(i));
    }
    QByteArray text;
    writeSettingsText(values, &text);
    return text;
}

void readThroughSettings(benchmark::State& state, const QByteArray& text, QSettings::Format format)
{
    QTemporaryDir dir;
    int copies = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = dir.filePath(QStringLiteral("copy%1.ini").arg(++copies));
        {
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(text);
        }
        state.ResumeTiming();
        QSettings settings(path, format);
        int found = 0;
        for (const QString& key : settings.allKeys())
            found += settings.value(key).isValid();
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
}

void BM_PresetQtIni(benchmark::State& state)
{
    readThroughSettings(state, presetText(), QSettings::IniFormat);
}
void BM_PresetOrlim(benchmark::State& state)
{
    readThroughSettings(state, presetText(), settingsIniFormat());
}
void BM_LargeStoreQtIni(benchmark::State& state)
{
    readThroughSettings(state, largeStoreText(), QSettings::IniFormat);
}
void BM_LargeStoreOrlim(benchmark::State& state)
{
    readThroughSettings(state, largeStoreText(), settingsIniFormat());
}

} // namespace

BENCHMARK(BM_PresetQtIni)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PresetOrlim)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LargeStoreQtIni)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LargeStoreOrlim)->Unit(benchmark::kMicrosecond);
