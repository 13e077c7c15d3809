/*
 * Keeps the last recorded error in one atomic word and shows it in a message box on request.
 * ShowPMError loads the word once, so its severity test and its text speak of the same error;
 * showing the box does not clear it.
 */
#include "ui/pm_error.h"

#include <atomic>

#include "ui/message_box.h"

namespace rdl {

namespace {

std::atomic<uint32_t> g_lastError{0};

const char* SeverityWord(uint32_t severity) {
    switch (severity) {
        case 4:
            return "Warning";
        case 8:
            return "Normal";
        case 12:
            return "Severe";
        case 16:
            return "Unrecoverable";
        default:
            return "Unknown";
    }
}

}  // namespace

void SetLastPMError(uint32_t error) {
    g_lastError.store(error, std::memory_order_relaxed);
}
uint32_t LastPMError() {
    return g_lastError.load(std::memory_order_relaxed);
}

QString PMErrorText(const QString& text, uint32_t error) {
    const uint32_t severity = error >> 16;
    const uint32_t code = error & 0xFFFF;
    // With text "Open", error 0x0004001A gives "Open - Warning Error Code:0x0001a".
    QString message =
        text + " - " + SeverityWord(severity) + " Error Code:0x0" + QString("%1").arg(code, 4, 16, QChar('0'));
    return message.left(255);
}

bool ShowPMError(const QString& text) {
    const uint32_t error = LastPMError();
    if ((error >> 16) == 0) return false;
    ShowBox({"Rondelay Error!", PMErrorText(text, error), BoxIcon::None, nullptr});
    return true;
}

}  // namespace rdl
