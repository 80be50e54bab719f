/*
 * Advances two simple motions once per frame: a texture offset handed to the object's mesh
 * renderer, and a translation of the object itself. Both multiply a per-second rate by the frame's
 * delta time, so speed does not depend on frame rate.
 */
#include "props/small_effects.h"

#include "platform/data.h"
#include "platform/render.h"
#include "platform/world.h"

namespace pb {

// --- AnimateMaterialUVs ---

void AnimateMaterialUVs::fields(FieldVisitor& v) {
    v.field("materialIndex", materialIndex);
    v.field("uvAnimationRate", uvAnimationRate);
    v.field("textureName", textureName);
}

void AnimateMaterialUVs::checkData(std::vector<DataError>& errors) {
    // A renderer has one material whose one texture is its pattern.
    if (materialIndex != 0)
        errors.push_back({"", "",
                          "AnimateMaterialUVs: materialIndex: expected 0 (a renderer has one material), found " +
                              std::to_string(materialIndex)});
    if (textureName != MeshRenderer::kMainTexture)
        errors.push_back({"", "",
                          "AnimateMaterialUVs: textureName: expected \"" + std::string(MeshRenderer::kMainTexture) +
                              "\", found \"" + textureName + "\""});
    if (!getComponent<MeshRenderer>())
        errors.push_back({"", "", "AnimateMaterialUVs: needs a MeshRenderer on its object"});
}

// The offset advances before the guards, so it keeps counting while nothing is drawn with it. A
// rate of (1, 0) and a 0.02 s frame add 0.02 to x.
void AnimateMaterialUVs::lateUpdate() {
    uvOffset = uvOffset + uvAnimationRate * world().time().deltaTime;
    if (materialIndex != 0) return;
    if (MeshRenderer* r = getComponent<MeshRenderer>()) r->setTextureOffset(textureName, uvOffset);
}

// --- Movement ---

void Movement::fields(FieldVisitor& v) { v.field("nMovement", nMovement); }

// Replaces whatever fields() loaded, so the data value has no effect once this has run.
void Movement::start() { nMovement = {3.0f, 3.0f, 3.0f}; }

void Movement::update() { transform().translate(nMovement * world().time().deltaTime); }

}  // namespace pb
