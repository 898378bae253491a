/*
 * Produces panel input and peer value changes as events, plays them into the panel and the model,
 * and prints them as script lines. An event is a kind with three integers whose meaning depends on
 * that kind; it is drawn either from a random generator or from a byte buffer. Playing one sends
 * it to the root, the keyboard, the shown page or the model, and then settles the panel before the
 * next. The encoder clock is shared state that outlives an event and moves forward only with
 * turns. Separately, the whole model can be filled with random settings and extreme values as a
 * starting point for a run.
 */
#include "Monkey.h"

#include "device/bridge/ParamBridge.h"
#include "device/notify/UiNotify.h"
#include "device/model/GlobValue.h"
#include "device/model/Model.h"
#include "device/model/Setting.h"
#include "device/model/SettingsImage.h"
#include "pages/PagesProgram.h"
#include "panel/root/Keyboard.h"
#include "panel/root/PanelQueue.h"
#include "panel/root/UiBuild.h"
#include "panel/root/UiRoot.h"
#include "panel/widgets/Containers.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/WidgetSupport.h"

#include <array>
#include <cstdio>
#include <vector>

namespace {

// Every key the panel has, and codes around them that it has not.
constexpr int kKeys[] = {PanelKey_ChannelInOut, PanelKey_ParEqInOut, PanelKey_GraEqInOut, PanelKey_DynEqInOut,
                         PanelKey_Ok,           PanelKey_Up,         PanelKey_Right,      PanelKey_Down,
                         PanelKey_Left,         PanelKey_Copy,       PanelKey_Paste,      PanelKey_Reset,
                         PanelKey_Page0,        PanelKey_Page0 + 1,  PanelKey_Page0 + 2,  PanelKey_Page0 + 3,
                         PanelKey_Page0 + 4,    PanelKey_Page0 + 5,  PanelKey_Page6,      PanelKey_Page6 + 1,
                         PanelKey_Page6 + 2,    PanelKey_Page6 + 3,  PanelKey_Page10,     PanelKey_Page11};
// The order matters: Monkey_Script pairs these codes with its names by index.
constexpr int kEncoders[] = {PanelEncoder_Wheel, PanelEncoder_Value, PanelEncoder_2, PanelEncoder_3, PanelEncoder_4};

// The classes of a channel's values, with how many ids each has.
constexpr std::array<std::pair<uint32_t, uint32_t>, 13> kClasses{{{MODEL_CLASS_INPUT, 1},
                                                                  {MODEL_CLASS_ON, 1},
                                                                  {MODEL_CLASS_LINK, 1},
                                                                  {MODEL_CLASS_PRESENT, 1},
                                                                  {MODEL_CLASS_CHANNEL, CHANNEL_SECTION_COUNT},
                                                                  {MODEL_CLASS_PEQ, PEQ_COUNT},
                                                                  {MODEL_CLASS_GEQ, GEQ_COUNT},
                                                                  {MODEL_CLASS_DYN2, DYN2_COUNT},
                                                                  {MODEL_CLASS_DYN3, DYN3_COUNT},
                                                                  {MODEL_CLASS_NAME, 1},
                                                                  {MODEL_CLASS_LOOK, 2},
                                                                  {MODEL_CLASS_PRESET_NAME, 1},
                                                                  {MODEL_CLASS_SYSTEM, SYSTEM_VALUES}}};

// The clock the root's encoder speed reads: the monkey decides how fast turns follow each other.
uint32_t g_now = 1000;
uint32_t MonkeyClock() { return g_now; }

// Cases 4 and 5 share the default, so a third of the draws span all 32-bit values; the extremes,
// -1000..1000 and -10..10 get a sixth each.
int32_t Wild(std::mt19937& random)
{
    switch (random() % 6) {
    case 0: return INT32_MIN;
    case 1: return INT32_MAX;
    case 2: return static_cast<int32_t>(random() % 2001) - 1000;
    case 3: return static_cast<int32_t>(random() % 21) - 10;
    default: return static_cast<int32_t>(random());
    }
}

// The index runs to count + 1, so up to two ids past the end of a class occur: a class with one id
// is drawn with index 0, 1 or 2.
uint32_t AnyId(std::mt19937& random)
{
    const auto& [cls, count] = kClasses[random() % kClasses.size()];
    return cls | (random() % (count + 2));
}

void Settle()
{
    UiPanel_Drain();
    ScreenPainter_Send(UiMsg_Flush, 0, 0, 0);
}

// A keyboard that does not exist counts as not shown, so callers may use UiBuild_Keyboard()
// without a null check once this is true.
bool KeyboardShown()
{
    UiObject* keyboard = UiBuild_Keyboard();
    return keyboard != nullptr && Ui_Send(keyboard, UiMsg_Get, UiProp_Hidden, 0, 0) == 0;
}

}  // namespace

