// Key/value descriptor lists: static arrays of {key, value} pairs that end at the first pair
// whose key or value is KEYVALUE_END. Values carry numbers, texts, functions and addresses,
// so they are pointer-sized.
#pragma once

#include <cstdint>

inline constexpr uintptr_t KEYVALUE_END = 0xFFFFFFFF;

struct KeyValuePair {
    uintptr_t key;
    uintptr_t value;
};

// 0 when the list has the key, else E_KEY_NOT_FOUND. A null list reports E_NULL_PTR.
uint32_t KeyValue_Has(const KeyValuePair* list, uintptr_t key);
// 0 and the value (into value when not null), else E_KEY_NOT_FOUND. A null list reports
// E_NULL_PTR.
uint32_t KeyValue_Get(const KeyValuePair* list, uintptr_t key, uintptr_t* value);
