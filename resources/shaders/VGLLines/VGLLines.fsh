#ifdef useVertexColors
varying vec4 vColor;
#else
uniform vec4 color;
#endif

void main()
{
#ifdef useVertexColors
    gl_FragColor = vColor;
#else
    gl_FragColor = color;
#endif
}
