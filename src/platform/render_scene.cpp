/*
 * Flattens the world's render components into one frame description. The camera is read first,
 * because mesh depths are measured from its position and forward axis. Meshes and particles are
 * collected in pending lists, sorted, and appended to one instance array, which the batches refer
 * to by index range. Shadows, trails and texts go into lists of their own and take no part in that
 * sorting.
 */
#include "platform/render_scene.h"

#include <algorithm>

#include "platform/camera.h"
#include "platform/text3d.h"
#include "platform/trail.h"
#include "platform/world.h"

namespace pb {

namespace {

using Pending = detail::PendingDraw;

Color scaled(Color c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }

void appendBatches(const std::vector<Pending>& items, std::vector<DrawInstance>& instances,
                   std::vector<DrawBatch>& batches) {
    for (const Pending& p : items) {
        // A batch grows only while the shape stays the same and its range ends where the next
        // instance goes. Box, Box, Sphere gives {Box, 0, 2} and {Sphere, 2, 1}; a sorted run of
        // Box, Sphere, Box needs three batches, since the order is kept.
        if (batches.empty() || batches.back().shape != p.shape ||
            batches.back().first + batches.back().count != instances.size())
            batches.push_back({p.shape, uint32_t(instances.size()), 0});
        instances.push_back(p.instance);
        batches.back().count++;
    }
}

}  // namespace

void gatherRenderScene(World& world, RenderScene& out) {
    out.instances.clear();
    out.opaque.clear();
    out.transparent.clear();
    out.shadows.clear();
    out.texts.clear();
    out.trailPositions.clear();
    out.trailColors.clear();

    Camera* camera = Camera::main(world);
    out.hasCamera = camera != nullptr;
    // With no camera these fields keep their values from the previous gather, so readers must
    // check hasCamera first.
    if (camera) {
        out.view = camera->viewMatrix();
        out.projection = camera->projectionMatrix();
        out.cameraPosition = camera->transform().position();
        out.cameraForward = camera->transform().forward();
        out.background = camera->background;
    }

    out.hasSky = false;
    out.fog = false;
    for (Environment* e : world.findObjectsOfType<Environment>()) {
        if (!e->enabled()) continue;
        out.hasSky = true;
        out.skyTop = e->currentTop();
        out.skyBottom = e->currentBottom();
        // Fog needs a range of positive length to fade over; otherwise it is off for the frame.
        out.fog = e->fog && e->fogEnd > e->fogStart;
        out.fogColor = e->fogColor;
        out.fogStart = e->fogStart;
        out.fogEnd = e->fogEnd;
        break;
    }

    // Without a light the scene is lit softly from above, behind the camera's usual place.
    out.lightDirection = Vec3{0.3f, -1.0f, 0.5f}.normalized();
    out.lightColor = {0.9f, 0.9f, 0.9f, 1.0f};
    out.ambient = {0.45f, 0.45f, 0.5f, 1.0f};
    for (Light* l : world.findObjectsOfType<Light>()) {
        if (!l->enabled()) continue;
        Vec3 d = l->direction().normalized();
        // A zero-length direction leaves the default one in place, while colour and ambient still
        // come from this light.
        if (d.sqrLength() > 0.0f) out.lightDirection = d;
        out.lightColor = scaled(l->color, std::max(0.0f, l->intensity));
        out.ambient = l->ambient;
        break;
    }

    std::vector<Pending>& opaque = out.pendingOpaque;
    std::vector<Pending>& transparent = out.pendingTransparent;
    opaque.clear();
    transparent.clear();
    const Vec3 eye = out.cameraPosition, forward = out.cameraForward;
    for (MeshRenderer* r : world.findObjectsOfType<MeshRenderer>()) {
        if (!r->enabled()) continue;
        const Transform& t = r->transform();
        // Depth is the signed distance of the object's origin along the view axis, negative behind
        // the eye. It ignores the object's size, so large transparent objects are ordered by their
        // origins alone.
        Pending p{r->shape, dot(t.position() - eye, forward), r->creationOrder(), {t.localToWorld(), r->color}};
        if (r->pattern != Pattern::None) {
            Color pc = r->patternColor;
            // Overwrites the component's own alpha with the pattern's number, so Checks arrives as
            // 2.0. Instances without a pattern keep the default 0.
            pc.a = float(static_cast<int>(r->pattern));
            p.instance.patternColor = pc;
            p.instance.pattern[0] = r->patternScale.x;
            p.instance.pattern[1] = r->patternScale.y;
            p.instance.pattern[2] = r->patternOffset.x;
            p.instance.pattern[3] = r->patternOffset.y;
        }
        // Fully see-through transparent objects add nothing.
        if (r->transparent && r->color.a <= 0.0f) continue;
        (r->transparent ? transparent : opaque).push_back(p);
    }
    for (ParticleBurst* b : world.findObjectsOfType<ParticleBurst>()) {
        if (!b->enabled()) continue;
        for (const ParticleBurst::Particle& q : b->particles()) {
            float edge = b->sizeAt(q.age);
            if (edge <= 0.0f) continue;
            Mat4 m = Mat4::trs(q.position, Quat::identity(), {edge, edge, edge});
            // Depth can stay 0 because the opaque sort never reads it. As boxes, particles join
            // the same batch as box meshes.
            opaque.push_back({Shape::Box, 0.0f, b->creationOrder(), {m, b->color}});
        }
    }
    // Opaque: grouped by shape (one draw each). Transparent: back to front.
    std::sort(opaque.begin(), opaque.end(), [](const Pending& a, const Pending& b) {
        return a.shape != b.shape ? a.shape < b.shape : a.order < b.order;
    });
    std::sort(transparent.begin(), transparent.end(), [](const Pending& a, const Pending& b) {
        // Farther objects come first so that nearer ones blend over them; equal depths fall back
        // to creation order.
        return a.depth != b.depth ? a.depth > b.depth : a.order < b.order;
    });
    // Opaque must be appended before transparent: the opaque batches are meant to cover the front
    // of the instance array.
    appendBatches(opaque, out.instances, out.opaque);
    appendBatches(transparent, out.instances, out.transparent);

    for (BlobShadow* b : world.findObjectsOfType<BlobShadow>()) {
        if (!b->enabled()) continue;
        BlobShadow::Footprint f = b->footprint();
        if (f.visible()) out.shadows.push_back({f.center, f.radius, f.alpha});
    }

    // Ribbons are built from the camera's position, so without a camera there are none.
    if (camera)
        for (TrailRenderer* t : world.findObjectsOfType<TrailRenderer>())
            if (t->enabled()) buildTrailRibbon(*t, out.cameraPosition, out.trailPositions, out.trailColors);

    for (Text3D* t : world.findObjectsOfType<Text3D>()) {
        if (!t->enabled() || t->text.empty() || t->color.a <= 0.0f) continue;
        TextAlign align = t->alignment == Text3D::Align::Left    ? TextAlign::Left
                          : t->alignment == Text3D::Align::Right ? TextAlign::Right
                                                                 : TextAlign::Center;
        out.texts.push_back({t->transform().localToWorld(), t->color, t->size, align, t->text});
    }
}

}  // namespace pb
