// The store's review prompt: the game asks for it, the platform decides whether it shows.
// The request goes to a back end (a recording one in tests) at once. In the window a small
// card stands in for the store's dialog; like the stores' own, it is not thrown at a player
// the moment they ask: it waits for the game's next calm moment (a level won and its
// reward offered), never the first frame of a fresh install nor over the first tap's hint,
// and stays until the player answers it: a tap on a star rates the game (four or five stars
// go on to the store's page, the build setting "storePageUrl", opened like any web page: only
// http and https), fewer thank the player for a moment; "Not now" only dismisses it. Each
// answer is one `review` trace line.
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
    // The stand-in card (the window only): a request makes it wait for calmMoment().
    void setShowsCard(bool on) { showsCard_ = on; }
    bool cardWaiting() const { return cardWaiting_; }
    bool cardShown() const { return cardShown_; }
    void dismissCard();
    // The player's answers on the shown card (nothing without one).
    void rate(int stars);
    void notNow();
    // Showing the thanks of a rating below four stars (the card closes by itself).
    bool thanking() const { return cardShown_ && thanksUntil_ >= 0; }
    // Stars from which a rating goes on to the store.
    static constexpr int kStoreStars = 4;
    static constexpr double kThanksSeconds = 2.0;  // real time
    // The game is at rest with nothing to tap in a hurry: a waiting card shows now.
    void calmMoment();
    int requests() const { return requests_; }
    void endFrame() override;

    ReviewBackend* setBackend(std::unique_ptr<ReviewBackend> backend);
    ReviewBackend* backend() const { return backend_.get(); }
    RecordingReview& record();

private:
    std::unique_ptr<ReviewBackend> backend_;
    bool showsCard_ = false;
    bool cardWaiting_ = false;
    bool cardShown_ = false;
    int requests_ = 0;
    double thanksUntil_ = -1;  // real time; -1: not thanking
};

}  // namespace pb
