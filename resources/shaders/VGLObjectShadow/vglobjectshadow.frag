#version 120
// Screen-space contact shadow: the share of samples in a window a little above
// the pixel whose surface lies nearer to the camera than `slope` times its
// lateral distance, scaled by the intensity. Alpha carries the coverage.
uniform sampler2D textureXYZ;
uniform vec2 screenSize;
uniform float shadowShiftPx = 12.0;
uniform float shadowRadiusPx = 10.0;
uniform float slope = 2.0;
uniform float shadowIntensity = 0.3;

varying vec2 fragTexCoord;

void main()
{
    vec2 posPx = fragTexCoord * (screenSize - 1.0);
    vec2 posUpperPx = posPx + vec2(0.0, shadowShiftPx);
    vec4 p = texture2D(textureXYZ, fragTexCoord);
    if (p.w < 0.1) {
        gl_FragColor = vec4(1.0, 1.0, 1.0, 0.0);
        return;
    }
    int radius = int(shadowRadiusPx);
    int cx = int(posUpperPx.x);
    int cy = int(posUpperPx.y);
    float samples = 0.0;
    float occluders = 0.0;
    for (int y = cy - radius; y <= cy + radius; ++y) {
        for (int x = cx - radius; x <= cx + radius; ++x) {
            samples += 1.0;
            vec4 q = texture2D(textureXYZ, vec2(float(x), float(y)) / (screenSize - 1.0));
            if (q.w < 0.1)
                continue;
            if (q.z - p.z > slope * length(q.xy - p.xy))
                occluders += 1.0;
        }
    }
    float shadow = occluders / samples * shadowIntensity;
    float value = 1.0 - clamp(shadow, 0.0, 1.0);
    gl_FragColor = vec4(value, value, value, p.w);
}
