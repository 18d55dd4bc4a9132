#version 120
// Full-screen quad at the near plane; texture coordinates span the quad.
attribute vec3 vertex;
varying vec2 fragTexCoord;

void main()
{
    fragTexCoord = vec2((vertex.x + 1.0) / 2.0, (vertex.y + 1.0) / 2.0);
    gl_Position = vec4(vertex.x, vertex.y, -1.0, 1.0);
}
