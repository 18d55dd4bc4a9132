// Texture-buffer layout and addressing, vertex and index buffers, data sources.
#include "GLTestSupport.h"

#include "gl/BufferConversions.h"
#include "gl/GLHelpers.h"
#include "gl/VGLBufferFloat.h"
#include "gl/VGLBufferIndex.h"
#include "gl/VGLBufferVector4D.h"
#include "gl/VGLDataGeomBuffers.h"
#include "gl/VGLDataStandard.h"
#include "gl/VGLFramebuffer.h"
#include "gl/VGLTexBufferColor.h"
#include "gl/VGLTexBufferVector2D.h"
#include "gl/VGLTexBufferVector3D.h"
#include "gl/VGLTextureRGBA32.h"

#include <QOpenGLShaderProgram>

namespace {

// The three components differ, so swapped channels or a neighbouring element show up; element(4)
// is (4, -2, 4.25). For the small indices used here each value is exact in a float, which lets the
// tests compare with EXPECT_EQ instead of a tolerance.
QVector3D element(int i)
{
    return QVector3D(float(i), -0.5f * float(i), float(i) + 0.25f);
}

QVector<QVector3D> elements(int n)
{
    QVector<QVector3D> values;
    for (int i = 0; i < n; ++i)
        values << element(i);
    return values;
}

TEST(VGLTexBuffer, SideIsTheCeilingOfTheSquareRoot)
{
    // The side is the smallest s with s * s >= count. Five elements need 3 because 2 * 2 holds
    // only four; 1000000 just fits 1000 * 1000, and one more element makes it 1001.
    struct Case
    {
        int count, side;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {4, 2}, {5, 3}, {10, 4}, {16, 4}, {17, 5}, {1000000, 1000}, {1000001, 1001}};
    for (const Case& c : cases)
        EXPECT_EQ(VGLTexBuffer::sideForCount(c.count), c.side) << c.count;
}

// Element i must sit at texel (i mod side, i div side), counted from GL row 0.
TEST(VGLTexBuffer, ElementsFillRowsFromRowZeroAndLeaveTheRestUntouched)
{
    REQUIRE_GL_CONTEXT();
    for (int n : {1, 10, 16, 17}) {
        Velm::VGLTexBufferVector3D buffer(elements(n));
        const int side = buffer.side();
        // glGetTexImage returns the whole square, so the vector has room for the unused texels
        // too. The fill of -99 matches no element, so a read that delivers nothing fails the
        // comparison.
        QVector<float> texels(side * side * 3, -99.f);
        buffer.bind();
        // A row takes side * 12 bytes. With side 5 that is 60, which an alignment of 8 would pad
        // to 64 and so shift each later row; 1 rules out padding.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_FLOAT, texels.data());
        buffer.release();
        for (int i = 0; i < n; ++i) {
            // With n = 10 the side is 4, so element 6 lies at x = 2, y = 1 and its floats start at
            // (1 * 4 + 2) * 3 = 18.
            const int x = i % side, y = i / side;
            const float* t = &texels[(y * side + x) * 3];
            EXPECT_EQ(QVector3D(t[0], t[1], t[2]), element(i)) << "n " << n << " element " << i;
        }
    }
    EXPECT_TRUE(GLTest::takeGLErrors().isEmpty());
}

// A range rewrites its own elements, wherever it begins and ends in the rows of the
// square, and leaves every other element as it was.
TEST(VGLTexBuffer, RangeRewritesOnlyItsElementsAcrossRows)
{
    REQUIRE_GL_CONTEXT();
    const int n = 17; // rows of 5: 5, 5, 5, 2
    struct Case
    {
        // The range 3+9 covers the end of row 0, all of row 1 and the first two texels of row 2.
        // The range 15+3 would end at 18, past the 17 elements, and is refused although the 5 x 5
        // square has texels there. An empty range is accepted and writes nothing.
        int first, count;
        bool taken;
    } cases[] = {{0, 17, true}, {3, 9, true}, {5, 5, true},   {7, 2, true},
                 {16, 1, true}, {0, 0, true}, {15, 3, false}, {-1, 2, false}};
    for (const Case& c : cases) {
        Velm::VGLTexBufferVector3D buffer(elements(n));
        // The new values have x = -1, which no element has, so written and untouched elements
        // cannot be confused.
        QVector<QVector3D> values;
        for (int i = 0; i < c.count; ++i)
            values << QVector3D(-1.0f, float(i), -2.0f);
        EXPECT_EQ(buffer.setRange(c.first, values), c.taken) << c.first << " " << c.count;
        const QVector<QVector3D> held = GLTest::texelElements(buffer);
        for (int i = 0; i < n; ++i) {
            // A refused range must change nothing at all, not even the part that lies inside the
            // buffer; hence the result enters the condition.
            const bool written = c.taken && i >= c.first && i < c.first + c.count;
            EXPECT_EQ(held[i], written ? values[i - c.first] : element(i))
                << "range " << c.first << "+" << c.count << " element " << i;
        }
    }
    EXPECT_TRUE(GLTest::takeGLErrors().isEmpty());
}

// A tiny program reads element i by the addressing rule of the material
// shaders and writes it to pixel i of a float target.
TEST(VGLTexBuffer, ShaderReadsElementIAtItsTexel)
{
    REQUIRE_GL_CONTEXT();
    // The int division drops the fraction: for ind = 7 and tableSize = 5, y is 1 and x is 2.
    // Adding 0.5 aims at the texel centre, here (2.5 / 5, 1.5 / 5), away from the borders where
    // rounding could pick a neighbour. The position does the same for pixels: with width 10,
    // element 0 lands at -0.9, the centre of the first pixel.
    const QString vertex = R"(#version 120
attribute float ind;
uniform sampler2D table;
uniform float tableSize;
uniform float width;
varying vec4 value;
void main() {
    float y = float(int(ind) / int(tableSize));
    float x = ind - y * tableSize;
    value = texture2DLod(table, vec2((x + 0.5) / tableSize, (y + 0.5) / tableSize), 0.0);
    gl_Position = vec4((ind + 0.5) * 2.0 / width - 1.0, 0.0, 0.0, 1.0);
})";
    const QString fragment = "#version 120\nvarying vec4 value;\nvoid main() { gl_FragColor = value; }\n";
    std::unique_ptr<QOpenGLShaderProgram> program(Velm::createShaderProgramFromSource(vertex, fragment));
    ASSERT_NE(program, nullptr);
    // A bound attribute location takes effect only at the next link, so the link must follow. The
    // draw below feeds attribute 0.
    program->bindAttributeLocation("ind", 0);
    ASSERT_TRUE(program->link());

