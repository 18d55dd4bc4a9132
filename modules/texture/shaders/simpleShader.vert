#version 120
// Full-viewport quad: positions in clip space, texture coordinates passed on.
attribute vec4 vertex;
attribute vec2 vertexT;
uniform mat4 matrixModelViewProjection;
varying vec2 texCoord;

void main()
{
    texCoord = vertexT;
    gl_Position = matrixModelViewProjection * vertex;
}
