#pragma once

#include <QString>

namespace qor::meter {

// test-qor-cnc --meter-test [--meter SPEC], without a display: prints the meter's readings,
// one a line ("4,987 В DC"), for 3 s after it answers or until five came. spec empty: the
// meter chosen in the board window. Returns 0 after a reading; 2 with one line on standard
// error when no meter is chosen, the driver or the meter is not there, the meter measures
// something other than DC volts, or it sends nothing for 3 s.
int meter_test_command(int& argc, char** argv, const QString& spec);

} // namespace qor::meter
