// Wrapping parameter files as users meet them: written by hand with plain
// decimals, written by the page (floats in the settings library's variant
// encoding), partial, damaged or not there at all. Expected values are the
// numbers written into the files below.
#include "modules/wrapping/WrappingParameterFile.h"
#include "tests/support/SettingsFileDamage.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

class ParameterFile : public ::testing::Test
{
protected:
    QString write(const QString& name, const QByteArray& text)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }
    QByteArray contents(const QString& path)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    QTemporaryDir dir;
};

TEST_F(ParameterFile, HandWrittenPlainDecimalsLoad)
{
    const QString path = write("hand.ini", "[wrappingSettings]\n"
                                           "Subdivisions=4\nICP_iterations=2\nOptimization_iterations=7\n"
                                           "Sampling_initial=3.5\nSampling_final=0.25\nSmoothness_initial=2\n"
                                           "Smoothness_final=0.125\nControl_points_weight_initial=20\n"
                                           "Control_points_weight_final=5.5\nMax_optimization_iterations=40\n"
                                           "Normals_threshold=0.5\nDp_initial=0.03\nDp_final=0.004\n");
    const Wrapping::WrappingParameterFileResult read = Wrapping::readWrappingParameterFile(path);
    ASSERT_TRUE(read.ok) << read.error.toStdString();
    const Wrapping::WrappingParameters& p = read.parameters;
    EXPECT_EQ(p.nSubdivisions, 4);
    EXPECT_EQ(p.nICPIterations, 2);
    EXPECT_EQ(p.nUsualLevMarIters, 7);
    EXPECT_FLOAT_EQ(p.samplingMaxMultiplier, 3.5f);
    EXPECT_FLOAT_EQ(p.samplingMinMultiplier, 0.25f);
    EXPECT_FLOAT_EQ(p.globalSmoothWeightMax, 2.0f);
    EXPECT_FLOAT_EQ(p.globalSmoothWeightMin, 0.125f);
    EXPECT_FLOAT_EQ(p.globalControlPointsWeightInitial, 20.0f);
    EXPECT_FLOAT_EQ(p.globalControlPointsWeightFinal, 5.5f);
    EXPECT_EQ(p.nEndLevMarIters, 40);
    EXPECT_FLOAT_EQ(p.minCosBetweenNormals, 0.5f);
    EXPECT_FLOAT_EQ(p.maxDp, 0.03f);
    EXPECT_FLOAT_EQ(p.minDp, 0.004f);
    // No key for these: the defaults stay.
    EXPECT_EQ(p.nNodesToUse, 8);
    EXPECT_FLOAT_EQ(p.globalPoint2PointFittingWeight, 0.1f);
    EXPECT_FLOAT_EQ(p.globalPoint2PlaneFittingWeight, 1.0f);
}

TEST_F(ParameterFile, MissingKeysReadTheirFallbacks)
{
    const QString path = write("partial.ini", "[wrappingSettings]\nSubdivisions=7\n");
    const Wrapping::WrappingParameterFileResult read = Wrapping::readWrappingParameterFile(path);
    ASSERT_TRUE(read.ok);
    Wrapping::WrappingParameters expected;
    expected.nSubdivisions = 7;
    expected.samplingMinMultiplier = 0.02f; // the file's fallback, not the field's default 0.2
    EXPECT_EQ(read.parameters, expected);
}

