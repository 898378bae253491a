// Waits for a condition that another task or thread makes true, with a generous limit for a
// loaded machine.
#pragma once

#include <chrono>
#include <thread>

template <typename Pred>
bool Eventually(Pred pred, int ms = 10000)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        if (pred()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return pred();
}
