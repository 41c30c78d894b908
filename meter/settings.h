#pragma once

// The meter chosen in the board window and whether verdicts are heard, kept in the user's
// settings (~/.config/test-qor-cnc/test-qor-cnc.conf): --meter-test reads the same.

#include <QString>

namespace qor::meter {

// The chosen meter's text (DRIVER[:conn=...]), or empty when none is chosen.
QString chosen_meter();
void choose_meter(const QString& spec);

bool sound_muted();
void mute_sound(bool muted);

} // namespace qor::meter
