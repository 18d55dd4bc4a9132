// Shared context, shader program building, text resources, shader variants.
#include "GLTestSupport.h"

#include "gl/GLHelpers.h"
#include "gl/ShaderVariants.h"

#include <QOffscreenSurface>
#include <QOpenGLShaderProgram>

namespace {

// Tests the GL helpers through their results and through what they log. LogCapture installs
// capture as Qt's message handler, and capture appends each line to the vector that g_messages
// points to, so a test can check that a failed build returns null and logs exactly one critical
// line. The remaining cases cover which context makeCurrent leaves current, file reading, colour
// conversion and the order of the text in shader variants.
struct CapturedMessage
{
    QtMsgType type;
    QString text;
};
// Qt's handler is a plain function with no user data, so this pointer is how capture finds the
// living LogCapture; while it is null, lines are dropped.
QVector<CapturedMessage>* g_messages = nullptr;

void capture(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (g_messages)
        g_messages->append({type, text});
}

// Records every log line while alive.
class LogCapture
{
public:
    LogCapture()
    {
        g_messages = &messages;
        previous = qInstallMessageHandler(capture);
    }
    ~LogCapture()
    {
        // The handler goes before the pointer is cleared, the reverse of construction. Captures
        // must not overlap: the end of an inner one nulls the pointer, and an outer one would stop
        // recording.
        qInstallMessageHandler(previous);
        g_messages = nullptr;
    }
    // Qt adds warnings of its own; the contract is about our critical lines.
    QVector<CapturedMessage> critical() const
    {
        QVector<CapturedMessage> result;
        for (const CapturedMessage& m : messages)
            if (m.type == QtCriticalMsg)
                result << m;
        return result;
    }
    QVector<CapturedMessage> messages;

private:
    QtMessageHandler previous = nullptr;
};

const char* kVertex = "#version 120\nattribute vec2 p;\nvoid main() { gl_Position = vec4(p, 0.0, 1.0); }\n";
const char* kFragment = "#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n";

TEST(VGLSharedContext, InstanceIsOneObjectAndContextIsCompatibilityProfile)
{
    REQUIRE_GL_CONTEXT();
    Velm::VGLSharedContext* first = Velm::VGLSharedContext::instance();
    EXPECT_EQ(first, Velm::VGLSharedContext::instance());
    EXPECT_EQ(first->context()->shareContext(), QOpenGLContext::globalShareContext());
    // The shaders are #version 120, which a core profile need not accept. Contexts older than 3.2
    // report no profile at all, so the test rules out core instead of asking for compatibility.
    EXPECT_NE(first->context()->format().profile(), QSurfaceFormat::CoreProfile);
}

TEST(VGLSharedContext, MakeCurrentWithoutContextMakesTheSharedOneCurrent)
{
    REQUIRE_GL_CONTEXT();
    Velm::VGLSharedContext* shared = Velm::VGLSharedContext::instance();
    // REQUIRE_GL_CONTEXT has just made the shared context current, so it must be undone to start
    // from none.
    shared->context()->doneCurrent();
    ASSERT_EQ(QOpenGLContext::currentContext(), nullptr);
    EXPECT_TRUE(shared->makeCurrent());
    EXPECT_EQ(QOpenGLContext::currentContext(), shared->context());
}

TEST(VGLSharedContext, MakeCurrentKeepsASharingContextCurrent)
{
    REQUIRE_GL_CONTEXT();
    Velm::VGLSharedContext* shared = Velm::VGLSharedContext::instance();
    // Declared before the context so that it outlives it: locals are destroyed in reverse order.
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext viewportContext;
    viewportContext.setShareContext(QOpenGLContext::globalShareContext());
    ASSERT_TRUE(viewportContext.create());
    ASSERT_TRUE(viewportContext.makeCurrent(&surface));
    // Success does not mean that the shared context is current: one from the same share group sees
    // the same textures and programs, so it is left in place.
    EXPECT_TRUE(shared->makeCurrent());
    EXPECT_EQ(QOpenGLContext::currentContext(), &viewportContext);
    // The local context must not stay current past its destruction, and later tests expect the
    // shared one.
    viewportContext.doneCurrent();
    shared->makeCurrent();
}

TEST(ShaderPrograms, MissingFilesGiveNullAndOneCriticalLineNamingTheStage)
{
    REQUIRE_GL_CONTEXT();
    struct Case
    {
        QString vertex, fragment, expectedStart;
    } cases[] = {
        {":/missing/none.vert", ":/VGLMaterialWireframe/Shader.frag",
         "Failed to compile the vertex shader!\n:/missing/none.vert"},
        {":/VGLMaterialWireframe/Shader.vert", ":/missing/none.frag",
         "Failed to compile the fragment shader!\n:/missing/none.frag"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(Velm::createShaderProgram(c.vertex, c.fragment), nullptr);
        const auto critical = log.critical();
        // Exactly one line also shows that the build stops at the first failing stage. It is an
        // ASSERT because critical[0] needs an entry.
        ASSERT_EQ(critical.size(), 1);
        EXPECT_TRUE(critical[0].text.startsWith(c.expectedStart)) << critical[0].text.toStdString();
    }
}

TEST(ShaderPrograms, ResourceProgramsOfTheMaterialsBuild)
{
    REQUIRE_GL_CONTEXT();
    std::unique_ptr<QOpenGLShaderProgram> wire(
        Velm::createShaderProgram(":/VGLMaterialWireframe/Shader.vert", ":/VGLMaterialWireframe/Shader.frag"));
    EXPECT_NE(wire, nullptr);
    std::unique_ptr<QOpenGLShaderProgram> cavity(
        Velm::createShaderProgram(":/VGLMaterialCavity/shadercavity.vert", ":/VGLMaterialCavity/shadercavity.frag"));
    EXPECT_NE(cavity, nullptr);
}

TEST(ShaderPrograms, SourceFailuresPutTheLogBeforeTheText)
{
    REQUIRE_GL_CONTEXT();
    const QString broken = "#version 120\nvoid main() { this is not glsl }\n";
    {
        LogCapture log;
        EXPECT_EQ(Velm::createShaderProgramFromSource(broken, kFragment), nullptr);
        const auto critical = log.critical();
        ASSERT_EQ(critical.size(), 1);
        EXPECT_TRUE(critical[0].text.startsWith("Failed to compile the vertex shader!\n"));
        // The compiler's log sits between the heading and the source and differs by driver, so
        // only the two ends are checked.
        EXPECT_TRUE(critical[0].text.endsWith(broken));
    }
    {
        // Both stages compile, but the fragment stage calls a function nobody defines.
        const QString unresolved = "#version 120\nvec4 f();\nvoid main() { gl_FragColor = f(); }\n";
        LogCapture log;
        EXPECT_EQ(Velm::createShaderProgramFromSource(kVertex, unresolved), nullptr);
        const auto critical = log.critical();
        ASSERT_EQ(critical.size(), 1);
        // Drivers differ in when they notice the undefined function, so either stage may report
        // it.
        EXPECT_TRUE(critical[0].text.startsWith("Failed to link the shader program!\n")
                    || critical[0].text.startsWith("Failed to compile the fragment shader!\n"));
    }
    std::unique_ptr<QOpenGLShaderProgram> good(Velm::createShaderProgramFromSource(kVertex, kFragment));
    ASSERT_NE(good, nullptr);
    EXPECT_TRUE(good->isLinked());
}

TEST(ReadTextFile, MissingFileGivesNullStringAndQuotedDebugLine)
{
    LogCapture log;
    const QString text = Velm::readTextFile("/no/such/file.txt");
    // Null, not merely empty, is what marks the failed read.
    EXPECT_TRUE(text.isNull());
    ASSERT_EQ(log.messages.size(), 1);
    EXPECT_EQ(log.messages[0].type, QtDebugMsg);
    EXPECT_EQ(log.messages[0].text, QString("Failed to read file: \"/no/such/file.txt\""));
}

TEST(ReadTextFile, ReadsAResourceWhole)
{
    const QString text = Velm::readTextFile(":/VGLMaterialWireframe/Shader.frag");
    EXPECT_TRUE(text.startsWith("#version 120"));
    EXPECT_TRUE(text.contains("gl_FragData[1]"));
}

TEST(ColorConversion, ChannelsInZeroToOne)
{
    EXPECT_EQ(Velm::colorToVector4D(QColor(255, 0, 0)), QVector4D(1, 0, 0, 1));
    EXPECT_EQ(Velm::colorToVector3D(QColor(0, 255, 0, 10)), QVector3D(0, 1, 0));
    // 51, 102 and 153 over 255 give 0.2, 0.4 and 0.6. Alpha 0 leaves them untouched, so the colour
    // is not premultiplied.
    const QVector4D half = Velm::colorToVector4D(QColor(51, 102, 153, 0));
    EXPECT_FLOAT_EQ(half.x(), 0.2f);
    EXPECT_FLOAT_EQ(half.y(), 0.4f);
    EXPECT_FLOAT_EQ(half.z(), 0.6f);
    EXPECT_FLOAT_EQ(half.w(), 0.0f);
}

TEST(ShaderVariantText, VersionLineThenDefinesInOrderThenSource)
{
    EXPECT_EQ(Velm::withShaderVersion(Velm::withShaderDefines("body", {}), "120"), QString("#version 120\r\nbody"));
    // The defines go in first and the version line in front of them, because GLSL wants #version
    // before anything else. Listing isB before isA shows that the given order is kept, not sorted.
    EXPECT_EQ(Velm::withShaderVersion(Velm::withShaderDefines("body", {"isB", "isA"}), "120"),
              QString("#version 120\r\n#define isB\r\n#define isA\r\nbody"));
}

TEST(ShaderVariantText, MissingResourceFailsToCompileInsteadOfBuildingHeaders)
{
    REQUIRE_GL_CONTEXT();
    LogCapture log;
    // Header lines put in front of absent text must not hide the missing file; the build has to
    // fail at the vertex stage.
    EXPECT_EQ(Velm::createShaderVariant(":/missing.vert", ":/VGLMaterialCavity/shadersurface.frag", {}), nullptr);
    const auto critical = log.critical();
    ASSERT_EQ(critical.size(), 1);
    EXPECT_TRUE(critical[0].text.startsWith("Failed to compile the vertex shader!"));
}

TEST(ShaderVariantText, EveryCavitySurfaceVariantBuilds)
{
    REQUIRE_GL_CONTEXT();
    const QStringList all = {"isTextureEnabled", "isLightingEnabled", "isIndexColorEnabled"};
    // Each bit switches one define, so 0 to 7 covers all combinations: mask 5 sets bits 0 and 2,
    // giving isTextureEnabled and isIndexColorEnabled.
    for (int mask = 0; mask < 8; ++mask) {
        QStringList features;
        for (int bit = 0; bit < 3; ++bit)
            if (mask & (1 << bit))
                features << all[bit];
        std::unique_ptr<QOpenGLShaderProgram> program(Velm::createShaderVariant(
            ":/VGLMaterialCavity/shadersurface.vert", ":/VGLMaterialCavity/shadersurface.frag", features));
        EXPECT_NE(program, nullptr) << features.join(' ').toStdString();
    }
}

} // namespace
