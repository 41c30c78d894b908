#pragma once

namespace qor {
class TForm1;
}

namespace qor::bench {

// The board window beside the main window: jogs and readings with it open, typed readings to
// their verdicts, its frames, the GUI thread after a jump to another step.
void board_view_rows(TForm1& form);
void jump_rows(TForm1& form);
// The board window with the bench meter streaming into its meter box.
void meter_rows(TForm1& form);

} // namespace qor::bench
