/*
 * Builds and writes a reader-configuration card for the current row of the readers table.
 * Button12Click first checks the link, then turns the reader's PROX, EMULACJA, ID_czyt and TIME
 * fields and the clear-memory box into configuration blocks. It picks the system code the card is
 * written under from the three radio buttons and hands everything to the shared CardWriter with
 * user number and duplicate index 0. The radio-button handlers only show or hide the old-code
 * label and edit that the second option needs. The journal row is built before the write and
 * completed with each attempt's outcome in the recorder.
 */
#include "programmer/ReaderCardOperation.h"

#include "programmer/CardRecord.h"
#include "programmer/CardRefusal.h"
#include "programmer/CardWindows.h"
#include "programmer/CardWriter.h"
#include "programmer/ProgrammerLink.h"

#include "TTable.h"
#include "card/CardKey.h"
#include "card/ConfigCard.h"
#include "card/IdCode.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>

#include <algorithm>

#include <stdexcept>

namespace talvern::link {

// Only leading whitespace is removed, so " 12" gives 12, while "12 " fails the last-character
// check and throws; conversion is strictly base 10, so "0x1A" fails too.
std::int64_t textToInteger(const QString& text) {
    const QString trimmed = QString(text).remove(QRegularExpression(QStringLiteral("^\\s+")));
    bool ok = false;
    const qlonglong value = trimmed.toLongLong(&ok, 10);
    if (!ok || trimmed.isEmpty() || !(trimmed.back().isDigit())) {
        throw std::runtime_error(QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString());
    }
    return value;
}

ReaderCardOperation::ReaderCardOperation(ProgrammerLink& link, CardWriter& writer, CardWindows& windows,
                                         db::TTable& readers)
    : m_link(link), m_writer(writer), m_windows(windows), m_readers(readers) {}

void ReaderCardOperation::showOldCode(bool visible) {
    if (m_controls.Label17) {
        m_controls.Label17->setVisible(visible);
    }
    if (m_controls.Edit2) {
        m_controls.Edit2->setVisible(visible);
    }
}

void ReaderCardOperation::RadioButton1Click() {
    showOldCode(false);
}
void ReaderCardOperation::RadioButton2Click() {
    showOldCode(true);
}
void ReaderCardOperation::RadioButton3Click() {
    showOldCode(false);
}

void ReaderCardOperation::Button12Click() {
    if (!m_link.connected()) {
        showNotConnected(m_windows.messages);
        return;
    }
    try {
        // Without a current reader there is no position to give; every value is checked before anything
        // is written.
        if (m_readers.isEmpty()) {
            // No reader row means no ID_czyt or TIME to write, so the refusal goes out before any
            // block is built.
            throw link::card::CardRangeError(link::card::CardRangeError::Kind::NoReader, 0);
        }
        link::card::ReaderOptions options;
        options.prox = m_readers.fieldByName("PROX").asBoolean();
        options.emulation = m_readers.fieldByName("EMULACJA").asBoolean();
        options.clearMemory = m_controls.CheckBox1 && m_controls.CheckBox1->isChecked();
        // A negative system code is clamped to 0 for the blocks, e.g. -3 becomes 0, while the
        // journal text below shows the unclamped value.
        const link::card::AccessBlocks blocks = link::card::configurationBlocks(
            static_cast<std::uint32_t>(std::max<std::int64_t>(0, m_windows.systemCode())),
            m_readers.fieldByName("ID_czyt").asInteger(), m_readers.fieldByName("TIME").asInteger(), options);

        std::int64_t currentCode = 0;
        QString option;
        // RadioButton3 is tested first, so it wins if several report checked; with none checked
        // the click ends silently and nothing is written.
        if (m_controls.RadioButton3 && m_controls.RadioButton3->isChecked()) {
            currentCode = m_windows.defaultSystemCode();
            option = m_controls.RadioButton3->text();
        } else if (m_controls.RadioButton1 && m_controls.RadioButton1->isChecked()) {
            currentCode = m_windows.systemCode();
            option = m_controls.RadioButton1->text();
        } else if (m_controls.RadioButton2 && m_controls.RadioButton2->isChecked()) {
            option = m_controls.RadioButton2->text();
            const QString oldCode = m_controls.Edit2 ? m_controls.Edit2->text() : QString();
            if (oldCode.isEmpty()) {
                m_windows.messages.show(QStringLiteral("Nieprawidłowe hasło systemowe."), QStringLiteral("Error"));
                return;
            }
            // textToInteger throws std::runtime_error on text such as "12a", which the
            // CardRangeError handler below does not catch.
            currentCode = textToInteger(oldCode);
            // A code the card cannot carry is no reader's code: writing it cut to fit would move the
            // reader to some third system.
            if (currentCode < 0 || currentCode > link::card::kMaxSystemCode) {
                m_windows.messages.show(QStringLiteral("Nieprawidłowe hasło systemowe."), QStringLiteral("Error"));
                return;
            }
        } else {
            return;
        }
        site::journal::CardJournalRow row;
        row.kind = site::journal::JournalKind::kConfiguration;
        // Qt's mnemonic marker '&' is stripped so the journal holds the plain button label.
        row.option = option.remove(QLatin1Char('&')).toStdString();
        // sysCode is the code the card is written under, while readerSettings records the window's
        // system code that the blocks themselves carry.
        row.sysCode = currentCode;
        row.reader = static_cast<int>(m_readers.fieldByName("ID_czyt").asInteger());
        row.readerSettings = "kod " + std::to_string(m_windows.systemCode()) + ", czas " +
                             std::to_string(m_readers.fieldByName("TIME").asInteger()) + " s" +
                             (options.prox ? ", PROX" : "") + (options.emulation ? ", RS232" : "") +
                             (options.clearMemory ? ", zerowanie" : "");
        // The recorder is mutable so each attempt sets result on its own copy of row; the writer
        // calls it once per attempt, retries included.
        m_writer.writeCard(currentCode, 0, 0, link::card::kCardKey, blocks, [this, row](WriteOutcome outcome) mutable {
            row.result = journalResult(outcome);
            recordCard(m_windows, row);
        });
    } catch (const link::card::CardRangeError& error) {
        showRefusal(m_windows.messages, error);
    }
}

} // namespace talvern::link
