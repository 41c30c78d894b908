#include "ui/qt_words.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace qor {

bool install_qt_words(QCoreApplication& app) {
    // The window's own texts are Russian only; Qt's must match them, not the system's locale.
    auto* words = new QTranslator(&app);
    if (!words->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                     QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete words;
        return false;
    }
    return QCoreApplication::installTranslator(words);
}

} // namespace qor
