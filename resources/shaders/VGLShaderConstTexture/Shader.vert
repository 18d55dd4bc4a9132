#version 120
attribute vec3 vertex;
attribute vec2 texCoord;

uniform mat4 modelViewMatrix;
uniform mat4 projectionMatrix;

varying vec2 vTexCoord;

void main()
{
    vTexCoord = texCoord;
    gl_Position = projectionMatrix * modelViewMatrix * vec4(vertex, 1.0);
}
