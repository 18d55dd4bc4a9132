#version 120
// One diffusion step: the level's fully opaque texels stay as they are; every
// other texel moves by alpha times the 8-neighbour Laplacian of the estimate.
uniform sampler2D image;         // the current estimate
uniform sampler2D originalImage; // the level's own pixels
uniform float alpha;
uniform vec2 pixelSize;
varying vec2 texCoord;

float inside(float s)
{
    if (s >= 1.0)
        return 0.99;
    if (s < 0.0)
        return 0.0;
    return s;
}

vec4 neighbour(float i, float j)
{
    vec2 s = texCoord + vec2(i * pixelSize.x, j * pixelSize.y);
    return texture2D(image, vec2(inside(s.x), inside(s.y)));
}

void main()
{
    vec4 original = texture2D(originalImage, texCoord);
    if (original.a >= 1.0) {
        gl_FragColor = original;
        return;
    }
    vec3 centre = texture2D(image, texCoord).rgb;
    vec3 sum = neighbour(-1.0, -1.0).rgb + neighbour(0.0, -1.0).rgb + neighbour(1.0, -1.0).rgb
        + neighbour(-1.0, 0.0).rgb + neighbour(1.0, 0.0).rgb
        + neighbour(-1.0, 1.0).rgb + neighbour(0.0, 1.0).rgb + neighbour(1.0, 1.0).rgb;
    gl_FragColor = vec4(centre + alpha * (sum - 8.0 * neighbour(0.0, 0.0).rgb), 1.0);
}
