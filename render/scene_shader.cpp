#include "render/scene_shader.h"

namespace render {

// Default language version (no directive). Each formula keeps its written
// order and grouping: at large times the picture depends on float rounding.
// T and eps are assigned at the top of main, and "mm" is converted
// explicitly, because some compilers take neither a global initialised from
// a uniform nor an int times a float literal.
const char* const scene_shader = R"glsl(
uniform int mm;

const vec2 R = vec2(1920.0, 1080.0);

float T;
float eps;

float sphere_distance(vec3 p, float r)
{
    return length(p) - r;
}

float box_distance(vec3 p, vec3 s)
{
    return length(max(abs(p) - s, 0.0));
}

float cell_distance(vec3 p)
{
    vec3 q = vec3(mod(p.x, 1.0) - 0.5, mod(p.y, 1.0) - 0.5, mod(p.z, 1.0) - 0.5);
    return sphere_distance(q * vec3(q.z, q.y, q.x), q.z * 2.2);
}

float scene_distance(vec3 p)
{
    float a = sphere_distance(p, 2.7);
    float b = box_distance(p, vec3(2.0, 2.0, 2.0));
    float k = cell_distance(p);
    return max(k, min(b, -a));
}

float march(vec3 o, vec3 d, float start, float far_distance)
{
    float h = start;
    for (int i = 0; i < 64; i++) {
        float s = scene_distance(o + d * h) * T * 0.35;
        if (s < 0.2) return h;
        h = h + s;
        if (h >= far_distance) return far_distance;
    }
    return far_distance;
}

vec3 ray_direction(float a, vec2 r, vec2 p)
{
    vec2 q = p - r * 0.5;
    float theta = (150.0 - T * 1.1 - a * 0.5) * (3.14159 / 180.0);
    float f = r.y * 0.5 * tan(theta);
    return normalize(vec3(q.x, q.y, -f));
}

vec3 surface_normal(vec3 p)
{
    return normalize(vec3(
        scene_distance(p + vec3(eps, 0.0, 0.0)) - scene_distance(p - vec3(eps, 0.0, 0.0)),
        scene_distance(p + vec3(0.0, eps, 0.0)) - scene_distance(p - vec3(0.0, eps, 0.0)),
        scene_distance(p + vec3(0.0, 0.0, eps)) * scene_distance(p - vec3(0.0, 0.0, eps))));
}

vec3 shade(vec3 p, vec3 n, vec3 e)
{
    float a = -0.7 + T * 0.003;
    if (a > 0.5) a = 0.5;
    vec3 c = vec3(a, a, a);
    vec3 v = normalize(p - e);
    vec3 m = v - 2.0 * dot(n, v) * n;

    vec3 l1 = vec3(20.0 + cos(T * 0.1) * 100.0, 20.0, 20.0 - T * 0.1);
    vec3 k1 = vec3(1.0, 0.6 + T * 0.01, 0.7);
    vec3 l2 = vec3(-20.0, -20.0, 20.0);
    vec3 k2 = vec3(1.0 + cos(T * 0.4), 0.7, 0.2);

    vec3 i = normalize(l1 - p);
    c = c + k1 * (max(0.0, dot(i, n)) + pow(max(0.0, dot(i, m)), 4.5));
    i = normalize(l2 - p);
    c = c + k2 * (max(0.0, dot(i, n)) + pow(max(0.0, dot(i, m)), 4.5));
    return c;
}

void main()
{
    T = float(mm) * 0.001;

    vec2 u = gl_FragCoord.xy / R;
    if (u.x < 0.5) u.x = 1.0 - u.x;
    vec3 D = ray_direction(145.0, R, u * R);
    eps = -10.0 + T * 0.0001;
    vec3 O = vec3(100.0, T * 0.5, T * 0.05);

    float h = march(O, D, 3.0, 1000.0);
    if (h >= 1000.0) {
        gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }
    vec3 H = O + D * h;
    vec3 N = surface_normal(H);
    vec3 colour = shade(H, N, O);
    for (int i = 0; i < 10; i++) {
        float k = float(i);
        colour = colour + 0.011 * shade(H + vec3(k * 9.1, cos(T + k * 1.1) * 10.9, cos(T * 0.1 + k * 3.0) * 10.0),
                                        N * vec3(cos(T * 0.1), 0.0, T * 0.01) * 8.1, O);
    }
    gl_FragColor = vec4(colour, 1.0);
}
)glsl";

}  // namespace render
