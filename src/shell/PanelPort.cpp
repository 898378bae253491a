/*
 * Turns the window's requests into messages to the panel's objects and calls to the page,
 * device-model and host functions. Keys, encoder turns, OK and Cancel go to the root object,
 * typing goes to the on-screen keyboard, and clicks and drags go to the page that PageIndex finds
 * for a page key. Drawing takes two stages: FlushPainter sends a flush to the screen painter, and
 * flushFrameBuffer hands on the frame buffer's update rectangle. The port holds no state of its
 * own, so each answer is read afresh from the panel or the device model.
 */
#include "shell/PanelPort.h"

#include "RORiv/Node/LocalNode.h"
#include "device/bridge/ParamBridge.h"
#include "device/host/AppHost.h"
#include "pages/PagesProgram.h"
#include "pages/geq/GeqBuildHooks.h"
#include "pages/geq/GraEqPage.h"
#include "pages/global/GlobalView.h"
#include "panel/draw/Lcd.h"
#include "panel/object/ParamModel.h"
#include "panel/root/Keyboard.h"
#include "panel/root/PanelWork.h"
#include "panel/root/UiBuild.h"
#include "panel/root/UiRoot.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/WidgetSupport.h"
#include "platform/SerialPort.h"

namespace {

// Valid channels are 0 to 63. A target outside them means that no single channel is meant, so
// callers must test it before they ask for one channel's data.
bool ChannelInRange(int32_t channel) { return channel >= 0 && channel < 64; }

// Looks the page up under the root on each call; the answer is null while there is no root.
UiObject* TopLevelPage(int index)
{
    Switcher* root = UiRoot_Instance();
    return root != nullptr ? ChildList_At(&root->children, index) : nullptr;
}

// The top-level index of a graphic-EQ page key, -1 for the other pages.
// The top-level page index of a page key the view keeps.
int PageIndex(int pageKey)
{
    // The keys have gaps (1316 to 1321, 1327 to 1330, 1337 and 1338), so they are matched one by
    // one instead of by subtraction. Key 1320 gives UiPage_GraEq, while 1322, the OK key, gives
    // -1.
    switch (pageKey) {
    case kPageChannel: return UiPage_Channel;
    case kPageLocal: return UiPage_LocalView;
    case kPageGlobal: return UiPage_GlobalView;
    case kPageParEq: return UiPage_ParEq;
    case kPageGraEq: return UiPage_GraEq;
    case kPageDynEq: return UiPage_DynEq;
    case kPageRecall: return UiPage_Recall;
    case kPageStore: return UiPage_Store;
    case kPageSetup: return UiPage_Setup;
    case kPageUtility: return UiPage_Utility;
    case kPageAll: return UiPage_AllChannels;
    case kPageGroup: return UiPage_Group;
    default: return -1;
    }
}

// Whatever the panel drew for the window's request reaches the screen now.
void FlushPainter() { ScreenPainter_Send(UiMsg_Flush, 0, 0, 0); }

class RealPanelPort final : public PanelPort {
public:
    // Nothing is flushed here or in encoder; the view's key and wheel handlers call
    // flushFrameBuffer once the whole event is handled.
    int32_t key(int code) override { return static_cast<int32_t>(Ui_Send(UiRoot_Object(), UiMsg_Key, code)); }
    int32_t encoder(int code, int steps) override
    {
        return static_cast<int32_t>(Ui_Send(UiRoot_Object(), UiMsg_Encoder, code, steps));
    }
    void rootCancel() override
    {
        Ui_Send(UiRoot_Object(), UiMsg_Cancel);
        FlushPainter();
    }
    void rootOk() override
    {
        Ui_Send(UiRoot_Object(), UiMsg_Ok);
        FlushPainter();
    }
    bool modalOpen() override { return Ui_IsModalOpen(); }

    bool keyboardShown() override
    {
        UiObject* keyboard = UiBuild_Keyboard();
        // The property tells whether it is hidden, so 0 means shown. A keyboard that does not
        // exist counts as not shown.
        return keyboard != nullptr && Ui_Send(keyboard, UiMsg_Get, UiProp_Hidden) == 0;
    }
    void keyboardDelete(int before) override
    {
        Ui_Send(UiBuild_Keyboard(), UiMsg_Remove, UiProp_Char, before);
        FlushPainter();
    }
    void keyboardCursor(int position) override
    {
        Ui_Send(UiBuild_Keyboard(), UiMsg_Set, UiProp_Cursor, position);
        FlushPainter();
    }
    void keyboardCancel() override
    {
        UiObject* keyboard = UiBuild_Keyboard();
        Ui_Send(keyboard, UiMsg_Cancel);
        // The owner paints after the cancel, so that it draws over the place the keyboard has
        // left.
        if (keyboard != nullptr && keyboard->owner != nullptr) {
            Ui_Send(keyboard->owner, UiMsg_Paint);
        }
        FlushPainter();
    }
    void keyboardInsert(unsigned char character) override
    {
        Keyboard* keyboard = Keyboard_Instance();
        if (keyboard == nullptr) {
            return;
        }
        const char c = static_cast<char>(character);
        // The character goes straight to the keyboard's text field, by a pointer to a local that
        // is good only during this call. The field is painted again only when its answer is not 0.
        if (Ui_SendPointer(&keyboard->field.head, UiMsg_InsertAt, UiProp_Char, 0, &c) != 0) {
            Ui_Send(&keyboard->field.head, UiMsg_Paint);
        }
        FlushPainter();
    }
    int keyboardHitTest(int x, int y) override
    {
        // The answer is kept in a local so that whatever the click drew is flushed before
        // returning.
        const int taken = Keyboard_HitTest(x, y);
        FlushPainter();
        return taken;
    }

