/*
 * Finds the collider under this frame's tap and remembers the answer, so repeated questions share
 * one ray. tappedCollider() takes the tap point, drops it when a widget is under it, and casts
 * from the main camera; tappedOn() compares the result with an object and its descendants.
 */
#include "platform/tap.h"

#include "platform/camera.h"
#include "platform/collider.h"
#include "platform/input.h"
#include "platform/ui_system.h"

namespace pb {

namespace {

// This frame's answer, so that every tappable prop asking costs one ray.
class TapQuery final : public WorldSystem {
public:
    using WorldSystem::WorldSystem;
    // No frame has this count in practice, so the first question does a real search.
    uint64_t frame = UINT64_MAX;
    uint32_t mask = 0;
    Ref<Collider> hit;
};

bool tapPoint(World& world, Vec2& point, int& finger) {
    Input& input = world.system<Input>();
    // A finger that went down wins over the mouse, which is looked at when no touch began.
    for (const Touch& t : input.touches())
        if (t.phase == TouchPhase::Began) {
            point = t.position;
            finger = t.fingerId;
            return true;
        }
    if (input.mouseButtonDown()) {
        point = input.mousePosition();
        finger = UiSystem::kMousePointer;
        return true;
    }
    return false;
}

}  // namespace

Collider* tappedCollider(World& world, uint32_t layerMask) {
    TapQuery& q = world.system<TapQuery>();
    const uint64_t frame = world.time().frameCount;
    if (q.frame == frame && q.mask == layerMask) return q.hit.get();
    // The key is stored and the hit cleared before searching, so each early return below is
    // remembered as a miss.
    q.frame = frame;
    q.mask = layerMask;
    q.hit = nullptr;
    Vec2 point;
    int finger = UiSystem::kMousePointer;
    if (!tapPoint(world, point, finger)) return nullptr;
    if (world.system<UiSystem>().isPointerOverWidget(finger)) return nullptr;
    Camera* cam = Camera::main(world);
    if (!cam) return nullptr;
    RaycastHit hit;
    if (!world.system<PhysicsWorld>().raycast(*cam, point, hit, layerMask)) return nullptr;
    q.hit = Ref<Collider>(hit.collider);
    return hit.collider;
}

bool tappedOn(World& world, const GameObject& object, uint32_t layerMask) {
    Collider* c = tappedCollider(world, layerMask);
    return c && (&c->gameObject() == &object || c->gameObject().transform().isChildOf(object));
}

}  // namespace pb
