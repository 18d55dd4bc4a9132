#version 120
// %1 marker images; the vertex's texture unit picks one.
uniform sampler2D textures[%1];

varying vec2 vUv;
varying float vUnit;

void main()
{
    int unit = int(vUnit + 0.5);
    vec4 color = vec4(0.0);
%2
    gl_FragColor = color;
}
