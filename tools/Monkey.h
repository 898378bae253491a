// The front-panel monkey: random walks of everything a user and the peers can do to the panel,
// played on the real UI over the real device software, with a hostile model. One event is what
// the desktop does for one user action (a key, an encoder turn at some speed, a click, a drag
// step, a character typed while the keyboard is shown, OK or cancel on a box) or what a peer's
// message does to the model and the shown page. Every event can be written as a step of a
// panel-drive script, so a walk that fails can be replayed with the driver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

enum class MonkeyKind : uint8_t {
    Key,             // a: key code
    Turn,            // a: encoder code, b: steps, c: milliseconds since the last turn
    Click,           // a, b: panel pixel
    Character,       // a: character (1..255) typed into the keyboard's field
    Erase,           // a: 1 the character before the cursor, else after
    Cursor,          // a: cursor position
    Ok,              // the window's OK (a box's default button)
    Cancel,          // the window's cancel
    GraphicDrag,     // a: band, b: gain: one step of a drag on the graphic-EQ bars
    ParametricDrag,  // a: band, b: gain, c: frequency: one step of a drag on the parametric graph
    PeerValue,       // a: channel, b: id (with its class), c: value: a peer's set, then its notification
    Count
};

struct MonkeyEvent {
    MonkeyKind kind = MonkeyKind::Key;
    int32_t a = 0;
    int32_t b = 0;
    int32_t c = 0;
};

// A random event, from the whole range of each kind's arguments and well beyond it.
MonkeyEvent Monkey_Random(std::mt19937& random);

// An event from the next bytes of a fuzzer's input (at most 13); *used says how many were taken,
// 0 when too few were left.
MonkeyEvent Monkey_FromBytes(const uint8_t* bytes, size_t size, size_t* used);

// Plays one event as the desktop would, then applies what the device software queued for the
// panel and flushes the painter.
void Monkey_Play(const MonkeyEvent& event);

// The event as a panel-drive step ("key 0x52a", "turn value -3", "click 120 80", ...); kinds the
// driver has no step for are written as a comment that says what was done.
std::string Monkey_Script(const MonkeyEvent& event);

// A hostile model: a settings image of random bytes where the values and names are (versions and
// magic kept, so the load takes it), loaded as the station loads its file; then every channel's
// values set to their range ends and beyond through the device model, as peers' messages would.
void Monkey_HostileModel(std::mt19937& random);