// The same generator state gives the same event. Adding or removing a draw here, in Wild or in
// AnyId shifts every later event of a seed.
MonkeyEvent Monkey_Random(std::mt19937& random)
{
    MonkeyEvent e;
    e.kind = static_cast<MonkeyKind>(random() % static_cast<unsigned>(MonkeyKind::Count));
    switch (e.kind) {
    case MonkeyKind::Key:
        // One key in eight is any code from 0x500 to 0x53F, listed or not.
        e.a = random() % 8 == 0 ? static_cast<int32_t>(0x500 + random() % 0x40) : kKeys[random() % std::size(kKeys)];
        break;
    case MonkeyKind::Turn:
        e.a = random() % 16 == 0 ? static_cast<int32_t>(random() % 8) : kEncoders[random() % std::size(kEncoders)];
        e.b = random() % 10 == 0 ? Wild(random) : static_cast<int32_t>(random() % 21) - 10;
        // Four gaps in five are below 60 ms; the others reach up to 4999 ms, so quick runs of
        // turns are broken by pauses.
        e.c = static_cast<int32_t>(random() % 5 == 0 ? random() % 5000 : random() % 60);
        break;
    case MonkeyKind::Click:
        e.a = static_cast<int32_t>(random() % 340) - 10;
        e.b = static_cast<int32_t>(random() % 260) - 10;
        break;
    // Zero is left out because it would end a string rather than be a character in it.
    case MonkeyKind::Character: e.a = static_cast<int32_t>(1 + random() % 255); break;
    case MonkeyKind::Erase: e.a = static_cast<int32_t>(random() % 2); break;
    case MonkeyKind::Cursor: e.a = static_cast<int32_t>(random() % 300) - 100; break;
    case MonkeyKind::GraphicDrag:
        e.a = static_cast<int32_t>(random() % 33) - 2;
        e.b = random() % 8 == 0 ? Wild(random) : static_cast<int32_t>(random() % 121) - 60;
        break;
    case MonkeyKind::ParametricDrag:
        e.a = static_cast<int32_t>(random() % 9) - 1;
        e.b = random() % 8 == 0 ? Wild(random) : static_cast<int32_t>(random() % 221) - 110;
        e.c = random() % 8 == 0 ? Wild(random) : static_cast<int32_t>(random() % 560) - 20;
        break;
    case MonkeyKind::PeerValue:
        // Channels -2..65; Monkey_Play announces those outside the model as a change of all
        // channels.
        e.a = static_cast<int32_t>(random() % 68) - 2;
        e.b = static_cast<int32_t>(AnyId(random));
        e.c = Wild(random);
        break;
    default: break;
    }
    return e;
}

