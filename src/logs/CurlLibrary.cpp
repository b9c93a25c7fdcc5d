/*
 * Loads libcurl at run time and fills a TCurlApi with the functions it needs. CurlApi runs Load
 * once under std::call_once, then gives every caller either the same table or the same stored
 * error. On Windows, small wrappers give the LoadLibrary calls the POSIX dl* names, so Load is
 * written only once. If any symbol is missing, the handle is closed; otherwise global_init runs
 * and the library stays loaded.
 */
#include "CurlLibrary.h"

#include <cstdio>
#include <mutex>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace zelmor {

namespace {

#ifdef _WIN32
// LoadLibrary's counterparts of the POSIX calls, with the same meaning.
constexpr int RTLD_NOW = 0, RTLD_LOCAL = 0;
void *dlopen(const char *name, int)
{
    // Beside the program first: the folder it was unpacked into holds its own libcurl.
    return reinterpret_cast<void *>(LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS));
}
void *dlsym(void *handle, const char *name)
{
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
void dlclose(void *handle) { FreeLibrary(static_cast<HMODULE>(handle)); }
const char *dlerror()
{
    // Static storage keeps the returned text valid after the function returns, and thread_local
    // stops one thread's message from overwriting another's.
    static thread_local char text[512];
    const DWORD error = GetLastError();
    // When the system has no text for the code, the number itself is shown, e.g. 126 gives "error
    // 126".
    if (!FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text, sizeof text, nullptr))
        snprintf(text, sizeof text, "error %lu", static_cast<unsigned long>(error));
    return text;
}
#endif

// The api entries may be partly set even when error is non-empty, so error must be checked first.
struct TLoaded {
    TCurlApi api{};
    QString error; // empty when api is complete
};

template <typename F>
bool Resolve(void *handle, const char *name, F &function, QString &error)
{
    function = reinterpret_cast<F>(dlsym(handle, name));
    // Only the first missing name is recorded, because any later failure finds error already set.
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
        // The name is added only when dlerror's text lacks it, so it appears once.
        l.error = why.contains(name) ? why : name + QStringLiteral(": ") + why;
        return l;
    }
    TCurlApi &a = l.api;
    // The &= operator does not short-circuit, so every symbol is looked up even after one fails.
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
    // The api stays filled, but a set error makes CurlApi return nullptr.
    if (rc != CURLE_OK)
        l.error = QStringLiteral("%1 could not be initialised: %2").arg(QLatin1String(kCurlLibraryName), QString::fromUtf8(a.easy_strerror(rc)));
    return l;
}

} // namespace

const TCurlApi *CurlApi(QString *error)
{
    static std::once_flag once;
    static TLoaded loaded;
    // Threads that call at the same time wait until the first caller's Load has finished.
    std::call_once(once, [] { loaded = Load(); });
    if (!loaded.error.isEmpty()) {
        // error may be null; then the caller learns only that the result is nullptr.
        if (error)
            *error = loaded.error;
        return nullptr;
    }
    return &loaded.api;
}

} // namespace zelmor
