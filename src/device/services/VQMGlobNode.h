// The Global node as the tree drives it: its operate function (endpoint 8) and its receive paths,
// over the node's state and queues (VQMGlob.h), its payloads (VQMGlobMsg.h) and the cluster
// (VQMGlobCluster.h).
#pragma once

#include "device/services/VQMGlob.h"

#include <cstdint>

int Glob_Operate(VQM_Node* node, int operation, uintptr_t arg1, uintptr_t arg2);
// Puts the node, the observer table, the client state and the cluster state back to their start
// state (the hooks stay as the program set them).
void Glob_Reset();
int Glob_OnMsgRx(GlobNode* node, VQM_Message* message);
void Glob_OnMsgRxResponse(GlobNode* node, VQM_Message* message);
