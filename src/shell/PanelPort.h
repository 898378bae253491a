// Everything the desktop window asks of the front panel and the device software goes through
// this one interface: the view's keys, clicks and drags, the frame's bypass buttons and network
// indicator, and the Setup dialog. The program uses the real panel; the window's own tests put a
// recording fake in its place, so the window can be driven without a station behind it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Page keys the view keeps as "the page it believes is shown".
inline constexpr int kPageChannel = 1316;
inline constexpr int kPageLocal = 1317;
inline constexpr int kPageGlobal = 1318;
inline constexpr int kPageParEq = 1319;
inline constexpr int kPageGraEq = 1320;
inline constexpr int kPageDynEq = 1321;
inline constexpr int kPageRecall = 1327;
inline constexpr int kPageStore = 1328;
inline constexpr int kPageSetup = 1329;
inline constexpr int kPageUtility = 1330;
inline constexpr int kPageAll = 1337;
inline constexpr int kPageGroup = 1338;

inline constexpr int kKeyOk = 1322;
inline constexpr int kKeyUp = 1323;
inline constexpr int kKeyRight = 1324;
inline constexpr int kKeyDown = 1325;
inline constexpr int kKeyLeft = 1326;
inline constexpr int kKeyChannelInOut = 1312;  // ..1315 the four section keys
inline constexpr int kKeyCopy = 1339;
inline constexpr int kKeyPaste = 1340;
inline constexpr int kKeyReset = 1341;

inline constexpr int kEncoderWheel = 1344;
inline constexpr int kEncoderValue = 1345;
inline constexpr int kEncoder2 = 1346;
inline constexpr int kEncoder4 = 1348;

// Something that keeps the station from working fully, said whole and in a few words.
struct PanelProblem {
    std::string text;
    std::string brief;
};

class PanelPort {
public:
    virtual ~PanelPort() = default;

    // ---- The front panel's root ---------------------------------------------------------------
    virtual int32_t key(int code) = 0;                 // (UiMsg_Key, code)
    virtual int32_t encoder(int code, int steps) = 0;  // (UiMsg_Encoder, code, steps)
    virtual void rootCancel() = 0;                     // UiMsg_Cancel
    virtual void rootOk() = 0;                         // UiMsg_Ok
    virtual bool modalOpen() = 0;

    // ---- The on-screen keyboard ---------------------------------------------------------------
    virtual bool keyboardShown() = 0;
    virtual void keyboardDelete(int before) = 0;  // before 1: the character before the cursor
    virtual void keyboardCursor(int position) = 0;
    virtual void keyboardCancel() = 0;  // hides it and repaints its owner
    virtual void keyboardInsert(unsigned char character) = 0;
    virtual int keyboardHitTest(int x, int y) = 0;

    // ---- The pages ----------------------------------------------------------------------------
    // The hit test of the page of that key, in panel pixels; 0 when nothing took the click.
    virtual int pageHitTest(int pageKey, int x, int y) = 0;
    // While a box is open: 1 when the point is on one of its buttons, which then has the focus
    // (OK presses it); 0 elsewhere.
    virtual int boxButtonAt(int x, int y) = 0;
    // The focused field's id on the Group, All-channels and graphic-EQ pages (0 elsewhere).
    virtual int32_t focusedId(int pageKey) = 0;
    // The bottom of the Global view's channel grid (its top plus its height) as the grid holds
    // it, in panel pixels.
    virtual int globalGridBottom() = 0;
    // The band cursor of the graphic-EQ page (set UiProp_Encoder2), and the band and gain edits
    // of the All-channels and Group pages (set UiProp_Encoder2, set UiProp_Encoder4).
    virtual void geqCursor(int band) = 0;
    virtual void pageBandEdit(int pageKey, int band, int gain) = 0;

    // ---- The device model, on the channel the panel targets -----------------------------------
    virtual int32_t targetChannel() = 0;
    virtual int32_t dynMode() = 0;
    virtual void bypassStates(int32_t states[4]) = 0;
    virtual bool anyDeviceActive() = 0;
    virtual void refreshCurrent() = 0;
    // What is wrong now (settings not being saved, the COM port, discovery), for the status bar.
    virtual std::vector<PanelProblem> problems() = 0;
    virtual void setGeqBand(int band, int gain) = 0;
    virtual void peqPoint(int band, int32_t* gain, int32_t* frequency) = 0;
    virtual void setPeqPoint(int band, int gain, int frequency) = 0;

    // ---- What the Setup dialog changes ----------------------------------------------------------
    virtual int32_t parameter(uint32_t id) = 0;
    virtual void setParameter(uint32_t id, int32_t value) = 0;
    virtual std::string localName() = 0;
    virtual void switchComPort(int port, const std::string& devicePath) = 0;
    // Moves the station to another preset root: an empty text, else the whole line that says why
    // it stays on its old one (the root another station's, or one it cannot use).
    virtual std::string applyPresetRoot(const std::string& rootPath) = 0;

    // ---- Painting -----------------------------------------------------------------------------
    // Hands the frame buffer's update rectangle to the flush callback.
    virtual void flushFrameBuffer() = 0;
};

// The port over the real front panel and device software.
PanelPort* PanelPort_Real();
