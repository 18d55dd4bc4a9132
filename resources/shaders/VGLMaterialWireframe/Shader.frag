#version 120
uniform vec4 color;

void main()
{
    gl_FragData[0] = color;
    // Lines take no part in the screen-space shadow.
    gl_FragData[1] = vec4(1.0, 1.0, 1.0, 0.0);
}
