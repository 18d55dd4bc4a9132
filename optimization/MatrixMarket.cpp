#include "optimization/MatrixMarket.h"

#include "services/files/RegularFile.h"

#include <QDebug>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>

#include <cfloat>
#include <cmath>

namespace {

const QString kHeader = QStringLiteral("%%MatrixMarket matrix coordinate real general");
// Declared rows beyond this are refused rather than allocated (512 MB of row
// pointers); a real general matrix with more rows is out of this tool's reach.
constexpr qint64 kMaxRows = qint64(1) << 27;

[[noreturn]] void fail(const QString& fileName, const QString& reason)
{
    throw QStringLiteral("Malformed matrix file %1: %2").arg(fileName, reason);
}

int parseCount(const QString& field, const QString& fileName, const char* what)
{
    bool ok = false;
    const int value = field.toInt(&ok);
    if (!ok || value < 0)
        fail(fileName, QStringLiteral("bad %1 \"%2\"").arg(QLatin1String(what), field));
    return value;
}

// A value as the nearest single-precision number. The decimal text is read
// in double precision first, so that the usual spelling of the largest float
// (3.4028235e38, a little above it) rounds to it as a float would; text that
// rounds beyond the float range, infinities and NaN are refused.
bool toFiniteFloat(const QString& field, float* value, bool* isNumber)
{
    const double wide = field.toDouble(isNumber);
    if (!*isNumber || !std::isfinite(wide))
        return false;
    // Halfway between the largest float and the next power of two rounds to
    // infinity (the largest float's last bit is odd).
    const double limit = double(FLT_MAX) + std::ldexp(1.0, 103);
    if (std::fabs(wide) >= limit)
        return false;
    if (std::fabs(wide) > double(FLT_MAX))
        *value = wide > 0 ? FLT_MAX : -FLT_MAX;
    else
        *value = float(wide);
    return true;
}

} // namespace

void writeMatrixMarket(const QString& fileName, const QVector<int>& rowPointers, const QVector<int>& columnIndices,
                       const QVector<float>& values, int columnCount)
{
    const int entries = columnIndices.size();
    if (rowPointers.isEmpty() || rowPointers.first() != 0 || rowPointers.last() != entries || values.size() != entries
        || columnCount < 0)
        throw QStringLiteral("Cannot write %1. Reason: inconsistent matrix arrays").arg(fileName);
    for (int r = 1; r < rowPointers.size(); ++r) {
        if (rowPointers[r] < rowPointers[r - 1])
            throw QStringLiteral("Cannot write %1. Reason: row pointers decrease").arg(fileName);
    }
    for (int c : columnIndices) {
        if (c < 0 || c >= columnCount)
            throw QStringLiteral("Cannot write %1. Reason: column index %2 outside the matrix").arg(fileName).arg(c);
    }

    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw QStringLiteral("Cannot open %1. Reason: %2").arg(fileName, file.errorString());
    {
        QTextStream out(&file);
        out << kHeader << "\n";
        out << rowPointers.size() - 1 << " " << columnCount << " " << entries << "\n";
        for (int r = 1; r < rowPointers.size(); ++r) {
            for (int e = rowPointers[r - 1]; e < rowPointers[r]; ++e)
                out << r << " " << columnIndices[e] + 1 << " " << values[e] << "\n";
        }
        out.flush();
    }
    if (!file.commit())
        throw QStringLiteral("Cannot write %1. Reason: %2").arg(fileName, file.errorString());
}

void readMatrixMarket(const QString& fileName, QVector<int>& rowPointers, QVector<int>& columnIndices,
                      QVector<float>& values, int& columnCount)
{
    QFile file(fileName);
    QString reason;
    if (!openRegularFile(file, QIODevice::ReadOnly | QIODevice::Text, &reason))
        throw QStringLiteral("Cannot open %1. Reason: %2").arg(fileName, reason);
    QTextStream in(&file);

    const QString header = in.readLine();
    if (header != kHeader) {
        const QString message = QStringLiteral("bad mtx header in file %1! Header %2").arg(fileName, header);
        qDebug().noquote() << message;
        throw message;
    }
    QString line = in.readLine();
    while (!line.isEmpty() && line.startsWith(QLatin1Char('%')))
        line = in.readLine();

    const QStringList size = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (size.size() != 3)
        fail(fileName, QStringLiteral("size line \"%1\" needs three numbers").arg(line));
    const int rows = parseCount(size[0], fileName, "row count");
    const int columns = parseCount(size[1], fileName, "column count");
    const int entries = parseCount(size[2], fileName, "entry count");
    if (rows > kMaxRows)
        fail(fileName, QStringLiteral("row count %1 is too large").arg(rows));
    if (qint64(entries) > qint64(rows) * qint64(columns))
        fail(fileName, QStringLiteral("%1 entries do not fit %2 x %3").arg(entries).arg(rows).arg(columns));

    // The entries are stored as they come, so that a declared count cannot
    // make the reader allocate more than the file holds.
    QVector<int> pointers(rows + 1, 0);
    QVector<int> readColumns;
    QVector<float> readValues;
    int currentRow = 0;
    int lineNumber = 0;
    while (in.readLineInto(&line)) {
        ++lineNumber;
        if (line.trimmed().isEmpty())
            continue;
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.size() != 3)
            fail(fileName, QStringLiteral("entry line \"%1\" needs three fields").arg(line));
        bool rowOk = false, columnOk = false, valueOk = false;
        const int fileRow = fields[0].toInt(&rowOk);
        const int fileColumn = fields[1].toInt(&columnOk);
        float value = 0.0f;
        const bool valueFits = toFiniteFloat(fields[2], &value, &valueOk);
        if (!rowOk || !columnOk || !valueOk)
            fail(fileName, QStringLiteral("entry line \"%1\" is not three numbers").arg(line));
        if (!valueFits)
            fail(fileName, QStringLiteral("value %1 is not a finite single-precision number").arg(fields[2]));
        // Checked in the file's 1-based numbering: the most negative int has
        // no 0-based form.
        if (fileRow < 1 || fileRow > rows || fileColumn < 1 || fileColumn > columns)
            fail(fileName, QStringLiteral("entry (%1, %2) outside the matrix").arg(fields[0], fields[1]));
        const int row = fileRow - 1;
        const int column = fileColumn - 1;
        if (row < currentRow)
            fail(fileName, QStringLiteral("entry line \"%1\" is out of row order").arg(line));
        if (readColumns.size() == entries)
            fail(fileName, QStringLiteral("more than the declared %1 entries").arg(entries));
        const int e = readColumns.size();
        for (int r = currentRow + 1; r <= row; ++r)
            pointers[r] = e;
        currentRow = row;
        readColumns.append(column);
        readValues.append(value);
    }
    if (readColumns.size() != entries)
        fail(fileName, QStringLiteral("%1 entries read, %2 declared").arg(readColumns.size()).arg(entries));
    for (int r = currentRow + 1; r <= rows; ++r)
        pointers[r] = entries;

    rowPointers = pointers;
    columnIndices = readColumns;
    values = readValues;
    columnCount = columns;
}
