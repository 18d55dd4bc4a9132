#version 120
// White glyph pixels take the label's colour; the outline stays black.
uniform sampler2D texture;

varying vec2 vUv;
varying vec4 vColor;

void main()
{
    gl_FragColor = texture2D(texture, vUv) * vColor;
}