TEST_F(ParameterFile, WrittenValuesComeBackUnchanged)
{
    Wrapping::WrappingParameters saved;
    saved.nSubdivisions = 6;
    saved.nICPIterations = 9;
    saved.nUsualLevMarIters = 33;
    saved.samplingMaxMultiplier = 4.1234f;
    saved.samplingMinMultiplier = 0.0137f;
    saved.globalSmoothWeightMax = 3.3333f;
    saved.globalSmoothWeightMin = 0.0001f;
    saved.globalControlPointsWeightInitial = 0.0f;
    saved.globalControlPointsWeightFinal = 99.9999f;
    saved.nEndLevMarIters = 777;
    saved.minCosBetweenNormals = 0.3f;
    saved.maxDp = 0.7f;
    saved.minDp = 0.00003f;
    const QString path = dir.filePath("saved.ini");
    QString error;
    ASSERT_TRUE(Wrapping::writeWrappingParameterFile(path, saved, &error)) << error.toStdString();

    // Floats go through the settings library's own encoding.
    const QByteArray text = contents(path);
    EXPECT_TRUE(text.contains("[wrappingSettings]"));
    EXPECT_TRUE(text.contains("Sampling_initial=@Variant("));
    EXPECT_TRUE(text.contains("Subdivisions=6"));
    const Wrapping::WrappingParameterFileResult read = Wrapping::readWrappingParameterFile(path);
    ASSERT_TRUE(read.ok) << read.error.toStdString();
    EXPECT_EQ(read.parameters, saved);
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"saved.ini"});
}

TEST_F(ParameterFile, ValuesAreBroughtIntoTheirSliderRanges)
{
    const QString path = write("wide.ini", "[wrappingSettings]\nSubdivisions=50\nICP_iterations=-3\n"
                                           "Max_optimization_iterations=2.6\nSampling_final=0\n"
                                           "Normals_threshold=1.5\nDp_initial=-1\nDp_final=5\n");
    const Wrapping::WrappingParameterFileResult read = Wrapping::readWrappingParameterFile(path);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.parameters.nSubdivisions, 10);
    EXPECT_EQ(read.parameters.nICPIterations, 1);
    EXPECT_EQ(read.parameters.nEndLevMarIters, 3);
    EXPECT_FLOAT_EQ(read.parameters.samplingMinMultiplier, 0.00001f);
    EXPECT_FLOAT_EQ(read.parameters.minCosBetweenNormals, 1.0f);
    // The two values without a visible slider as well.
    EXPECT_FLOAT_EQ(read.parameters.maxDp, 0.00001f);
    EXPECT_FLOAT_EQ(read.parameters.minDp, 1.0f);
}

TEST_F(ParameterFile, FilesThatCannotBeUsedAreRefusedWithAMessage)
{
    struct Case
    {
        const char* name;
        QString path;
    };
    const Case cases[] = {
        {"missing file", dir.filePath("none.ini")},
        {"a folder", dir.path()},
        {"keys outside the group", write("general.ini", "[General]\nSubdivisions=7\n")},
        {"another group only", write("other.ini", "[textureTransferSettings]\nSubdivisions=7\n")},
        {"text for a number", write("text.ini", "[wrappingSettings]\nSubdivisions=7\nDp_final=small\n")},
        {"a list for a number", write("list.ini", "[wrappingSettings]\nSampling_initial=1,5\n")},
        {"not finite", write("nan.ini", "[wrappingSettings]\nNormals_threshold=nan\n")},
        {"empty value", write("empty.ini", "[wrappingSettings]\nICP_iterations=\n")},
    };
    for (const Case& c : cases) {
        const Wrapping::WrappingParameterFileResult read = Wrapping::readWrappingParameterFile(c.path);
        EXPECT_FALSE(read.ok) << c.name;
        EXPECT_FALSE(read.error.isEmpty()) << c.name;
    }
}

