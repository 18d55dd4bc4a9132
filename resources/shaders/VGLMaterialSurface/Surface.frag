// Head-on light from the eye, both faces lit alike: half ambient, half
// diffuse and a faint specular without exponent; the ghost look turns the
// result grey around a baseline.
uniform vec4 color;
uniform float opacity;
uniform float ghostEffectBaseline;

varying vec3 v;
varying vec3 vn;

#ifdef isTextureEnabled
uniform sampler2D texture;
varying vec2 vt;
#endif
#if defined(isIndexColorEnabled) || defined(isCornerColorEnabled)
varying vec4 vColor;
#endif

void main()
{
    vec4 c = color;
#ifdef isTextureEnabled
    vec4 t = texture2D(texture, vt);
    c = vec4(t.rgb, color.a * t.a);
#endif
#if defined(isIndexColorEnabled) || defined(isCornerColorEnabled)
    c = vColor;
#endif
#ifdef isLightingEnabled
    vec3 n = normalize(vn);
    vec3 light = vec3(0.0, 0.0, 1.0);
    float diffuse = abs(dot(n, light));
    float specular = max(dot(reflect(normalize(v), n), light), 0.0);
    c.rgb = (0.5 + 0.5 * diffuse) * c.rgb + vec3(0.02 * specular);
#endif
#ifdef isGhostEffectEnabled
    float grey = (c.r + c.g + c.b) / 3.0;
    grey = (grey - ghostEffectBaseline) * 1.0 + ghostEffectBaseline;
    c = vec4(grey, grey, grey, c.a);
#endif
    gl_FragData[0] = vec4(c.rgb, c.a * opacity);
    gl_FragData[1] = vec4(v, 1.0);
}
