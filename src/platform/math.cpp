/*
 * Holds the longer vector, quaternion and matrix routines: damped and stepwise motion, rotation
 * building and blending, and the 4x4 transforms. Rotations are built through angleAxis or from an
 * axis frame and brought back to unit length, and the blends rely on that. Near-zero lengths,
 * parallel directions and cosines just past 1 are caught before they reach a division or acos, so
 * those cases give a defined result instead of NaN. There is no shared state.
 */
#include "platform/math.h"

namespace pb {

float smoothDamp(float current, float target, float& velocity, float smoothTime, float dt, float maxSpeed) {
    // The floor keeps the division below finite for a smoothTime of 0.
    smoothTime = std::max(0.0001f, smoothTime);
    float omega = 2.0f / smoothTime;
    float x = omega * dt;
    float exp = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float originalTarget = target;
    float maxChange = maxSpeed * smoothTime;
    // Capping the distance caps the speed: maxSpeed 10 with smoothTime 0.5 counts at most 5 units.
    // The target is moved to match, so the real one is kept in originalTarget for the overshoot
    // test.
    change = std::clamp(change, -maxChange, maxChange);
    target = current - change;
    float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * exp;
    float output = target + (change + temp) * exp;
    // Never overshoot the original target.
    if ((originalTarget - current > 0.0f) == (output > originalTarget)) {
        output = originalTarget;
        velocity = dt > 0.0f ? (output - originalTarget) / dt : 0.0f;
    }
    return output;
}

Vec3 moveTowards(Vec3 current, Vec3 target, float maxDelta) {
    Vec3 d = target - current;
    float len = d.length();
    // The second test keeps a negative maxDelta from dividing by a zero length. A step of 3 from 0
    // toward x = 10 lands on 3; toward x = 2 it lands on 2 exactly.
    if (len <= maxDelta || len == 0.0f) return target;
    return current + d / len * maxDelta;
}

Vec3 smoothDamp(Vec3 current, Vec3 target, Vec3& velocity, float smoothTime, float dt, float maxSpeed) {
    smoothTime = std::max(0.0001f, smoothTime);
    float omega = 2.0f / smoothTime;
    float x = omega * dt;
    float exp = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    Vec3 change = current - target;
    Vec3 originalTarget = target;
    float maxChange = maxSpeed * smoothTime;
    float len = change.length();
    // The cap works on the length, not on each axis, so the direction of travel is kept.
    if (len > maxChange) change = change / len * maxChange;
    target = current - change;
    Vec3 temp = (velocity + change * omega) * dt;
    velocity = (velocity - temp * omega) * exp;
    Vec3 output = target + (change + temp) * exp;
    // A positive dot product means the result lies beyond the target as seen from the start. It is
    // then put on the target, which leaves a velocity of zero.
    if (dot(originalTarget - current, output - originalTarget) > 0.0f) {
        output = originalTarget;
        velocity = dt > 0.0f ? (output - originalTarget) / dt : Vec3{};
    }
    return output;
}

float angleBetween(Vec3 a, Vec3 b) {
    float denom = std::sqrt(a.sqrLength() * b.sqrLength());
    if (denom < 1e-15f) return 0.0f;
    // Rounding can push the cosine of parallel vectors slightly past 1, where acos gives NaN.
    float c = std::clamp(dot(a, b) / denom, -1.0f, 1.0f);
    return std::acos(c) * kRadToDeg;
}

Vec3 slerp(Vec3 a, Vec3 b, float t) {
    t = clamp01(t);
    const float la = a.length(), lb = b.length();
    // A vector without length has no direction to turn, so the two are blended in a straight line.
    if (la < 1e-6f || lb < 1e-6f) return lerp(a, b, t);
    const Vec3 da = a / la, db = b / lb;
    const float c = std::clamp(dot(da, db), -1.0f, 1.0f);
    const float angle = std::acos(c);
    const float len = la + (lb - la) * t;
    // So small an angle gives a cross product too short to serve as an axis; a straight blend,
    // stretched to the wanted length, is as good here.
    if (angle < 1e-5f) return lerp(da, db, t).normalized() * len;
    Vec3 axis = cross(da, db);
    if (axis.sqrLength() < 1e-10f) {
        // Opposite directions: any perpendicular axis is a shortest way; prefer up.
        axis = cross(da, Vec3::up());
        // The double cross product is the part of up that is perpendicular to da: for da = (1,0,0)
        // the first gives (0,0,1) and the second (0,1,0). For a vertical da the first is zero, and
        // right is used.
        axis = axis.sqrLength() < 1e-10f ? Vec3::right() : cross(axis, da);
    }
    const Quat turn = Quat::angleAxis(angle * t * kRadToDeg, axis);
    return (turn * da) * len;
}

Quat Quat::angleAxis(float degrees, Vec3 axis) {
    Vec3 n = axis.normalized();
    // A quaternion holds half the angle: 90 degrees about y gives sin 45 = 0.707 in y and 0.707 in
    // w.
    float h = degrees * kDegToRad * 0.5f;
    float s = std::sin(h);
    return {n.x * s, n.y * s, n.z * s, std::cos(h)};
}

Quat Quat::euler(Vec3 d) {
    // z first, then x, then y: q = qy * qx * qz.
    Quat qx = angleAxis(d.x, {1, 0, 0});
    Quat qy = angleAxis(d.y, {0, 1, 0});
    Quat qz = angleAxis(d.z, {0, 0, 1});
    return qy * qx * qz;
}

Quat Quat::normalized() const {
    float l = std::sqrt(x * x + y * y + z * z + w * w);
    // A quaternion of almost no length describes no rotation, so identity takes its place.
    if (l < 1e-12f) return identity();
    return {x / l, y / l, z / l, w / l};
}

static float wrap360(float a) {
    a = std::fmod(a, 360.0f);
    if (a < 0.0f) a += 360.0f;
    // fmod keeps the sign, so -90 becomes 270 above. A tiny negative angle plus 360 rounds to 360
    // itself, and this line brings it back to 0.
    if (a >= 360.0f) a -= 360.0f;
    return a;
}

Vec3 Quat::eulerAngles() const {
    // Inverse of R = Ry * Rx * Rz.
    Quat q = normalized();
    float sx = 2.0f * (q.w * q.x - q.y * q.z);
    // sx is the sine of the x angle; rounding may carry it past 1, which asin does not accept.
    sx = std::clamp(sx, -1.0f, 1.0f);
    float ex, ey, ez;
    if (std::fabs(sx) > 0.99999f) {
        // Gimbal lock: put all of the yaw in y.
        ex = std::copysign(90.0f, sx);
        ey = std::atan2(2.0f * (q.w * q.y - q.x * q.z), 1.0f - 2.0f * (q.y * q.y + q.z * q.z)) * kRadToDeg;
        ez = 0.0f;
    } else {
        ex = std::asin(sx) * kRadToDeg;
        ey = std::atan2(2.0f * (q.w * q.y + q.x * q.z), 1.0f - 2.0f * (q.x * q.x + q.y * q.y)) * kRadToDeg;
        ez = std::atan2(2.0f * (q.w * q.z + q.x * q.y), 1.0f - 2.0f * (q.x * q.x + q.z * q.z)) * kRadToDeg;
    }
    return {wrap360(ex), wrap360(ey), wrap360(ez)};
}

Quat Quat::lookRotation(Vec3 forward, Vec3 up) {
    Vec3 f = forward.normalized();
    if (f.sqrLength() < 1e-12f) return identity();
    Vec3 r = cross(up, f);
    // With forward along up the cross product has no direction. World z is tried next, and world x
    // when forward lies along z too, so one of them works.
    if (r.sqrLength() < 1e-12f) {
        // Forward parallel to up: pick any right vector.
        r = cross(Vec3{0, 0, 1}, f);
        if (r.sqrLength() < 1e-12f) r = cross(Vec3{1, 0, 0}, f);
    }
    r = r.normalized();
    Vec3 u = cross(f, r);
    // Rotation matrix columns r, u, f.
    float m00 = r.x, m01 = u.x, m02 = f.x;
    float m10 = r.y, m11 = u.y, m12 = f.y;
    float m20 = r.z, m21 = u.z, m22 = f.z;
    float trace = m00 + m11 + m22;
    Quat q;
    // Four ways to the same quaternion, picked so that the divisor s comes from its largest
    // component and stays far from zero. Facing -z with y up gives m00 = -1, m11 = 1, m22 = -1:
    // the trace is -1, the third branch runs, s is 4 and y is 1, a half turn about y.
    if (trace > 0.0f) {
        float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return q.normalized();
}

Quat Quat::fromToRotation(Vec3 from, Vec3 to) {
    Vec3 a = from.normalized(), b = to.normalized();
    float d = dot(a, b);
    if (d > 0.999999f) return identity();
    // For opposite vectors the cross product and 1 + d both go to zero, so a half turn about some
    // perpendicular axis is built instead; y replaces x when a lies along x.
    if (d < -0.999999f) {
        Vec3 axis = cross(Vec3{1, 0, 0}, a);
        if (axis.sqrLength() < 1e-8f) axis = cross(Vec3{0, 1, 0}, a);
        return angleAxis(180.0f, axis);
    }
    Vec3 c = cross(a, b);
    // Adding 1 to the cosine halves the angle once the result is normalised: x to y gives
    // (0,0,1,1), a quarter turn about z. A zero input ends as identity.
    return Quat{c.x, c.y, c.z, 1.0f + d}.normalized();
}

float angleBetween(const Quat& a, const Quat& b) {
    // q and -q are the same rotation, hence the absolute value. Angles below about 0.16 degrees
    // read as 0, which makes rotateTowards finish on its target.
    float d = std::min(std::fabs(dot(a.normalized(), b.normalized())), 1.0f);
    return d > 0.999999f ? 0.0f : 2.0f * std::acos(d) * kRadToDeg;
}

Quat lerp(const Quat& a, const Quat& bIn, float t) {
    t = clamp01(t);
    Quat b = bIn;
    // Flipping the sign leaves the rotation as it is but makes the blend take the shorter way
    // round.
    if (dot(a, b) < 0.0f) b = {-b.x, -b.y, -b.z, -b.w};
    return Quat{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t}
        .normalized();
}

Quat slerp(const Quat& a, const Quat& bIn, float t) {
    t = clamp01(t);
    Quat b = bIn;
    float d = dot(a, b);
    if (d < 0.0f) {
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    // Close to parallel, the sine that the weights are divided by nears zero, and lerp gives
    // practically the same result.
    if (d > 0.9995f) return lerp(a, b, t);
    float theta = std::acos(std::min(d, 1.0f));
    float s = std::sin(theta);
    float wa = std::sin((1.0f - t) * theta) / s;
    float wb = std::sin(t * theta) / s;
    return Quat{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb}.normalized();
}

Quat rotateTowards(const Quat& from, const Quat& to, float maxDegrees) {
    float angle = angleBetween(from, to);
    if (angle <= maxDegrees || angle == 0.0f) return to;
    // The step as a share of the whole angle: 30 of 90 degrees gives t = 1/3.
    return slerp(from, to, maxDegrees / angle);
}

Mat4 Mat4::trs(Vec3 t, const Quat& q, Vec3 s) {
    Mat4 r;
    float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    // The first three columns are the rotated axes, each multiplied by its own scale, so scale
    // applies first, then rotation, then translation. q has to be of unit length.
    r.m[0] = (1 - 2 * (yy + zz)) * s.x;
    r.m[1] = (2 * (xy + wz)) * s.x;
    r.m[2] = (2 * (xz - wy)) * s.x;
    r.m[3] = 0;
    r.m[4] = (2 * (xy - wz)) * s.y;
    r.m[5] = (1 - 2 * (xx + zz)) * s.y;
    r.m[6] = (2 * (yz + wx)) * s.y;
    r.m[7] = 0;
    r.m[8] = (2 * (xz + wy)) * s.z;
    r.m[9] = (2 * (yz - wx)) * s.z;
    r.m[10] = (1 - 2 * (xx + yy)) * s.z;
    r.m[11] = 0;
    r.m[12] = t.x;
    r.m[13] = t.y;
    r.m[14] = t.z;
    r.m[15] = 1;
    return r;
}

Mat4 Mat4::perspective(float fovYDegrees, float aspect, float n, float f) {
    // View space looks along +z (left-handed); clip depth -1..1 as GL expects.
    Mat4 r;
    float t = 1.0f / std::tan(fovYDegrees * kDegToRad * 0.5f);
    for (float& v : r.m) v = 0.0f;
    r.m[0] = t / aspect;
    r.m[5] = t;
    r.m[10] = (f + n) / (f - n);
    // Puts the view depth into w, so the later division by w shrinks distant things. With n = 1
    // and f = 3, m[10] is 2 and m[14] is -3: z = 1 gives -1/1 = -1 and z = 3 gives 3/3 = 1.
    r.m[11] = 1.0f;
    r.m[14] = -2.0f * f * n / (f - n);
    return r;
}

Mat4 Mat4::ortho(float l, float rt, float b, float t, float n, float f) {
    Mat4 r;
    // r starts as identity, so w stays 1 and the box is only scaled and shifted onto -1..1 on each
    // axis.
    r.m[0] = 2.0f / (rt - l);
    r.m[5] = 2.0f / (t - b);
    r.m[10] = 2.0f / (f - n);
    r.m[12] = -(rt + l) / (rt - l);
    r.m[13] = -(t + b) / (t - b);
    r.m[14] = -(f + n) / (f - n);
    return r;
}

Mat4 Mat4::operator*(const Mat4& o) const {
    Mat4 r;
    for (int c = 0; c < 4; ++c)
        for (int rr = 0; rr < 4; ++rr) {
            float s = 0;
            // Each column of o is carried through this matrix, so in a * b the right-hand matrix
            // acts first.
            for (int k = 0; k < 4; ++k) s += m[k * 4 + rr] * o.m[c * 4 + k];
            r.m[c * 4 + rr] = s;
        }
    return r;
}

Vec3 Mat4::transformPoint(Vec3 p) const {
    // The bottom row is ignored and nothing is divided by w, so this suits transforms built by
    // trs; a projection needs transform() instead.
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

Vec3 Mat4::transformVector(Vec3 v) const {
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
            m[2] * v.x + m[6] * v.y + m[10] * v.z};
}

Vec4 Mat4::transform(Vec4 v) const {
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w, m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w,
            m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w, m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w};
}

Mat4 Mat4::inverse() const {
    // Inverts by cofactors: each entry of inv is a signed 3x3 determinant, already transposed, and
    // the whole is divided by the determinant at the end.
    const float* a = m;
    Mat4 r;
    float* inv = r.m;
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] + a[8] * a[1] * a[6] -
              a[8] * a[2] * a[5];
    float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    // A matrix that flattens space has no inverse, and identity is returned. The limit is
    // absolute: a uniform scale of 1e-6 gives 1e-18 and passes, 1e-7 gives 1e-21 and does not.
    if (std::fabs(det) < 1e-20f) return identity();
    float id = 1.0f / det;
    for (float& v : r.m) v *= id;
    return r;
}

}  // namespace pb
