#version 120
// Mesh colours darkened by the shadow factor, written with the meshes' own
// depth so that later objects are depth-tested against them.
uniform sampler2D textureColorBackground;
uniform sampler2D textureColorForeground;
uniform sampler2D textureDepth;

varying vec2 fragTexCoord;

void main()
{
    vec4 color = texture2D(textureColorBackground, fragTexCoord);
    vec4 shadow = texture2D(textureColorForeground, fragTexCoord);
    gl_FragColor = vec4(color.rgb - (vec3(1.0) - shadow.rgb), color.a);
    gl_FragDepth = texture2D(textureDepth, fragTexCoord).r;
}
