/*
 * Keeps the chosen meter and the mute flag under two keys of one per-user QSettings store; each
 * call opens it anew and holds no copy afterwards.
 */
#include "meter/settings.h"

#include <QSettings>

namespace qor::meter {

namespace {

// One file whatever organisation name the application carries.
QSettings settings() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("test-qor-cnc"),
                     QStringLiteral("test-qor-cnc"));
}

} // namespace

QString chosen_meter() {
    return settings().value(QStringLiteral("meter/spec")).toString();
}

// An empty text removes the key, and chosen_meter then reads the missing value as an empty string.
void choose_meter(const QString& spec) {
    QSettings s = settings();
    if (spec.isEmpty())
        s.remove(QStringLiteral("meter/spec"));
    else
        s.setValue(QStringLiteral("meter/spec"), spec);
}

bool sound_muted() {
    return settings().value(QStringLiteral("sound/muted"), false).toBool();
}

void mute_sound(bool muted) {
    settings().setValue(QStringLiteral("sound/muted"), muted);
}

} // namespace qor::meter
