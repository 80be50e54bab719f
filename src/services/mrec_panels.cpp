/*
 * Ties the MREC to panels through their enable and disable callbacks.
 */
#include "services/mrec_panels.h"

#include "services/ads_manager.h"

namespace pb {

void MrecPanel::onDisable() {
    if (AdsManager* ads = AdsManager::instance.get(); ads && ads->isMrecShown()) ads->ShowOrHideMRECAds(false);
}

void MrecCover::onEnable() {
    // With this flag, coverMrec(true) and coverMrec(false) strictly alternate for each cover,
    // however often a callback repeats.
    if (covering_) return;
    covering_ = true;
    if (AdsManager* ads = AdsManager::instance.get()) ads->coverMrec(true);
}

void MrecCover::onDisable() {
    if (!covering_) return;
    covering_ = false;
    if (AdsManager* ads = AdsManager::instance.get()) ads->coverMrec(false);
}

}  // namespace pb
