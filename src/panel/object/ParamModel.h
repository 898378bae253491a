// Parameter models: every value the front panel shows or edits lives in one. A model reads its
// value from a source procedure, clamps what is written to its descriptor's range, refuses the
// edits the unit lock forbids, and tells its notify target (normally ParamNotifyHub) when the
// value changed. Also the lock gate that pages stepping values without a model apply.
#pragma once

#include "panel/object/UiObject.h"

#include <array>
#include <cstdint>
#include <span>

// Lock classes of a descriptor.
inline constexpr uint32_t kLockClassChannel = 1;  // channel, parametric-EQ and dynamic-EQ edits
inline constexpr uint32_t kLockClassGeq = 2;      // graphic-EQ edits
inline constexpr uint32_t kLockClassPreset = 4;   // preset handling

// One row of a page's descriptor table; a table ends with a row whose id is -1.
struct ParamDescriptor {
    int32_t id;
    int32_t offset;                  // added to the value when shown (property 34)
    int32_t minimum;                 // property 31
    int32_t maximum;                 // property 32; minimum == maximum: no clamp
    uint32_t lockClass;              // 0 never locked (property 35)
    std::span<const double> values;  // real value of each integer value (index = value), or empty
};

inline constexpr int32_t kParamDescriptorEnd = -1;
// A table is searched at most this far for its end row.
inline constexpr int32_t kParamDescriptorMaxRows = 4096;

// The longest text a text source writes, its terminating zero included: a source called as
// (null, 4, id, UiParamType_String, out) writes at most this many bytes into out.
inline constexpr int32_t kUiParamTextSize = 256;

struct ParamModel {
    UiObject head;
    const ParamDescriptor* descriptor;
    UiObject* notifyTarget;  // receives (8, id, 1001, model) on a change (property 100)
    UiProc source;           // read as source (null, 4, id, 0, &value) or (null, 4, id, 105, text)
    int32_t id;              // property 13
    int32_t value;           // property 29
    char* text;              // a text parameter's buffer (property 673), or null
    int32_t hold;            // while set, adjustments start from the held value (property 600)
    int32_t held;            // the unclamped value last written while holding (property 601)
    int32_t textSize;        // bytes of the text buffer, its terminating zero included
};

// Masks by lock level: a model is locked when (lock class & mask) != 0.
inline constexpr std::array<uint32_t, 5> LockLevelMasks{0x00000000u, 0xFFFFFFF9u, 0xFFFFFFFDu, 0xFFFFFFFBu,
                                                        0x000000FFu};

// The lock gate at the current lock level (UiState_LockLevel, kept within 0..4).
bool LockGate_IsLocked(uint32_t lockClass);
// The same at a given level; a level outside 0..4 is clamped into it.
bool LockGate_IsLockedAt(uint32_t lockClass, int32_t lockLevel);

void ParamModel_Create(ParamModel* model, UiProc proc, UiProc base, UiObject* owner);

// Get: 2/11/12, 13 id, 26 binding (b = id), 29 value, 31/32 range, 34 offset, 35 lock class,
// 39 descriptor id, 583 value as double (*c), 601 held value, 672 text copy into c (b = size of
// c in bytes, 0 for kUiParamTextSize), 673 *c := buffer.
// Set: 2/11/12, 13 id, 28 descriptors (c table, b id or 0 for the first row), 29/601 value through
// the lock gate, 100 notify target, 600 hold, 672 text (copy and notify), 673 buffer c of b bytes.
// 6 adjust (29 from the held value while holding; 672 as set), 9 poll (a = quiet), 35 toggle 29,
// 44 attach (a id, c source). Anything else: the base procedure (or UiObject_DefaultProc when
// the model's procedure or base is ParamModel_Proc).
intptr_t ParamModel_Proc(UiObject* model, int msg, intptr_t a, intptr_t b, intptr_t c);

// The model record behind a head (a field's model, a notification's source word). Debug builds
// check that the object is a model, so a field bound to the wrong object stops here instead of
// reading or writing through the wrong record.
inline ParamModel* ParamModel_Of(UiObject* object) { return UiObject_AsClass<ParamModel>(object, &ParamModel_Proc); }
inline ParamModel* ParamModel_OfWord(intptr_t word) { return ParamModel_Of(reinterpret_cast<UiObject*>(word)); }

// The row of a table with that id (0: the first row), or null when none comes before the end row.
const ParamDescriptor* ParamDescriptor_Find(const ParamDescriptor* table, int32_t id);
