attribute vec3 v;
#ifdef useVertexColors
attribute vec4 c;
varying vec4 vColor;
#endif

uniform mat4 modelViewMatrix;
uniform mat4 projectionMatrix;

void main()
{
#ifdef useVertexColors
    vColor = c;
#endif
    gl_Position = projectionMatrix * modelViewMatrix * vec4(v, 1.0);
}