// Reads a kind byte and three words with the high byte first, 13 bytes in all. Missing bytes count
// as zero: after the kind, 01 02 alone gives a = 0x01020000 and b = c = 0, with 3 bytes used. Only
// empty input reports 0 used, so a caller stepping through a buffer must stop there.
MonkeyEvent Monkey_FromBytes(const uint8_t* bytes, size_t size, size_t* used)
{
    *used = 0;
    if (size < 1) {
        return {};
    }
    MonkeyEvent e;
    e.kind = static_cast<MonkeyKind>(bytes[0] % static_cast<unsigned>(MonkeyKind::Count));
    size_t at = 1;
    auto word = [&]() -> int32_t {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            v = v << 8 | (at < size ? bytes[at] : 0u);
            // Moves on even past the end of the input, which is why the count handed back is
            // capped at size.
            ++at;
        }
        return static_cast<int32_t>(v);
    };
    e.a = word();
    e.b = word();
    e.c = word();
    // Keys and encoders from their own lists most of the time, as the desktop sends them.
    if (e.kind == MonkeyKind::Key && (e.b & 1) == 0) {
        // The index is taken unsigned, since a negative remainder would fall before the list: -1
        // becomes 4294967295, and modulo 24 that is entry 15. Playing a key ignores b, so its low
        // bit is free to make this choice.
        e.a = kKeys[static_cast<uint32_t>(e.a) % std::size(kKeys)];
    }
    if (e.kind == MonkeyKind::Turn && (e.c & 1) == 0) {
        e.a = kEncoders[static_cast<uint32_t>(e.a) % std::size(kEncoders)];
        // An odd c skips this and keeps both the raw encoder code and the whole word as the gap.
        e.c = static_cast<int32_t>(static_cast<uint32_t>(e.c) % 5000);
    }
    *used = std::min(at, size);
    return e;
}

// Needs the root to be built. The test clock stays installed after the call.
void Monkey_Play(const MonkeyEvent& e)
{
    EncoderSpeed_SetClockForTest(&MonkeyClock);
    UiObject* root = UiRoot_Object();
    switch (e.kind) {
    case MonkeyKind::Key: Ui_Send(root, UiMsg_Key, e.a, 0, 0); break;
    case MonkeyKind::Turn:
        // The clock moves before the turn is sent, so the encoder speed sees this gap: from 1000,
        // a gap of 40 makes the turn arrive at 1040. Unsigned addition lets a huge gap wrap
        // around.
        g_now += static_cast<uint32_t>(e.c);
        Ui_Send(root, UiMsg_Encoder, e.a, e.b, 0);
        break;
    case MonkeyKind::Click:
        // As the desktop routes a click: to the keyboard while it is shown, else to the shown page.
        if (KeyboardShown()) {
            Keyboard_HitTest(e.a, e.b);
        } else {
            UiObject* page = nullptr;
            const int shown = Ui_ShownPage(root, &page);
            // The program's own hit test goes first; the general one gets the click only if that
            // one did not take it.
            if (!PagesProgram_HitTest(shown, e.a, e.b)) {
                Page_HitTest(e.a, e.b, page, nullptr);
            }
        }
        break;
    case MonkeyKind::Character:
        if (Keyboard* keyboard = Keyboard_Instance(); keyboard != nullptr && KeyboardShown()) {
            const char c = static_cast<char>(e.a);
            // The character is passed by address, so c must live until the call returns. A paint
            // follows only when the insert returns non-zero.
            if (Ui_Send(&keyboard->field.head, UiMsg_InsertAt, UiProp_Char, 0, Ui_Word(&c)) != 0) {
                Ui_Send(&keyboard->field.head, UiMsg_Paint, 0, 0, 0);
            }
        }
        break;
    case MonkeyKind::Erase:
        if (KeyboardShown()) {
            Ui_Send(UiBuild_Keyboard(), UiMsg_Remove, UiProp_Char, e.a, 0);
        }
        break;
    case MonkeyKind::Cursor:
        if (KeyboardShown()) {
            Ui_Send(UiBuild_Keyboard(), UiMsg_Set, UiProp_Cursor, e.a, 0);
        }
        break;
    case MonkeyKind::Ok: Ui_Send(root, UiMsg_Ok, 0, 0, 0); break;
    case MonkeyKind::Cancel:
        if (KeyboardShown()) {
            UiObject* keyboard = UiBuild_Keyboard();
            Ui_Send(keyboard, UiMsg_Cancel, 0, 0, 0);
            // The owner is painted after the keyboard has handled the cancel, so it draws the
            // state the cancel left.
            if (keyboard->owner != nullptr) {
                Ui_Send(keyboard->owner, UiMsg_Paint, 0, 0, 0);
            }
        } else {
            Ui_Send(root, UiMsg_Cancel, 0, 0, 0);
        }
        break;
    case MonkeyKind::GraphicDrag: ParamBridge_SetGeqBand(e.a, e.b); break;
    case MonkeyKind::ParametricDrag: {
        int32_t gain = 0;
        int32_t frequency = 0;
        // The getter runs with the same point number as the setter, so a number such as -1 reaches
        // both.
        ParamBridge_GetPeqPoint(e.a, &gain, &frequency);
        ParamBridge_SetPeqPoint(e.a, e.b, e.c);
        break;
    }
    case MonkeyKind::PeerValue:
        Glob_SetValue(e.a, static_cast<uint32_t>(e.b), e.c);
        UiNotify(e.a >= 0 && e.a < MODEL_CHANNELS ? e.a : MODEL_ALL_CHANNELS);
        break;
    default: break;
    }
    Settle();
}