TEST_F(ParameterFile, EncodedValuesThatCouldCrashTheSettingsStoreAreRefused)
{
    // "@Variant(" values are decoded by the settings library with the sizes
    // they declare: type 9 (a list) of 2^31 - 1 items threw std::bad_alloc,
    // type 0x47 (a polygon) of 2^28 points crashed. One such line anywhere in
    // the file, in any spelling the INI reader unescapes, refuses the file.
    const QByteArray list = "@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)";
    const QByteArray polygon = "@Variant(\\0\\0\\0\\x47\\x10\\0\\0\\0)";
    const QByteArray group = "[wrappingSettings]\nSubdivisions=4\n";
    const struct
    {
        const char* name;
        QByteArray text;
    } cases[] = {
        {"a key of the group", "[wrappingSettings]\nSubdivisions=" + list + "\n"},
        {"another group", "[other]\nx=" + polygon + "\n" + group},
        {"before any group", "x=" + list + "\n" + group},
        {"a list element", group + "x=1, " + list + "\n"},
        {"hex-escaped @", group + "x=\\x40" + list.mid(1) + "\n"},
        {"octal-escaped @", group + "x=\\100" + list.mid(1) + "\n"},
        {"@ from a hex escape beyond 16 bits", group + "x=\\x10040" + list.mid(1) + "\n"},
        {"quotes that close before spaces", group + "x=\"@Var\"  iant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)\n"},
        {"a continued line", group + "x=\\\n" + list + "\n"},
        {"a date-time", group + "x=@DateTime(\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\x2)\n"},
        {"a user type", group + "x=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x4QFoo)\n"},
    };
    for (const auto& c : cases) {
        const QString path = write("crash.ini", c.text);
        const Wrapping::WrappingParameterFileResult read = Wrapping::readWrappingParameterFile(path);
        EXPECT_FALSE(read.ok) << c.name;
        EXPECT_TRUE(read.error.contains("is damaged: line ")) << c.name << ": " << read.error.toStdString();
        EXPECT_EQ(contents(path), c.text) << c.name;
    }
}

TEST_F(ParameterFile, CrashingValuesBehindACommentAreRefusedWithEveryLineEnd)
{
    // The settings library ends a comment at a CR as at an LF and reads the
    // line after it: a comment ended by a bare CR once hid that line from the
    // check, and the file ended the program.
    const QByteArray values[] = {"@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)",
                                 "@Variant(\\0\\0\\0\\x47\\x10\\0\\0\\0)"};
    int files = 0;
    for (const QByteArray end : {"\r", "\n\r", "\r\n", "\n"}) {
        const std::string form = end.toPercentEncoding().toStdString();
        for (const QByteArray& value : values) {
            const QByteArray text =
                ";c" + end + "x=" + value + end + "[wrappingSettings]" + end + "Subdivisions=4" + end;
            const QString path = write("comment.ini", text);
            const Wrapping::WrappingParameterFileResult read = Wrapping::readWrappingParameterFile(path);
            EXPECT_FALSE(read.ok) << form;
            EXPECT_TRUE(read.error.contains("is damaged: line 2 ")) << form << ": " << read.error.toStdString();
            EXPECT_EQ(contents(path), text) << form;
        }
        // A sound file with these line ends and comments loads (each in a
        // file of its own: the settings library keeps what it read of a path).
        const QString path =
            write(QString("sound%1.ini").arg(++files), ";c" + end + "[wrappingSettings]" + end + ";d" + end
                                                           + "Subdivisions=5" + end + "ICP_iterations=2" + end);
        const Wrapping::WrappingParameterFileResult read = Wrapping::readWrappingParameterFile(path);
        ASSERT_TRUE(read.ok) << form << ": " << read.error.toStdString();
        EXPECT_EQ(read.parameters.nSubdivisions, 5) << form;
        EXPECT_EQ(read.parameters.nICPIterations, 2) << form;
    }
}

