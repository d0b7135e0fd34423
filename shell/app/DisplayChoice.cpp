/*
 * Turns off X shared-memory drawing by setting QT_XCB_NO_MITSHM, unless it is already set or
 * TALVERN_XCB_SHM is 1.
 */
#include "DisplayChoice.h"

#include <QByteArray>
#include <QtGlobal>

namespace talvern::shell {

void prepareDisplay() {
    if (qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM") || qgetenv("TALVERN_XCB_SHM") == "1")
        return;
    qputenv("QT_XCB_NO_MITSHM", "1");
}

} // namespace talvern::shell
