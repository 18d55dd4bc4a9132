#version 120
// The layer's texel unchanged; the viewport blends it by its alpha.
uniform sampler2D texture;
varying vec2 fragTexCoord;

void main()
{
    gl_FragColor = texture2D(texture, fragTexCoord);
}
