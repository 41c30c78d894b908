#pragma once

#include "session/keeper.h"

#include <QString>

#include <vector>

class QWidget;

namespace qor {

// "Открыть…": the kept sessions, the last written first, each with its board, start, number of
// readings and whether it is closed, this window's or open in another copy. Returns the path
// of the one chosen, `other` when the person asks for a file instead, or empty.
QString choose_kept_session(QWidget* parent, const std::vector<session::KeptSession>& kept,
                            const QString& current, const QString& other);

} // namespace qor
