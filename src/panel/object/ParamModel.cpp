#include "panel/object/ParamModel.h"

#include "panel/object/UiHooks.h"
#include "panel/object/UiState.h"

#include <cstring>

namespace {

ParamModel* AsModel(UiObject* object) { return ParamModel_Of(object); }

int32_t Saturate(int64_t v)
{
    return v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v));
}

uint32_t LockClassOf(const ParamModel* m) { return m->descriptor != nullptr ? m->descriptor->lockClass : 0; }

bool Locked(const ParamModel* m) { return LockGate_IsLocked(LockClassOf(m)); }

int32_t Clamp(const ParamModel* m, int32_t v)
{
    const ParamDescriptor* d = m->descriptor;
    if (d == nullptr || d->minimum == d->maximum) {
        return v;
    }
    if (v < d->minimum) {
        return d->minimum;
    }
    if (v > d->maximum) {
        return d->maximum;
    }
    return v;
}

void NotifyChange(ParamModel* m)
{
    if (m->notifyTarget != nullptr) {
        UiObject_Send(m->notifyTarget, UiMsg_Notify, m->id, kUiNotifyChange, reinterpret_cast<intptr_t>(m));
    }
}

// The lock gate and the set path of properties 29 and 601.
intptr_t SetValue(ParamModel* m, int32_t v)
{
    if (Locked(m)) {
        return m->value;
    }
    const int32_t old = m->value;
    if (m->hold != 0) {
        m->held = v;
    }
    m->value = Clamp(m, v);
    if (m->value != old) {
        NotifyChange(m);
    }
    return m->value;
}

// Copies a zero-terminated text into dest of size bytes, reading at most size - 1 characters;
// dest always ends with a zero.
void CopyText(char* dest, int32_t size, const char* src)
{
    if (dest == nullptr || size <= 0) {
        return;
    }
    const size_t n = src != nullptr ? strnlen(src, static_cast<size_t>(size) - 1) : 0;
    if (n > 0) {
        std::memmove(dest, src, n);
    }
    dest[n] = '\0';
}

intptr_t SetText(ParamModel* m, const char* text)
{
    if (m->text == nullptr) {
        return 1;
    }
    CopyText(m->text, m->textSize, text);
    NotifyChange(m);
    return 1;
}

intptr_t Poll(ParamModel* m, bool quiet)
{
    if (m->source == nullptr) {
        return 0;
    }
    if (m->text != nullptr) {
        // The source writes into a buffer of the agreed size; the model's own buffer takes what fits.
        // The text shown so far is kept aside first: a source may write the model's buffer itself
        // while it reads (the channel status link does), and a change is still a change.
        char before[kUiParamTextSize] = {};
        const size_t shown = m->textSize > 0 ? strnlen(m->text, static_cast<size_t>(m->textSize)) : 0;
        std::memcpy(before, m->text, shown < sizeof before ? shown : sizeof before - 1);
        char text[kUiParamTextSize] = {};
        m->source(nullptr, UiMsg_Get, m->id, UiParamType_String, reinterpret_cast<intptr_t>(text));
        text[kUiParamTextSize - 1] = '\0';
        const size_t kept = m->textSize > 0 ? strnlen(text, static_cast<size_t>(m->textSize) - 1) : 0;
        const bool same =
            m->textSize > 0 && strnlen(before, sizeof before) == kept && std::memcmp(before, text, kept) == 0;
        CopyText(m->text, m->textSize, text);
        // An unchanged text is no change: its fields have nothing new to paint.
        if (!quiet && !same && m->notifyTarget != nullptr) {
            NotifyChange(m);
            UiPainter_Send(UiMsg_Flush, 0, 0, 0);
        }
        return 0;
    }
    int32_t v = m->value;
    m->source(nullptr, UiMsg_Get, m->id, 0, reinterpret_cast<intptr_t>(&v));
    // Compared as the model holds it: a device value outside the model's range is kept clamped,
    // and is not a change each time it is read again.
    if (Clamp(m, v) == m->value) {
        return 0;
    }
    if (quiet) {
        // Taking the device's value is no edit: no lock test and no notification.
        m->value = Clamp(m, v);
        return 1;
    }
    SetValue(m, v);
    UiPainter_Send(UiMsg_Flush, 0, 0, 0);
    return 1;
}

// Answers the properties the model owns into *answer; false for any other property.
bool Get(ParamModel* m, intptr_t a, intptr_t b, intptr_t c, intptr_t* answer)
{
    const ParamDescriptor* d = m->descriptor;
    switch (a) {
    case UiProp_Id: *answer = m->id; return true;
    case UiProp_Binding:
        if (b != static_cast<intptr_t>(m->id)) {
            *answer = 0;
            return true;
        }
        if (c != 0) {
            *reinterpret_cast<ParamModel**>(c) = m;
        }
        *answer = 1;
        return true;
    case UiProp_Value: *answer = m->value; return true;
    case UiProp_Min: *answer = d != nullptr ? d->minimum : 0; return true;
    case UiProp_Max: *answer = d != nullptr ? d->maximum : 0; return true;
    case UiProp_Offset: *answer = d != nullptr ? d->offset : 0; return true;
    case UiProp_LockClass: *answer = d != nullptr ? static_cast<intptr_t>(d->lockClass) : 0; return true;
    case UiProp_RowId: *answer = d != nullptr ? d->id : 0; return true;
    case UiProp_ValueDouble: {
        if (c == 0) {
            *answer = 0;
            return true;
        }
        // A value outside the table (a table shorter than the range, an unclamped descriptor)
        // reads as the plain value rather than past the table's end.
        double v = m->value;
        if (d != nullptr && m->value >= 0 && static_cast<size_t>(m->value) < d->values.size()) {
            v = d->values[static_cast<size_t>(m->value)];
        }
        *reinterpret_cast<double*>(c) = v;
        *answer = 1;
        return true;
    }
    case UiProp_HeldValue: *answer = m->held; return true;
    case UiProp_Text:
        if (m->text != nullptr && c != 0) {
            const int32_t size = b > 0 ? (b < INT32_MAX ? static_cast<int32_t>(b) : INT32_MAX) : kUiParamTextSize;
            CopyText(reinterpret_cast<char*>(c), size < m->textSize ? size : m->textSize, m->text);
        }
        *answer = 1;
        return true;
    case UiProp_TextBuffer:
        if (c != 0) {
            *reinterpret_cast<char**>(c) = m->text;
        }
        *answer = 1;
        return true;
    default: return false;
    }
}

