// One vertex per triangle corner; position, corner normal and the optional
// texture coordinate and index colour are pulled from texture buffers, or, on
// contexts that cannot read textures here (isVertexArrays), given per corner.
uniform mat4 modelViewMatrix;
uniform mat4 projectionMatrix;
uniform mat4 normalMatrix;
uniform vec4 uniformColor;

varying vec3 vertex;
varying vec3 normal;

#ifdef isVertexArrays
attribute vec3 cornerPosition;
attribute vec3 cornerNormal;
#else
attribute float triangleVertexInd;
attribute float triangleCustomNormalInd;
uniform sampler2D vertexTex;
uniform float vertexTexSize;
uniform sampler2D customNormalTex;
uniform float customNormalTexSize;

vec2 vectorIndToTexCoords(float ind, float side)
{
    float y = float(int(ind) / int(side));
    float x = ind - y * side;
    return vec2((x + 0.5) / side, (y + 0.5) / side);
}

vec4 fetch(sampler2D table, float ind, float side)
{
    return texture2DLod(table, vectorIndToTexCoords(ind, side), 0.0);
}
#endif

#ifdef isTextureEnabled
varying vec2 texCoord;
#ifdef isVertexArrays
attribute vec2 cornerTexCoord;
#else
attribute float triangleTexCoordInd;
uniform sampler2D texCoordTex;
uniform float texCoordTexSize;
#endif
#endif

#ifdef isIndexColorEnabled
varying vec4 indexColor;
#ifdef isVertexArrays
attribute vec4 cornerColor;
#else
attribute float triangleColorInd;
uniform sampler2D colorTex;
uniform float colorTexSize;
#endif
#endif

void main()
{
#ifdef isVertexArrays
    vec3 position = cornerPosition;
    vec3 direction = cornerNormal;
#else
    vec3 position = fetch(vertexTex, triangleVertexInd, vertexTexSize).xyz;
    vec3 direction = fetch(customNormalTex, triangleCustomNormalInd, customNormalTexSize).xyz;
#endif
    vertex = (modelViewMatrix * vec4(position, 1.0)).xyz;
    normal = normalize((normalMatrix * vec4(direction, 1.0)).xyz);
    gl_Position = projectionMatrix * vec4(vertex, 1.0);
#ifdef isTextureEnabled
#ifdef isVertexArrays
    texCoord = cornerTexCoord;
#else
    texCoord = fetch(texCoordTex, triangleTexCoordInd, texCoordTexSize).xy;
#endif
#endif
#ifdef isIndexColorEnabled
#ifdef isVertexArrays
    indexColor = cornerColor;
#else
    // A polygon without polygroup (index -1) keeps the base colour.
    indexColor = triangleColorInd < 0.0 ? uniformColor : fetch(colorTex, triangleColorInd, colorTexSize);
#endif
#endif
}
