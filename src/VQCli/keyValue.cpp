/*
 * Looks up keys in a terminated pair array by linear scan, so the first of several equal keys
 * wins.
 */
#include "VQCli/keyValue.h"

#include "VQKernel/VQDebug.h"

namespace {

const KeyValuePair* Find(const KeyValuePair* list, uintptr_t key)
{
    // The end test runs before the comparison, so KEYVALUE_END itself can never be found, as a key
    // or as a value.
    for (const KeyValuePair* pair = list; pair->key != KEYVALUE_END && pair->value != KEYVALUE_END; ++pair) {
        if (pair->key == key) {
            return pair;
        }
    }
    return nullptr;
}

}  // namespace

uint32_t KeyValue_Has(const KeyValuePair* list, uintptr_t key) { return KeyValue_Get(list, key, nullptr); }

uint32_t KeyValue_Get(const KeyValuePair* list, uintptr_t key, uintptr_t* value)
{
    if (list == nullptr) {
        DEBUG_REPORT(E_NULL_PTR);
        return E_NULL_PTR;
    }
    const KeyValuePair* pair = Find(list, key);
    if (pair == nullptr) {
        return E_KEY_NOT_FOUND;
    }
    if (value != nullptr) {
        *value = pair->value;
    }
    return NO_ERROR;
}
