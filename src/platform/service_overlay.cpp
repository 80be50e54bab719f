#include "platform/service_overlay.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "platform/ad_simulator.h"
#include "platform/ads.h"
#include "platform/input.h"
#include "platform/rect_transform.h"
#include "platform/review_prompt.h"
#include "platform/ui.h"
#include "platform/ui_system.h"

namespace pb {

namespace {

// Above every canvas of the game.
constexpr int kOverlayOrder = 30000;
// The network's views are sized in dp; a dp is 2.625 canvas units on a phone as wide as the
// canvas (1080 px at 420 dpi), the largest share of the game they take on any screen.
constexpr float kUnitsPerDp = 2.625f;
constexpr float kBannerHeight = 50 * kUnitsPerDp;
constexpr Vec2 kMrecSize{300 * kUnitsPerDp, 250 * kUnitsPerDp};

// Anchors are fractions of the parent's box. Where they coincide, size is the full extent; where
// they differ, size is added to the span between them. The banner's (0,0) to (1,0) with offset 85
// and size (0,170) is therefore as wide as the screen and 170 high, its centre half that height
// above the bottom edge.
struct Place {
    Vec2 anchorMin{0.5f, 0.5f}, anchorMax{0.5f, 0.5f};
    Vec2 position{};
    Vec2 size{100, 100};
};

GameObject* node(World& w, const char* name, GameObject* parent, const Place& p) {
    GameObject* o = w.createObject(name, parent);
    auto* rt = o->addComponent<RectTransform>();
    rt->anchorMin = p.anchorMin;
    rt->anchorMax = p.anchorMax;
    rt->anchoredPosition = p.position;
    rt->sizeDelta = p.size;
    return o;
}

// Decorations leave blocks off; the box behind them, or the close control, is what takes the
// pointer.
Image* panel(World& w, const char* name, GameObject* parent, const Place& p, Color color, float radius = 0,
             const char* sprite = "", bool blocks = false) {
    GameObject* o = node(w, name, parent, p);
    auto* img = o->addComponent<Image>();
    img->color = color;
    img->cornerRadius = radius;
    img->sprite = sprite;
    img->blocksPointer = blocks;
    return img;
}

Text* label(World& w, const char* name, GameObject* parent, const Place& p, const std::string& s, float size,
            Color color, bool bold = false) {
    GameObject* o = node(w, name, parent, p);
    auto* t = o->addComponent<Text>();
    t->text = s;
    t->fontSize = size;
    t->color = color;
    t->bold = bold;
    return t;
}

// Anchors in opposite corners with no extra size cover the parent exactly.
Place fill() { return {{0, 0}, {1, 1}, {0, 0}, {0, 0}}; }
Place at(float x, float y, float w, float h) { return {{0.5f, 0.5f}, {0.5f, 0.5f}, {x, y}, {w, h}}; }

constexpr const char* kReviewTitle = "Enjoying Pebbleshot?";
constexpr const char* kReviewHint = "Tap a star to rate it in the store.";
constexpr const char* kThanksTitle = "Thank you!";
constexpr const char* kThanksHint = "Your rating helps us make the game better.";

// The made-up advertisers of the stand-in network, one per kind of full-screen ad.
struct Advert {
    const char* title;
    const char* tagline;
    Color card;
};
Advert advertFor(AdFormat format) {
    switch (format) {
        case AdFormat::Rewarded:
            return {"Tiny Tractors",
                    "Plant, harvest, repeat.\nWatch to the end for your reward!",
                    {0.22f, 0.62f, 0.32f, 1}};
        case AdFormat::AppOpen: return {"Cloud Cafe", "Brew the fluffiest coffee in the sky.", {0.35f, 0.55f, 0.9f, 1}};
        default: return {"Gem Garden", "Match three gems. Relax. Play free!", {0.93f, 0.45f, 0.25f, 1}};
    }
}

// True when a press that began this frame lands on target or on something inside it. An inactive
// target never counts, which is how a hidden close control ignores taps.
bool tappedOn(World& w, GameObject* target, Vec2& where) {
    if (!target || !target->activeInHierarchy()) return false;
    Input& in = w.system<Input>();
    in.latch();
    bool down = in.mouseButtonDown();
    where = in.mousePosition();
    // With touch-to-mouse simulation on, a touch already arrives as the mouse button, so touches
    // are scanned only when it is off. The first touch that began this frame decides; later ones
    // are not looked at.
    if (!down && !in.simulateMouseWithTouches())
        for (const Touch& t : in.touches())
            if (t.phase == TouchPhase::Began) {
                down = true;
                where = t.position;
                break;
            }
    if (!down) return false;
    // The widget hit may be a child, such as the cross drawn on the close circle, so the search
    // climbs through the parents until it meets target.
    for (GameObject* o = w.system<UiSystem>().widgetAt(where); o; o = o->transform().parent())
        if (o == target) return true;
    return false;
}

}  // namespace

void ServiceOverlay::enable() {
    if (enabled()) return;
    World& w = world();
    // The network's views sit on the device's screen, not on the game's canvas: laid out on
    // the whole screen, bands included, so a banner stays on the bottom edge of a tall phone.
    GameObject* root = w.createObject("ServiceOverlay");
    w.dontDestroyOnLoad(root);
    auto* canvas = root->addComponent<Canvas>();
    canvas->sortingOrder = kOverlayOrder;
    canvas->fillScreen = true;
    root_ = root;
    // Full-screen ads and the review card hold the game: nothing below takes a tap.
    GameObject* modal = w.createObject("ServiceOverlayModal");
    w.dontDestroyOnLoad(modal);
    auto* modalCanvas = modal->addComponent<Canvas>();
    modalCanvas->sortingOrder = kOverlayOrder + 1;
    modalCanvas->fillScreen = true;
    modalCanvas->modal = true;
    modal_ = modal;

    // Banner: a 50 dp strip along the bottom edge, its background as the game sets it.
    GameObject* banner = node(w, "AdBanner", root, {{0, 0}, {1, 0}, {0, kBannerHeight * 0.5f}, {0, kBannerHeight}});
    auto* back = banner->addComponent<Image>();
    back->blocksPointer = true;
    bannerBack_ = back;
    panel(w, "Badge", banner, {{0, 0.5f}, {0, 0.5f}, {80, 0}, {90, 52}}, {1.0f, 0.8f, 0.2f, 1}, 12);
    label(w, "BadgeText", banner, {{0, 0.5f}, {0, 0.5f}, {80, 0}, {90, 52}}, "Ad", 34, {0.1f, 0.1f, 0.1f, 1}, true);
    panel(w, "Icon", banner, {{0, 0.5f}, {0, 0.5f}, {190, 0}, {96, 96}}, {0.95f, 0.35f, 0.3f, 1}, 20, "star");
    bannerText_ = label(w, "Text", banner, {{0, 0}, {1, 1}, {120, 0}, {-300, 0}}, "Tower Tap - stack it higher!", 42,
                        {1, 1, 1, 1}, true);
    banner_ = banner;

    // MREC: the network's 300 x 250 dp box, centred on the screen.
    {
        Image* box =
            panel(w, "AdMrec", root, at(0, 0, kMrecSize.x, kMrecSize.y), {0.74f, 0.88f, 1.0f, 1}, 24, "", true);
        GameObject* m = &box->gameObject();
        panel(w, "Badge", m, {{0, 1}, {0, 1}, {60, -40}, {90, 54}}, {1.0f, 0.8f, 0.2f, 1}, 10);
        label(w, "BadgeText", m, {{0, 1}, {0, 1}, {60, -40}, {90, 54}}, "Ad", 34, {0.1f, 0.1f, 0.1f, 1}, true);
        panel(w, "Cup", m, at(0, 90, 240, 240), {0.55f, 0.35f, 0.2f, 1}, 0, "circle");
        panel(w, "Foam", m, at(0, 125, 170, 120), {1, 1, 1, 1}, 0, "circle");
        label(w, "Title", m, at(0, -130, 720, 80), "Cloud Cafe", 68, {0.25f, 0.2f, 0.3f, 1}, true);
        label(w, "Tagline", m, at(0, -215, 720, 56), "Brew coffee above the clouds", 40, {0.35f, 0.3f, 0.4f, 1});
        mrec_ = m;
    }
    // Full-screen ad: an advert card, the countdown and, once it is over, the close control.
    {
        // Opaque: the game goes on behind a video (its reward pays and the next level loads
        // before the player closes it), and none of it may show through.
        Image* backdrop = panel(w, "AdFullScreen", modal, fill(), {0.06f, 0.06f, 0.12f, 1}, 0, "", true);
        GameObject* f = &backdrop->gameObject();
        panel(w, "Badge", f, {{0, 1}, {0, 1}, {110, -110}, {140, 80}}, {1.0f, 0.8f, 0.2f, 1}, 18);
        label(w, "BadgeText", f, {{0, 1}, {0, 1}, {110, -110}, {140, 80}}, "Ad", 52, {0.1f, 0.1f, 0.1f, 1}, true);
        fullCard_ = panel(w, "Card", f, at(0, 60, 920, 1240), {0.93f, 0.45f, 0.25f, 1}, 60);
        GameObject* card = &fullCard_->gameObject();
        panel(w, "GemA", card, at(-230, 300, 240, 240), {0.9f, 0.2f, 0.3f, 1}, 0, "circle");
        panel(w, "GemB", card, at(0, 360, 260, 260), {1.0f, 0.85f, 0.2f, 1}, 0, "star");
        panel(w, "GemC", card, at(230, 300, 240, 240), {0.3f, 0.75f, 0.95f, 1}, 0, "circle");
        title_ = label(w, "Title", card, at(0, 40, 860, 140), "Gem Garden", 112, {1, 1, 1, 1}, true);
        tagline_ = label(w, "Tagline", card, at(0, -130, 860, 160), "", 50, {1, 1, 1, 0.95f});
        panel(w, "Install", card, at(0, -420, 560, 150), {0.2f, 0.78f, 0.35f, 1}, 75);
        label(w, "InstallText", card, at(0, -420, 560, 150), "PLAY FREE", 64, {1, 1, 1, 1}, true);
        countdown_ = label(w, "Countdown", f, {{0.5f, 0}, {0.5f, 0}, {0, 150}, {1000, 90}}, "", 56, {1, 1, 1, 0.9f});
        timer_ = panel(w, "Timer", f, {{1, 1}, {1, 1}, {-110, -110}, {130, 130}}, {1, 1, 1, 0.9f}, 0, "ring");
        timer_->fillMethod = FillMethod::Radial;
        Image* x = panel(w, "AdClose", f, {{1, 1}, {1, 1}, {-110, -110}, {130, 130}}, {1, 1, 1, 1}, 0, "circle", true);
        panel(w, "Cross", &x->gameObject(), fill(), {0.15f, 0.15f, 0.2f, 1}, 0, "cross");
        close_ = &x->gameObject();
        full_ = f;
    }
    // Review card: the store's rating dialog over a dimmed game.
    {
        Image* dim = panel(w, "ReviewDim", modal, fill(), {0, 0, 0, 0.45f}, 0, "", true);
        GameObject* d = &dim->gameObject();
        Image* box = panel(w, "ReviewCard", d, at(0, 0, 840, 560), {1, 1, 1, 0.98f}, 44, "", true);
        GameObject* c = &box->gameObject();
        reviewTitle_ = label(w, "Title", c, at(0, 170, 780, 90), kReviewTitle, 66, {0.15f, 0.15f, 0.2f, 1}, true);
        reviewHint_ = label(w, "Hint", c, at(0, 80, 780, 70), kReviewHint, 42, {0.35f, 0.35f, 0.4f, 1});
        // Each star takes the taps on it: the first is one star, the last five.
        for (int i = 0; i < 5; ++i) {
            const std::string name = "Star" + std::to_string(i + 1);
            stars_[size_t(i)] = &panel(w, name.c_str(), c, at(float(i - 2) * 140.0f, -40, 120, 120),
                                       {1.0f, 0.78f, 0.15f, 1}, 0, "star", true)
                                     ->gameObject();
        }
        Image* notNow = panel(w, "NotNow", c, at(0, -190, 360, 110), {0.9f, 0.9f, 0.93f, 1}, 55, "", true);
        label(w, "NotNowText", &notNow->gameObject(), fill(), "Not now", 50, {0.2f, 0.4f, 0.85f, 1}, true);
        notNow_ = &notNow->gameObject();
        card_ = c;
        reviewDim_ = d;
    }
    w.system<ReviewPrompt>().setShowsCard(true);
    refresh();
}

// The ad service is made by the game when it first needs it; the overlay only looks for it,
// so a build without ads never starts one.
AdSimulator* ServiceOverlay::simulator() const {
    AdService* service = world().findSystem<AdService>();
    AdSimulator* sim = service ? service->simulator() : nullptr;
    // Repeated on each lookup because the simulator may first appear long after enable has run.
    if (sim) sim->setTapToClose(true);  // a player closes ads in the window
    return sim;
}

void ServiceOverlay::input() {
    if (!enabled()) return;
    World& w = world();
    Vec2 where;
    if (tappedOn(w, close_.get(), where)) {
        if (AdSimulator* sim = simulator()) sim->close();
    } else if (tappedOn(w, card_.get(), where)) {
        // Only the card's controls answer it; the rest of the card is only the card. Its
        // thanks close at a tap anywhere on it.
        ReviewPrompt& review = w.system<ReviewPrompt>();
        if (review.thanking()) {
            review.dismissCard();
            return;
        }
        if (tappedOn(w, notNow_.get(), where)) {
            review.notNow();
            return;
        }
        for (size_t i = 0; i < stars_.size(); ++i)
            if (tappedOn(w, stars_[i].get(), where)) {
                review.rate(int(i) + 1);
                return;
            }
    }
}

void ServiceOverlay::endFrame() {
    if (enabled()) refresh();
}

void ServiceOverlay::refresh() {
    World& w = world();
    AdSimulator* sim = simulator();
    AdSimulator::FullScreen fs = sim ? sim->fullScreen() : AdSimulator::FullScreen{};
    full_->setActive(fs.showing);
    // The cards cover the game: the trace says when each comes and goes.
    const std::string fullName = fs.showing ? std::string("ad_") + adFormatName(fs.format) : std::string();
    if (fullName != tracedFull_) {
        if (!tracedFull_.empty()) w.trace().event("panel").field("name", tracedFull_).field("shown", false);
        if (!fullName.empty()) w.trace().event("panel").field("name", fullName).field("shown", true);
        tracedFull_ = fullName;
    }
    if (fs.showing) {
        if (int(fs.format) != shownFormat_) {
            shownFormat_ = int(fs.format);
            Advert ad = advertFor(fs.format);
            title_->text = ad.title;
            tagline_->text = ad.tagline;
            fullCard_->color = ad.card;
        }
        const double length = fs.format == AdFormat::Rewarded  ? sim->settings().rewardedSeconds
                              : fs.format == AdFormat::AppOpen ? sim->settings().appOpenSeconds
                                                               : sim->settings().interstitialSeconds;
        const int left = int(std::ceil(fs.secondsLeft - 1e-6));
        char text[64];
        if (fs.closable)
            std::snprintf(text, sizeof text, "Tap the X to close");
        else if (fs.format == AdFormat::Rewarded)
            std::snprintf(text, sizeof text, "Reward in %d s", left);
        else
            std::snprintf(text, sizeof text, "Closes in %d s", left);
        countdown_->text = text;
        timer_->gameObject().setActive(!fs.closable);
        timer_->setFillAmount(length > 0 ? float(fs.secondsLeft / length) : 0.0f);
        close_->setActive(fs.closable);
    } else {
        shownFormat_ = -1;
    }
    AdSimulator::View banner = sim ? sim->view(AdFormat::Banner) : AdSimulator::View{};
    banner_->setActive(banner.created && banner.shown && banner.filled);
    bannerBack_->color = banner.background;
    AdSimulator::View mrec = sim ? sim->view(AdFormat::Mrec) : AdSimulator::View{};
    mrec_->setActive(mrec.created && mrec.shown && mrec.filled && !fs.showing);
    const bool card = w.system<ReviewPrompt>().cardShown() && !fs.showing;
    reviewDim_->setActive(card);
    // A rating below the store's stars is thanked on the card itself.
    const bool thanks = w.system<ReviewPrompt>().thanking();
    reviewTitle_->text = thanks ? kThanksTitle : kReviewTitle;
    reviewHint_->text = thanks ? kThanksHint : kReviewHint;
    notNow_->setActive(!thanks);
    for (const Ref<GameObject>& star : stars_) star->setActive(!thanks);
    modal_->setActive(fs.showing || card);
    auto traceCard = [&w](const char* name, bool shown, bool& was) {
        if (shown == was) return;
        was = shown;
        w.trace().event("panel").field("name", name).field("shown", shown);
    };
    traceCard("ad_mrec", mrec_->activeSelf(), tracedMrec_);
    traceCard("review", card, tracedReview_);
}

}  // namespace pb
