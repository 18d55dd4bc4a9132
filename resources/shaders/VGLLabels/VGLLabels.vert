#version 120
// Glyph quad corner: pixel offset (y up, baseline 0) around the projected anchor.
attribute vec3 vertex;
attribute vec2 uv;
attribute vec3 origin;
attribute vec3 colorMult;

uniform mat4 modelViewMatrix;
uniform mat4 projectionMatrix;
uniform mat4 projectionMatrixInv;
uniform vec2 pixelScale;
uniform vec2 offset;

varying vec2 vUv;
varying vec4 vColor;

void main()
{
    vUv = uv;
    vColor = vec4(colorMult, 1.0);
    vec4 clip = projectionMatrix * modelViewMatrix * vec4(origin, 1.0);
    vec3 anchor = clip.xyz / clip.w;
    if (clip.w <= 0.0 || anchor.z < -1.0 || anchor.z > 1.0) {
        gl_Position = vec4(0.0, 0.0, -2.0, 1.0);
        return;
    }
    gl_Position = vec4(vertex.xy * pixelScale + anchor.xy + offset * pixelScale, -1.0, 1.0);
}
