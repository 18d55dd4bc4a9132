#version 120
// One vertex per edge end. Its position is pulled from the position texture,
// or, on contexts that cannot read textures here, given per edge end.
#ifdef isVertexArrays
attribute vec3 edgeVertexPosition;
#else
attribute float edgeVertexInd;

uniform sampler2D vertex;
uniform float vertexSize;

vec2 vectorIndToTexCoords(float ind, float side)
{
    float y = float(int(ind) / int(side));
    float x = ind - y * side;
    return vec2((x + 0.5) / side, (y + 0.5) / side);
}
#endif

uniform mat4 modelViewMatrix;
uniform mat4 projectionMatrix;

void main()
{
#ifdef isVertexArrays
    vec3 position = edgeVertexPosition;
#else
    vec3 position = texture2DLod(vertex, vectorIndToTexCoords(edgeVertexInd, vertexSize), 0.0).xyz;
#endif
    gl_Position = projectionMatrix * modelViewMatrix * vec4(position, 1.0);
}