// Only formats and changes no state. Events without a driver step become lines starting with '#',
// so the script still shows where they happened.
std::string Monkey_Script(const MonkeyEvent& e)
{
    char line[96];
    switch (e.kind) {
    case MonkeyKind::Key: std::snprintf(line, sizeof line, "key 0x%x", static_cast<unsigned>(e.a)); break;
    case MonkeyKind::Turn: {
        const char* name = nullptr;
        const char* names[] = {"wheel", "value", "enc2", "enc3", "enc4"};
        for (size_t k = 0; k < std::size(kEncoders); ++k) {
            name = kEncoders[k] == e.a ? names[k] : name;
        }
        // A raw code that matches no listed encoder has no name to write.
        if (name == nullptr) {
            std::snprintf(line, sizeof line, "# monkey turn of encoder code %d by %d", e.a, e.b);
        } else {
            std::snprintf(line, sizeof line, "turn %s %d  # %d ms after the last turn", name, e.b, e.c);
        }
        break;
    }
    case MonkeyKind::Click: std::snprintf(line, sizeof line, "click %d %d", e.a, e.b); break;
    default:
        std::snprintf(line, sizeof line, "# monkey %d %d %d %d (no driver step)", static_cast<int>(e.kind), e.a, e.b,
                      e.c);
        break;
    }
    return line;
}

void Monkey_HostileModel(std::mt19937& random)
{
    // A settings file of random values and names, with the header and magic that make it load.
    std::vector<uint8_t> image(ImageLayout::Size);
    // The random fill comes first, so that the names, header and magic written below are not
    // overwritten by it.
    for (size_t i = ImageLayout::Channels; i < ImageLayout::Magic; ++i) {
        image[i] = static_cast<uint8_t>(random());
    }
    for (int ch = 0; ch < MODEL_CHANNELS; ++ch) {
        uint8_t* name = image.data() + ImageLayout::Channels + size_t(ch) * ChannelLayout::Size + ChannelLayout::Name;
        for (int k = 0; k < 16; ++k) {
            // No byte is zero, so a name fills all 16 bytes without a terminator among them.
            name[k] = static_cast<uint8_t>(1 + random() % 255);
        }
    }
    image[ImageLayout::Version] = static_cast<uint8_t>(SETTINGS_VERSION & 0xFF);
    image[ImageLayout::Version + 1] = static_cast<uint8_t>(SETTINGS_VERSION >> 8);
    image[ImageLayout::DeviceCount] = 1;
    for (int k = 0; k < 4; ++k) {
        // Low byte first, as with the version above: a magic of 0x11223344 would be stored as 44
        // 33 22 11.
        image[ImageLayout::Magic + size_t(k)] = static_cast<uint8_t>(SETTINGS_MAGIC >> (8 * k));
    }
    Setting_LoadBytes(image);
    // Then every value of every channel to its range ends and past them, as peers could send.
    for (int ch = 0; ch < MODEL_CHANNELS; ++ch) {
        for (const auto& [cls, count] : kClasses) {
            for (uint32_t k = 0; k < count; ++k) {
                // Neighbouring ids and channels get opposite extremes: channel 0 starts with
                // INT32_MIN then INT32_MAX, channel 1 the other way round. This must follow the
                // load, which would otherwise replace these values.
                Glob_SetValue(ch, cls | k, (ch + static_cast<int>(k)) % 2 == 0 ? INT32_MIN : INT32_MAX);
            }
        }
    }
    // One notice covers all the changes. The panel is not settled here; the next Monkey_Play does
    // that after its event.
    UiNotify(MODEL_ALL_CHANNELS);
}
