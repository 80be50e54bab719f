// Triangle lists of the built-in primitives (see Shape in render.h), built once.
//
// Every triangle (a, b, c) is wound so that cross(b - a, c - a) points out of the solid;
// the plane's triangles point up. The renderer shades each face flat from its own geometry,
// so no normals are stored.
#pragma once

#include <vector>

#include "platform/math.h"
#include "platform/render.h"

namespace pb {

struct MeshData {
    std::vector<Vec3> positions;  // three per triangle
    size_t triangleCount() const { return positions.size() / 3; }
};

// Low-poly: round shapes have `segments` sides around their axis (at least 3).
MeshData buildPrimitive(Shape shape, int segments = 16);

// The same triangles as an indexed mesh, corners shared between triangles welded into one
// vertex (for colliders that take an object's visible shape).
void weldPrimitive(Shape shape, std::vector<Vec3>& vertices, std::vector<int>& triangles, int segments = 16);

}  // namespace pb
