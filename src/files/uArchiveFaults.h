#pragma once
// An incoming archive that cannot be processed never stops the files after it: a damaged one
// is set aside under a name no scan picks up, any other fault leaves it for the next run.
#include <QString>
#include <exception>

namespace zelmor {

// Renames the archive to "<name>.damaged" beside it (or "<name>_<n>.damaged" when that name is
// taken); the new path, or empty when it cannot be renamed.
QString SetArchiveAside(const QString &path);

// Deals with fault e met while processing the archive at path (closed by the caller): a damaged
// archive is set aside, and the report is appended to the error log. Returns the status text.
QString HandleArchiveFault(const QString &path, const std::exception &e);

} // namespace zelmor
