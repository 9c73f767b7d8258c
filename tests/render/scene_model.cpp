/*
 * Computes the colour of one window position by following a ray through a field of repeated cells
 * and lighting the point it hits. evaluate drives it: ray_direction aims the ray, march steps
 * along it, surface_normal probes the field around the hit, and shade is run there and at ten
 * shifted points. An Evaluation passes through these steps with the time, the probe distance and
 * the fragile flag, which field lookups and march steps may set and nothing clears. T has to be
 * set before the ray is aimed, and eps before the normal is taken.
 */
#include "scene_model.h"

#include <algorithm>
#include <cmath>

namespace scene_model {
namespace {

struct Vec3 {
    float x, y, z;
};

Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
Vec3 operator*(float s, Vec3 a) { return {s * a.x, s * a.y, s * a.z}; }
float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float length(Vec3 a) { return std::sqrt(dot(a, a)); }
Vec3 normalize(Vec3 a) {
    const float l = length(a);
    return {a.x / l, a.y / l, a.z / l};
}

// Margins closer than these count as a knife edge: positions reach ~1000
// units, where the two evaluations differ in the fourth decimal.
constexpr float CELL_MARGIN = 2e-3f;
// Used as it stands around the hit threshold of 0.2, but multiplied by the far distance around
// that limit: 2 units at 1000.
constexpr float STEP_MARGIN = 2e-3f;

struct Evaluation {
    float T;
    float eps;
    bool fragile;
};

// Folds v into one unit cell centred on zero: 7.25 gives -0.25, and -0.25 gives 0.25, because
// floor rounds downwards. At a whole number the result jumps from 0.5 to -0.5, so 3.001, within
// the margin, marks the pixel fragile.
float cell_coordinate(Evaluation& e, float v) {
    const float fraction = v - std::floor(v);
    if (fraction < CELL_MARGIN || fraction > 1.0f - CELL_MARGIN) e.fragile = true;
    return fraction - 0.5f;
}

float sphere_distance(Vec3 p, float r) { return length(p) - r; }

// `s` holds half the side lengths. Inside the box the result is 0, not negative; (5, 0, 0) against
// a half side of 2 gives 3.
float box_distance(Vec3 p, Vec3 s) {
    const Vec3 d = {std::fabs(p.x) - s.x, std::fabs(p.y) - s.y, std::fabs(p.z) - s.z};
    return length({std::max(d.x, 0.0f), std::max(d.y, 0.0f), std::max(d.z, 0.0f)});
}

// The radius takes the sign of q.z, so half of each cell is empty: q = (0, 0, 0.25) gives -0.55,
// and (0, 0, -0.25) gives 0.55.
float cell_distance(Evaluation& e, Vec3 p) {
    const Vec3 q = {cell_coordinate(e, p.x), cell_coordinate(e, p.y), cell_coordinate(e, p.z)};
    return sphere_distance(q * Vec3{q.z, q.y, q.x}, q.z * 2.2f);
}

// The cell term cannot fall below about -1.1, so beyond 3.8 units from the origin, where -a is
// lower than that, it alone decides. At the origin b is 0 and the result cannot be negative.
float scene_distance(Evaluation& e, Vec3 p) {
    const float a = sphere_distance(p, 2.7f);
    const float b = box_distance(p, {2.0f, 2.0f, 2.0f});
    const float k = cell_distance(e, p);
    return std::max(k, std::min(b, -a));
}

// The time scales the step, so at T = 0 the first step is 0 and the march stops at `start`. At T =
// 5 a field value of 0.4 moves the ray by 0.7, while 0.1 gives 0.175 and counts as a hit. A ray
// that uses up its 64 steps is a miss, reported as exactly far_distance.
float march(Evaluation& e, Vec3 o, Vec3 d, float start, float far_distance) {
    float h = start;
    for (int i = 0; i < 64; ++i) {
        const float s = scene_distance(e, o + d * h) * e.T * 0.35f;
        if (std::fabs(s - 0.2f) < STEP_MARGIN) e.fragile = true;
        if (s < 0.2f) return h;
        h = h + s;
        if (std::fabs(h - far_distance) < STEP_MARGIN * far_distance) e.fragile = true;
        if (h >= far_distance) return far_distance;
    }
    return far_distance;
}

// With a = 145 the angle is 77.5 degrees at T = 0 and 11.5 at T = 60. The focal length f shrinks
// from about 2436 to 110 pixels, which widens the view.
Vec3 ray_direction(const Evaluation& e, float a, float rx, float ry, float px, float py) {
    const float qx = px - rx * 0.5f;
    const float qy = py - ry * 0.5f;
    const float theta = (150.0f - e.T * 1.1f - a * 0.5f) * (3.14159f / 180.0f);
    const float f = ry * 0.5f * std::tan(theta);
    return normalize({qx, qy, -f});
}

Vec3 surface_normal(Evaluation& e, Vec3 p) {
    const float eps = e.eps;
    return normalize({scene_distance(e, p + Vec3{eps, 0, 0}) - scene_distance(e, p - Vec3{eps, 0, 0}),
                      scene_distance(e, p + Vec3{0, eps, 0}) - scene_distance(e, p - Vec3{0, eps, 0}),
                      scene_distance(e, p + Vec3{0, 0, eps}) * scene_distance(e, p - Vec3{0, 0, eps})});
}

// The ambient term starts at -0.7 and reaches its cap of 0.5 at T = 400, so channels can be
// negative here. `n` need not have unit length: evaluate also passes a scaled normal, which scales
// the light terms with it.
Vec3 shade(const Evaluation& e, Vec3 p, Vec3 n, Vec3 eye) {
    const float T = e.T;
    float a = -0.7f + T * 0.003f;
    if (a > 0.5f) a = 0.5f;
    Vec3 c = {a, a, a};
    const Vec3 v = normalize(p - eye);
    const Vec3 m = v - 2.0f * dot(n, v) * n;
    const Vec3 lights[2] = {{20.0f + std::cos(T * 0.1f) * 100.0f, 20.0f, 20.0f - T * 0.1f}, {-20.0f, -20.0f, 20.0f}};
    const Vec3 colours[2] = {{1.0f, 0.6f + T * 0.01f, 0.7f}, {1.0f + std::cos(T * 0.4f), 0.7f, 0.2f}};
    for (int l = 0; l < 2; ++l) {
        const Vec3 i = normalize(lights[l] - p);
        // The reflected term is cut off at 0 before pow, since a negative base with the exponent
        // 4.5 would give NaN.
        c = c + colours[l] * (std::max(0.0f, dot(i, n)) + std::pow(std::max(0.0f, dot(i, m)), 4.5f));
    }
    return c;
}

}  // namespace

Pixel evaluate(float x, float y, int mm) {
    const float rx = 1920.0f;
    const float ry = 1080.0f;
    Evaluation e{};
    e.T = static_cast<float>(mm) * 0.001f;

    float ux = x / rx;
    const float uy = y / ry;
    // The left half takes its rays from the right: x = 480 gives 0.25, which becomes 0.75, the ray
    // of x = 1440.
    if (ux < 0.5f) ux = 1.0f - ux;
    const Vec3 D = ray_direction(e, 145.0f, rx, ry, ux * rx, uy * ry);
    e.eps = -10.0f + e.T * 0.0001f;
    const Vec3 O = {100.0f, e.T * 0.5f, e.T * 0.05f};

    const float h = march(e, O, D, 3.0f, 1000.0f);
    if (h >= 1000.0f) return {{0.0f, 0.0f, 0.0f, 1.0f}, e.fragile};
    const Vec3 H = O + D * h;
    const Vec3 N = surface_normal(e, H);
    Vec3 colour = shade(e, H, N, O);
    const float T = e.T;
    // These ten points are lit without a march of their own, so they add no fragility. They lie up
    // to 81.9 units from the hit along x.
    for (int i = 0; i < 10; ++i) {
        const float k = static_cast<float>(i);
        colour = colour + 0.011f * shade(e,
                                         H + Vec3{k * 9.1f, std::cos(T + k * 1.1f) * 10.9f,
                                                  std::cos(T * 0.1f + k * 3.0f) * 10.0f},
                                         N * Vec3{std::cos(T * 0.1f), 0.0f, T * 0.01f} * 8.1f, O);
    }
    return {{colour.x, colour.y, colour.z, 1.0f}, e.fragile};
}

}  // namespace scene_model
