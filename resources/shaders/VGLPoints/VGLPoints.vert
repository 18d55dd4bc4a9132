#version 120
// Marker quad corner: pixel offset around the projected anchor, on the near plane.
attribute vec3 position;
attribute vec2 uv;
attribute vec3 origin;
attribute float textureUnit;

uniform mat4 modelViewMatrix;
uniform mat4 projectionMatrix;
uniform vec2 pixelScale;

varying vec2 vUv;
varying float vUnit;

void main()
{
    vUv = uv;
    vUnit = textureUnit;
    vec4 clip = projectionMatrix * modelViewMatrix * vec4(origin, 1.0);
    vec3 anchor = clip.xyz / clip.w;
    if (clip.w <= 0.0 || anchor.z < -1.0 || anchor.z > 1.0) {
        // Outside the depth range: the clipper drops the whole marker.
        gl_Position = vec4(0.0, 0.0, -2.0, 1.0);
        return;
    }
    gl_Position = vec4(position.x * pixelScale.x + anchor.x, position.y * pixelScale.y + anchor.y, -1.0, 1.0);
}
