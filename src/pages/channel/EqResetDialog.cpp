/*
 * Asks before resetting an EQ section, then runs the reset on the panel's work task. Activation
 * stores the section and channel and fills the prompt; confirming tests the lock, which either
 * leaves a refusal on screen or shows progress and queues the job. Single-channel resets close the
 * box before queueing, while all-channel and group resets hold it open until their completion step
 * closes it. Two flags steer the keys meanwhile: the record's notice for a refusal awaiting OK,
 * and g_working for a batch still running.
 */
#include "pages/channel/EqResetDialog.h"

#include "device/notify/ShellHooks.h"
#include "device/services/ChanApply.h"
#include "pages/channel/GeqEditors.h"
#include "panel/object/ParamModel.h"
#include "panel/root/PanelWork.h"
#include "panel/root/UiRoot.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/WidgetSupport.h"

#include <cstdio>
#include <functional>
#include <vector>

EqResetDialogRecord EqResetDialog;

namespace {

EqResetDialogHooks g_actions;

// One section's wording for the prompt, the progress display and the refusal, with the lock class
// tested before its reset.
struct SectionTexts {
    const char* opening;
    const char* progress;
    const char* name;
    uint32_t lockClass;
};

// The texts of a section as opened (the graphic EQ by its channel word).
const SectionTexts* TextsOf(int32_t section, int32_t channel)
{
    static const SectionTexts kParEq{"Parametric EQ flat.", "Resetting Parametric EQ.", "Parametric EQ",
                                     kLockClassChannel};
    static const SectionTexts kAll{"All Graphic EQs flat.", "Resetting Graphic EQ.", "Graphic EQ", kLockClassGeq};
    static const SectionTexts kGroup{"Group Graphic EQs flat.", "Resetting Graphic EQ.", "Graphic EQ", kLockClassGeq};
    static const SectionTexts kOne{"Graphic EQ flat.", "Resetting Graphic EQ.", "Graphic EQ", kLockClassGeq};
    static const SectionTexts kDyn3{"3-band EQ defaults.", "Resetting 3-band EQ.", "3-Band", kLockClassChannel};
    static const SectionTexts kDyn2{"Flexband EQ defaults.", "Resetting Flexband EQ.", "Flexband", kLockClassChannel};
    switch (section) {
    case kSectionParEq: return &kParEq;
    // Only graphic EQ looks at the channel word: 0x40 picks the "All" texts, 0x41 the "Group"
    // texts, and any other value such as 5 the single-channel ones.
    case kSectionGraEq: return channel == kTargetAllChannels ? &kAll : (channel == kTargetGroup ? &kGroup : &kOne);
    case kSectionDyn3: return &kDyn3;
    case kSectionDyn2: return &kDyn2;
    default: return nullptr;
    }
}

UiObject* Self() { return &EqResetDialog.box.head; }
UiObject* Page() { return Self()->owner; }

void SetLine(int line, const char* text)
{
    // Bounded by the line's size, so a text longer than 29 characters would be cut and still
    // terminated.
    std::snprintf(EqResetDialog.lines[line], sizeof EqResetDialog.lines[line], "%s", text);
}

int32_t Run(int32_t (*action)(int32_t), int32_t (*fallback)(int32_t), int32_t ch)
{
    return action != nullptr ? action(ch) : fallback(ch);
}

intptr_t Close()
{
    // Clearing the notice here lets the next opening start as a prompt. The box is detached before
    // the page paints, and the page's answer to that paint becomes the answer to the key.
    EqResetDialog.notice = 0;
    UiObject* page = Page();
    Ui_Send(page, UiMsg_Remove, UiProp_Modal, 0, 0);
    const intptr_t answer = Ui_Send(page, UiMsg_Paint, 0, 0, 0);
    Ui_Paint(UiMsg_Flush, 0, 0, 0);
    return answer;
}

// The box with its lines and without its buttons, on the screen now.
void ShowWithoutButtons() { ConfirmBox_PaintNotice(&EqResetDialog.box, false); }

void TellGeqEditorsFlat()
{
    const GeqEditorsHooks& editors = GeqEditors_Hooks();
    Ui_Send(editors.allEqEditor, UiMsg_Action, 0, 0, 0);
    Ui_Send(editors.groupEqEditor, UiMsg_Action, 0, 0, 0);
}

// Every channel's reset waits an update interval so that its values go out before the next
// channel's: the resets run on the panel's work task. A reset of all channels or of the group
// keeps its notice up until it is done (the box takes no key meanwhile); a reset of one channel
// closes the box at once and repaints the page when it is done.
bool g_working = false;

void InBackground(std::function<int32_t()> work, std::function<void()> done)
{
    PanelJob job;
    job.name = "EQ reset";
    job.work = std::move(work);
    // The result of the work is dropped; completion runs the same way whatever the device
    // functions answered.
    job.done = [done = std::move(done)](int32_t) { done(); };
    PanelWork_Queue(std::move(job));
}

intptr_t Reset()
{
    const int32_t section = EqResetDialog.section;
    const int32_t channel = EqResetDialog.channel;
    const SectionTexts* texts = TextsOf(section, channel);
    if (texts == nullptr) {
        return Close();
    }
    // The lock is tested on confirmation, not on opening, so a lock set while the prompt was up
    // still refuses the reset.
    if (LockGate_IsLocked(texts->lockClass)) {
        ConfirmBox_SetLines(EqResetDialog.lines, texts->name, "is locked.", "");
        // The refusal stays until OK, as the lock key's outcome does: a notice that closed at
        // once would never be read.
        EqResetDialog.notice = 1;
        ConfirmBox_PaintNotice(&EqResetDialog.box, true);
        return 1;
    }
    ConfirmBox_SetLines(EqResetDialog.lines, texts->progress, "Please wait ...", "");
    ShowWithoutButtons();
    Shell_RefreshView(1);
    // Channel, page and hooks are read now and captured by value, because the job runs later, when
    // the user may have moved to another channel or page.
    const int32_t ch = Ui_CurrentChannel();
    UiObject* page = Page();
    const EqResetDialogHooks actions = g_actions;
    // The dialog's page is a part of what is shown (a sub-page, or the page of an editor): it is
    // still in view when the same top-level page is.
    UiObject* inView = Ui_ShownTopLevelPage();
    // Evaluated when the job finishes, against the page in view at confirmation; without it a late
    // completion would paint over whatever page is shown by then.
    auto stillShown = [inView] { return Ui_ShownTopLevelPage() == inView; };
    auto repaintWhenShown = [page, stillShown] {
        if (stillShown()) {
            Ui_Send(page, UiMsg_Paint, 0, 0, 0);
            Ui_Paint(UiMsg_Flush, 0, 0, 0);
        }
    };
    intptr_t answer = 0;
    switch (section) {
    case kSectionParEq:
        // Closing first gives the page back at once. The values change later, hence the second
        // paint on completion.
        answer = Close();
        InBackground([actions, ch] { return Run(actions.flatParam, &Chan_FlatParam, ch); }, repaintWhenShown);
        return answer;
    case kSectionDyn3:
        answer = Close();
        InBackground([actions, ch] { return Run(actions.resetFullEq, &Chan_ResetFullEq, ch); }, repaintWhenShown);
        return answer;
    case kSectionDyn2:
        answer = Close();
        InBackground([actions, ch] { return Run(actions.resetDyn, &Chan_ResetDyn, ch); }, repaintWhenShown);
        return answer;
    default: break;
    }
    if (channel == kTargetAllChannels || channel == kTargetGroup) {
        std::vector<int32_t> targets;
        if (channel == kTargetAllChannels) {
            // One call covers every channel here. The group instead gets a call per flagged
            // channel: flags on 3 and 8 give two resets, in that order.
            targets.push_back(kUiAllChannels);
        } else {
            for (int32_t k = 0; k < kUiAllChannels; ++k) {
                if (GeqEditors_GroupFlag(k) != 0) {
                    targets.push_back(k);
                }
            }
        }
        // Raised before the job is queued, so the completion step that lowers it always comes
        // after.
        g_working = true;
        InBackground(
            [actions, targets] {
                for (const int32_t k : targets) {
                    Run(actions.flatGraph, &Chan_FlatGraph, k);
                }
                return 0;
            },
            [page, channel, stillShown] {
                // Lowered before any early return below; if it stayed up, the box would ignore its
                // keys the next time it opened.
                g_working = false;
                TellGeqEditorsFlat();
                // If another modal child, or none, has taken the box's place, there is nothing to
                // close; the editors have already been told.
                if (Ui_PageModal(page) != Self()) {
                    return;
                }
                if (!stillShown()) {
                    // The box is detached without painting, since its page is no longer in view.
                    EqResetDialog.notice = 0;
                    Ui_Send(page, UiMsg_Remove, UiProp_Modal, 0, 0);
                    return;
                }
                // The page hears which target was reset before Close repaints it, so it can update
                // first.
                Ui_Send(page, UiMsg_Update, channel, 0, 0);
                Close();
            });
        return 1;
    }
    answer = Close();
    InBackground([actions, ch] { return Run(actions.flatGraph, &Chan_FlatGraph, ch); },
                 [repaintWhenShown, stillShown] {
                     if (stillShown()) {
                         // The editor is told before the repaint, so that the page is drawn after
                         // it has followed the reset.
                         Ui_Send(GeqEditors_Hooks().graEqEditor, UiMsg_Reset, 0, 0, 0);
                     }
                     repaintWhenShown();
                 });
    return answer;
}

}  // namespace

