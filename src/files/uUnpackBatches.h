#pragma once
// After a modem session: ".zzm" archives unpacked in place, then every "zelmor*.bat" started
// hidden through the generated starter "STZELBAT.BAT".
#include "platform/Callbacks.h"

#include <QString>

namespace zelmor {

// False when an archive could not be unpacked (reported through onStatusLine and the error
// log); then no batch file runs in this call.
bool UnpackAndRunBatches(const QString &directory, const TStatusTextEvent &onStatusLine);
void RunBatchFile(const QString &path);

} // namespace zelmor
