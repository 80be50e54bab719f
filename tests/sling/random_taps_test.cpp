// A hundred taps at random screen points on a wall of twenty targets: every stone either
// hits or is gone 2 s after its spawn, and none passes through a target.
#include <memory>

#include "sling_scene.h"

namespace pb::test {
namespace {

struct Flight {
    double spawned = -1, gone = -1;
    bool hit = false;
    std::vector<std::pair<Vec3, bool>> steps;  // position before each step, and whether it had hit
};

// Rides on every stone (copied with the template) and writes down its flight.
class FlightRecorder : public Component {
    PB_COMPONENT(FlightRecorder, Component)
public:
    static std::vector<std::shared_ptr<Flight>>* flights;
    std::shared_ptr<Flight> flight;
    void start() override {
        flight = std::make_shared<Flight>();
        flight->spawned = world().time().time;
        if (flights) flights->push_back(flight);
    }
    void fixedUpdate() override {
        if (!flight) return;
        TheStone* s = getComponent<TheStone>();
        const bool hit = s && s->checkIfHasCollided();
        flight->hit = flight->hit || hit;
        flight->steps.push_back({transform().position(), hit});
    }
    void onDestroy() override {
        if (!flight) return;
        flight->gone = world().time().time;
    }
};
std::vector<std::shared_ptr<Flight>>* FlightRecorder::flights = nullptr;

// Whether the segment a-b meets the box (centre c, half size h), by the slab test.
bool segmentMeetsBox(Vec3 a, Vec3 b, Vec3 c, Vec3 h) {
    float t0 = 0, t1 = 1;
    const float pa[3] = {a.x - c.x, a.y - c.y, a.z - c.z}, d[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
    const float hh[3] = {h.x, h.y, h.z};
    for (int i = 0; i < 3; ++i) {
        if (std::abs(d[i]) < 1e-9f) {
            if (std::abs(pa[i]) > hh[i]) return false;
            continue;
        }
        float u = (-hh[i] - pa[i]) / d[i], v = (hh[i] - pa[i]) / d[i];
        if (u > v) std::swap(u, v);
        t0 = std::max(t0, u);
        t1 = std::min(t1, v);
        if (t0 > t1) return false;
    }
    return true;
}

TEST(SlingRandomTaps, EveryStoneHitsOrIsGoneAndNonePassesThroughATarget) {
    SlingScene s(500, 20);
    std::vector<std::shared_ptr<Flight>> flights;
    FlightRecorder::flights = &flights;
    s.sling->stoneTemplate->addComponent<FlightRecorder>();
    Random rng(7);
    int accepted = 0;
    for (int i = 0; i < 100; ++i) {
        const Vec2 at{rng.range(0.0f, 540.0f), rng.range(0.0f, 960.0f)};
        const size_t before = s.events("shot").size();
        s.click(at);
        s.settle();
        accepted += int(s.events("shot").size() - before);
        s.f.runGame(rng.range(0.0f, 0.3f));
    }
    s.f.runGame(2.5);
    FlightRecorder::flights = nullptr;

    // Taps on the interface are refused; the others all fire.
    EXPECT_EQ(int(flights.size()), accepted);
    EXPECT_GT(accepted, 80);
    int hits = 0;
    const float radius = 0.12f;
    const Vec3 half = Vec3{0.4f, 0.4f, 0.4f} + Vec3{radius, radius, radius} * 0.8f;
    for (size_t k = 0; k < flights.size(); ++k) {
        const Flight& f = *flights[k];
        SCOPED_TRACE(k);
        ASSERT_GE(f.gone, 0.0);
        EXPECT_NEAR(f.gone - f.spawned, 2.0, 1.5 / 60.0);
        hits += f.hit ? 1 : 0;
        // Before its first contact, no step of its flight crosses a target.
        for (size_t i = 0; i + 1 < f.steps.size(); ++i) {
            if (f.steps[i].second || f.steps[i + 1].second) break;
            for (GameObject* t : s.targets)
                EXPECT_FALSE(segmentMeetsBox(f.steps[i].first, f.steps[i + 1].first, t->transform().position(), half))
                    << "stone " << k << " passed through " << t->name() << " at step " << i;
        }
    }
    // Many taps land on the wall, and those stones hit it.
    EXPECT_GT(hits, 10);
    EXPECT_EQ(s.stoneCount(), 0u);
}

}  // namespace
}  // namespace pb::test
