// The ranking screen: rows, names and flags, the stars, the climb of the player's row and
// the stored rank offset across showings.
#include "feedback/result_ui.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/settings.h"
#include "platform/text_asset.h"
#include "platform/ui.h"
#include "support/world_fixture.h"

namespace pb::test {
namespace {

// A draw of 120 different people fits well inside 260, and one number can pick both a flag and a
// name because SetUp makes as many names as flags.
constexpr int kFlags = 260;

// The number at the end of a flag is the index of its name as well, so a test can read a row's
// draw back from the sprite it shows.
std::string flagName(int i) { return "flag_" + std::to_string(i); }
std::string personName(int i) { return "Name" + std::to_string(i); }

// A ranking screen built as its prefab builds it: 260 flags, a names text with a name for
// each, three star images.
class Ranking : public ::testing::Test {
public:
    // The fixture must stay declared before the reference below it: members are initialised in
    // declaration order, and world is taken from f.
    WorldFixture f;
    World& world = f.world();
    ResultUI* screen = nullptr;
    GameObject* list = nullptr;

    GameObject* widget(const std::string& name, GameObject* parent) {
        GameObject* o = world.createObject(name, parent);
        o->addComponent<RectTransform>();
        return o;
    }
    PlayerResult* row(const std::string& name, GameObject* parent) {
        GameObject* o = widget(name, parent);
        auto* r = o->addComponent<PlayerResult>();
        r->sttText = widget("Rank", o)->addComponent<Text>();
        r->nameText = widget("Name", o)->addComponent<Text>();
        r->scoreText = widget("Score", o)->addComponent<Text>();
        r->flagImg = widget("Flag", o)->addComponent<Image>();
        return r;
    }
    void SetUp() override {
        std::string names;
        for (int i = 0; i < kFlags; ++i) names += personName(i) + "\n";
        // The names go in as a text asset under a key; the screen gets only that key in its
        // nameText, so a test can swap the text without touching the screen.
        world.system<TextAssets>().set("names", names);
        GameObject* canvas = world.createObject("Interface");
        canvas->addComponent<Canvas>();
        GameObject* root = widget("Ranking", canvas);
        screen = root->addComponent<ResultUI>();
        for (int i = 0; i < kFlags; ++i) screen->flagArray.push_back(flagName(i));
        screen->nameText = "names";
        GameObject* window = widget("Window", root);
        window->addComponent<RectMask>();
        list = widget("List", window);
        // The layout places the rows, so their positions are right only for rows that are awake
        // and after a frame or a showing has laid them out.
        list->addComponent<VerticalLayout>()->spacing = ResultUI::kRowSpacing;
        screen->playerResultParent = list->getComponent<RectTransform>();
        // The template sits beside the list, not in it, so the list's children are the board's
        // rows and nothing else. Tests count them and index them by rank.
        PlayerResult* templ = row("RowTemplate", window);
        templ->gameObject().setActive(false);
        screen->playerResultTemplate = templ;
        // The player's row hangs from the root, outside the masked window and the scrolling list,
        // so it stays in place while the list moves under it.
        screen->myResult = row("You", root);
        for (int i = 0; i < 3; ++i) screen->starCloneArray.push_back(widget("Star" + std::to_string(i), root));
        screen->starText = widget("StarCount", root)->addComponent<Text>();
        // The screen starts asleep, so a test that finds it active knows that ShowResult woke it.
        root->setActive(false);
        f.frame();
    }

