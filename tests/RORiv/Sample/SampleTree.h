// The middleware tree with the sample nodes at their endpoints: TestHandler [1], the serial
// slot without a device (not ready), the DSP slot over the emulated host interface, the UDP
// slot without a device, Client [5], Server1 [6], Server2 [7], and a scriptable test node at
// [8] for requests the client cannot make. The kernel's sleep is replaced by one main-loop tick,
// so a console call that waits (msg, test) runs the main task's work on the same thread.
#pragma once

#include "RORiv/Node/Node.h"
#include "RORiv/Node/PathFind.h"
#include "RORiv/Sample/Client.h"
#include "RORiv/Sample/Server.h"
#include "RORiv/Sample/TestHandler.h"
#include "RORiv/Slot/HI08Dev.h"
#include "RORiv/TestNodes.h"
#include "VQKernel/VQTasking.h"

#include <atomic>
#include <cstdint>

struct SampleTree {
    TestNode probe;  // endpoint 8

    static SampleTree*& Current()
    {
        static SampleTree* current = nullptr;
        return current;
    }
    static uint64_t& SleptMs()
    {
        static uint64_t slept = 0;
        return slept;
    }
    static bool& InTick()
    {
        static bool inTick = false;
        return inTick;
    }
    // Each sleep of the console side is one tick of the main loop. A sleep inside a tick (the
    // test handler's simulated programming) only counts the time.
    static void SleepHook(uint32_t ms)
    {
        SleptMs() += ms;
        if (Current() != nullptr && !InTick()) {
            Current()->Tick();
        }
    }

    void Build()
    {
        Node_ResetTree();
        PathFind_Reset();
        Slot_ResetAll();
        HI08Dev_Reset();
        Client_Reset();
        Server_Reset();
        TestHandler_Reset();
        TestNode_Reset(&probe);
        VQM_Node* creator = Node_Creator();
        auto attach = [&](int endpoint, VQM_Node* node) {
            Node_AttachChild(creator, node);
            Endpoint_Register(endpoint, node);
        };
        attach(0, &Node_Root()->head);
        Node_AttachChild(&Node_Root()->head, &PathFind_Node()->head);
        attach(1, &TestHandler_Node()->head);
        Slot_AttachDevice(Slot_Serial(), nullptr);
        Slot_AttachDevice(Slot_HI08(), &HI08Dev_Device()->device);
        Slot_AttachDevice(Slot_Socket(), nullptr);
        attach(2, &Slot_Serial()->head);
        attach(3, &Slot_HI08()->head);
        attach(4, &Slot_Socket()->head);
        SlotDeviceTable_Add(&HI08Dev_Device()->device);
        attach(5, &Client_Node()->head);
        attach(6, &Server_Server1()->head);
        attach(7, &Server_Server2()->head);
        attach(8, &probe.head);
        Node_BuildRemoteEndpoints();
        Node_Call(Node_Creator(), enVQM_evtInit);
        // PathFind's first round of node-list requests goes out and is answered; after that
        // the ticks carry only the tests' own traffic.
        Ticks(4);
        Current() = this;
        SleptMs() = 0;
        Task_SetSleepHookForTest(&SleepHook);
    }

    ~SampleTree()
    {
        Task_SetSleepHookForTest(nullptr);
        Current() = nullptr;
        TestHandler_Reset();
    }

    void Tick()
    {
        InTick() = true;
        for (int i = 0; VQM_SlotDevice* d = SlotDeviceTable_At(i); ++i) {
            if (d->poll != nullptr && Node_HasFlags(&d->head, VQM_FLAG_IDLE)) {
                d->poll(d);
            }
        }
        Node_Call(Node_Creator(), enVQM_evtIdle);
        InTick() = false;
    }
    void Ticks(int n)
    {
        for (int i = 0; i < n; ++i) {
            Tick();
        }
    }

    // Sends payload from the probe at endpoint 8 to a raw endpoint or along To; returns what
    // came back (responses in order).
    void ProbeSend(int dest, Bytes to, Bytes payload)
    {
        probe.sendDest = dest;
        probe.sendTo = std::move(to);
        probe.sendPayload = std::move(payload);
        Node_SetFlags(&probe.head, VQM_FLAG_TX);
    }
};
