#include "platform/review_prompt.h"

namespace pb {

void ReviewPrompt::requestReview() {
    ++requests_;
    if (backend_) backend_->requestReview();
    if (showsCard_ && !cardShown_) cardWaiting_ = true;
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