    // Pages with pointer areas of their own answer through their hit test; the others take no
    // click.
    int pageHitTest(int pageKey, int x, int y) override
    {
        const bool taken = PagesProgram_HitTest(PageIndex(pageKey), x, y);
        FlushPainter();
        return taken ? 1 : 0;
    }
    int boxButtonAt(int x, int y) override
    {
        const bool taken = PagesProgram_BoxButtonAt(x, y);
        FlushPainter();
        return taken ? 1 : 0;
    }
    int32_t focusedId(int pageKey) override { return PagesProgram_FocusedId(PageIndex(pageKey)); }
    int globalGridBottom() override
    {
        const UiRect grid = GlobalChannelGrid_Rect();
        // This is the first row below the grid: with y 20 and h 180 it is 200, so a click on row
        // 199 is still inside and one on row 200 is not.
        return grid.y + grid.h;
    }
    void geqCursor(int band) override { Ui_Send(TopLevelPage(UiPage_GraEq), UiMsg_Set, UiProp_Encoder2, band); }
    void pageBandEdit(int pageKey, int band, int gain) override
    {
        GeqPages_Drag(PageIndex(pageKey), band, gain);
        FlushPainter();
    }

    int32_t targetChannel() override { return ParamBridge_TargetChannel(); }
    int32_t dynMode() override { return ParamBridge_GetDynMode(); }
    void bypassStates(int32_t states[4]) override
    {
        // All four are cleared first, so a target that is no single channel reads as four zeros
        // and not as the caller's old values.
        states[0] = states[1] = states[2] = states[3] = 0;
        // The Setup and All pages target all channels, the Local view's pair section none.
        if (ChannelInRange(ParamBridge_TargetChannel())) {
            ParamBridge_GetBypassStates(&states[0], &states[1], &states[2], &states[3]);
        }
    }
    bool anyDeviceActive() override { return ParamBridge_AnyDeviceActive() != 0; }
    std::vector<PanelProblem> problems() override
    {
        std::vector<PanelProblem> out;
        for (const AppHostProblem& problem : AppHost_Problems()) {
            out.push_back({problem.text, problem.brief});
        }
        return out;
    }
    void refreshCurrent() override
    {
        const int32_t channel = ParamBridge_TargetChannel();
        if (ChannelInRange(channel)) {
            // The request waits for the device's client line, which a long job's refresh may hold;
            // the channel is the one shown now.
            PanelWork_Soon([channel] { ParamBridge_RequestRefresh(channel, 0, 1); });
        }
    }
    void setGeqBand(int band, int gain) override { GraEqPage_DragBand(band, gain); }
    void peqPoint(int band, int32_t* gain, int32_t* frequency) override
    {
        // Gain comes before frequency here and in setPeqPoint, while the view's
        // PagesProgram_PeqPicks and PagesProgram_PeqDragTo take frequency first; both are plain
        // integers, so a swap would compile unnoticed.
        ParamBridge_GetPeqPoint(band, gain, frequency);
    }
    void setPeqPoint(int band, int gain, int frequency) override
    {
        // A drag is an edit like any other: the unit lock refuses it.
        if (!LockGate_IsLocked(kLockClassChannel)) {
            ParamBridge_SetPeqPoint(band, gain, frequency);
        }
    }

    int32_t parameter(uint32_t id) override
    {
        // Starts at 0, which is the answer if the bridge writes no value.
        int32_t value = 0;
        ParamBridge_Get(id, &value);
        return value;
    }
    void setParameter(uint32_t id, int32_t value) override { ParamBridge_Set(id, value); }
    std::string localName() override
    {
        char name[LOCAL_NODE_NAME_SIZE] = {};
        uint32_t serial = 0;
        LocalNode_GetInfo(name, &serial);
        return name;
    }
    void switchComPort(int port, const std::string& devicePath) override
    {
        // The path is set before the host is told of the port, so it is already in place when the
        // host acts on the number.
        plat::SerialPort_ConfigurePath(port, devicePath);
        AppHost_SetComPort(static_cast<uint8_t>(port));
    }
    std::string applyPresetRoot(const std::string& rootPath) override
    {
        // The same path as the start's, so that no two stations ever save in one root.
        const AppHost_RootOpening moved = AppHost_MoveRoot(rootPath);
        // An empty reason means the move succeeded, and a lock refusal already reads as a whole
        // line. Other reasons get the path in front: root /data/a with the reason "read-only"
        // gives "the preset path /data/a/ cannot be used: read-only".
        if (moved.why.empty() || moved.lockRefused) {
            return moved.why;
        }
        return "the preset path " + moved.root + "/ cannot be used: " + moved.why;
    }

    void flushFrameBuffer() override { Lcd_Flush(); }
};

}  // namespace

PanelPort* PanelPort_Real()
{
    // Built on the first call and kept until the program ends. Callers share this one object and
    // must not delete it.
    static RealPanelPort port;
    return &port;
}