    std::string rankOf(PlayerResult* r) { return r->sttText->text; }
    std::string rowText(int i) { return rankOf(screen->listPlayerResult[size_t(i)].get()); }
    Vec2 scroll() { return list->getComponent<RectTransform>()->anchoredPosition; }
    int64_t stored() { return world.settings().getInt("RankPlayerIndex"); }
    // Skips the leading '#', so "#17904" gives 17904; a text without a number after it makes stoi
    // throw.
    static int number(const std::string& rank) { return std::stoi(rank.substr(1)); }
};

TEST_F(Ranking, TheFirstShowingSeedsTheRankAndThePlayerClimbsAboutAHundredPlaces) {
    screen->ShowResult(2);
    EXPECT_TRUE(screen->gameObject().activeSelf());
    EXPECT_EQ(world.settings().getInt("FirstTimeResult"), 1);
    ASSERT_EQ(screen->listPlayerResult.size(), 120u);
    std::set<std::string> flags;
    for (int i = 0; i < 120; ++i) {
        PlayerResult* r = screen->listPlayerResult[size_t(i)].get();
        EXPECT_EQ(rankOf(r), "#" + std::to_string(17794 + i));
        EXPECT_EQ(r->scoreText->text, "0");
        // A row's name and flag come from the same draw.
        const std::string flag = r->flagImg->sprite;
        // The digits after the last underscore are the draw: flag_37 must stand beside Name37.
        EXPECT_EQ(r->nameText->text, personName(std::stoi(flag.substr(flag.rfind('_') + 1))));
        flags.insert(flag);
    }
    // A set drops repeats, so 120 entries for 120 rows mean that nobody was drawn twice.
    EXPECT_EQ(flags.size(), 120u);
    // The player's row over the list, at #17904, with the player's own flag; the rows it
    // starts and ends on are empty.
    PlayerResult* me = screen->myResult.get();
    EXPECT_EQ(rankOf(me), "#17904");
    EXPECT_EQ(me->nameText->text, "You");
    EXPECT_EQ(me->flagImg->sprite, flagName(ResultUI::kPlayerFlag));
    EXPECT_EQ(me->getComponent<RectTransform>()->anchoredPosition, (Vec2{0, -475}));
    EXPECT_FLOAT_EQ(me->transform().localScale().x, 1.13f);
    // Row 110 lies at -150 * 110 = -16500 in the list; scrolled by 16200 it stands at -300, the
    // height at which the row reached at the end stands too.
    EXPECT_EQ(scroll(), (Vec2{0, 16200}));
    EXPECT_FALSE(screen->listPlayerResult[110]->sttText->gameObject().activeSelf());

    // The wait before the stars, two stars at 0.1 s each, the pause before the pulse, the half
    // second before the climb, the 3 s climb, and a little to spare.
    f.runGame(0.8 + 0.2 + 1.0 + 0.5 + 3.0 + 0.2);
    const int shown = number(rankOf(me));
    EXPECT_GE(shown, 17802);
    EXPECT_LE(shown, 17807);
    // The index of the row the player ends on, 8 to 13. The list keeps its numbers during the
    // climb, so the rank shown minus the first row's rank is that index.
    const int g = shown - 17794;
    EXPECT_FALSE(screen->listPlayerResult[size_t(g)]->sttText->gameObject().activeSelf());
    // What is stored is the first rank of the next board, not the player's own. With g = 10 the
    // player shows #17804 and 17694 is stored; row 110 of the next board is then 17694 + 110 =
    // 17804, where the player left off.
    EXPECT_EQ(stored(), 17794 + g - 110);
    EXPECT_NEAR(scroll().y, float(g) * 150 - 300, 1e-3);
    // The list scrolled 150 units a row: row g stands where row 110 stood.
    EXPECT_EQ(list->transform().child(size_t(g))->getComponent<RectTransform>()->anchoredPosition,
              (Vec2{0, -150.0f * float(g)}));
}

TEST_F(Ranking, StarsFlyUpToTheImagesThereAreThenThePlayersRowPulses) {
    struct Case {
        int asked;
        int flown;
    };
    // Asking for more stars than there are images flies three, while the count beside them still
    // reads 5. Zero stars must still lead on to the pulse.
    for (const Case& c : {Case{5, 3}, Case{2, 2}, Case{0, 0}}) {
        SCOPED_TRACE(c.asked);
        // Makes each case a first showing again, so no case starts from the rank the one before it
        // stored.
        world.settings().setInt("FirstTimeResult", 0);
        screen->ShowResult(c.asked);
        EXPECT_EQ(screen->starText->text, std::to_string(c.asked));
        // Stars are awake only while they fly, so they are gathered frame by frame; a look at the
        // end would find none.
        std::set<int> seen;
        const double start = world.time().time;
        double pulseAt = -1;
        while (world.time().time - start < 4.0) {
            f.frame();
            for (int k = 0; k < 3; ++k)
                if (screen->starCloneArray[size_t(k)]->activeSelf()) seen.insert(k);
            // The row rests at exactly 1.13, so the first different scale marks the start of the
            // pulse. It is noticed on a frame, hence the tolerance below: about 2.1 s for three
            // stars, 1.8 s for none.
            if (pulseAt < 0 && screen->myResult->transform().localScale().x != 1.13f)
                pulseAt = world.time().time - start;
        }
        EXPECT_EQ(int(seen.size()), c.flown);
        for (int k = 0; k < 3; ++k) EXPECT_FALSE(screen->starCloneArray[size_t(k)]->activeSelf());  // all landed
        // 0.8 s, then 0.1 s per star, then 1 s before the pulse.
        EXPECT_NEAR(pulseAt, 0.8 + 0.1 * c.flown + 1.0, 0.05);
        f.runGame(4.0);  // the climb and its tweens end before the next showing
        screen->OnClick_NextLevel();
    }
}

TEST_F(Ranking, ASecondShowingMakesNewRowsWithTheFirstShowingsPeople) {
    screen->ShowResult(1);
    std::vector<std::string> names, flags;
    // A copy of the references, since the next showing refills the screen's own list. A reference
    // tests false once its object is gone, which is how the old rows are checked.
    std::vector<Ref<PlayerResult>> firstRows = screen->listPlayerResult;
    for (auto& r : firstRows) {
        names.push_back(r->nameText->text);
        flags.push_back(r->flagImg->sprite);
    }
    f.runGame(6.0);
    const int64_t rank = stored();
    screen->OnClick_NextLevel();
    EXPECT_FALSE(screen->gameObject().activeSelf());

    screen->ShowResult(1);
    f.frame();
    for (auto& r : firstRows) EXPECT_FALSE(r);  // the old rows are gone
    ASSERT_EQ(screen->listPlayerResult.size(), 120u);
    // The second showing adds its 120 entries to the list instead of replacing the first ones, and
    // the rows still show the people of the first showing.
    EXPECT_EQ(screen->listNameRandom.size(), 240u);
    for (int i = 0; i < 120; ++i) {
        PlayerResult* r = screen->listPlayerResult[size_t(i)].get();
        EXPECT_EQ(r->nameText->text, names[size_t(i)]);
        EXPECT_EQ(r->flagImg->sprite, flags[size_t(i)]);
        EXPECT_EQ(rankOf(r), "#" + std::to_string(rank + i));
    }
    // The player starts on row 110 of the new board, which is the rank reached at the end of the
    // first showing.
    EXPECT_EQ(rankOf(screen->myResult.get()), "#" + std::to_string(rank + 110));
}

// The rows a level makes ahead of its win (all of them, or some lost on the way) show the
// board a showing without them shows: the same people in the same places, no row extra.
TEST(RankingRowsMadeAhead, ShowTheBoardRowsMadeAtTheWinShow) {
    enum class Ahead { None, All, AllButOneLost };
    // Lets a plain function build the fixture several times, each with its own world. TestBody is
    // pure virtual in the test base class, so it needs a body before an object can be made.
    struct Screen : Ranking {
        void TestBody() override {}
    };
    // The result goes out through a parameter because the ASSERT macros return without a value and
    // so need a function returning void.
    auto board = [](Ahead ahead, std::vector<std::string>& seen) {
        Screen r;
        // The framework does not run this object, so its set-up has to be called by hand.
        r.SetUp();
        std::vector<GameObject*> made;
        if (ahead != Ahead::None) {
            r.screen->prepareRows();
            made = r.list->transform().children();
            EXPECT_EQ(made.size(), size_t(ResultUI::kRows));
            for (GameObject* o : made) EXPECT_FALSE(o->activeSelf());  // asleep, out of the layout
            if (ahead == Ahead::AllButOneLost) {
                r.world.destroy(made[7]);
                // Dropping the lost row keeps the other 119 in order: the old row 8 is now
                // expected at place 7, and the row made to fill the gap comes last, at place 119.
                made.erase(made.begin() + 7);
                r.f.frame();
            }
            r.screen->prepareRows();  // a second call makes only what is missing
            EXPECT_EQ(r.list->transform().children().size(), size_t(ResultUI::kRows));
        }
        r.screen->ShowResult(2);
        r.f.frame();
        ASSERT_EQ(r.screen->listPlayerResult.size(), size_t(ResultUI::kRows));
        ASSERT_EQ(r.list->transform().children().size(), size_t(ResultUI::kRows));
        for (size_t i = 0; i < made.size(); ++i)
            EXPECT_EQ(&r.screen->listPlayerResult[i]->gameObject(), made[i]) << "row " << i;
        for (int i = 0; i < ResultUI::kRows; ++i) {
            PlayerResult* row = r.screen->listPlayerResult[size_t(i)].get();
            EXPECT_TRUE(row->gameObject().activeSelf());
            const Vec2 at = row->getComponent<RectTransform>()->anchoredPosition;
            // Rank, name, flag and height go into one string, so a change in any of them shows.
            // Boards from separate worlds can be equal only if making rows early does not alter
            // the draw.
            seen.push_back(r.rankOf(row) + " " + row->nameText->text + " " + row->flagImg->sprite + " " +
                           std::to_string(at.y));
        }
    };
    std::vector<std::string> plain;
    board(Ahead::None, plain);
    for (Ahead ahead : {Ahead::All, Ahead::AllButOneLost}) {
        SCOPED_TRACE(ahead == Ahead::All ? "all made ahead" : "one made ahead was lost");
        std::vector<std::string> seen;
        board(ahead, seen);
        EXPECT_EQ(seen, plain);
    }
}

TEST_F(Ranking, AShowingAskedForDuringAClimbReplacesItAndClimbsOnce) {
    screen->ShowResult(2);
    // Two stars are done by 1.0 s and the pulse is due at about 2.0 s, so the second showing
    // interrupts the first between its decision and its scroll.
    f.runGame(1.0);  // stars flying, the climb decided and stored, its scroll not begun
    const int64_t afterFirst = stored();
    EXPECT_GE(17794 - afterFirst, 97);
    EXPECT_LE(17794 - afterFirst, 102);
    screen->ShowResult(2);
    f.runGame(8.0);
    const int shown = number(rankOf(screen->myResult.get()));
    // Counted from the stored value, because the second board starts there. With 17694 stored and
    // g = 10, the player shows #17704 and 17594 is stored; a first climb still running would upset
    // these numbers.
    const int g = shown - int(afterFirst);
    EXPECT_GE(g, 8);
    EXPECT_LE(g, 13);
    EXPECT_EQ(stored(), afterFirst + g - 110);  // each showing's climb once
    EXPECT_NEAR(scroll().y, float(g) * 150 - 300, 1e-3);
}

TEST_F(Ranking, APlayerRowTakenAwayMidShowingEndsTheClimbQuietly) {
    screen->ShowResult(1);
    f.runGame(1.0);
    const int64_t decided = stored();
    // After one star the pulse is due at 1.9 s, so the row vanishes with its pulse, counter and
    // scroll all still to come.
    world.destroy(&screen->myResult->gameObject());
    f.runGame(6.0);
    // The climb was stored when it was decided; the lost row changes nothing more.
    EXPECT_GE(17794 - decided, 97);
    EXPECT_LE(17794 - decided, 102);
    EXPECT_EQ(stored(), decided);
}

TEST_F(Ranking, LeavingTheScreenStopsTheCounterWhereItIsWhileTheScrollRunsOn) {
    screen->ShowResult(0);
    // No stars fly, so the climb starts at 2.3 s and 1.5 s of its 3 s have passed.
    f.runGame(0.8 + 1.0 + 0.5 + 1.5);  // half way up
    const std::string midway = rankOf(screen->myResult.get());
    const int64_t stored_ = stored();
    const float scrolled = scroll().y;
    screen->OnClick_NextLevel();
    f.runGame(3.0);
    EXPECT_EQ(rankOf(screen->myResult.get()), midway);
    EXPECT_GT(number(midway), 17802);
    EXPECT_LT(number(midway), 17904);
    EXPECT_EQ(stored(), stored_);  // stored when the climb began
    // Climbing lowers the scroll offset, from 16200 at row 110 towards 150 * g - 300.
    EXPECT_LT(scroll().y, scrolled);
    // The stored value gives the target row back: 17694 - 17794 + 110 = 10, so the scroll ends at
    // 1200.
    EXPECT_NEAR(scroll().y, float(stored_ - 17794 + 110) * 150 - 300, 1e-3);
}

TEST_F(Ranking, ThreeHundredShowingsNeverShowARankBelowOne) {
    int lowest = INT32_MAX;
    // At 97 places or more a showing, 17794 is used up after about 184 showings, which leaves over
    // a hundred at the top, where a rank could slip below 1.
    for (int showing = 0; showing < 300; ++showing) {
        screen->ShowResult(0);
        for (int i = 0; i < 120; ++i) lowest = std::min(lowest, number(rowText(i)));
        const double start = world.time().time;
        // Without stars a showing ends at about 5.3 s, so each climb finishes before the next
        // begins. The coarse frames keep 300 of them affordable.
        while (world.time().time - start < 5.6) {
            f.frame(0.05);
            lowest = std::min(lowest, number(rankOf(screen->myResult.get())));
        }
        screen->OnClick_NextLevel();
        // Checked after each showing, so the run stops at the first bad rank and names the showing
        // that gave it.
        ASSERT_GE(lowest, 1) << "showing " << showing;
    }
    // The board has reached the top: it starts every showing from the first rank.
    EXPECT_EQ(stored(), 1);
    EXPECT_EQ(rowText(0), "#1");
}

TEST_F(Ranking, DataTooShortForABoardIsReportedAndShowsNothing) {
    // Copies, not references: the cases below overwrite both, and each one is followed by a
    // restore so that the next spoils only its own part.
    const std::vector<std::string> flags = screen->flagArray;
    const std::string names = *world.system<TextAssets>().find("names");
    struct Case {
        const char* what;
        std::function<void()> spoil;
        const char* says;  // null: a screen not set up at all loads, but shows nothing
    };
    const Case cases[] = {
        {"few flags", [&] { screen->flagArray.resize(200); }, "at least 259"},
        {"few names", [&] { world.system<TextAssets>().set("names", "Ada\nBo"); }, "fewer than the 260 flags"},
        {"no names", [&] { screen->nameText = "../secrets"; }, "step out"},
        {"not set up", [&] { screen->flagArray.clear(), screen->nameText.clear(); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.spoil();
        std::vector<DataError> errors;
        screen->checkData(errors);
        if (c.says) {
            // Exactly one error for each fault: a single short list must not set off a second
            // report.
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].message.find(c.says), std::string::npos) << errors[0].message;
        } else {
            EXPECT_TRUE(errors.empty());
        }
        screen->ShowResult(3);
        EXPECT_FALSE(screen->gameObject().activeSelf());
        EXPECT_TRUE(screen->listPlayerResult.empty());
        // A refused showing must not count as the first, or a later good one would not seed the
        // rank.
        EXPECT_EQ(world.settings().getInt("FirstTimeResult"), 0);
        screen->flagArray = flags;
        screen->nameText = "names";
        world.system<TextAssets>().set("names", names);
    }
}

TEST_F(Ranking, DistinctDrawsAndRowsAndTabs) {
    struct Case {
        int length, max;
        size_t size;
    };
    // Drawing all five of five leaves no room for a repeat, and four different numbers out of
    // three cannot exist, so that request gives an empty list.
    for (const Case& c : {Case{120, 259, 120}, Case{5, 5, 5}, Case{0, 3, 0}, Case{4, 3, 0}}) {
        std::vector<int> drawn = screen->RandomIntArray(c.length, c.max);
        ASSERT_EQ(drawn.size(), c.size) << c.length << " of " << c.max;
        std::set<int> distinct(drawn.begin(), drawn.end());
        EXPECT_EQ(distinct.size(), c.size);
        // The upper bound is excluded: a draw with max 259 goes from 0 to 258.
        for (int v : drawn) EXPECT_TRUE(v >= 0 && v < c.max);
    }

    PlayerResult* r = screen->myResult.get();
    // The rank shown is the sum of the first and last arguments, 3 + 100, while the two stay apart
    // in stt and stt2.
    r->Init(3, "Mira", 12, "flag_7", 100);
    EXPECT_EQ(rankOf(r), "#103");
    EXPECT_EQ(r->nameText->text, "Mira");
    EXPECT_EQ(r->scoreText->text, "12");
    EXPECT_EQ(r->flagImg->sprite, "flag_7");
    EXPECT_EQ(r->stt, 3);
    EXPECT_EQ(r->stt2, 100);
    // SetStt shows its number as it is, without adding the 100 given to Init.
    r->SetStt(42);
    EXPECT_EQ(rankOf(r), "#42");
    // The argument says whether the row's children are shown, so false hides them and true brings
    // them back.
    r->HideProfile(false);
    for (GameObject* child : r->transform().children()) EXPECT_FALSE(child->activeSelf());
    r->HideProfile(true);
    for (GameObject* child : r->transform().children()) EXPECT_TRUE(child->activeSelf());

    auto* tabs = f.make<TabController>("Tabs");
    GameObject* a = world.createObject("A", &tabs->gameObject());
    GameObject* b = world.createObject("B", &tabs->gameObject());
    world.createObject("C", &tabs->gameObject());
    // The front tab goes to the sibling index equal to tabCount. The third child makes index 2
    // exist: A, B, C becomes B, C, A, and then C, A, B.
    tabs->tabCount = 2;
    tabs->SetTabFront(a);
    EXPECT_EQ(a->transform().siblingIndex(), 2u);
    tabs->SetTabFront(b);
    EXPECT_EQ(b->transform().siblingIndex(), 2u);
}

}  // namespace
}  // namespace pb::test
