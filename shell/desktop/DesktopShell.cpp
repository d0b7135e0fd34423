/*
 * Sends each open through the opener a test installed when one is set, and otherwise to
 * QDesktopServices.
 */
#include "DesktopShell.h"

#include <QDesktopServices>

namespace talvern::shell::desktop {

namespace {
Opener& opener() {
    static Opener instance;
    return instance;
}
} // namespace

void open(const QUrl& target) {
    if (opener()) {
        opener()(target);
        return;
    }
    QDesktopServices::openUrl(target);
}

void setOpener(Opener o) {
    opener() = std::move(o);
}

} // namespace talvern::shell::desktop
