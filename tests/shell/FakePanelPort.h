// A panel port that records what the window asks, as short lines ("key 1316", "enc 1345 1"),
// and answers from fields the test sets.
#pragma once

#include "shell/PanelPort.h"

#include <QString>
#include <QStringList>

#include <map>

// Stands in for the panel in window tests: commands become text lines in one list, in call order,
// and a test compares what take() returns with the lines it expects. State queries such as
// modalOpen and anyDeviceActive return a public field and leave no line, so a window that polls
// them does not disturb the comparison. A test sets those fields before the call that reads them.
// EQ writes are logged but not stored, while setParameter also changes what a later parameter()
// returns.
class FakePanelPort : public PanelPort {
public:
    QStringList calls;
    bool modal = false;
    bool keyboard = false;
    int hitAnswer = 0;
    int boxButton = 0;  // what boxButtonAt answers
    int32_t focused = 0;
    int gridBottom = 125;  // the Global view grid's bottom as the real grid reports it
    int32_t target = 0;
    // Copied out whole by bypassStates; FrameTest expects a nonzero entry to show its bypass
    // button as checked.
    int32_t states[4] = {0, 0, 0, 0};
    bool deviceActive = false;
    std::vector<PanelProblem> problemList;
    int32_t peqGain[6] = {0, 0, 0, 0, 0, 0};
    int32_t peqFrequency[6] = {0, 0, 0, 0, 0, 0};
    std::map<uint32_t, int32_t> parameters;
    std::string name = "Curve_Desk2";
    // Counted apart from the calls, so repaints add no lines to an expected list.
    int flushes = 0;

    void log(const QString& line) { calls << line; }
    // The calls since the last take, and a fresh list.
    QStringList take()
    {
        // The copy keeps its lines when the list is cleared, so each line is handed out once.
        QStringList out = calls;
        calls.clear();
        return out;
    }

    int32_t key(int code) override
    {
        log(QString("key %1").arg(code));
        return 1;
    }
    int32_t encoder(int code, int steps) override
    {
        log(QString("enc %1 %2").arg(code).arg(steps));
        return 1;
    }
    void rootCancel() override { log("cancel"); }
    void rootOk() override { log("ok"); }
    bool modalOpen() override { return modal; }
    bool keyboardShown() override { return keyboard; }
    void keyboardDelete(int before) override { log(QString("kbdelete %1").arg(before)); }
    void keyboardCursor(int position) override { log(QString("kbcursor %1").arg(position)); }
    void keyboardCancel() override { log("kbcancel"); }
    void keyboardInsert(unsigned char c) override { log(QString("kbinsert %1").arg(int(c))); }
    int keyboardHitTest(int x, int y) override
    {
        log(QString("kbhit %1 %2").arg(x).arg(y));
        return hitAnswer;
    }
    int pageHitTest(int page, int x, int y) override
    {
        log(QString("hit %1 %2 %3").arg(page).arg(x).arg(y));
        return hitAnswer;
    }
    int boxButtonAt(int x, int y) override
    {
        // A miss leaves no line, unlike the two hit tests above, which log before they answer.
        if (boxButton != 0) {
            log(QString("box %1 %2").arg(x).arg(y));
        }
        return boxButton;
    }
    int32_t focusedId(int) override { return focused; }
    int globalGridBottom() override { return gridBottom; }
    void geqCursor(int band) override { log(QString("geqcursor %1").arg(band)); }
    void pageBandEdit(int page, int band, int gain) override
    {
        log(QString("pageband %1 %2 %3").arg(page).arg(band).arg(gain));
    }
    int32_t targetChannel() override { return target; }
    int32_t dynMode() override { return 0; }
    void bypassStates(int32_t out[4]) override
    {
        // The array parameter is really a pointer, so the caller must provide room for four
        // values.
        for (int i = 0; i < 4; ++i) {
            out[i] = states[i];
        }
    }
    bool anyDeviceActive() override { return deviceActive; }
    void refreshCurrent() override { log("refresh"); }
    std::vector<PanelProblem> problems() override { return problemList; }
    void setGeqBand(int band, int gain) override { log(QString("geq %1 %2").arg(band).arg(gain)); }
    // The band is used unchecked as an index and must be 0 to 5. The answer stays as the test set
    // it, even after setPeqPoint.
    void peqPoint(int band, int32_t* gain, int32_t* frequency) override
    {
        *gain = peqGain[band];
        *frequency = peqFrequency[band];
    }
    void setPeqPoint(int band, int gain, int frequency) override
    {
        log(QString("peq %1 %2 %3").arg(band).arg(gain).arg(frequency));
    }
    // An id that was never set reads as 0, and the lookup adds it to the map.
    int32_t parameter(uint32_t id) override { return parameters[id]; }
    void setParameter(uint32_t id, int32_t value) override
    {
        // The id is written in lower-case hex without padding: id 26 with value 5 gives "set 0x1a
        // 5".
        log(QString("set 0x%1 %2").arg(id, 0, 16).arg(value));
        parameters[id] = value;
    }
    std::string localName() override { return name; }
    void switchComPort(int port, const std::string& path) override
    {
        // Trimming drops the space left by an empty path, so port 1 then gives "com 1".
        log(QString("com %1 %2").arg(port).arg(QString::fromStdString(path)).trimmed());
    }
    std::string applyPresetRoot(const std::string& root) override
    {
        log("root " + QString::fromStdString(root));
        return {};
    }
    void flushFrameBuffer() override { ++flushes; }
};
