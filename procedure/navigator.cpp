#include "procedure/navigator.h"

#include "procedure/bitmap.h"

namespace qor {

StepNavigator::StepNavigator(StepDisplay& display, Port& port) : display_(display), port_(port) {}

void StepNavigator::start() {
    set_txt(txt_);
    step_no_ = kFirstStep;
    out_txt();
    work();
}

void StepNavigator::back() {
    if (step_no_ > kFirstStep)
        --step_no_;
    out_txt();
    work();
}

void StepNavigator::next() {
    if (step_no_ < kLastStep)
        ++step_no_;
    out_txt();
    work();
}

void StepNavigator::finish() {
    bmp_ = QImage();
}

void StepNavigator::out_txt() {
    display_.set_step_number(QString::number(step_no_));
    display_.set_instructions(step_lines(txt_, step_no_));
}

void StepNavigator::work() {
    load_pic();
    show_jog();
    for (std::uint8_t value : port_writes(step_no_))
        port_.write_port(value);
}

void StepNavigator::load_pic() {
    // The new, empty bitmap replaces the old one before loading, so a failed load leaves an
    // empty bitmap behind while the window keeps showing its copy of the previous picture.
    bmp_ = QImage();
    bmp_ = load_bitmap(picture_name(step_no_));
    display_.show_picture(bmp_);
}

void StepNavigator::show_jog() {
    display_.show_jog_controls(jog_shown(step_no_));
}

} // namespace qor
