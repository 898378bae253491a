/*
 * Keeps a one-entry clipboard naming a section and its source channel, and drives the single
 * confirm box that reports a copy, asks before a paste and shows a lock refusal. The copy key
 * fills the clipboard and flashes a notice. Opening the box as a prompt stores the target beside
 * them and composes the question; OK or the paste key then checks clipboard and lock and queues
 * the device copy on the work task. The clipboard and the record's notice flag are the state
 * shared between messages, so a target must be set by activation before a paste reads it.
 */
#include "pages/channel/CopyPasteBox.h"

#include "device/bridge/ParamBridge.h"
#include "pages/eq/EqParamStore.h"
#include "pages/channel/GeqEditors.h"
#include "panel/object/ParamModel.h"
#include "panel/object/UiState.h"
#include "panel/root/PanelWork.h"
#include "panel/root/UiRoot.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/WidgetSupport.h"

#include <cstdio>
#include <vector>

CopyPasteBoxRecord CopyPasteBox;

namespace {

// Holds only numbers, not settings: the values are read from the source channel when the paste
// runs, so edits made to the source after the copy key are pasted too. It lives outside the box
// record, and creating the box anew leaves it alone.
CopyPasteClipboard g_clip;
CopyChannelProc g_copy = nullptr;

constexpr int kChannels = 64;

struct SectionInfo {
    int32_t code;
    uint32_t deviceClass;  // the UI class the device copies
    const char* lockName;  // null: line 1 stays as it is
};
// The code a page sends and the class given to the device are separate columns because they need
// not agree. A section without a row here can be neither copied nor pasted.
constexpr SectionInfo kSections[] = {
    {kSectionWholeChannel, 0, nullptr},          {kSectionParEq, kParEqIdBase, "Parametric EQ"},
    {kSectionGraEq, kGraEqIdBase, "Graphic EQ"}, {kSectionDyn3, kSectionDyn3, "3-Band"},
    {kSectionDyn2, kDynEqIdBase, "Flexband"},
};

// Null means an unknown code. Code 0, the empty clipboard, has no row and so also answers null.
const SectionInfo* InfoOf(int32_t code)
{
    for (const SectionInfo& s : kSections) {
        if (s.code == code) {
            return &s;
        }
    }
    return nullptr;
}

UiObject* Self() { return &CopyPasteBox.box.head; }

using Lines = char[kConfirmLines][kDialogLineSize];

// Channel numbers are at most two digits, so every text fits its line; the wide buffer only keeps
// the formatting itself free of any cut.
template <typename... Args>
void Put(Lines& lines, int line, const char* format, Args... args)
{
    char text[96];
    std::snprintf(text, sizeof text, format, args...);
    Ui_CopyText(lines[line], kDialogLineSize, text);
}

void Clear(Lines& lines)
{
    // Ending each line at its first character is enough, as the lines are read as strings; a
    // composer can then fill just the lines it needs without old text showing in the others.
    for (int i = 0; i < kConfirmLines; ++i) {
        lines[i][0] = '\0';
    }
}

// The stereo link of a real channel; the "all" and "group" targets have none.
bool Linked(int32_t ch) { return ch >= 0 && ch < kChannels && ScreenPainter_PairLink(ch) != 0; }

// Three lines take the places every box's lines take, under the title bar's line; two sit a
// little lower, in the middle of the same field.
void SetLayout(int lineCount)
{
    // Line i uses rectangle slot i + 1. With two lines the second coordinate runs 105, 120, 135;
    // the third line gets a place as well but its text is empty.
    for (int i = 0; i < kConfirmLines; ++i) {
        UiRect r = lineCount == 2 ? UiRect{90, 105 + 15 * i, 130, 15} : kConfirmLineRects[i];
        Ui_SendPointer(Self(), UiMsg_Set, UiProp_Rect, i + 1, &r);
    }
}

void ShowNotice() { ConfirmBox_PaintNotice(&CopyPasteBox.box, false); }

// The refusal stays until OK, as the EQ reset's and the lock key's do, on the lines where those
// boxes have theirs: a notice that closed at once would never be read.
void ShowLocked(int32_t section)
{
    const SectionInfo* info = InfoOf(section);
    if (info != nullptr && info->lockName != nullptr) {
        Put(CopyPasteBox.lines, 0, "%s", info->lockName);
    }
    Put(CopyPasteBox.lines, 1, "%s", "is locked.");
    CopyPasteBox.lines[2][0] = '\0';
    for (int i = 0; i < kConfirmLines; ++i) {
        UiRect r = kConfirmLineRects[i];
        Ui_SendPointer(Self(), UiMsg_Set, UiProp_Rect, i + 1, &r);
    }
    // The flag goes up before painting and stays up: from here OK and paste only close the box,
    // adjust does nothing, and repaints draw the notice instead of the prompt.
    CopyPasteBox.notice = 1;
    ConfirmBox_PaintNotice(&CopyPasteBox.box, true);
}

void TellGeqEditors()
{
    const GeqEditorsHooks& editors = GeqEditors_Hooks();
    Ui_Send(editors.allEqEditor, UiMsg_Action, 0, 0, 0);
    Ui_Send(editors.groupEqEditor, UiMsg_Action, 0, 0, 0);
}

// Each copy first refreshes its source from the unit, which waits for the answer: the copies run
// on the panel's work task, after any work before them, and the graphic-EQ editors of the all
// and group pages learn of them when they are done. The values reach the pages as the device
// model notifies them.
void CopyInBackground(std::vector<int32_t> destinations, int32_t source, uint32_t cls, bool tellEditors)
{
    PanelJob job;
    job.name = "Copy";
    // The procedure is chosen when the job is queued and captured with the other values, so the
    // job depends on neither the clipboard nor the box, both of which may change before it runs.
    const CopyChannelProc copy = g_copy != nullptr ? g_copy : &ParamBridge_CopyChannel;
    job.work = [destinations = std::move(destinations), source, cls, copy] {
        for (const int32_t destination : destinations) {
            copy(destination, source, cls);
        }
        return 0;
    };
    // Set for the all and group targets only; a paste into one channel queues a job without a
    // completion step.
    if (tellEditors) {
        job.done = [](int32_t) { TellGeqEditors(); };
    }
    PanelWork_Queue(std::move(job));
}

// True when the paste was refused with the lock notice, which keeps the box open.
bool Paste(int msg, int32_t section)
{
    // The paste key confirms whichever button has the focus, while OK confirms only on the right
    // one. A section that differs from the copied one also counts as unconfirmed: false is
    // answered, and the caller closes the box with nothing pasted.
    const bool confirmed =
        msg == UiMsg_Paste || ChildList_CurrentIndex(&CopyPasteBox.box.popup.children) == kConfirmRightButton;
    if (!confirmed || g_clip.section == 0 || g_clip.section != section) {
        return false;
    }
    const SectionInfo* info = InfoOf(section);
    if (info == nullptr) {
        return false;
    }
    const int32_t level = UiState_LockLevel();
    // A bit set in the level's mask means that class is locked, so graphic EQ may stay open at
    // some lock levels. A single-channel paste of any other section needs level 0.
    const bool geqAllowed = (LockLevelMasks[static_cast<size_t>(level)] & kLockClassGeq) == 0;
    const int32_t source = g_clip.source;
    if (g_clip.target == kTargetAllChannels || g_clip.target == kTargetGroup) {
        if (!geqAllowed) {
            ShowLocked(kSectionGraEq);
            return true;
        }
        std::vector<int32_t> destinations;
        if (g_clip.target == kTargetAllChannels) {
            // "All" travels as one destination that the copy procedure resolves itself, whereas
            // the group is spelled out here channel by channel.
            destinations.push_back(kTargetAllChannels);
        } else {
            for (int32_t i = 0; i < kChannels; ++i) {
                // The source is left out so that it is not copied onto itself. With flags on
                // channels 2, 5 and 9 and source 5, the destinations are 2 and 9.
                if (i != source && GeqEditors_GroupFlag(i) != 0) {
                    destinations.push_back(i);
                }
            }
        }
        CopyInBackground(std::move(destinations), source, info->deviceClass, true);
        return false;
    }
    // Pasting onto the channel the settings came from, or into a target outside 0..63, queues
    // nothing and lets the box close.
    if (source == Ui_CurrentChannel() || g_clip.target < 0 || g_clip.target >= kChannels) {
        return false;
    }
    const bool allowed = section == kSectionGraEq ? geqAllowed : level == 0;
    if (!allowed) {
        ShowLocked(section);
        return true;
    }
    CopyInBackground({g_clip.target}, source, info->deviceClass, false);
    return false;
}

void ComposeCopied(int32_t section, int32_t channel)
{
    Lines& lines = CopyPasteBox.lines;
    Clear(lines);
    // Channels count from 0 inside and from 1 on screen: channel 11 reads "Copied channel 12".
    const int n = channel + 1;
    int layout = 3;
    switch (section) {
    case kSectionWholeChannel:
        Put(lines, 0, "Copied channel %d", n);
        Put(lines, 1, "%s", "settings");
        layout = 2;
        break;
    case kSectionGraEq:
        Put(lines, 0, "%s", "Copied Graphic EQ settings");
        Put(lines, 1, "%s", "settings from");
        Put(lines, 2, "channel %d", n);
        break;
    case kSectionParEq:
        Put(lines, 0, "%s", "Copied Parametric EQ");
        Put(lines, 1, "%s", "settings from");
        Put(lines, 2, "channel %d", n);
        break;
    case kSectionDyn3:
    case kSectionDyn2:
        Put(lines, 0, "%s", "Copied Dynamic EQ");
        Put(lines, 1, "%s", "settings from");
        Put(lines, 2, "channel %d", n);
        break;
    default: break;
    }
    SetLayout(layout);
}

void CloseOn(UiObject* page)
{
    // The box stops being the page's modal child before the page is painted, so the repaint covers
    // it; the flush comes last to bring the result out.
    CopyPasteBox.notice = 0;
    Ui_Send(page, UiMsg_Remove, UiProp_Modal, 0, 0);
    Ui_Send(page, UiMsg_Paint, 0, 0, 0);
    Ui_Paint(UiMsg_Flush, 0, 0, 0);
}

}  // namespace

