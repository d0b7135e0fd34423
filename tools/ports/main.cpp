// talvern-ports: shows which device each COM number stands for, as the serial component's device
// list has it.
#include "BuildVersion.h"
#include "PortEnumeration.h"

#include <chrono>
#include <iostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#if TALVERN_HAVE_LIBUDEV
#include <libudev.h>
#include <poll.h>
#endif

using namespace talvern::serial;

namespace {

void usage(std::ostream& out) {
    out << "usage: talvern-ports [--full | --present] [--watch] [--map FILE]\n"
           "       talvern-ports --version\n"
           "\n"
           "One port a line: COMn, the device path, present or absent, and (with --full or --present) the\n"
           "device's description, separated by tabs. --full adds what the system knows of each device;\n"
           "--present also leaves out ports whose device is absent. --watch keeps running and prints a line\n"
           "starting with \"+ \" for every port that appears or changes and \"- \" for every one that goes.\n"
           "--map reads another COM-port map than the user's (~/.config/talvern/comports).\n";
}

// A record with an empty description yields three tab-separated columns, otherwise four.
std::string line(const TspDeviceRecord& record) {
    std::string text = record.Name + "\t" + record.DevicePath + "\t" + (record.Present ? "present" : "absent");
    if (!record.Description.empty())
        text += "\t" + record.Description;
    return text;
}

// Rebuilds the whole list on every call. --watch compares these text lines, so a change in any
// column, such as present turning to absent, counts as a change.
std::vector<std::string> lines(const DeviceSources& sources, const ComPortMap& map, TspEnumPorts mode) {
    std::vector<std::string> result;
    for (const auto& record : sources.BuildDeviceList(map, mode))
        result.push_back(line(record));
    return result;
}

// A port whose line changed shows up twice: as "- old" among the removals, then as "+ new".
// Removals come in before's order and additions in after's order. Lines repeated within a list
// collapse in the sets.
void printChanges(const std::vector<std::string>& before, const std::vector<std::string>& after) {
    const std::set<std::string> old(before.begin(), before.end()), now(after.begin(), after.end());
    for (const auto& text : before)
        if (!now.contains(text))
            std::cout << "- " << text << "\n";
    for (const auto& text : after)
        if (!old.contains(text))
            std::cout << "+ " << text << "\n";
    // The watch loop never ends, so each batch is flushed for a reader on a pipe to see it at
    // once.
    std::cout.flush();
}

// Waits for the next change of a serial device: a udev event of the tty subsystem, or (without
// udev) one second.
class ChangeWaiter {
public:
    // If any udev step fails, m_monitor stays null and wait() falls back to a one-second sleep;
    // the tty filter is installed before receiving is enabled.
    ChangeWaiter() {
#if TALVERN_HAVE_LIBUDEV
        m_udev = udev_new();
        if (m_udev != nullptr)
            m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
        if (m_monitor != nullptr) {
            udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "tty", nullptr);
            if (udev_monitor_enable_receiving(m_monitor) < 0) {
                udev_monitor_unref(m_monitor);
                m_monitor = nullptr;
            }
        }
#endif
    }
    // Monitor first, then the udev context it was created from.
    ~ChangeWaiter() {
#if TALVERN_HAVE_LIBUDEV
        if (m_monitor != nullptr)
            udev_monitor_unref(m_monitor);
        if (m_udev != nullptr)
            udev_unref(m_udev);
#endif
    }
    // A copy would unref the same udev handles twice.
    ChangeWaiter(const ChangeWaiter&) = delete;
    ChangeWaiter& operator=(const ChangeWaiter&) = delete;

    // Returns after about one second at most either way. A received event is read only to drain it
    // and is then released; the caller rescans whatever the event was, so an event and a timeout
    // lead to the same rescan.
    void wait() {
#if TALVERN_HAVE_LIBUDEV
        if (m_monitor != nullptr) {
            pollfd fd{udev_monitor_get_fd(m_monitor), POLLIN, 0};
            if (::poll(&fd, 1, 1000) > 0)
                if (udev_device* device = udev_monitor_receive_device(m_monitor))
                    udev_device_unref(device);
            return;
        }
#endif
        // A device without udev, or a map edited by hand: look again every second.
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }

private:
#if TALVERN_HAVE_LIBUDEV
    udev* m_udev = nullptr;
    udev_monitor* m_monitor = nullptr;
#endif
};

} // namespace

// Arguments are read left to right, and a later --full or --present overrides an earlier one.
// --map or --root given last, with no value, is treated as unknown and exits 2, as is --version
// alongside any other argument.
int main(int argc, char** argv) {
    TspEnumPorts mode = TspEnumPorts::epQuickAll;
    bool watch = false;
    std::string mapFile;
    std::string root; // a fake /dev + /sys tree (tests); not in the usage text
    const std::vector<std::string> args(argv + 1, argv + argc);
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--full")
            mode = TspEnumPorts::epFullInfo;
        else if (args[i] == "--present")
            mode = TspEnumPorts::epFullPresent;
        else if (args[i] == "--watch")
            watch = true;
        else if (args[i] == "--map" && i + 1 < args.size())
            mapFile = args[++i];
        else if (args[i] == "--root" && i + 1 < args.size())
            root = args[++i];
        else if (args[i] == "--version" && args.size() == 1) {
            std::cout << talvern::version::versionLine("talvern-ports") << "\n";
            return 0;
        } else if (args[i] == "--help" || args[i] == "-h") {
            usage(std::cout);
            return 0;
        } else {
            std::cerr << "talvern-ports: unknown argument: " << args[i] << "\n";
            usage(std::cerr);
            return 2;
        }
    }
    // An empty mapFile means the user's default map.
    const ComPortMap map = mapFile.empty() ? ComPortMap() : ComPortMap(mapFile);
    const DeviceSources sources(root);
    // The first listing is printed in full and, in watch mode, becomes the baseline for later
    // comparisons.
    std::vector<std::string> shown = lines(sources, map, mode);
    for (const auto& text : shown)
        std::cout << text << "\n";
    std::cout.flush();
    if (!watch)
        return 0;
    // Created only in watch mode, so a one-shot run opens no udev monitor.
    ChangeWaiter waiter;
    for (;;) {
        waiter.wait();
        auto now = lines(sources, map, mode);
        // The vectors are compared in order, so a mere reordering also counts; printChanges then
        // prints nothing, and only the baseline is updated.
        if (now != shown) {
            printChanges(shown, now);
            shown = std::move(now);
        }
    }
}
