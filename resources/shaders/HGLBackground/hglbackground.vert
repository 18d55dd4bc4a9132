#version 120
// Full-screen quad just in front of the far plane, so that everything drawn
// later in the layer lies in front of it.
attribute vec2 vertex;

void main()
{
    gl_Position = vec4(vertex, 1.0 - 0.000001, 1.0);
}
