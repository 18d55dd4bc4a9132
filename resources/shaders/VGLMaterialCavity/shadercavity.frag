#version 120
// Screen-space curvature from the spread of the normals around each pixel:
// convex parts lean to the alternative (brighter) colour, concave ones to the
// plain lit colour; flat parts show the even mix. Writes the surface's depth.
uniform sampler2D textureColor;
uniform sampler2D textureDepth;
uniform sampler2D textureNormal;
uniform sampler2D textureXyz;
uniform sampler2D textureAlternativeColor;
uniform vec2 screenSize;
uniform float cavityDetection = 1.0;

varying vec2 fragTexCoord;

vec2 gradient(vec3 n)
{
    float d = abs(n.z) < 0.01 ? 100.0 : 1.0 / abs(n.z);
    return vec2(-n.x * d, -n.y * d);
}

void main()
{
    vec2 t = fragTexCoord;
    vec2 p = vec2(1.0 / screenSize.x, 1.0 / screenSize.y);
    vec2 left = gradient(texture2D(textureNormal, t - vec2(p.x, 0.0)).xyz);
    vec2 right = gradient(texture2D(textureNormal, t + vec2(p.x, 0.0)).xyz);
    vec2 bottom = gradient(texture2D(textureNormal, t - vec2(0.0, p.y)).xyz);
    vec2 top = gradient(texture2D(textureNormal, t + vec2(0.0, p.y)).xyz);
    float xx = right.x - left.x;
    float yy = top.y - bottom.y;
    float curvature = -(xx + yy) / 2.0;
    float w = clamp(curvature + 0.5, 0.0, 1.0);
    vec4 color = texture2D(textureColor, t);
    vec4 alternative = texture2D(textureAlternativeColor, t);
    gl_FragData[0] = vec4(alternative.rgb * w + color.rgb * (1.0 - w), color.a);
    gl_FragData[1] = texture2D(textureXyz, t);
    gl_FragDepth = texture2D(textureDepth, t).r;
}