    for (int n : {0, 1, 10, 16, 17}) {
        Velm::VGLTexBufferVector3D table(elements(n));
        EXPECT_EQ(table.count(), n);
        // An empty table has side 0, which the shader would divide by, and there would be no pixel
        // to read.
        if (n == 0) {
            EXPECT_EQ(table.side(), 0);
            continue;
        }
        QVector<float> indices;
        for (int i = 0; i < n; ++i)
            indices << float(i);
        Velm::VGLBufferFloat stream(indices);
        // The elements include negative values and values up to 16.25, so the target must store
        // floats unclamped for the exact comparison below.
        Velm::VGLTextureRGBA32 target(QSize(n, 1), GL_NEAREST, GL_CLAMP_TO_EDGE);
        Velm::VGLFramebuffer framebuffer(GLTest::gl());
        framebuffer.bind();
        ASSERT_TRUE(framebuffer.attachColorTexture(target));
        glViewport(0, 0, n, 1);
        glClearColor(-1, -1, -1, -1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_DEPTH_TEST);
        program->bind();
        // The sampler uniform is set to 0, meaning texture unit 0, so that unit must be active
        // when the table is bound. The program is bound first because uniforms are set on the
        // current program.
        GLTest::gl()->glActiveTexture(GL_TEXTURE0);
        table.bind();
        program->setUniformValue("table", 0);
        program->setUniformValue("tableSize", table.sideF());
        program->setUniformValue("width", float(n));
        ASSERT_TRUE(stream.bind());
        GLTest::gl()->glEnableVertexAttribArray(0);
        // While the stream is bound, the null pointer means offset 0 in that buffer. Without the
        // binding it would not refer to the stream.
        GLTest::gl()->glVertexAttribPointer(0, 1, GL_FLOAT, GL_FALSE, 0, nullptr);
        glDrawArrays(GL_POINTS, 0, n);
        GLTest::gl()->glDisableVertexAttribArray(0);
        stream.release();
        table.release();
        program->release();
        QVector<float> pixels(n * 4);
        glReadPixels(0, 0, n, 1, GL_RGBA, GL_FLOAT, pixels.data());
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(QVector3D(pixels[4 * i], pixels[4 * i + 1], pixels[4 * i + 2]), element(i))
                << "n " << n << " element " << i;
        framebuffer.detachAll();
        framebuffer.release();
    }
    EXPECT_TRUE(GLTest::takeGLErrors().isEmpty());
}