bool Set(ParamModel* m, intptr_t a, intptr_t b, intptr_t c, intptr_t* answer)
{
    switch (a) {
    case UiProp_Id:
        m->id = static_cast<int32_t>(b);
        *answer = 1;
        return true;
    case UiProp_Descriptors: {
        const auto* table = reinterpret_cast<const ParamDescriptor*>(c);
        if (table == nullptr) {
            *answer = 0;
            return true;
        }
        const ParamDescriptor* row = ParamDescriptor_Find(table, static_cast<int32_t>(b));
        if (row == nullptr) {
            *answer = 0;
            return true;
        }
        m->descriptor = row;
        if (b != 0) {
            m->id = static_cast<int32_t>(b);
        }
        *answer = 1;
        return true;
    }
    case UiProp_Value:
    case UiProp_HeldValue: *answer = SetValue(m, Saturate(b)); return true;
    case UiProp_NotifyTarget:
        m->notifyTarget = reinterpret_cast<UiObject*>(c);
        *answer = 1;
        return true;
    case UiProp_Hold:
        m->hold = b != 0 ? 1 : 0;
        if (b != 0) {
            m->held = m->value;
        }
        *answer = 1;
        return true;
    case UiProp_Text: *answer = SetText(m, reinterpret_cast<const char*>(c)); return true;
    case UiProp_TextBuffer:
        // The buffer comes with its size: every copy into it is bounded by that.
        if (c != 0 && (b <= 0 || b > INT32_MAX)) {
            *answer = 0;
            return true;
        }
        m->text = reinterpret_cast<char*>(c);
        m->textSize = c != 0 ? static_cast<int32_t>(b) : 0;
        *answer = 1;
        return true;
    default: return false;
    }
}

}  // namespace

bool LockGate_IsLockedAt(uint32_t lockClass, int32_t lockLevel)
{
    const int32_t level = lockLevel < 0 ? 0 : (lockLevel > 4 ? 4 : lockLevel);
    return (lockClass & LockLevelMasks[static_cast<size_t>(level)]) != 0;
}

bool LockGate_IsLocked(uint32_t lockClass) { return LockGate_IsLockedAt(lockClass, UiState_LockLevel()); }

const ParamDescriptor* ParamDescriptor_Find(const ParamDescriptor* table, int32_t id)
{
    if (table == nullptr) {
        return nullptr;
    }
    for (int32_t i = 0; i < kParamDescriptorMaxRows && table[i].id != kParamDescriptorEnd; ++i) {
        if (id == 0 || table[i].id == id) {
            return &table[i];
        }
    }
    return nullptr;
}

void ParamModel_Create(ParamModel* model, UiProc proc, UiProc base, UiObject* owner)
{
    if (model == nullptr) {
        return;
    }
    UiObject_Construct(model, ParamModel_Proc, proc, base, owner);
}

intptr_t ParamModel_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    if (object == nullptr) {
        return 0;
    }
    ParamModel* m = AsModel(object);
    // The head's own words are the head's to get and set.
    if ((msg == UiMsg_Get || msg == UiMsg_Set) && (a == UiProp_Proc || a == UiProp_BaseProc || a == UiProp_Owner)) {
        return UiObject_DefaultProc(object, msg, a, b, c);
    }
    switch (msg) {
    case UiMsg_Get:
        if (intptr_t answer = 0; Get(m, a, b, c, &answer)) {
            return answer;
        }
        break;
    case UiMsg_Set:
        if (intptr_t answer = 0; Set(m, a, b, c, &answer)) {
            return answer;
        }
        break;
    case UiMsg_Adjust:
        if (a == UiProp_Value) {
            if (Locked(m)) {
                return 1;
            }
            const int64_t from = m->hold != 0 ? m->held : m->value;
            return SetValue(m, Saturate(from + static_cast<int64_t>(Saturate(b))));
        }
        if (a == UiProp_Text) {
            return SetText(m, reinterpret_cast<const char*>(c));
        }
        break;
    case UiMsg_Update: return Poll(m, a != 0);
    case UiMsg_Toggle:
        if (a == UiProp_Value) {
            return SetValue(m, m->value == 0 ? 1 : 0);
        }
        break;
    case UiMsg_Build:
        if (a != 0) {
            m->id = static_cast<int32_t>(a);
        }
        if (c != 0) {
            m->source = reinterpret_cast<UiProc>(c);
            m->source(nullptr, UiMsg_Get, m->id, 0, reinterpret_cast<intptr_t>(&m->value));
        }
        m->value = Clamp(m, m->value);
        return 1;
    default: break;
    }
    return UiObject_PassOn(object, ParamModel_Proc, UiObject_DefaultProc, msg, a, b, c);
}
