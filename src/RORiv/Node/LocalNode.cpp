/*
 * Holds one name and serial pair behind a mutex, so a reader gets both from the same store.
 */
#include "RORiv/Node/LocalNode.h"

#include <cstring>
#include <mutex>

namespace {

std::mutex identityMutex;
uint32_t localSerial = LOCAL_NODE_DEFAULT_SERIAL;
char localName[LOCAL_NODE_NAME_SIZE] = "PC_Remote";

}  // namespace

void LocalNode_GetInfo(char* name, uint32_t* serial)
{
    // The UDP responder reads the identity on its own thread: copy it whole under the lock.
    std::lock_guard lock(identityMutex);
    if (name != nullptr) {
        std::memcpy(name, localName, LOCAL_NODE_NAME_SIZE);
    }
    if (serial != nullptr) {
        *serial = localSerial;
    }
}

void LocalNode_SetInfo(uint32_t serial, const char* name)
{
    std::lock_guard lock(identityMutex);
    localSerial = serial;
    // Clearing the whole array first leaves a terminator after at most 63 copied bytes and no tail
    // of a longer old name for the fixed 64-byte copy.
    std::memset(localName, 0, sizeof localName);
    if (name != nullptr) {
        const size_t length = strnlen(name, LOCAL_NODE_NAME_SIZE - 1);
        std::memcpy(localName, name, length);
    }
}

void LocalNode_Reset() { LocalNode_SetInfo(LOCAL_NODE_DEFAULT_SERIAL, LOCAL_NODE_DEFAULT_NAME); }