TEST(VGLTexBuffer, EmptyBufferUploadsNothing)
{
    REQUIRE_GL_CONTEXT();
    Velm::VGLTexBufferVector2D buffer(0);
    EXPECT_EQ(buffer.side(), 0);
    // Zero elements match the count of 0, so the upload succeeds with nothing to do.
    EXPECT_TRUE(buffer.setData(QVector<QVector2D>()));
    EXPECT_TRUE(GLTest::takeGLErrors().isEmpty());
}

TEST(VGLTexBuffer, WrongLengthUploadIsRefused)
{
    REQUIRE_GL_CONTEXT();
    Velm::VGLTexBufferVector3D buffer(elements(5));
    // The count is fixed at construction. Six elements would fit the 3 x 3 square of a
    // five-element buffer, yet they are refused like four: the length must match exactly.
    EXPECT_FALSE(buffer.setData(elements(4)));
    EXPECT_FALSE(buffer.setData(elements(6)));
    EXPECT_TRUE(buffer.setData(elements(5)));
}

TEST(VGLTexBufferColor, StoresFourBytesPerColour)
{
    REQUIRE_GL_CONTEXT();
    Velm::VGLTexBufferColor colors(QVector<QColor>{QColor(255, 0, 0), QColor(1, 2, 3, 4)});
    ASSERT_EQ(colors.side(), 2);
    unsigned char texels[2 * 2 * 4];
    colors.bind();
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    colors.release();
    // Two colours give side 2, hence four texels, but only the first two hold a colour, so eight
    // bytes are compared. A QColor made without alpha has alpha 255.
    const unsigned char expected[8] = {255, 0, 0, 255, 1, 2, 3, 4};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(texels[i], expected[i]) << i;
}

// Reads count values of T from the start of the buffer. The target must be the one that the
// buffer's bind() uses, or GL reads another binding. glGetBufferSubData is looked up by name
// because Qt's OpenGL ES function classes do not offer it. The buffer is left unbound.
template <typename T>
QVector<T> readBuffer(Velm::VGLBuffer& buffer, GLenum target, int count)
{
    QVector<T> values(count);
    buffer.bind();
    QOpenGLContext::currentContext()->extraFunctions();
    auto getData = reinterpret_cast<void (*)(GLenum, GLintptr, GLsizeiptr, void*)>(
        QOpenGLContext::currentContext()->getProcAddress("glGetBufferSubData"));
    getData(target, 0, GLsizeiptr(count * sizeof(T)), values.data());
    buffer.release();
    return values;
}

TEST(VGLBuffer, FloatBufferFromIntsHoldsTheirFloatValues)
{
    REQUIRE_GL_CONTEXT();
    // 16777216 is 2^24, the end of the range in which a float holds every integer exactly.
    Velm::VGLBufferFloat buffer(QVector<int>{0, 1, 2, 16777216});
    EXPECT_EQ(buffer.count(), 4);
    EXPECT_FALSE(buffer.isEmpty());
    EXPECT_EQ(readBuffer<float>(buffer, GL_ARRAY_BUFFER, 4), (QVector<float>{0.f, 1.f, 2.f, 16777216.f}));
    EXPECT_TRUE(Velm::VGLBufferFloat(QVector<float>()).isEmpty());
}