// A file that starts with a UTF-8 byte-order mark has its values decoded as
// UTF-8 by Qt, which drops a mark that opens a piece of a value (after a
// quote or an escape): a crashing list, polygon or map behind a marker split
// by a mark ended the program. Each such preset is refused as damaged and
// left as it is; without the leading mark the same bytes are plain text.
TEST_F(ParameterFile, AMarkInsideAnEncodedValueIsRefusedAsDamage)
{
    using namespace SettingsFileDamage;
    for (const QByteArray& payload : crashingPayloads()) {
        for (const QByteArray& value : markSplitValues(payload)) {
            const QByteArray text = "[wrappingSettings]\nSubdivisions=4\nx=" + value + "\n";
            const QString path = write("marked.ini", kMark + text);
            const Wrapping::WrappingParameterFileResult read = Wrapping::readWrappingParameterFile(path);
            EXPECT_FALSE(read.ok) << value.toStdString();
            EXPECT_TRUE(read.error.contains("is damaged: line 3 ")) << read.error.toStdString();
            EXPECT_EQ(contents(path), kMark + text);

            const Wrapping::WrappingParameterFileResult plain =
                Wrapping::readWrappingParameterFile(write("plain.ini", text));
            ASSERT_TRUE(plain.ok) << value.toStdString() << ": " << plain.error.toStdString();
            EXPECT_EQ(plain.parameters.nSubdivisions, 4);
        }
    }
    // The smallest such preset, 26 bytes: an empty key, the list's type and
    // count as raw bytes.
    const QByteArray smallest = kMark + "=@Var\"" + kMark + "iant(" + QByteArray("\0\0\0\x09zzzz", 8) + ")";
    ASSERT_EQ(smallest.size(), 26);
    const QString path = write("smallest.ini", smallest);
    const Wrapping::WrappingParameterFileResult read = Wrapping::readWrappingParameterFile(path);
    EXPECT_FALSE(read.ok);
    EXPECT_TRUE(read.error.contains("is damaged: line 1 ")) << read.error.toStdString();
}

// A preset as the earlier version saved it, with Qt's INI writer, byte for
// byte: every value written comes back.
TEST_F(ParameterFile, APresetOfTheEarlierVersionLoadsItsValues)
{
    const QString path = write("earlier.ini", "[wrappingSettings]\n"
                                              "Control_points_weight_final=@Variant(\\0\\0\\0\\x87\\0\\0\\0\\0)\n"
                                              "Control_points_weight_initial=@Variant(\\0\\0\\0\\x87\\x41 \\0\\0)\n"
                                              "Dp_final=\"@Variant(\\0\\0\\0\\x87;\\x3\\x12o)\"\n"
                                              "Dp_initial=@Variant(\\0\\0\\0\\x87<#\\xd7\\n)\n"
                                              "ICP_iterations=7\n"
                                              "Max_optimization_iterations=100\n"
                                              "Normals_threshold=@Variant(\\0\\0\\0\\x87?&ff)\n"
                                              "Optimization_iterations=12\n"
                                              "Sampling_final=@Variant(\\0\\0\\0\\x87<\\xf5\\xc2\\x8f)\n"
                                              "Sampling_initial=@Variant(\\0\\0\\0\\x87@ \\0\\0)\n"
                                              "Smoothness_final=\"@Variant(\\0\\0\\0\\x87=L\\xcc\\xcd)\"\n"
                                              "Smoothness_initial=@Variant(\\0\\0\\0\\x87?\\x80\\0\\0)\n"
                                              "Subdivisions=4\n");
    const Wrapping::WrappingParameterFileResult read = Wrapping::readWrappingParameterFile(path);
    ASSERT_TRUE(read.ok) << read.error.toStdString();
    Wrapping::WrappingParameters expected;
    expected.nSubdivisions = 4;
    expected.nICPIterations = 7;
    expected.nUsualLevMarIters = 12;
    expected.samplingMaxMultiplier = 2.5f;
    expected.samplingMinMultiplier = 0.03f;
    expected.globalSmoothWeightMax = 1.0f;
    expected.globalSmoothWeightMin = 0.05f;
    expected.globalControlPointsWeightInitial = 10.0f;
    expected.globalControlPointsWeightFinal = 0.0f;
    expected.nEndLevMarIters = 100;
    expected.minCosBetweenNormals = 0.65f;
    expected.maxDp = 0.01f;
    expected.minDp = 0.002f;
    EXPECT_EQ(read.parameters, expected);
}

