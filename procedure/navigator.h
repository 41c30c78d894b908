#pragma once

#include "port/port.h"
#include "procedure/script.h"

#include <QImage>
#include <QStringList>

namespace qor {

// What a step entry does to the window.
class StepDisplay {
public:
    virtual ~StepDisplay() = default;
    // Clear the instruction box, then add each line in order.
    virtual void set_instructions(const QStringList& lines) = 0;
    virtual void set_step_number(const QString& caption) = 0;
    // The window keeps its own copy.
    virtual void show_picture(const QImage& picture) = 0;
    virtual void show_jog_controls(bool visible) = 0;
};

// The current step of the check and its entry: text and number first, then the picture, the
// jog controls and the port. A failure stops the entry where it happens.
class StepNavigator {
public:
    StepNavigator(StepDisplay& display, Port& port);

    // Fill the text table, go to step 0 and enter it.
    void start();
    // One step down, unless at the first; the step is entered in every case.
    void back();
    // One step up, unless at the last; the step is entered in every case.
    void next();
    // Drops the picture; the port keeps its last byte.
    void finish();

    // Entering a step: its number and text, then its picture, jog controls and bytes.
    void out_txt();
    void work();

    int step_no() const { return step_no_; }
    // The current step's picture as loaded; null before the first load and after a failed one.
    const QImage& bmp() const { return bmp_; }

private:
    void load_pic();
    void show_jog();

    StepDisplay& display_;
    Port& port_;
    int step_no_ = 0;
    TextTable txt_;
    QImage bmp_;
};

} // namespace qor