TEST(VGLBuffer, IndexAndVector4DBuffers)
{
    REQUIRE_GL_CONTEXT();
    Velm::VGLBufferIndex indices(QVector<int>{3, 4, 5});
    EXPECT_EQ(readBuffer<int>(indices, GL_ELEMENT_ARRAY_BUFFER, 3), (QVector<int>{3, 4, 5}));
    Velm::VGLBufferVector4D colors(QVector<QVector4D>{QVector4D(1, 2, 3, 4), QVector4D(5, 6, 7, 8)});
    colors.setData({QVector4D(0, 0, 0, 1), QVector4D(9, 9, 9, 9)});
    colors.setData({QVector4D(7, 7, 7, 7)}); // wrong count: ignored
    EXPECT_EQ(readBuffer<QVector4D>(colors, GL_ARRAY_BUFFER, 2),
              (QVector<QVector4D>{QVector4D(0, 0, 0, 1), QVector4D(9, 9, 9, 9)}));
}

TEST(VGLBuffer, WithoutContextTheBufferStaysEmptyInsteadOfEndingTheProcess)
{
    REQUIRE_GL_CONTEXT();
    Velm::VGLSharedContext::instance()->context()->doneCurrent();
    Velm::VGLBufferFloat buffer(QVector<float>{1, 2, 3});
    // The count tells what was stored, not what was passed in: three values were given, but no
    // buffer could be made.
    EXPECT_EQ(buffer.count(), 0);
    EXPECT_FALSE(buffer.bind());
    // The context comes back before the end of the scope, so the buffer's destructor and later
    // tests run with a current one.
    Velm::VGLSharedContext::instance()->makeCurrent();
}

TEST(BufferConversions, ToFloatAndInterleave)
{
    EXPECT_EQ(Velm::toFloatVector({0, -1, 7}), (QVector<float>{0.f, -1.f, 7.f}));
    const QVector<QVector3D> a{QVector3D(1, 0, 0), QVector3D(2, 0, 0)};
    const QVector<QVector3D> b{QVector3D(0, 1, 0), QVector3D(0, 2, 0), QVector3D(0, 3, 0)};
    // The first list sets the length: two pairs come out and b[2] is left over. If the second list
    // is the shorter one, as in the swapped call, the result is empty.
    EXPECT_EQ(Velm::interleaveVectors(a, b), (QVector<QVector3D>{a[0], b[0], a[1], b[1]}));
    EXPECT_TRUE(Velm::interleaveVectors(b, a).isEmpty());
}

TEST(VGLData, UnsetSlotsAreNull)
{
    // Plain overrides nothing, so its getters give the base class answers.
    struct Plain : Velm::VGLData
    {
    } plain;
    EXPECT_EQ(plain.positions(), nullptr);
    EXPECT_EQ(plain.cornerColors(), nullptr);
    EXPECT_EQ(plain.selectedEdges(), nullptr);

    // The addresses are made up and are only compared, which requires that VGLDataStandard neither
    // reads through its pointers nor deletes them. No GL context is needed.
    auto* fake3 = reinterpret_cast<Velm::VGLTexBufferVector3D*>(0x10);
    auto* fakeF = reinterpret_cast<Velm::VGLBufferFloat*>(0x20);
    Velm::VGLDataStandard data(fake3, fake3, nullptr, fakeF, fakeF, fakeF);
    EXPECT_EQ(data.positions(), fake3);
    EXPECT_EQ(data.edgeVertexIndices(), fakeF);
    EXPECT_EQ(data.customNormals(), nullptr);
    EXPECT_EQ(data.colors(), nullptr);
    EXPECT_EQ(data.selectedTriangles(), nullptr);
    EXPECT_EQ(data.triangleCustomNormalIndices(), nullptr);
    // A slot that has been set can be emptied again by passing null.
    data.setSelectedTriangles(reinterpret_cast<Velm::VGLBufferIndex*>(0x30));
    data.setSelectedTriangles(nullptr);
    EXPECT_EQ(data.selectedTriangles(), nullptr);

    struct Filled : Velm::VGLDataGeomBuffers
    {
    } geom;
    EXPECT_EQ(geom.customNormals(), nullptr);
    EXPECT_EQ(geom.triangleCustomNormalIndices(), nullptr);
}

} // namespace
