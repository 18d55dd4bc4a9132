#version 120
// Vertical gradient: the colour at the centre line, darker above it and
// lighter below by `rate` / 255 per pixel, scaled by `range`.
uniform vec2 screenSize;
uniform vec3 color;
uniform float range;
uniform float center;
uniform float rate;

void main()
{
    float centerPx = screenSize.y * (1.0 - center);
    float factor = -(gl_FragCoord.y - centerPx) * rate / 255.0;
    gl_FragColor = vec4(color + vec3(factor * range), 1.0);
}
