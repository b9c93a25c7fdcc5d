#include "SharedFolders.h"

#include "FileUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include <shlobj.h>
#include <windows.h>
#endif

namespace zelmor {

QString SharedDocumentsDir()
{
    QString dir = qEnvironmentVariable("ZELMOR_SHARED_DOCS");
    if (dir.isEmpty()) {
#ifdef Q_OS_WIN
        // The documents folder shared by all users (C:\Users\Public\Documents).
        wchar_t path[MAX_PATH];
        if (SHGetFolderPathW(nullptr, CSIDL_COMMON_DOCUMENTS, nullptr, SHGFP_TYPE_CURRENT, path) == S_OK)
            dir = QString::fromWCharArray(path);
#endif
        if (dir.isEmpty())
            dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // No documents folder known: the home folder still gives every user the same place.
        if (dir.isEmpty())
            dir = QDir::homePath();
    }
    return WithSeparator(QDir::fromNativeSeparators(dir));
}

QString ProgramFilePath()
{
    const QString p = QCoreApplication::applicationFilePath();
    return p.isEmpty() ? QStringLiteral("zelmor-client") : p;
}

QString ProgramDir()
{
    return WithSeparator(QFileInfo(ProgramFilePath()).absolutePath());
}

QString ProgramBaseName()
{
    QString name = QFileInfo(ProgramFilePath()).completeBaseName();
    // The program for schedulers is the same client: it shares the window program's INI file
    // and error log.
    if (name.endsWith(QLatin1String("-headless")))
        name.chop(int(sizeof "-headless") - 1);
    return name;
}

} // namespace zelmor
