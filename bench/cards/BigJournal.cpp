/*
 * Fills a card journal in the given folder with made-up rows through CardJournal, appending them
 * in batches. A fixed-seed pseudo-random generator drives the gaps between timestamps, the user
 * numbers, the row kinds and the duplicate indexes, so each run with the same arguments writes the
 * same rows. Each row's group and reader access bits follow from its user number alone.
 */
#include "BigJournal.h"

#include "CardAccessHex.h"
#include "CardJournal.h"

#include <bitset>
#include <ctime>
#include <vector>

namespace talvern::site::cards::bench {

void generateJournal(const std::string& directory, long rows, long users, int groups) {
    site::journal::CardJournal card(directory);
    std::vector<site::journal::CardJournalRow> batch;
    std::time_t when = 1577872800; // 2020-01-01 10:00 UTC
    std::uint32_t seed = 12345;
    // Linear congruential step: the comma operator stores the new seed, then yields its bits 8 to
    // 31 as a value below 2^24.
    const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFFFF; };
    for (long at = 0; at < rows; ++at) {
        site::journal::CardJournalRow row;
        // Adds 60 to 659 seconds per row, so rows come oldest first.
        when += 60 + static_cast<std::time_t>(next() % 600);
        std::tm local{};
        ::localtime_r(&when, &local);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
        row.written = text;
        row.number = 1 + static_cast<long>(next() % static_cast<std::uint32_t>(users));
        row.sysCode = 1;
        // The group depends only on the number, so a user always lands in one group: number 1234
        // with 1000 groups gives group 235.
        const int group = 1 + static_cast<int>(row.number % groups);
        row.group = "Grupa " + std::to_string(group);
        row.surname = "Imię" + std::to_string(row.number);
        row.name = "Nazwisko" + std::to_string(row.number);
        std::bitset<96> access;
        // Grants each reader with (reader + group) divisible by 7: group 235 leaves 4, so readers
        // 3, 10, 17 and so on.
        for (int reader = 0; reader < 96; ++reader)
            access.set(static_cast<std::size_t>(reader), (reader + group) % 7 == 0);
        row.access = site::journal::CardAccessHex::fromBits(access);
        row.result = site::journal::JournalResult::kVerified;
        // Rows 0, 5, 10, … are in user mode.
        row.mode = (at % 5 == 0) ? site::journal::JournalMode::kUser : site::journal::JournalMode::kAdministrator;
        // Out of 100: 60 user cards, 25 duplicates, 7 withdrawals, 4 lost cards, 2 unverified user
        // cards and 2 configuration cards.
        const std::uint32_t kind = next() % 100;
        if (kind < 60) {
            row.kind = site::journal::JournalKind::kUserCard;
        } else if (kind < 85) {
            row.kind = site::journal::JournalKind::kDuplicate;
            row.index = 1 + static_cast<int>(next() % 4);
        } else if (kind < 92) {
            row.kind = site::journal::JournalKind::kWithdrawal;
            row.access = site::journal::CardAccessHex::fromBits({});
        } else if (kind < 96) {
            row.kind = site::journal::JournalKind::kLost;
            row.access.clear();
            row.result = site::journal::JournalResult::kReported;
        } else if (kind < 98) {
            row.kind = site::journal::JournalKind::kUserCard;
            row.result = site::journal::JournalResult::kNotVerified;
        } else {
            row.kind = site::journal::JournalKind::kConfiguration;
            row.option = "nowy czytnik";
            row.number = 0;
            row.surname.clear();
            row.name.clear();
            row.group.clear();
            row.access.clear();
            row.reader = 1 + static_cast<int>(next() % 96);
            row.readerSettings = "czas 2 s";
        }
        batch.push_back(std::move(row));
        // Flushing every 10,000 rows keeps the batch from holding the whole journal.
        if (batch.size() == 10000) {
            card.appendMany(batch);
            batch.clear();
        }
    }
    if (!batch.empty())
        card.appendMany(batch);
}

} // namespace talvern::site::cards::bench
