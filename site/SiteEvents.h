#pragma once
// What the open site tells the windows, and the list of those listening.

#include "CardStanding.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace talvern::site {

// A group that lost readers while cards of its holders still open them.
struct GroupReadersTaken {
    std::string group;
    cards::ReaderSet taken;
    cards::StillOpening still;
};

// One group as stored: its NAME and its rights, in table order.
struct GroupSnapshot {
    std::string name;
    cards::ReaderSet rights;
};

enum class SiteEventKind {
    TablesReplaced, // a restore put other tables in place: everything bound to them reads them again
    CardRecorded,   // the card journal gained a row
};

struct SiteEvent {
    SiteEventKind kind;
};

using SiteListener = std::function<void(const SiteEvent&)>;

// Keeps a listener subscribed while it lives; safe to outlive the site.
class SiteSubscription {
public:
    SiteSubscription() = default;
    explicit SiteSubscription(std::shared_ptr<SiteListener> listener) : m_listener(std::move(listener)) {}
    void reset() { m_listener.reset(); }

private:
    std::shared_ptr<SiteListener> m_listener;
};

class SiteEvents {
public:
    SiteSubscription subscribe(SiteListener listener) {
        auto kept = std::make_shared<SiteListener>(std::move(listener));
        m_listeners.push_back(kept);
        return SiteSubscription(kept);
    }
    // Listeners may subscribe or let go while being told; one that let go is not called afterwards.
    void tell(const SiteEvent& event) {
        std::erase_if(m_listeners, [](const auto& weak) { return weak.expired(); });
        const auto listeners = m_listeners;
        for (const auto& weak : listeners)
            if (auto listener = weak.lock())
                (*listener)(event);
    }

private:
    std::vector<std::weak_ptr<SiteListener>> m_listeners;
};

} // namespace talvern::site
