#pragma once

#include <QCoreApplication>

namespace qor {

// Qt's own words (the file dialogs' labels, the standard buttons) in the program's language,
// Russian, whatever the system's: from the Qt translations the system installs. False where
// they are not installed; the dialogs then speak English.
bool install_qt_words(QCoreApplication& app);

} // namespace qor