void EqResetDialog_SetHooks(const EqResetDialogHooks& hooks) { g_actions = hooks; }

UiObject* EqResetDialog_Create(UiObject* root)
{
    EqResetDialog = EqResetDialogRecord{};
    // The flag is not part of the record, so zeroing the record does not clear it.
    g_working = false;
    ConfirmBox_Create(&EqResetDialog.box, &EqResetDialog_Proc, &ConfirmBox_Proc, root);
    ConfirmBox_ShowLines(Self(), EqResetDialog.lines);
    return Self();
}

intptr_t EqResetDialog_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    switch (msg) {
    case UiMsg_Activate: {
        EqResetDialog.notice = 0;
        SetLine(0, "Please confirm");
        EqResetDialog.section = static_cast<int32_t>(a);
        EqResetDialog.channel = static_cast<int32_t>(b);
        if (const SectionTexts* texts = TextsOf(EqResetDialog.section, EqResetDialog.channel)) {
            SetLine(1, texts->opening);
        }
        SetLine(2, "");
        return ConfirmBox_Proc(object, msg, a, b, c);
    }
    case UiMsg_Ok:
        // The order matters: a running batch ignores the key, a refusal is dismissed by it, and
        // only then does the focused button decide, with any but the right one closing the box.
        if (g_working) {
            return 1;
        }
        if (EqResetDialog.notice != 0) {
            return Close();
        }
        if (ChildList_CurrentIndex(&EqResetDialog.box.popup.children) != kConfirmRightButton) {
            return Close();
        }
        return Reset();
    case UiMsg_Reset:
        if (g_working) {
            return 1;
        }
        // The reset key confirms without looking at the focused button, so pressing it again on
        // the prompt is enough.
        return EqResetDialog.notice != 0 ? Close() : Reset();
    case UiMsg_Cancel: return g_working ? 1 : Close();
    case UiMsg_Adjust:
        if (g_working) {
            return 1;
        }
        // A notice has no buttons to move between.
        return EqResetDialog.notice != 0 ? 0 : ConfirmBox_Proc(object, msg, a, b, c);
    case UiMsg_Paint:
    case UiMsg_PaintFocus:
        // A refusal must be redrawn as a notice; the base procedure would paint the prompt's
        // buttons again.
        if (EqResetDialog.notice != 0) {
            ConfirmBox_PaintNotice(&EqResetDialog.box, true);
            return 1;
        }
        return ConfirmBox_Proc(object, msg, a, b, c);
    default: return ConfirmBox_Proc(object, msg, a, b, c);
    }
}
