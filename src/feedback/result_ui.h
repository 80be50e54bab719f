// The ranking screen after a won level: a made-up board of 120 rows with names and flags,
// the level's headshots flying in as stars, and the player's row climbing about a hundred
// places from a rank kept in the stored settings ("RankPlayerIndex").
#pragma once

#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/curve.h"
#include "platform/rect_transform.h"
#include "platform/ui.h"

namespace pb {

// One row of the board: rank, name, score and flag.
class PlayerResult : public Component {
    PB_COMPONENT(PlayerResult, Component)
public:
    Ref<Text> sttText;
    Ref<Text> nameText;
    Ref<Text> scoreText;
    Ref<Image> flagImg;
    int stt = 0;
    int stt2 = 0;

    // Shows rank _stt + _fakeStt; the name "Player" reads "You".
    void Init(int _stt, const std::string& _name, int _score, const std::string& _flag, int _fakeStt);
    void SetStt(int _stt);
    // true shows the row's contents, false empties it (the row keeps its place).
    void HideProfile(bool isHide);

    void fields(FieldVisitor& v) override;
};

class ResultUI : public Component {
    PB_COMPONENT(ResultUI, Component)
public:
    // The board's layout assumes these (see ShowResult in result_ui.cpp).
    static constexpr int kRows = 120;
    static constexpr int kPlayerFlag = 258;  // flagArray[258] is always the player's flag
    static constexpr int kMinFlags = kPlayerFlag + 1;
    static constexpr float kRowSpacing = 150.0f;
    static constexpr int kFirstRank = 17794;

    std::vector<std::string> flagArray;
    AnimationCurve animCur = AnimationCurve::easeInOut(0, 0, 1, 1);
    std::vector<Ref<GameObject>> starCloneArray;
    Ref<Text> starText;
    Ref<RectTransform> playerResultParent;
    Ref<PlayerResult> playerResultTemplate;
    Ref<PlayerResult> myResult;
    std::string nameText;  // text asset with one name per line
    Vec3 currentScale{1.13f, 1.13f, 1.13f};

    // State of the showings (not design data).
    std::vector<std::string> nameArray;
    std::vector<Ref<PlayerResult>> listPlayerResult;
    std::vector<std::string> listNameRandom;
    std::vector<std::string> listFlagRandom;
    int starNumber = 0;

    // Stored "RankPlayerIndex": added to every row position to form the rank shown. Never
    // below 1, so no board shows a rank under #1.
    int RankPlayerIndex() const;
    void setRankPlayerIndex(int value);

    void ShowResult(int _starNumber);
    // Makes the board's rows ahead of the showing, asleep under the list, so that the frame
    // of the win only fills them in (called when a level starts).
    void prepareRows();
    void OnClick_NextLevel();

    // `lenght` distinct integers from 0..maxNumber-1 (maxNumber must be at least lenght).
    std::vector<int> RandomIntArray(int lenght, int maxNumber);

    void fields(FieldVisitor& v) override;
    void checkData(std::vector<DataError>& errors) override;

private:
    // Why the design data cannot make a board, or "".
    std::string whyNoBoard();
    Routine climb();
    Routine rankCounter(int start, int target, float duration);

    std::vector<Ref<PlayerResult>> readyRows_;  // made by prepareRows, not shown yet
};

// Brings a tab of the screen to the front by moving it to sibling position `tabCount`.
class TabController : public Component {
    PB_COMPONENT(TabController, Component)
public:
    int tabCount = 0;

    void SetTabFront(GameObject* tabObject);

    void fields(FieldVisitor& v) override;
};

}  // namespace pb
