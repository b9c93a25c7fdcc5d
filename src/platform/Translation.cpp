/*
 * Maps a language index to two Qt translators: one for the program's own texts, loaded from the
 * resource file for that language's code, and one for Qt's standard texts, searched for in several
 * folders. SetLanguage replaces both through Install, which removes and deletes whatever was there
 * before. Translate then looks a Dutch text up through the installed translators. With no own
 * translator installed, as for Dutch, the text comes back unchanged.
 */
#include "Translation.h"

#include "Errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace zelmor {

namespace {

// One selectable language: its display name, the suffix of its own translation file, the code of
// Qt's translation file, and the locale language that selects it when the index is -1.
struct TLanguageRow {
    const char *name;
    const char *code; // empty for the source language
    const char *qtCode; // Qt's own translations
    QLocale::Language locale;
};

// The row order is the index order that SetLanguage and Languages use. Row 0 has an empty code, so
// no own translator is installed for it.
const TLanguageRow kLanguages[] = {
    {"Nederlands", "", "nl", QLocale::Dutch},
    {"English", "en", "en", QLocale::English},
    {"Deutsch", "de", "de", QLocale::German},
    {"Dansk", "da", "da", QLocale::Danish},
};
constexpr int kLanguageCount = int(std::size(kLanguages));

// Qt's own texts (standard buttons, network errors): where Qt keeps its translations, else
// beside the program, else where Debian puts them.
QTranslator *LoadQtTranslator(const QString &code)
{
    auto *t = new QTranslator;
    const QStringList dirs = {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                              QCoreApplication::applicationDirPath() + QStringLiteral("/translations"),
                              QStringLiteral("/usr/share/qt6/translations")};
    for (const QString &dir : dirs)
        if (!dir.isEmpty() && t->load(QStringLiteral("qtbase_") + code, dir))
            return t;
    delete t;
    return nullptr;
}

// The slot owns its translator. The old one is always removed and deleted first. The new one is
// kept only if an application instance exists and accepts it; otherwise it is deleted and the slot
// stays null.
void Install(QTranslator *&slot, QTranslator *t)
{
    if (slot) {
        QCoreApplication::removeTranslator(slot);
        delete slot;
        slot = nullptr;
    }
    if (t && QCoreApplication::instance() && QCoreApplication::installTranslator(t))
        slot = t;
    else
        delete t;
}

} // namespace

TDictionary &TDictionary::Instance()
{
    static TDictionary d;
    return d;
}

QStringList TDictionary::Languages() const
{
    QStringList l;
    for (const TLanguageRow &lang : kLanguages)
        l << QString::fromLatin1(lang.name);
    return l;
}

// The range check throws before anything changes, so a bad index leaves the current language and
// translators as they were.
void TDictionary::SetLanguage(int index)
{
    if (index < -1 || index >= kLanguageCount)
        throw ERangeError(QStringLiteral("Language index %1 out of range (0 to %2)").arg(index).arg(kLanguageCount - 1));
    if (index == -1) {
        // Dutch when the locale's language is none of ours: the texts are Dutch.
        index = 0;
        const QLocale::Language sys = QLocale::system().language();
        // Each row has a different locale language, so at most one row matches. Example: a German
        // system locale gives index 2.
        for (int i = 0; i < kLanguageCount; ++i)
            if (kLanguages[i].locale == sys)
                index = i;
    }
    m_index = index;
    // Qt's translator is loaded even for row 0, where its code is "nl".
    Install(m_qtTranslator, LoadQtTranslator(QString::fromLatin1(kLanguages[index].qtCode)));
    const QString code = QString::fromLatin1(kLanguages[index].code);
    QTranslator *t = nullptr;
    if (!code.isEmpty()) {
        t = new QTranslator;
        // A missing resource file is not an error: the slot is left empty and Dutch texts show.
        if (!t->load(QStringLiteral(":/i18n/zelmor_%1.qm").arg(code))) {
            delete t;
            t = nullptr;
        }
    }
    Install(m_translator, t);
}

QString Translate(const QString &dutch)
{
    if (dutch.isEmpty())
        return dutch;
    // The key is passed as UTF-8 bytes, so it must match the source texts in the .qm files byte
    // for byte.
    const QByteArray key = dutch.toUtf8();
    const QString t = QCoreApplication::translate("Zelmor", key.constData());
    return t.isEmpty() ? dutch : t;
}

} // namespace zelmor
