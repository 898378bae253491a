// The messages an object is passing on at the moment, kept so that one that comes round to it
// again (through its own subtree, or through listeners that listen to each other) is not passed
// round for ever. The record is bounded: past its depth nothing more is passed on.
#pragma once

template <class Key, int Depth>
struct PassGuard {
    Key keys[Depth];
    int depth = 0;

    // False when the record is full or key is being passed on already; else key is recorded
    // until Leave.
    bool Enter(const Key& key)
    {
        if (depth >= Depth) {
            return false;
        }
        for (int i = 0; i < depth; ++i) {
            if (keys[i] == key) {
                return false;
            }
        }
        keys[depth++] = key;
        return true;
    }
    void Leave() { --depth; }
};
