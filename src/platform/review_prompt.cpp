#include "platform/review_prompt.h"

#include <algorithm>

#include "platform/browser.h"
#include "platform/build_settings.h"
#include "platform/trace.h"

namespace pb {

void ReviewPrompt::requestReview() {
    ++requests_;
    if (backend_) backend_->requestReview();
    // Requests made before the calm moment collapse into one waiting card, and one made while the
    // card is up queues nothing.
    if (showsCard_ && !cardShown_) cardWaiting_ = true;
}

void ReviewPrompt::rate(int stars) {
    // While the thanks show, further taps are ignored, so one card gives one trace line.
    if (!cardShown_ || thanking()) return;
    stars = std::clamp(stars, 1, 5);
    world().trace().event("review").field("stars", stars);
    if (stars >= kStoreStars) {
        // The store takes over: the page opens, the card goes.
        world().system<Browser>().openUrl(world().system<BuildSettings>().getString("storePageUrl"));
        cardShown_ = false;
        return;
    }
    thanksUntil_ = world().time().realtime + kThanksSeconds;
}

void ReviewPrompt::notNow() {
    if (!cardShown_ || thanking()) return;
    world().trace().event("review").field("action", "not_now");
    cardShown_ = false;
}

void ReviewPrompt::dismissCard() {
    // cardWaiting_ stays as it is, so a request still waiting shows at the next calm moment.
    cardShown_ = false;
    thanksUntil_ = -1;
}

void ReviewPrompt::endFrame() {
    if (thanksUntil_ < 0) return;
    if (!cardShown_ || world().time().realtime >= thanksUntil_) {
        cardShown_ = false;
        thanksUntil_ = -1;
    }
}

void ReviewPrompt::calmMoment() {
    if (!cardWaiting_) return;
    cardWaiting_ = false;
    cardShown_ = true;
}

ReviewBackend* ReviewPrompt::setBackend(std::unique_ptr<ReviewBackend> backend) {
    backend_ = std::move(backend);
    return backend_.get();
}

RecordingReview& ReviewPrompt::record() {
    auto rec = std::make_unique<RecordingReview>();
    RecordingReview& out = *rec;
    backend_ = std::move(rec);
    return out;
}

}  // namespace pb
