// Scene objects: name, tag, layer, active flag, a transform in a parent/child tree,
// and a list of components.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math.h"
#include "platform/ref.h"

namespace pb {

class Component;
class GameObject;

// Placement of an object relative to its parent. World values are derived and cached.
class Transform {
public:
    explicit Transform(GameObject& owner) : owner_(owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    GameObject& gameObject() const { return owner_; }

    Vec3 localPosition() const { return localPosition_; }
    Quat localRotation() const { return localRotation_; }
    Vec3 localScale() const { return localScale_; }
    Vec3 localEulerAngles() const { return localRotation_.eulerAngles(); }
    void setLocalPosition(Vec3 p);
    void setLocalRotation(Quat q);
    void setLocalScale(Vec3 s);
    void setLocalEulerAngles(Vec3 degrees) { setLocalRotation(Quat::euler(degrees)); }

    Vec3 position() const;
    Quat rotation() const;
    Vec3 eulerAngles() const { return rotation().eulerAngles(); }
    // Product of the scales up the tree (exact without rotated non-uniform parents).
    Vec3 lossyScale() const;
    void setPosition(Vec3 p);
    void setRotation(Quat q);
    void setEulerAngles(Vec3 degrees) { setRotation(Quat::euler(degrees)); }
    void setPositionAndRotation(Vec3 p, Quat q);

    Vec3 forward() const { return rotation() * Vec3::forward(); }
    Vec3 right() const { return rotation() * Vec3::right(); }
    Vec3 up() const { return rotation() * Vec3::up(); }

    const Mat4& localToWorld() const;
    Mat4 worldToLocal() const { return localToWorld().inverse(); }
    Vec3 transformPoint(Vec3 local) const { return localToWorld().transformPoint(local); }
    Vec3 inverseTransformPoint(Vec3 world) const { return worldToLocal().transformPoint(world); }
    Vec3 transformDirection(Vec3 local) const { return rotation() * local; }
    Vec3 inverseTransformDirection(Vec3 world) const { return rotation().inverse() * world; }

    void translate(Vec3 delta, bool worldSpace = false);
    // Rotates by Euler degrees in local space (or world space).
    void rotate(Vec3 eulerDegrees, bool worldSpace = false);
    void lookAt(Vec3 worldTarget, Vec3 worldUp = Vec3::up());

    GameObject* parent() const { return parent_; }
    // Re-parents; with keepWorld the world position, rotation and scale are kept.
    // nullptr detaches. Refuses to parent an object under itself or a descendant.
    bool setParent(GameObject* parent, bool keepWorld = true);
    size_t childCount() const { return children_.size(); }
    GameObject* child(size_t i) const { return i < children_.size() ? children_[i] : nullptr; }
    const std::vector<GameObject*>& children() const { return children_; }
    size_t siblingIndex() const;
    void setSiblingIndex(size_t index);
    // Top-most ancestor (the object itself when it has no parent).
    GameObject& root() const;
    bool isChildOf(const GameObject& ancestor) const;
    // Finds a descendant by a relative path of names ("Head/Beak").
    GameObject* find(std::string_view path) const;

private:
    friend class GameObject;
    friend class World;
    void markDirty();

    GameObject& owner_;
    Vec3 localPosition_{};
    Quat localRotation_{};
    Vec3 localScale_{1, 1, 1};
    GameObject* parent_ = nullptr;
    std::vector<GameObject*> children_;
    mutable Mat4 world_;
    mutable bool dirty_ = true;
};

class GameObject final : public Object {
public:
    ~GameObject() override;

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void setTag(std::string tag) { tag_ = std::move(tag); }
    bool compareTag(std::string_view tag) const { return tag_ == tag; }
    int layer() const { return layer_; }
    // Layers are 0..31; other values are clamped.
    void setLayer(int layer);

    bool activeSelf() const { return activeSelf_; }
    // The root of a prefab instance written in a scene file (not one nested in a prefab): the
    // object a level designer named, so the name the game reports for what it holds.
    bool isSceneInstance() const { return sceneInstance_; }
    void setSceneInstance(bool v) { sceneInstance_ = v; }
    // The object and all its ancestors active.
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void setActive(bool active);

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    // Adds a component of type T (awake and onEnable run at once when the object is active).
    template <class T>
    T* addComponent();
    Component* addComponent(const struct ComponentType& type);

    template <class T>
    T* getComponent() const;
    template <class T>
    T* getComponentInChildren(bool includeInactive = false) const;
    template <class T>
    T* getComponentInParent(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> getComponents() const;
    template <class T>
    std::vector<T*> getComponentsInChildren(bool includeInactive = false) const;
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Calls the named operation on the first component of this object that has it.
    // Returns false when no component has it.
    bool callOperation(std::string_view name, const struct Arg& arg);

    // Kept across scene loads (root objects only).
    bool persistent() const { return persistent_; }
    uint64_t creationOrder() const { return creationOrder_; }

private:
    friend class World;
    friend class Transform;
    friend class Component;
    GameObject() : transform_(*this) {}

    template <class T, class Visit>
    void forEachInChildren(bool includeInactive, Visit&& visit) const;

    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    bool sceneInstance_ = false;
    bool activeInHierarchy_ = false;
    bool persistent_ = false;
    bool loading_ = false;        // lifecycle held while a loader fills fields
    bool detaching_ = false;      // being freed at the end of this frame
    bool childrenDirty_ = false;  // has children being freed
    uint64_t creationOrder_ = 0;
    size_t worldIndex_ = 0;  // slot in the world's object list
    Transform transform_;
    std::vector<std::unique_ptr<Component>> components_;
};

}  // namespace pb