// Qt's own INI reader reads a saved preset's values as saved.
TEST_F(ParameterFile, ASavedPresetReadsTheSameInQtsReader)
{
    Wrapping::WrappingParameters saved;
    saved.nSubdivisions = 5;
    saved.samplingMaxMultiplier = 10.0f; // bytes that put a hex digit after an escape
    saved.minDp = 0.002f;                // bytes with a ';', which the writer quotes
    const QString path = dir.filePath("for-qt.ini");
    ASSERT_TRUE(Wrapping::writeWrappingParameterFile(path, saved, nullptr));
    QSettings qt(path, QSettings::IniFormat);
    qt.beginGroup("wrappingSettings");
    EXPECT_EQ(qt.childKeys().size(), Wrapping::wrappingParameterFields().size());
    for (const Wrapping::WrappingParameterField& field : Wrapping::wrappingParameterFields()) {
        const QVariant value = qt.value(field.key);
        if (field.isInt) {
            EXPECT_EQ(value.toString().toInt(), saved.*field.intField) << field.key;
        } else {
            EXPECT_EQ(value.userType(), int(QMetaType::Float)) << field.key;
            EXPECT_EQ(value.toFloat(), saved.*field.floatField) << field.key;
        }
    }
}

TEST_F(ParameterFile, FixedSizeEncodedNumbersAndCommentsStillLoad)
{
    // A double (type 6) and a float (type 38, written as 38 + 97) in the
    // variant encoding, a float whose type is a raw Latin-1 byte, a mail
    // address and a commented-out list.
    const QString path = write("fixed.ini", "; x=@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)\n"
                                            "[wrappingSettings]\n"
                                            "Smoothness_initial=@Variant(\\0\\0\\0\\x6@\\x4\\0\\0\\0\\0\\0\\0)\n"
                                            "Smoothness_final=@Variant(\\0\\0\\0\\x87>\\x80\\0\\0)\n"
                                            "Dp_initial=@Variant(\\0\\0\\0\x87?\\0\\0\\0)\n"
                                            "Author=me@example.org\n");
    const Wrapping::WrappingParameterFileResult read = Wrapping::readWrappingParameterFile(path);
    ASSERT_TRUE(read.ok) << read.error.toStdString();
    EXPECT_EQ(read.parameters.globalSmoothWeightMax, 2.5f);  // 0x4004000000000000
    EXPECT_EQ(read.parameters.globalSmoothWeightMin, 0.25f); // 0x3e800000
    EXPECT_EQ(read.parameters.maxDp, 0.5f);                  // 0x3f000000
}

TEST_F(ParameterFile, FifoIsRefusedWithoutWaiting)
{
    const QString fifo = dir.filePath("preset.ini");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const Wrapping::WrappingParameterFileResult read = Wrapping::readWrappingParameterFile(fifo);
    EXPECT_FALSE(read.ok);
    EXPECT_TRUE(read.error.contains("cannot be read")) << read.error.toStdString();
}

TEST_F(ParameterFile, FailedSaveReportsAndLeavesTheFileAlone)
{
    QString error;
    EXPECT_FALSE(Wrapping::writeWrappingParameterFile(dir.filePath("no/such/folder/p.ini"),
                                                      Wrapping::WrappingParameters(), &error));
    EXPECT_FALSE(error.isEmpty());

    // A folder in the way of the file: the rename fails, the folder and its
    // contents stay, and no temporary file is left behind.
    ASSERT_TRUE(QDir(dir.path()).mkpath("taken.ini/inside"));
    error.clear();
    EXPECT_FALSE(
        Wrapping::writeWrappingParameterFile(dir.filePath("taken.ini"), Wrapping::WrappingParameters(), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QDir(dir.filePath("taken.ini/inside")).exists());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(ParameterFile, SaveReplacesAnExistingFileWhole)
{
    const QString path = write("old.ini", "[other]\nkey=1\n[wrappingSettings]\nSubdivisions=9\n");
    Wrapping::WrappingParameters saved;
    saved.nSubdivisions = 2;
    ASSERT_TRUE(Wrapping::writeWrappingParameterFile(path, saved, nullptr));
    EXPECT_FALSE(contents(path).contains("[other]"));
    const Wrapping::WrappingParameterFileResult read = Wrapping::readWrappingParameterFile(path);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.parameters.nSubdivisions, 2);
}

} // namespace
