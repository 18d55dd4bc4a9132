#version 120
// Position i of the square position texture of side pointSize.
attribute float index;

uniform mat4 modelViewMatrix;
uniform mat4 projectionMatrix;
uniform sampler2D point;
uniform float pointSize;

void main()
{
    float row = float(int(index) / int(pointSize));
    float column = index - row * pointSize;
    vec2 texel = vec2((column + 0.5) / pointSize, (row + 0.5) / pointSize);
    vec3 position = texture2DLod(point, texel, 0.0).xyz;
    gl_Position = projectionMatrix * modelViewMatrix * vec4(position, 1.0);
}
