/*
 * Turns canvas trees into flat lists in back-to-front order: one for the renderer, one for pointer
 * tests. Both lists come from the same root canvases and the same downward walk, so a rectangle
 * that is drawn and one that is tapped are computed alike. Pointer tests read their list
 * backwards, and a click is a press and a later release that resolve to the same button. The
 * placement queries climb from an object to its outermost canvas, then come back down with the
 * same placement step. The lists are members refilled on each use, so a returned reference holds
 * only until the next call that rebuilds it.
 */
#include "platform/ui_system.h"

#include <algorithm>
#include <cmath>

#include "platform/input.h"
#include "platform/world_anchor.h"

namespace pb {

UiSystem::UiSystem(World& world) : WorldSystem(world) {
    // Made first, the input system latches before this one reads it in the input stage.
    world.system<Input>();
}

// Maps two opposite corners, then reorders them, because a negative scale swaps them. With scale
// -1 and offset 0, x 10 and width 20 give corners -10 and -30, so the result is x -30, width 20.
Rect UiSystem::Affine::apply(const Rect& r) const {
    Vec2 a = apply(Vec2{r.x, r.y});
    Vec2 b = apply(Vec2{r.x + r.width, r.y + r.height});
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y)};
}

// The map is the identity, so the root's local space is canvas units. The empty clip means nothing
// while clipped is false.
UiSystem::Node UiSystem::rootNode(const Canvas& canvas) { return {canvas.layoutRect(), {}, false, {}}; }

namespace {
// Rectangles that do not meet give size zero, not a negative size: spans 0..10 and 20..30 give x0
// 20 and x1 10, so width 0. Callers test the size for greater than zero.
Rect intersect(const Rect& a, const Rect& b) {
    float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    float x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}
}  // namespace

// Resolves one object from its parent's node alone, so parents must be placed first. Clipping is
// only inherited here; walk adds the object's own mask afterwards.
UiSystem::Node UiSystem::place(const GameObject& object, const Node& parent) {
    const RectTransform* rt = object.getComponent<RectTransform>();
    Node n;
    n.clipped = parent.clipped;
    n.clip = parent.clip;
    // An object without a RectTransform fills its parent's rectangle and scales about the centre.
    n.local = rt ? rt->rectIn(parent.local) : parent.local;
    const Vec2 pivot = rt ? rt->pivot : Vec2{0.5f, 0.5f};
    const Vec2 p{n.local.x + n.local.width * pivot.x, n.local.y + n.local.height * pivot.y};
    const Vec3 scale = object.transform().localScale();
    // Scale about the pivot, then the parent's own mapping.
    n.map.s = {parent.map.s.x * scale.x, parent.map.s.y * scale.y};
    // This offset keeps the pivot still under the object's scale. With an identity parent, pivot
    // 50 and scale 2, the offset is 50 - 100 = -50, so 50 stays at 50 and 60 goes to 70.
    n.map.t = parent.map.apply(Vec2{p.x - scale.x * p.x, p.y - scale.y * p.y});
    return n;
}

