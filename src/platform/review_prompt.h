// The store's review prompt: the game asks for it, the platform decides whether it shows.
// The request goes to a back end (a recording one in tests). In the window a small card
// stands in for the store's dialog until the player dismisses it.
#pragma once

#include <memory>

#include "platform/world.h"

namespace pb {

class ReviewBackend {
public:
    virtual ~ReviewBackend() = default;
    virtual void requestReview() = 0;
};

class RecordingReview final : public ReviewBackend {
public:
    int requests = 0;
    void requestReview() override { ++requests; }
};

class ReviewPrompt final : public WorldSystem {
public:
    using WorldSystem::WorldSystem;

    // Asks for the prompt now.
    void requestReview();
    // The stand-in card: shown on request when cards are on (the window), until dismissed.
    void setShowsCard(bool on) { showsCard_ = on; }
    bool cardShown() const { return cardShown_; }
    void dismissCard() { cardShown_ = false; }
    int requests() const { return requests_; }

    ReviewBackend* setBackend(std::unique_ptr<ReviewBackend> backend);
    ReviewBackend* backend() const { return backend_.get(); }
    RecordingReview& record();

private:
    std::unique_ptr<ReviewBackend> backend_;
    bool showsCard_ = false;
    bool cardShown_ = false;
    int requests_ = 0;
};

}  // namespace pb
