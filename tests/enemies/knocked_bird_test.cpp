// A bird knocked off its perch but not killed, on the shipped levels where birds sit on
// posts: it falls clear of the perch to the ground and stays where the player can see and
// shoot it, so the zone it holds can be finished.
#include <cmath>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "enemies/bird.h"
#include "platform/camera.h"
#include "platform/spline_walker.h"
#include "support/game_session.h"

namespace pb::test {
namespace {

TEST(KnockedBirds, FallClearOfTheirPerchesAndStayInSight) {
    for (const int level : {1, 2, 5}) {
        int knockedInLevel = 0;
        for (const uint64_t seed : {1, 2, 3, 4, 5, 6}) {
            SCOPED_TRACE("level " + std::to_string(level) + " seed " + std::to_string(seed));
            // A bot that misses now and then hits many birds in the body first.
            GameSession s("knocked", {}, [&](app::Options& o) {
                o.autoplay = true;
                o.level = level;
                o.levels = 1;
                o.seed = seed;
                o.bot.miss = 0.3;
            });
            std::map<const TheBird*, double> knockedAt;
            std::map<const TheBird*, Vec3> perchedAt;
            std::map<const TheBird*, bool> flies;  // carried along a spline, not perched
            std::map<const TheBird*, Ref<TheBird>> seenAs;
            while (!s.world().quitRequested() && s.world().time().time < 60) {
                s.run(1.0 / 60);
                const double t = s.world().time().time;
                for (TheBird* b : s.world().findObjectsOfType<TheBird>()) {
                    // A bird made after another one was destroyed may get its address: it is
                    // another bird, with a perch of its own.
                    if (Ref<TheBird>& known = seenAs[b]; known.get() != b) {
                        known = b;
                        perchedAt.erase(b), knockedAt.erase(b), flies.erase(b);
                    }
                    if (!perchedAt.count(b)) {
                        perchedAt[b] = b->transform().position();
                        flies[b] = b->gameObject().getComponentInParent<SplineSpeedWalker>(true) != nullptr;
                    }
                    if (b->hasFallenOff && !b->isDead && !knockedAt.count(b)) knockedAt[b] = t;
                    auto k = knockedAt.find(b);
                    // Looked at once, 1.5 s after the knock, if it is still alive then.
                    if (k == knockedAt.end() || b->isDead || t - k->second < 1.5 || t - k->second >= 1.5 + 1.0 / 60)
                        continue;
                    ++knockedInLevel;
                    const std::string name = b->rootObject ? b->rootObject->name() : b->gameObject().name();
                    const Vec3 p = b->transform().position();
                    const Vec3 from = perchedAt[b];
                    EXPECT_LT(p.y, 0.8f) << name << " rests above the ground, perched at " << from.y;
                    // The perch lets it go gently: it drops near its post, not far back where
                    // another post or the scenery could hide it from the stop.
                    if (!flies[b]) {
                        EXPECT_LT(std::hypot(p.x - from.x, p.z - from.z), 3.5f)
                            << name << " was thrown far off its perch";
                    }
                    const Camera* cam = Camera::main(s.world());
                    ASSERT_NE(cam, nullptr);
                    const Vec3 seen = cam->worldToScreenPoint(p);
                    const Screen& screen = s.world().system<Screen>();
                    EXPECT_TRUE(seen.z > 0 && seen.x > 0 && seen.x < float(screen.width) && seen.y > 0 &&
                                seen.y < float(screen.height))
                        << name << " fell out of sight";
                }
            }
        }
        EXPECT_GT(knockedInLevel, 0) << "no bird of level " << level << " was knocked and left alive";
    }
}

}  // namespace
}  // namespace pb::test