// Refills canvases_, which callers iterate by reference, so nothing run inside such a loop may
// call this again.
const std::vector<Canvas*>& UiSystem::rootCanvases() {
    canvases_.clear();
    for (Canvas* c : world().findObjectsOfType<Canvas>()) {
        if (!c->enabled()) continue;
        const GameObject* parent = c->transform().parent();
        if (parent && parent->getComponentInParent<Canvas>()) continue;  // part of an outer tree
        canvases_.push_back(c);
    }
    // Stable, so canvases with equal sortingOrder keep the order in which they were found, for
    // drawing and pointer tests alike.
    std::stable_sort(canvases_.begin(), canvases_.end(),
                     [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    return canvases_;
}

// Visits a parent before its children, and children in order, so later visits lie on top. An early
// return here drops the whole subtree, while a return inside the visitor skips only that one
// object.
template <class Visit>
void UiSystem::walk(const GameObject& object, const Node& placed, Visit& visit) {
    if (!object.activeInHierarchy()) return;
    // A widget pinned to a world point behind the camera shows nothing, nor takes taps.
    if (const WorldAnchor* anchor = object.getComponent<WorldAnchor>(); anchor && anchor->enabled() && anchor->hidden())
        return;
    Node node = placed;
    if (const RectMask* mask = object.getComponent<RectMask>(); mask && mask->enabled()) {
        const Rect own = node.map.apply(node.local);
        // Nested masks can only narrow the area. The first mask is taken as it is, since there is
        // no earlier clip to intersect with.
        node.clip = node.clipped ? intersect(node.clip, own) : own;
        node.clipped = true;
    }
    visit(object, node);
    for (const GameObject* child : object.transform().children()) {
        if (!child->alive() || !child->activeSelf()) continue;
        walk(*child, place(*child, node), visit);
    }
}

const std::vector<WidgetView>& UiSystem::drawList() {
    draw_.clear();
    // Anchors are placed before the walk, which reads their hidden state and the resulting
    // rectangles.
    for (WorldAnchor* anchor : world().findObjectsOfType<WorldAnchor>())
        if (anchor->enabled()) anchor->place();
    const uint32_t imageId = typeOf<Image>().id, textId = typeOf<Text>().id;
    for (Canvas* canvas : rootCanvases()) {
        const CanvasMapping mapping = canvas->mapping();
        auto visit = [&](const GameObject& object, const Node& node) {
            const Rect rect = node.map.apply(node.local);
            // Written as a negated test so that a NaN size is rejected too. The children are still
            // walked.
            if (!(rect.width > 0 && rect.height > 0)) return;  // scaled to nothing: hidden
            if (node.clipped) {
                const Rect seen = intersect(rect, node.clip);
                if (!(seen.width > 0 && seen.height > 0)) return;  // wholly masked
            }
            const Button* button = object.getComponent<Button>();
            // Looks at this object's own button only, so a label on a child object does not take
            // the tint.
            const bool dimmed = button && button->isActiveAndEnabled() && !button->interactable;
            // The smaller axis scale is used for corner radii: scales 2 and 0.5 turn a radius of 8
            // into 4. Font size follows the vertical scale alone.
            const float sizeScale = std::min(std::fabs(node.map.s.x), std::fabs(node.map.s.y));
            for (const auto& c : object.components()) {
                if (!c->alive() || !c->enabled()) continue;
                // The static casts below rely on these type tests.
                const bool isImage = c->type().isA(imageId);
                if (!isImage && !c->type().isA(textId)) continue;
                const auto* graphic = static_cast<const Graphic*>(c.get());
                WidgetView v;
                v.object = &object;
                v.widget = graphic;
                v.order = uint32_t(draw_.size());
                v.sortingOrder = canvas->sortingOrder;
                v.rect = rect;
                v.screenRect = mapping.toScreen(rect);
                v.pixelsPerUnit = mapping.scale;
                v.color = graphic->color;
                v.clipped = node.clipped;
                v.clipRect = node.clip;
                v.screenClipRect = mapping.toScreen(node.clip);
                if (dimmed) {
                    const Color& t = button->disabledTint;
                    v.color = {v.color.r * t.r, v.color.g * t.g, v.color.b * t.b, v.color.a * t.a};
                }
                if (isImage) {
                    const auto* image = static_cast<const Image*>(graphic);
                    v.kind = WidgetView::Kind::Image;
                    v.sprite = image->sprite;
                    v.fillMethod = image->fillMethod;
                    v.fillOrigin = image->fillOrigin;
                    v.fillAmount = image->fillAmount();
                    v.cornerRadius = std::max(0.0f, image->cornerRadius) * sizeScale;
                    v.blocksPointer = image->blocksPointer;
                } else {
                    const auto* text = static_cast<const Text*>(graphic);
                    v.kind = WidgetView::Kind::Text;
                    v.text = text->text;
                    v.fontSize = std::max(0.0f, text->fontSize) * std::fabs(node.map.s.y);
                    v.alignment = text->alignment;
                    v.bold = text->bold;
                }
                draw_.push_back(v);
            }
        };
        walk(canvas->gameObject(), rootNode(*canvas), visit);
    }
    return draw_;
}

// --- pointer ---

void UiSystem::collectTargets() {
    // Fills targets_ back to front. An object gets one entry even when it has both a button and a
    // blocking image.
    targets_.clear();
    const uint32_t imageId = typeOf<Image>().id, buttonId = typeOf<Button>().id;
    for (Canvas* canvas : rootCanvases()) {
        const CanvasMapping mapping = canvas->mapping();
        // The active test keeps a hidden modal canvas from blocking the screen. Canvases sorted
        // above this one still add their targets afterwards.
        if (canvas->modal && canvas->gameObject().activeInHierarchy()) {
            // Nothing below reaches the pointer; the whole screen is this canvas's.
            targets_.clear();
            // Pushed before the canvas's own widgets, so widgetAt, reading backwards, reaches it
            // only when none of them is hit.
            targets_.push_back({&canvas->gameObject(), {-1e9f, -1e9f, 2e9f, 2e9f}, mapping, false, {}});
        }
        auto visit = [&](const GameObject& object, const Node& node) {
            bool takes = false;
            for (const auto& c : object.components()) {
                if (!c->alive() || !c->enabled()) continue;
                if (c->type().isA(buttonId) ||
                    (c->type().isA(imageId) && static_cast<const Image*>(c.get())->blocksPointer)) {
                    takes = true;
                    break;
                }
            }
            if (!takes) return;
            // A wholly masked widget stays in the list; widgetAt rejects it by its clip.
            const Rect rect = node.map.apply(node.local);
            if (rect.width > 0 && rect.height > 0)
                targets_.push_back({&object, rect, mapping, node.clipped, node.clip});
        };
        walk(canvas->gameObject(), rootNode(*canvas), visit);
    }
}

GameObject* UiSystem::widgetAt(Vec2 screenPoint) {
    collectTargets();
    // Backwards, so the topmost target wins.
    for (auto it = targets_.rbegin(); it != targets_.rend(); ++it) {
        if (it->mapping.scale <= 0) continue;
        // Converted per target, since each canvas has its own mapping.
        const Vec2 p = it->mapping.toCanvas(screenPoint);
        if (it->rect.contains(p) && (!it->clipped || it->clip.contains(p))) return const_cast<GameObject*>(it->object);
    }
    return nullptr;
}

bool UiSystem::isOverWidget(Vec2 screenPoint) { return widgetAt(screenPoint) != nullptr; }

bool UiSystem::isPointerOverWidget(int fingerId) {
    const Input& in = world().system<Input>();
    if (fingerId == kMousePointer) return isOverWidget(in.mousePosition());
    const Touch* t = in.findTouch(fingerId);
    return t && isOverWidget(t->position);
}

Button* UiSystem::buttonAt(Vec2 screenPoint) {
    // A press on a button's icon or label belongs to the button.
    GameObject* hit = widgetAt(screenPoint);
    // The nearest enabled button wins, interactable or not, so a press on a non-interactable one
    // does not pass to a button further up.
    for (GameObject* o = hit; o; o = o->transform().parent()) {
        for (const auto& c : o->components()) {
            if (c->alive() && c->enabled() && c->type().isA(typeOf<Button>().id)) return static_cast<Button*>(c.get());
        }
    }
    return nullptr;
}

bool UiSystem::takesPointer(const GameObject& object) {
    if (!object.alive() || !object.activeInHierarchy()) return false;
    collectTargets();
    for (const Target& t : targets_)
        if (t.object == &object) return true;
    return false;
}

void UiSystem::press(int pointer, Vec2 screen) {
    // Keeps at most one armed button per pointer, which release relies on when it takes the first
    // match.
    std::erase_if(pressed_, [&](const Pressed& p) { return p.pointer == pointer; });
    Button* b = buttonAt(screen);
    if (b && b->interactable) pressed_.push_back({pointer, Ref<Button>(b)});
}

void UiSystem::release(int pointer, Vec2 screen, bool cancelled) {
    auto it = std::find_if(pressed_.begin(), pressed_.end(), [&](const Pressed& p) { return p.pointer == pointer; });
    if (it == pressed_.end()) return;
    // The entry is removed before the click, so no iterator into pressed_ is held while bindings
    // run.
    Ref<Button> armed = std::move(it->button);
    pressed_.erase(it);
    Button* b = armed.get();
    // Looks the button up afresh, so one that was hidden, or covered by a modal canvas, since the
    // press does not match.
    if (cancelled || !b || buttonAt(screen) != b) return;
    b->click();
}

void UiSystem::input() {
    Input& in = world().system<Input>();
    in.latch();
    // Down is handled before up, so a press and release within one frame still click.
    if (in.mouseButtonDown()) press(kMousePointer, in.mousePosition());
    if (in.mouseButtonUp()) release(kMousePointer, in.mousePosition(), false);
    if (in.simulateMouseWithTouches()) return;  // the first finger already came as the mouse
    // Index loop: a click may run game code that touches the input.
    for (size_t i = 0; i < in.touchCount(); ++i) {
        // A copy, because the click may change the touch list.
        const Touch t = in.touch(i);
        if (t.phase == TouchPhase::Began)
            press(t.fingerId, t.position);
        else if (t.phase == TouchPhase::Ended)
            release(t.fingerId, t.position, false);
        else if (t.phase == TouchPhase::Cancelled)
            release(t.fingerId, t.position, true);
    }
}

// --- placement queries ---

bool UiSystem::chain(const GameObject& object, std::vector<const GameObject*>& out, const Canvas*& canvas) const {
    // Climbs to the top of the hierarchy, then cuts whatever lies above the outermost canvas. For
    // C in B in canvas A in plain object P, the list is C, B, A, P; rootAt is 3, and the result is
    // A, B, C.
    out.clear();
    canvas = nullptr;
    size_t rootAt = 0;
    for (const GameObject* o = &object; o; o = o->transform().parent()) {
        out.push_back(o);
        if (const Canvas* c = o->getComponent<Canvas>()) {
            canvas = c;  // the outermost canvas wins
            rootAt = out.size();
        }
    }
    if (!canvas) return false;
    out.resize(rootAt);
    std::reverse(out.begin(), out.end());  // canvas object first
    return true;
}

bool UiSystem::canvasRect(const GameObject& object, Rect& out) {
    const Canvas* canvas;
    if (!chain(object, chain_, canvas)) return false;
    Node n = rootNode(*canvas);
    // Starts at 1 because the canvas object takes the root node as it is, just as in walk.
    for (size_t i = 1; i < chain_.size(); ++i) n = place(*chain_[i], n);
    out = n.map.apply(n.local);
    return true;
}

bool UiSystem::screenRect(const GameObject& object, Rect& out) {
    const Canvas* canvas;
    if (!chain(object, chain_, canvas)) return false;
    Rect r;
    // Refills chain_ with the same path, and cannot fail once the call above has succeeded.
    canvasRect(object, r);
    out = canvas->mapping().toScreen(r);
    return true;
}

bool UiSystem::canvasPosition(const GameObject& object, Vec2& out) {
    const Canvas* canvas;
    if (!chain(object, chain_, canvas)) return false;
    Node n = rootNode(*canvas);
    for (size_t i = 1; i < chain_.size(); ++i) n = place(*chain_[i], n);
    const RectTransform* rt = object.getComponent<RectTransform>();
    const Vec2 pivot = rt && chain_.size() > 1 ? rt->pivot : Vec2{0.5f, 0.5f};
    // The pivot is the fixed point of the object's own scale, so the parent's map would give the
    // same point. setCanvasPosition depends on this.
    out = n.map.apply(Vec2{n.local.x + n.local.width * pivot.x, n.local.y + n.local.height * pivot.y});
    return true;
}

bool UiSystem::setCanvasPosition(GameObject& object, Vec2 canvasPoint) {
    const Canvas* canvas;
    if (!chain(object, chain_, canvas) || chain_.size() < 2) return false;
    RectTransform* rt = object.getComponent<RectTransform>();
    if (!rt) return false;
    Node parent = rootNode(*canvas);
    // Stops one short, leaving the parent's node.
    for (size_t i = 1; i + 1 < chain_.size(); ++i) parent = place(*chain_[i], parent);
    if (parent.map.s.x == 0 || parent.map.s.y == 0) return false;  // a parent scaled to nothing
    const Rect local = rt->rectIn(parent.local);
    const Vec2 now{local.x + local.width * rt->pivot.x, local.y + local.height * rt->pivot.y};
    // Inverts the parent's map, hence the zero test above. With scale 2, offset 10 and a target of
    // 110, want is 50; if the pivot is now at 30, the anchored position grows by 20.
    const Vec2 want{(canvasPoint.x - parent.map.t.x) / parent.map.s.x,
                    (canvasPoint.y - parent.map.t.y) / parent.map.s.y};
    rt->anchoredPosition += want - now;
    return true;
}

}  // namespace pb
