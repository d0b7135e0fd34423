#pragma once

#include "DbfError.h"

namespace talvern::site::backup {

// A backup or a restore that could not be done: English text for the tool and logs, Polish for the operator.
class BackupError : public db::engine::DbfError {
public:
    using db::engine::DbfError::DbfError;
};

} // namespace talvern::site::backup
