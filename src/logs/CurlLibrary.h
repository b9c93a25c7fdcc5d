#pragma once
// libcurl is loaded when the first mail goes out, not when the program starts: mailing the logs
// is rare, and the library brings some twenty others that every start would load.
#include <QString>
#include <curl/curl.h>

namespace zelmor {

// The functions the SMTP client uses, with libcurl's own types.
struct TCurlApi {
    decltype(&curl_global_init) global_init;
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_perform) easy_perform;
    decltype(&curl_easy_getinfo) easy_getinfo;
    decltype(&curl_easy_strerror) easy_strerror;
    decltype(&curl_slist_append) slist_append;
    decltype(&curl_slist_free_all) slist_free_all;
    decltype(&curl_mime_init) mime_init;
    decltype(&curl_mime_free) mime_free;
    decltype(&curl_mime_addpart) mime_addpart;
    decltype(&curl_mime_data) mime_data;
    decltype(&curl_mime_type) mime_type;
    decltype(&curl_mime_encoder) mime_encoder;
    decltype(&curl_mime_filename) mime_filename;
};

// The file name the library is loaded by.
#ifdef _WIN32
inline constexpr const char *kCurlLibraryName = "libcurl.dll";
#else
inline constexpr const char *kCurlLibraryName = "libcurl.so.4";
#endif

// Loads the library and initialises it once, on the first call from any thread. Returns nullptr
// when it cannot be loaded or lacks a function, with error saying why (naming the library);
// a later call does not try again.
const TCurlApi *CurlApi(QString *error);

} // namespace zelmor
