#version 120
// Background repeats anchored at the image's corner, tileSize (normalised
// device units) per repeat whatever the zoom.
attribute vec3 vertex;

uniform mat4 modelViewMatrix;
uniform mat4 projectionMatrix;
uniform vec2 tileSize;

varying vec2 vTexCoord;

void main()
{
    vec4 origin = projectionMatrix * modelViewMatrix * vec4(0.0, 0.0, 0.0, 1.0);
    vec4 position = projectionMatrix * modelViewMatrix * vec4(vertex, 1.0);
    vTexCoord = (position.xy / position.w - origin.xy / origin.w) / tileSize;
    gl_Position = position;
}
