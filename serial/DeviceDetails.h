#pragma once
// What is known of the device behind a port's path. Sysfs fills it (PortEnumeration.h) and the
// udev database adds to it (UdevDetails.h); both sources share this record and nothing else.

#include <string>

namespace talvern::serial {

// All text empty for a device that is not known (a pseudo-terminal, a missing node).
struct DeviceDetails {
    bool Present = false; // the device node exists
    std::string Description, Manufacturer, Driver, SerialNumber, ByIdLink, UsbId, BusPath;
};

} // namespace talvern::serial
