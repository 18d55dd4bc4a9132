#version 120
// One vertex per edge end; its position is pulled from the position texture.
attribute float edgeVertexInd;

uniform sampler2D vertex;
uniform float vertexSize;
uniform mat4 modelViewMatrix;
uniform mat4 projectionMatrix;

vec2 vectorIndToTexCoords(float ind, float side)
{
    float y = float(int(ind) / int(side));
    float x = ind - y * side;
    return vec2((x + 0.5) / side, (y + 0.5) / side);
}

void main()
{
    vec3 position = texture2DLod(vertex, vectorIndToTexCoords(edgeVertexInd, vertexSize), 0.0).xyz;
    gl_Position = projectionMatrix * modelViewMatrix * vec4(position, 1.0);
}
