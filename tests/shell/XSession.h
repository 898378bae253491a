// A virtual X server for the desktop station's end-to-end tests, and the xdotool and xwininfo
// calls that find a station's window and panel on it, give the window the keyboard and take
// screenshots of the panel.
#pragma once

#include "support/ChildProcess.h"
#include "support/Eventually.h"
#include "support/Golden.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

// A command's standard output ("" when it failed).
inline std::string X_Output(const std::string& command)
{
    std::string text;
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) {
        return text;
    }
    char chunk[4096];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        text.append(chunk, n);
    }
    return ::pclose(pipe) == 0 ? text : std::string();
}

// A point on the screen.
struct XArea {
    int x = -1;
    int y = -1;
};

class XSession {
public:
    XSession() = default;
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;
    ~XSession() { Stop(); }

    // Starts an X server and waits until it answers a client on the display it reported. A
    // reported number is no promise: the server may be gone by then, or refuse us. Then a new
    // server is started; one that still runs keeps its number meanwhile, so the next one takes
    // another, and a display that this machine already has never stands in the way.
    //
    // A server that clients in other network namespaces use is reached through its socket file
    // alone. A server asked for its first free number picks it by its abstract socket, which
    // is one of each network namespace's own: servers of tests in other namespaces take the same
    // number and replace each other's socket file. Such a server (shared) is given a number of
    // its own instead, which its lock file keeps from any other server that asks for one.
    bool Start(std::string* why, const std::string& screen = "1024x768x24", bool shared = false)
    {
        for (int attempt = 0; attempt < 20; ++attempt) {
            servers_.push_back(std::make_unique<ChildProcess>());
            ChildProcess& server = *servers_.back();
            std::vector<std::string> args{"Xvfb", "-displayfd", "1"};
            std::string number;
            // A first free number is free in this namespace only: a server of another namespace
            // may hold its lock file, and ours then stops as "already active". After such a
            // failure the number is chosen as a shared server's is, away from every lock file.
            const bool ownNumber = shared || attempt > 0;
            if (ownNumber) {
                number = std::to_string(200 + (static_cast<int>(::getpid()) * 7 + attempt * 53) % 700);
                if (Shell("test -e /tmp/.X" + number + "-lock -o -e /tmp/.X11-unix/X" + number)) {
                    continue;
                }
                args = {"Xvfb", ":" + number};
            }
            // Without -noreset the server resets when its last client leaves (the probe below),
            // and a client that comes in the middle of that is turned away.
            for (const char* a : {"-noreset", "-screen", "0", "", "-nolisten", "tcp"}) {
                args.emplace_back(*a != '\0' ? a : screen.c_str());
            }
            if (!server.Spawn(args)) {
                *why += "Xvfb did not start\n";
                return false;
            }
            if (!ownNumber) {
                std::string output;
                const bool reported = Eventually(
                    [&] {
                        server.ReadSome(&output, 100);
                        return output.find('\n') != std::string::npos;
                    },
                    20000);
                number = output.substr(0, output.find('\n'));
                if (!reported || number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
                    *why += "Xvfb reported no display: \"" + output + "\"\n";
                    continue;
                }
            }
            const std::string candidate = ":" + number;
            bool answers = false;
            Eventually(
                [&] {
                    if (server.Pid() <= 0 || server.WaitExit(0)) {
                        return true;  // gone (a shared number taken meanwhile): no use waiting
                    }
                    answers = Shell("DISPLAY=" + candidate + " timeout 10 xwininfo -root");
                    return answers;
                },
                15000);
            if (answers) {
                display_ = candidate;
                return true;
            }
            *why += "Xvfb on display " + candidate + " did not answer\n";
        }
        return false;
    }

    // The servers asked to stop let go of their display numbers and sockets, so the next test's
    // server does not find them held by a server that is gone.
    void Stop()
    {
        for (auto& server : servers_) {
            if (server->Pid() > 0) {
                ::kill(server->Pid(), SIGTERM);
                server->WaitExit(5000);
            }
            server->Kill();
        }
        servers_.clear();
    }

    const std::string& Display() const { return display_; }

    // An xdotool command line on this display. Each call is bounded, so a wait that never ends
    // fails the poll around it instead of hanging the test.
    std::string X(const std::string& args) const { return "DISPLAY=" + display_ + " timeout 20 xdotool " + args; }

    // The station's window once X shows it ("" while there is none). A window that is only
    // found by its name may not be mapped yet, and then it cannot take the keyboard.
    std::string Window(const std::string& title) const
    {
        const std::string found = X_Output(X("search --onlyvisible --name '^" + title + "$'"));
        return found.substr(0, found.find('\n'));
    }

    // Gives the window the keyboard, and makes sure it has it: without a window manager the
    // focus is ours to set, and a request made while the server is still mapping the window, or
    // one lost under load, is made again until X reports the window as focused.
    bool Focus(const std::string& window, int ms = 60000) const
    {
        return Eventually(
            [&] {
                Shell(X("windowraise " + window));
                Shell(X("windowfocus " + window));
                const std::string focused = X_Output(X("getwindowfocus"));
                if (focused.substr(0, focused.find('\n')) == window) {
                    return true;
                }
                Shell("sleep 0.2");
                return false;
            },
            ms);
    }

    // The panel's own X window inside the station's window (its 640 x 480 child, or the size
    // given: 320 x 240 at the small size): where it is on the screen.
    XArea View(const std::string& window, int width = 640, int height = 480) const
    {
        const std::string tree =
            X_Output("DISPLAY=" + display_ + " xwininfo " + (window.empty() ? "-root" : "-id " + window) + " -tree");
        const std::regex kChild(std::to_string(width) + "x" + std::to_string(height) +
                                R"(\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+))");
        std::smatch m;
        XArea area;
        if (std::regex_search(tree, m, kChild)) {
            area.x = std::stoi(m[1]);
            area.y = std::stoi(m[2]);
        }
        return area;
    }

    // What X shows of the panel at the area, as a picture; false when it could not be taken.
    bool Shot(const XArea& view, const std::string& path, GoldenPicture* picture) const
    {
        const std::string shoot = "DISPLAY=" + display_ + " import -window root -crop 640x480+" +
                                  std::to_string(view.x) + "+" + std::to_string(view.y) + " +repage png24:" + path;
        return Shell(shoot) && Golden_ReadPng(path, picture);
    }

private:
    std::vector<std::unique_ptr<ChildProcess>> servers_;  // the last one is in use
    std::string display_;
};

// What a desktop station's test leaves behind, ended in order: the station, then the X server it
// was on, then the scratch folder it wrote into ("" for none).
template <typename Station>
void X_EndStation(Station& station, XSession& xserver, const std::string& folder)
{
    station.Kill();
    xserver.Stop();
    std::error_code error;
    if (!folder.empty()) {
        std::filesystem::remove_all(folder, error);
    }
}
