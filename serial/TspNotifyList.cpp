/*
 * Keeps an ordered list of routine and object pairs with no duplicates, and calls each pair on
 * notify. A receiver object is stored as the pair of one shared forwarding routine and the
 * receiver's address, so removing a receiver, or removing by object, finds it like any other pair.
 * NotifyClients works from a snapshot of the list but skips pairs that are no longer in the live
 * list.
 */
#include "TspNotifyList.h"

#include <algorithm>

namespace talvern::serial {

namespace {
void CallReceiver(void* object, TspBaseIO* sender, int code) {
    static_cast<TspNotifyReceiver*>(object)->SerialNotify(sender, code);
}
} // namespace

bool TspNotifyList::Contains(const TspNotifyEntry& entry) const {
    return std::find(m_entries.begin(), m_entries.end(), entry) != m_entries.end();
}

void TspNotifyList::Add(TspNotifyProc routine, void* object) {
    const TspNotifyEntry entry{routine, object};
    // A null routine is ignored, and a pair that is already present is not added a second time.
    if (routine != nullptr && !Contains(entry))
        m_entries.push_back(entry);
}

void TspNotifyList::Remove(TspNotifyProc routine, void* object) {
    std::erase(m_entries, TspNotifyEntry{routine, object});
}

void TspNotifyList::Add(TspNotifyReceiver* receiver) {
    if (receiver != nullptr)
        Add(&CallReceiver, receiver);
}

void TspNotifyList::Remove(TspNotifyReceiver* receiver) {
    Remove(&CallReceiver, receiver);
}

// Removes every entry whose object matches, whatever its routine.
void TspNotifyList::RemoveObject(const void* object) {
    std::erase_if(m_entries, [object](const TspNotifyEntry& e) { return e.Object == object; });
}

void TspNotifyList::NotifyClients(TspBaseIO* sender, int code) {
    // The copy lets a routine add or remove entries while clients are notified; the Contains check
    // skips entries removed earlier in this same pass.
    const auto entries = m_entries;
    for (const auto& entry : entries)
        if (Contains(entry))
            entry.Routine(entry.Object, sender, code);
}

} // namespace talvern::serial