void CopyPasteBox_SetCopyForTest(CopyChannelProc proc) { g_copy = proc; }

const CopyPasteClipboard& CopyPasteBox_Clipboard() { return g_clip; }

void CopyPasteBox_Copy(int32_t section, int32_t channel)
{
    if (InfoOf(section) == nullptr) {
        return;
    }
    // Section and source change together, and the target of the last prompt is kept. An unknown
    // code returns above, leaving the earlier copy available.
    g_clip.section = section;
    g_clip.source = channel;
}

int CopyPasteBox_ComposePrompt(const CopyPasteClipboard& clip, int32_t t, Lines lines)
{
    // An array parameter arrives as a pointer to its first row; the cast restores the whole-array
    // type the helpers take. The caller must therefore supply all kConfirmLines rows.
    Lines& out = *reinterpret_cast<Lines*>(lines);
    Clear(out);
    const int32_t s = clip.source;
    const bool ls = Linked(s);
    // Clearing the lowest bit gives the first channel of a linked pair: source 5 becomes 4 and
    // reads "5 & 6", the same text as for source 4. An unlinked 5 stays 5 and reads "6".
    const int32_t S = ls ? (s & ~1) : s;
    const bool channelTarget = t >= 0 && t < kChannels;
    const bool lt = channelTarget && Linked(t);
    // The all and group targets fail the range test above, so they pass through unchanged and are
    // recognised by value below.
    const int32_t T = lt ? (t & ~1) : t;
    switch (clip.section) {
    case kSectionWholeChannel:
        if (ls) {
            Put(out, 0, "Paste channels %d & %d", S + 1, S + 2);
            Put(out, 1, "%s", "settings into");
        } else {
            Put(out, 0, "Paste channel %d settings", S + 1);
        }
        if (t == kTargetAllChannels) {
            Put(out, 1, "%s", "into all channels");
        } else if (t == kTargetGroup) {
            Put(out, 1, "%s", "into all group channels");
        } else if (!ls) {
            if (lt) {
                Put(out, 1, "into channels %d & %d", T + 1, T + 2);
            } else {
                Put(out, 1, "into channel %d", t + 1);
            }
        } else if (lt) {
            Put(out, 2, "channels %d & %d", T + 1, T + 2);
        } else {
            Put(out, 2, "channel %d", t + 1);
        }
        return ls ? 3 : 2;
    case kSectionParEq:
    case kSectionGraEq:
    case kSectionDyn3:
    case kSectionDyn2: {
        const bool dyn = clip.section == kSectionDyn3 || clip.section == kSectionDyn2;
        Put(out, 0, "%s",
            clip.section == kSectionGraEq
                ? "Paste GraphEQ settings"
                : (clip.section == kSectionParEq ? "Paste ParamEQ settings" : "Paste DynEQ settings"));
        const char* fromPair = dyn ? "from channel %d & %d" : "from channels %d & %d";
        if (t == kTargetAllChannels || t == kTargetGroup) {
            if (ls) {
                Put(out, 1, fromPair, S + 1, S + 2);
            } else {
                Put(out, 1, "from channel %d into", S + 1);
            }
            Put(out, 2, "%s", t == kTargetAllChannels ? "all channels" : "all group channels");
            return 3;
        }
        if (ls) {
            Put(out, 1, fromPair, S + 1, S + 2);
            if (lt) {
                Put(out, 2, "into %d & %d", T + 1, T + 2);
            } else {
                Put(out, 2, "into %d", t + 1);
            }
            return 3;
        }
        // Unlinked source 2 and linked target 7 give T = 6, hence "from channel 3" and "into 7 &
        // 8". With both unlinked, one line holds both numbers and the two-line layout is answered.
        if (lt) {
            Put(out, 1, "from channel %d", S + 1);
            Put(out, 2, "into %d & %d", T + 1, T + 2);
            return 3;
        }
        Put(out, 1, "from channel %d into %d", S + 1, t + 1);
        return 2;
    }
    default: Put(out, 1, "%s", "No settings copied"); return 3;
    }
}

