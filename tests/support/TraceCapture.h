// Captures what Trace_Printf writes to the console sink, for the lifetime of the object; the sinks
// chosen before are chosen again at its end, so that the next test starts as this one did.
#pragma once

#include "VQKernel/VQDebug.h"

#include <cstdint>
#include <mutex>
#include <string>

class TraceCapture {
public:
    TraceCapture() : flags_(Trace_GetOutputFlags())
    {
        std::lock_guard lock(Mutex());
        Text().clear();
        Trace_SetOutputFlags(TRACE_OUT_CONSOLE);
        Trace_SetConsoleWriter(&TraceCapture::Write);
    }
    ~TraceCapture()
    {
        Trace_SetConsoleWriter(nullptr);
        Trace_SetOutputFlags(flags_);
    }
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    std::string Take()
    {
        std::lock_guard lock(Mutex());
        std::string out;
        out.swap(Text());
        return out;
    }

private:
    uint32_t flags_;
    static std::mutex& Mutex()
    {
        static std::mutex m;
        return m;
    }
    static std::string& Text()
    {
        static std::string s;
        return s;
    }
    static void Write(const char* text, size_t length)
    {
        std::lock_guard lock(Mutex());
        Text().append(text, length);
    }
};
