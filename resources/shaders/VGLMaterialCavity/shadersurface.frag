// Head-on light; writes colour, view-space position, normal and a brighter
// alternative colour that the cavity pass mixes in on convex parts.
uniform vec3 lightDir = vec3(0.0, 0.0, 1.0);
uniform float lightness = 0.2;
uniform float ambientValue = 0.5;
uniform float specularValue = 0.02;

uniform vec4 uniformColor;
uniform float opacity;

varying vec3 vertex;
varying vec3 normal;

#ifdef isTextureEnabled
uniform sampler2D texture;
varying vec2 texCoord;
#endif

#ifdef isIndexColorEnabled
varying vec4 indexColor;
#endif

vec4 lit(vec4 k, vec3 n, float ambient, float specular)
{
    // Both faces are lit alike; no specular exponent.
    float diffuse = ambient + (1.0 - ambient) * abs(dot(n, lightDir));
    float highlight = specular * max(dot(reflect(normalize(vertex), n), lightDir), 0.0);
    return vec4(diffuse * k.rgb + vec3(highlight), k.a);
}

void main()
{
    vec3 n = normalize(normal);
    vec4 c = uniformColor;
#ifdef isIndexColorEnabled
    c = indexColor;
#endif
#ifdef isTextureEnabled
    c = texture2D(texture, texCoord);
#endif
    vec4 cA = c;
    vec4 cB = c + vec4(lightness);
    float positionFlag = 0.0;
#ifdef isLightingEnabled
    cA = lit(cA, n, 0.5, 0.02);
    cB = lit(cB, n, 0.5, 0.005);
    positionFlag = 1.0;
#endif
    float alpha = cA.a * opacity;
    gl_FragData[0] = vec4(cA.rgb, alpha);
    gl_FragData[1] = vec4(vertex, positionFlag);
    gl_FragData[2] = vec4(n, 1.0);
    gl_FragData[3] = vec4(cB.rgb, alpha);
}
