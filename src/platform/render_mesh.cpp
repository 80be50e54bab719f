/*
 * Generates the primitive shapes as plain triangle lists, three positions per triangle with no
 * sharing. The shape helpers pass corners to Builder, which settles the winding from a point
 * inside the solid, so they need not track it themselves. weldPrimitive() runs the same generator
 * and then turns its list into vertices plus indices.
 */
#include "platform/render_mesh.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace pb {

namespace {

struct Builder {
    MeshData mesh;
    // Adds a triangle, turning it so that it faces away from `inside`.
    void tri(Vec3 a, Vec3 b, Vec3 c, Vec3 inside) {
        // The normal is compared with the direction from `inside` to the triangle's centre; when
        // they oppose, swapping b and c reverses the winding. A point lying in the triangle's own
        // plane gives 0 and decides nothing.
        Vec3 n = cross(b - a, c - a);
        if (dot(n, (a + b + c) / 3.0f - inside) < 0.0f) std::swap(b, c);
        mesh.positions.insert(mesh.positions.end(), {a, b, c});
    }
    void quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 inside) {
        tri(a, b, c, inside);
        tri(a, c, d, inside);
    }
};

Vec3 ring(float angle, float radius, float y) { return {std::cos(angle) * radius, y, std::sin(angle) * radius}; }

void box(Builder& b) {
    const float h = 0.5f;
    for (int axis = 0; axis < 3; ++axis)
        for (float side : {-h, h}) {
            // The face's four corners: `axis` fixed at `side`, the other two at +-h.
            Vec3 c[4];
            // These walk round the face's edge, as quad() needs because it splits along a-c. For
            // axis 1 and side 0.5, u goes to z and v to x, so c[1] is (-0.5, 0.5, 0.5).
            const float u[4] = {-h, h, h, -h}, v[4] = {-h, -h, h, h};
            for (int i = 0; i < 4; ++i) {
                Vec3 p;
                p[axis] = side;
                p[(axis + 1) % 3] = u[i];
                p[(axis + 2) % 3] = v[i];
                c[i] = p;
            }
            b.quad(c[0], c[1], c[2], c[3], Vec3::zero());
        }
}

// A solid of revolution around y: `profile` lists (radius, y) from bottom to top. Every
// primitive is convex, so any point inside tells which way each face must look.
void lathe(Builder& b, const std::vector<Vec2>& profile, int segments, Vec3 inside) {
    const float step = 2.0f * std::numbers::pi_v<float> / float(segments);
    for (size_t k = 0; k + 1 < profile.size(); ++k) {
        Vec2 lo = profile[k], hi = profile[k + 1];
        for (int i = 0; i < segments; ++i) {
            float a0 = step * float(i), a1 = step * float(i + 1);
            Vec3 p00 = ring(a0, lo.x, lo.y), p01 = ring(a1, lo.x, lo.y);
            Vec3 p10 = ring(a0, hi.x, hi.y), p11 = ring(a1, hi.x, hi.y);
            // Rings of radius 0 (poles, cone tips) give one triangle, not a degenerate quad.
            if (lo.x <= 0.0f)
                b.tri(p00, p10, p11, inside);
            else if (hi.x <= 0.0f)
                b.tri(p00, p01, p10, inside);
            else
                b.quad(p00, p01, p11, p10, inside);
        }
    }
}

void disc(Builder& b, float radius, float y, int segments, Vec3 inside) {
    const float step = 2.0f * std::numbers::pi_v<float> / float(segments);
    Vec3 centre{0, y, 0};
    for (int i = 0; i < segments; ++i)
        b.tri(centre, ring(step * float(i), radius, y), ring(step * float(i + 1), radius, y), inside);
}

// Quarter circle from the equator (k = 0) to the pole (k = rings) of a hemisphere.
void hemisphereProfile(std::vector<Vec2>& out, float radius, float centreY, int rings, bool top) {
    for (int k = 0; k <= rings; ++k) {
        // Float pi is slightly above the true value, so the cosine at the pole comes out just
        // below 0 rather than at 0; the <= 0 tests in lathe() still treat it as a pole.
        float a = float(k) / float(rings) * std::numbers::pi_v<float> * 0.5f;
        out.push_back({std::cos(a) * radius, centreY + (top ? 1.0f : -1.0f) * std::sin(a) * radius});
    }
}

}  // namespace

MeshData buildPrimitive(Shape shape, int segments) {
    segments = std::max(3, segments);
    const int rings = std::max(2, segments / 4);  // per quarter circle
    Builder b;
    switch (shape) {
        case Shape::Box: box(b); break;
        case Shape::Sphere: {
            std::vector<Vec2> bottom, top;
            hemisphereProfile(bottom, 0.5f, 0.0f, rings, false);
            hemisphereProfile(top, 0.5f, 0.0f, rings, true);
            std::vector<Vec2> profile(bottom.rbegin(), bottom.rend());
            // Both halves start at the equator, so the bottom is reversed to run upward and the
            // top skips its first point; keeping it would add a band of no height.
            profile.insert(profile.end(), top.begin() + 1, top.end());
            lathe(b, profile, segments, Vec3::zero());
            break;
        }
        case Shape::Cylinder:
            lathe(b, {{0.5f, -1.0f}, {0.5f, 1.0f}}, segments, Vec3::zero());
            disc(b, 0.5f, -1.0f, segments, Vec3::zero());
            disc(b, 0.5f, 1.0f, segments, Vec3::zero());
            break;
        case Shape::Cone:
            // The base lies at y = 0, so the origin would be in its plane and could not orient it;
            // a point at 0.25 is strictly inside the cone.
            lathe(b, {{0.5f, 0.0f}, {0.0f, 1.0f}}, segments, {0, 0.25f, 0});
            disc(b, 0.5f, 0.0f, segments, {0, 0.25f, 0});
            break;
        case Shape::Capsule: {
            std::vector<Vec2> bottom, top;
            hemisphereProfile(bottom, 0.5f, -0.5f, rings, false);
            hemisphereProfile(top, 0.5f, 0.5f, rings, true);
            std::vector<Vec2> profile(bottom.rbegin(), bottom.rend());
            // Both equators are kept here: the band between (0.5, -0.5) and (0.5, 0.5) is the
            // capsule's straight wall.
            profile.insert(profile.end(), top.begin(), top.end());
            lathe(b, profile, segments, Vec3::zero());
            break;
        }
        case Shape::Plane: {
            const float h = 5.0f;
            b.quad({-h, 0, -h}, {h, 0, -h}, {h, 0, h}, {-h, 0, h}, {0, -1, 0});
            break;
        }
    }
    return std::move(b.mesh);
}

void weldPrimitive(Shape shape, std::vector<Vec3>& vertices, std::vector<int>& triangles, int segments) {
    const MeshData mesh = buildPrimitive(shape, segments);
    vertices.clear();
    triangles.clear();
    triangles.reserve(mesh.positions.size());
    std::map<std::array<float, 3>, int> index;
    for (const Vec3& p : mesh.positions) {
        // Offers the next free index, which is kept only for a position not seen before.
        // Coordinates are compared exactly, with no tolerance; a box's 36 positions become 8
        // vertices and 36 indices, in the same winding order.
        auto [it, added] = index.try_emplace({p.x, p.y, p.z}, int(vertices.size()));
        if (added) vertices.push_back(p);
        triangles.push_back(it->second);
    }
}

}  // namespace pb
