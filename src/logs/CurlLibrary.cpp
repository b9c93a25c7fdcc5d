#include "CurlLibrary.h"

#include <dlfcn.h>
#include <mutex>

namespace zelmor {

namespace {

struct TLoaded {
    TCurlApi api{};
    QString error; // empty when api is complete
};

template <typename F>
bool Resolve(void *handle, const char *name, F &function, QString &error)
{
    function = reinterpret_cast<F>(dlsym(handle, name));
    if (!function && error.isEmpty())
        error = QStringLiteral("%1 lacks the function %2").arg(QLatin1String(kCurlLibraryName), QLatin1String(name));
    return function != nullptr;
}

TLoaded Load()
{
    TLoaded l;
    // Local: the library's symbols stay out of the way of everything loaded later.
    void *handle = dlopen(kCurlLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const QString why = QString::fromLocal8Bit(dlerror());
        const QString name = QLatin1String(kCurlLibraryName);
        l.error = why.contains(name) ? why : name + QStringLiteral(": ") + why;
        return l;
    }
    TCurlApi &a = l.api;
    bool ok = Resolve(handle, "curl_global_init", a.global_init, l.error);
    ok &= Resolve(handle, "curl_easy_init", a.easy_init, l.error);
    ok &= Resolve(handle, "curl_easy_cleanup", a.easy_cleanup, l.error);
    ok &= Resolve(handle, "curl_easy_setopt", a.easy_setopt, l.error);
    ok &= Resolve(handle, "curl_easy_perform", a.easy_perform, l.error);
    ok &= Resolve(handle, "curl_easy_getinfo", a.easy_getinfo, l.error);
    ok &= Resolve(handle, "curl_easy_strerror", a.easy_strerror, l.error);
    ok &= Resolve(handle, "curl_slist_append", a.slist_append, l.error);
    ok &= Resolve(handle, "curl_slist_free_all", a.slist_free_all, l.error);
    ok &= Resolve(handle, "curl_mime_init", a.mime_init, l.error);
    ok &= Resolve(handle, "curl_mime_free", a.mime_free, l.error);
    ok &= Resolve(handle, "curl_mime_addpart", a.mime_addpart, l.error);
    ok &= Resolve(handle, "curl_mime_data", a.mime_data, l.error);
    ok &= Resolve(handle, "curl_mime_type", a.mime_type, l.error);
    ok &= Resolve(handle, "curl_mime_encoder", a.mime_encoder, l.error);
    ok &= Resolve(handle, "curl_mime_filename", a.mime_filename, l.error);
    if (!ok) {
        dlclose(handle);
        return l;
    }
    // Not thread-safe in older libcurl: done once, before any handle exists. The library
    // stays loaded for the rest of the run.
    const CURLcode rc = a.global_init(CURL_GLOBAL_DEFAULT);
    if (rc != CURLE_OK)
        l.error = QStringLiteral("%1 could not be initialised: %2").arg(QLatin1String(kCurlLibraryName), QString::fromUtf8(a.easy_strerror(rc)));
    return l;
}

} // namespace

const TCurlApi *CurlApi(QString *error)
{
    static std::once_flag once;
    static TLoaded loaded;
    std::call_once(once, [] { loaded = Load(); });
    if (!loaded.error.isEmpty()) {
        if (error)
            *error = loaded.error;
        return nullptr;
    }
    return &loaded.api;
}

} // namespace zelmor
