#include "sound/player.h"

#include <alsa/asoundlib.h>

namespace qor::sound {

namespace {

// ALSA prints its complaints (no card, no such device) on standard error; no sound device is
// an ordinary machine here, so they are left unsaid.
void quiet(const char*, int, const char*, int, const char*, ...) {}

} // namespace

Player::Player(std::string device) : device_(std::move(device)) {
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(&quiet); });
    thread_ = std::thread([this] { run(); });
}

Player::~Player() {
    {
        const std::lock_guard lock(mutex_);
        quit_ = true;
        next_.reset();
    }
    wake_.notify_all();
    thread_.join();
}

void Player::play(Verdict v) {
    {
        const std::lock_guard lock(mutex_);
        if (muted_)
            return;
        next_ = v;
    }
    wake_.notify_all();
}

void Player::set_muted(bool muted) {
    const std::lock_guard lock(mutex_);
    muted_ = muted;
    if (muted)
        next_.reset();
}

bool Player::muted() const {
    const std::lock_guard lock(mutex_);
    return muted_;
}

int Player::played() const {
    const std::lock_guard lock(mutex_);
    return played_;
}

int Player::failed() const {
    const std::lock_guard lock(mutex_);
    return failed_;
}

void Player::wait_idle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !next_ && !busy_; });
}

void Player::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return quit_ || next_; });
        if (quit_)
            return;
        const Verdict v = *next_;
        next_.reset();
        busy_ = true;
        lock.unlock();
        const bool ok = write(tone(shape(v)));
        lock.lock();
        busy_ = false;
        ++(ok ? played_ : failed_);
        if (!next_)
            idle_.notify_all();
    }
}

// Opens the device for this one tone and closes it after: held open, it would keep a plain
// ALSA card from every other program.
bool Player::write(const std::vector<int16_t>& samples) {
    snd_pcm_t* pcm = nullptr;
    // Opened without waiting for a device another program holds; written to with waiting.
    if (snd_pcm_open(&pcm, device_.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return false;
    bool ok = snd_pcm_nonblock(pcm, 0) == 0 &&
              snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kRate,
                                 1, 100000) == 0;
    const int16_t* at = samples.data();
    auto left = static_cast<snd_pcm_uframes_t>(samples.size());
    while (ok && left > 0) {
        snd_pcm_sframes_t n = snd_pcm_writei(pcm, at, left);
        if (n < 0)
            n = snd_pcm_recover(pcm, static_cast<int>(n), 1) < 0 ? -1 : 0;
        if (n < 0) {
            ok = false;
            break;
        }
        at += n;
        left -= static_cast<snd_pcm_uframes_t>(n);
    }
    if (ok)
        snd_pcm_drain(pcm);
    snd_pcm_close(pcm);
    return ok;
}

} // namespace qor::sound
