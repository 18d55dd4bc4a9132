// One vertex per triangle corner; position, corner normal and the optional
// texture coordinate and index colour are pulled from texture buffers.
attribute float triangleVertexInd;
attribute float triangleCustomNormalInd;

uniform sampler2D vertexTex;
uniform float vertexTexSize;
uniform sampler2D customNormalTex;
uniform float customNormalTexSize;

uniform mat4 modelViewMatrix;
uniform mat4 projectionMatrix;
uniform mat4 normalMatrix;
uniform vec4 uniformColor;

varying vec3 vertex;
varying vec3 normal;

#ifdef isTextureEnabled
attribute float triangleTexCoordInd;
uniform sampler2D texCoordTex;
uniform float texCoordTexSize;
varying vec2 texCoord;
#endif

#ifdef isIndexColorEnabled
attribute float triangleColorInd;
uniform sampler2D colorTex;
uniform float colorTexSize;
varying vec4 indexColor;
#endif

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

void main()
{
    vec3 position = fetch(vertexTex, triangleVertexInd, vertexTexSize).xyz;
    vertex = (modelViewMatrix * vec4(position, 1.0)).xyz;
    vec3 cornerNormal = fetch(customNormalTex, triangleCustomNormalInd, customNormalTexSize).xyz;
    normal = normalize((normalMatrix * vec4(cornerNormal, 1.0)).xyz);
    gl_Position = projectionMatrix * vec4(vertex, 1.0);
#ifdef isTextureEnabled
    texCoord = fetch(texCoordTex, triangleTexCoordInd, texCoordTexSize).xy;
#endif
#ifdef isIndexColorEnabled
    // A polygon without polygroup (index -1) keeps the base colour.
    indexColor = triangleColorInd < 0.0 ? uniformColor : fetch(colorTex, triangleColorInd, colorTexSize);
#endif
}
