// The graphic-EQ, Group and All-channels pages drawn in a built panel with the real images and
// fonts, in each graph mode and edit mode, with a group and under a lock, compared pixel for pixel
// with the pictures under tests/pages/golden.
#include "pages/geq/GeqFixture.h"

#include "device/model/GlobValue.h"
#include "device/model/Model.h"

#include "support/Golden.h"

#include <functional>
#include <string>
#include <vector>

namespace geqtest {
namespace {

// Fills both the device model and the panel's own status arrays, because the scenes write the two
// sides directly and need them to agree on presence and name. The status copy of the name is cut
// to kStatusNameSize, terminator included.
void Present(int ch, const char* name)
{
    Glob_SetValue(ch, MODEL_CLASS_PRESENT, 1);
    Glob_SetString(ch, MODEL_CLASS_NAME, name);
    ChannelPresent.elements[ch].value = 1;
    std::snprintf(ChannelName.elements[ch].text, kStatusNameSize, "%s", name);
}

// A vocal channel's curve: a low cut, a cut in the low mids, presence and air, one band at +12 dB.
void VocalCurve(int ch)
{
    // Gains are in quarter dB, one per band from band 0: -20 is -5 dB, 24 is +6 dB and the last
    // band's 48 is +12 dB.
    const int32_t gains[kGeqBands] = {-20, -12, -8, -4, 0,  2,  0,  -6, -10, -6, -2, 0, 0, 2, 4,
                                      6,   8,   10, 12, 16, 20, 24, 20, 16,  12, 8,  4, 0, 48};
    for (int b = 0; b < kGeqBands; ++b) {
        GeqTest::SetDeviceGain(ch, b, gains[b]);
    }
    ParamBridge_Set(static_cast<uint32_t>(GraEqId_LowCut(ch)), 40);
    ParamBridge_Set(static_cast<uint32_t>(GraEqId_Style(ch)), 1);
}

// The model is filled before the channel is selected and page 0 is opened, so the page opens on
// finished data.
void ShowChannel(int ch)
{
    Present(ch, "Lead Vox");
    VocalCurve(ch);
    GeqTest::SetCurrentChannel(ch);
    GeqTest::Key(PanelKey_Page0);
}

// Both modes are set before the page is opened. The cursor steps are relative to where the page
// puts its cursor, and a width of 0 leaves encoder 3 untouched.
void ShowGraEqScene(int graphMode, int editMode, int cursorSteps, int width)
{
    GeqTest::SetGraphMode(graphMode);
    GeqTest::SetMode(editMode);
    ShowChannel(4);
    GeqTest::ShowGraEq();
    GeqTest::Enc(PanelEncoder_2, cursorSteps);
    if (width > 0) {
        GeqTest::Enc(PanelEncoder_3, width);
    }
}

void ShowGroupScene(bool grid, bool locked)
{
    for (int ch : {0, 1, 2, 3, 8, 9}) {
        Present(ch, "Stage");
    }
    // The model gets the link on channel 8 alone, while the panel's status carries it on both
    // channels of the pair.
    Glob_SetValue(8, MODEL_CLASS_LINK, 1);
    PairLink.elements[8].value = 1;
    PairLink.elements[9].value = 1;
    // 44 is +11 dB, four quarter-dB steps short of the +12 dB that the encoder turn below has to
    // reach.
    GeqTest::SetDeviceGain(2, 19, 44);
    GeqTest::Key(PanelKey_Page11);
    // Cells 17 and 40 belong to channels not made present above, so the picture also covers absent
    // channels.
    for (int ch : {0, 2, 3, 8, 17, 40}) {
        const UiRect r = GroupCell_Rect(ch);
        GroupPage_HitTest(r.x + 2, r.y + 2);
        GeqTest::Key(PanelKey_Ok);
    }
    GroupPage_HitTest(20, 176);  // back to the fields, on the band field
    GeqTest::Enc(PanelEncoder_2, 4);
    GeqTest::Enc(PanelEncoder_4, 4);  // band 19 of channel 2 reaches +12 dB: its marker lights
    GeqTest::Enc(PanelEncoder_2, -10);
    GeqTest::Enc(PanelEncoder_4, -6);
    // Puts the cursor back on cell 17 without pressing OK, so the cell is not operated a second
    // time.
    if (grid) {
        const UiRect r = GroupCell_Rect(17);
        GroupPage_HitTest(r.x + 2, r.y + 2);
    }
    // The lock comes after the edits, which it would otherwise refuse too.
    if (locked) {
        GeqTest::SetLockLevel(4);
        GeqTest::Enc(PanelEncoder_4, 8);  // refused
        GeqTest::Key(PanelKey_Ok);        // refused
    }
    Ui_Send(GeqTest::ShownPageObject(), UiMsg_Paint, 0, 0, 0);
}

struct Scene {
    std::string name;
    std::function<void()> draw;
};

// Scenes are only described here and drawn when draw is called, since the list is also built while
// tests are being registered, before a fixture exists. A scene's position is its test parameter.
std::vector<Scene> Scenes()
{
    std::vector<Scene> scenes;
    const char* const graph[3] = {"bars", "curve", "bars-curve"};
    // The index is both the graph mode and the position of its name, so the names must stay in
    // mode order. It is captured by value because the lambda outlives the loop.
    for (int g = 0; g < 3; ++g) {
        scenes.push_back({std::string("graeq-graph-") + graph[g], [g] { ShowGraEqScene(g, GeqMode_Frequency, 3, 0); }});
    }
    const char* const edit[5] = {"frequency", "sweep", "width", "curve", "mirror"};
    for (int m = 0; m < 5; ++m) {
        scenes.push_back({std::string("graeq-edit-") + edit[m], [m] {
                              // Modes from GeqMode_Width upwards get three width steps; the lower
                              // ones get 0, which skips encoder 3.
                              ShowGraEqScene(2, m, -4, m >= GeqMode_Width ? 3 : 0);
                              if (m == GeqMode_Sweep) {
                                  GeqTest::Enc(PanelEncoder_4, 8);
                                  GeqTest::Enc(PanelEncoder_3, 2);
                              }
                          }});
    }
    scenes.push_back({"graeq-locked", [] {
                          ShowGraEqScene(2, GeqMode_Width, 0, 2);
                          GeqTest::SetLockLevel(4);
                          GeqTest::Enc(PanelEncoder_4, 8);
                          Ui_Send(GeqTest::ShownPageObject(), UiMsg_Paint, 0, 0, 0);
                      }});
    scenes.push_back({"group-fields", [] { ShowGroupScene(false, false); }});
    scenes.push_back({"group-grid", [] { ShowGroupScene(true, false); }});
    scenes.push_back({"group-locked", [] { ShowGroupScene(true, true); }});
    scenes.push_back({"all-channels", [] {
                          Present(0, "Kick");
                          Present(5, "Snare");
                          GeqTest::SetDeviceGain(5, 4, 46);
                          GeqTest::Key(PanelKey_Page10);
                          GeqTest::Enc(PanelEncoder_2, -11);
                          GeqTest::Enc(PanelEncoder_4, 4);
                          GeqTest::Enc(PanelEncoder_2, 12);
                          GeqTest::Enc(PanelEncoder_4, -10);
                      }});
    return scenes;
}

// The longest style name is whole in its field: the row of fields under the graph.
TEST_F(GeqTest, TheLongestStyleNameReadsWholeInItsField)
{
    ShowGraEqScene(2, GeqMode_Frequency, 3, 0);
    // Must follow the scene, whose vocal curve sets style 1. The page is already open, so it is
    // sent an update before it is painted.
    ParamBridge_Set(static_cast<uint32_t>(GraEqId_Style(4)), 2);
    Ui_Send(GeqTest::ShownPageObject(), UiMsg_Update, 0, 0, 0);
    Ui_Send(GeqTest::ShownPageObject(), UiMsg_Paint, 0, 0, 0);
    ScreenPainter_Send(UiMsg_Flush, 0, 0, 0);
    EXPECT_TRUE(Golden_Matches(PANEL_GOLDEN_DIR, "geq-field-row-longest-style", Golden_ScreenArea(0, 166, 320, 26)));
}

class GeqGoldenTest : public GeqTest, public ::testing::WithParamInterface<int> {};

TEST_P(GeqGoldenTest, ScreenMatchesItsGoldenPicture)
{
    // Copied out of the list, which is a temporary and is gone after this statement.
    const Scene scene = Scenes()[size_t(GetParam())];
    scene.draw();
    ScreenPainter_Send(UiMsg_Flush, 0, 0, 0);
    EXPECT_TRUE(Golden_Matches(PANEL_GOLDEN_DIR, "geq-" + scene.name, Golden_Screen()));
}

// The range excludes its end, so the 13 scenes give parameters 0 to 12, and a scene added to the
// list gets its test without a change here.
INSTANTIATE_TEST_SUITE_P(Screens, GeqGoldenTest, ::testing::Range(0, int(Scenes().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                             std::string name = Scenes()[size_t(info.param)].name;
                             for (char& c : name) {
                                 // Test names may not contain hyphens, so group-grid becomes
                                 // group_grid here while its picture keeps the hyphen.
                                 c = c == '-' ? '_' : c;
                             }
                             return name;
                         });

}  // namespace
}  // namespace geqtest
