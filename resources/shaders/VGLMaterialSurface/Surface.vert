// One vertex per triangle corner. Position, normal, texture coordinate and
// index colour are pulled from texture buffers by the corner's indices, or,
// on contexts that cannot read textures here (isVertexArrays), given per
// corner. Corner colours always come per corner.
uniform mat4 modelViewMatrix;
uniform mat4 projectionMatrix;
uniform mat4 normalMatrix;
uniform vec4 color;

varying vec3 v;
varying vec3 vn;

#ifdef isVertexArrays
attribute vec3 cornerPosition;
attribute vec3 cornerNormal;
#else
attribute float triangleVertexInd;
uniform sampler2D vertex;
uniform float vertexSize;
uniform sampler2D normal;
uniform float normalSize;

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
varying vec2 vt;
#ifdef isVertexArrays
attribute vec2 cornerTexCoord;
#else
attribute float triangleTexCoordInd;
uniform sampler2D texCoord;
uniform float texCoordSize;
#endif
#endif

#if defined(isIndexColorEnabled) || defined(isCornerColorEnabled)
varying vec4 vColor;
#endif
#ifdef isIndexColorEnabled
#ifdef isVertexArrays
attribute vec4 cornerIndexColor;
#else
attribute float triangleVertexColorInd;
uniform sampler2D triangleVertexColor;
uniform float triangleVertexColorSize;
#endif
#endif
#ifdef isCornerColorEnabled
attribute vec4 cornerColor;
#endif

void main()
{
#ifdef isVertexArrays
    vec3 position = cornerPosition;
#else
    vec3 position = fetch(vertex, triangleVertexInd, vertexSize).xyz;
#endif
    v = (modelViewMatrix * vec4(position, 1.0)).xyz;
    gl_Position = projectionMatrix * vec4(v, 1.0);
    vn = vec3(0.0, 0.0, 1.0);
#ifdef isLightingEnabled
#ifdef isVertexArrays
    vec3 direction = cornerNormal;
#else
    vec3 direction = fetch(normal, triangleVertexInd, normalSize).xyz;
#endif
    vn = normalize((normalMatrix * vec4(direction, 0.0)).xyz);
#endif
#ifdef isTextureEnabled
#ifdef isVertexArrays
    vt = cornerTexCoord;
#else
    vt = fetch(texCoord, triangleTexCoordInd, texCoordSize).xy;
#endif
#endif
#ifdef isIndexColorEnabled
#ifdef isVertexArrays
    vColor = cornerIndexColor;
#else
    // A corner without a colour (index -1) keeps the surface colour.
    vColor = triangleVertexColorInd < 0.0 ? color
                                          : fetch(triangleVertexColor, triangleVertexColorInd, triangleVertexColorSize);
#endif
#endif
#ifdef isCornerColorEnabled
    vColor = cornerColor;
#endif
}