UiObject* CopyPasteBox_Create(UiObject* root)
{
    // The record is zeroed before the box is built in it; the other way round would wipe the new
    // box. The box then shows the record's own line buffers, so later edits to them need only a
    // repaint.
    CopyPasteBox = CopyPasteBoxRecord{};
    ConfirmBox_Create(&CopyPasteBox.box, &CopyPasteBox_Proc, &ConfirmBox_Proc, root);
    ConfirmBox_ShowLines(Self(), CopyPasteBox.lines);
    return Self();
}

intptr_t CopyPasteBox_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    switch (msg) {
    case UiMsg_Activate:
        CopyPasteBox.notice = 0;
        g_clip.target = static_cast<int32_t>(b);
        // The lines and their places are ready before the base procedure opens the box. The target
        // is stored even when nothing was copied, and the paste test later rejects the empty
        // clipboard.
        SetLayout(CopyPasteBox_ComposePrompt(g_clip, g_clip.target, CopyPasteBox.lines));
        return ConfirmBox_Proc(object, msg, a, b, c);
    case UiMsg_Ok:
    case UiMsg_Paste: {
        // OK or paste on the lock notice closes it.
        if (CopyPasteBox.notice == 0 && Paste(msg, static_cast<int32_t>(a))) {
            return 1;
        }
        CloseOn(object->owner);
        return 1;
    }
    case UiMsg_Copy: {
        UiObject* page = Ui_Ptr<UiObject>(c);
        CopyPasteBox_Copy(static_cast<int32_t>(a), static_cast<int32_t>(b));
        ComposeCopied(static_cast<int32_t>(a), static_cast<int32_t>(b));
        // Goes straight to the base procedure: this box's own activate case would store a new
        // target and overwrite the copied text with a paste prompt.
        ConfirmBox_Proc(object, UiMsg_Activate, a, b, c);
        ShowNotice();
        CloseOn(page);
        return 1;
    }
    case UiMsg_Cancel: CloseOn(object->owner); return 1;
    case UiMsg_Adjust:
        // A notice has no buttons to move between.
        return CopyPasteBox.notice != 0 ? 0 : ConfirmBox_Proc(object, msg, a, b, c);
    case UiMsg_Paint:
    case UiMsg_PaintFocus:
        // Without this test a repaint during a refusal would bring back the prompt with its
        // buttons.
        if (CopyPasteBox.notice != 0) {
            ConfirmBox_PaintNotice(&CopyPasteBox.box, true);
            return 1;
        }
        return ConfirmBox_Proc(object, msg, a, b, c);
    default: return ConfirmBox_Proc(object, msg, a, b, c);
    }
}

void CopyPasteBox_ResetForTest()
{
    g_clip = CopyPasteClipboard{};
    g_copy = nullptr;
}
