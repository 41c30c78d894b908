/*
 * Talks to a multimeter through libsigrok and hands its readings to the caller's Events. run()
 * splits the spec into scan and device options, opens the first device the driver finds, starts a
 * session and blocks in its loop; feed() and the tick reach Events from inside that loop. stop()
 * and abort_io() can be called from another thread meanwhile, and share the session and its flags
 * with run() under mutex_. Scans and runs take turns through the use() mutex of one process-wide
 * context. Failures to find, open or read the meter leave as MeterError.
 */
#include "meter/link.h"

#include <libsigrok/libsigrok.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <grp.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>

namespace qor::meter {

struct Link::Peer {
    sockaddr_storage address{};
    socklen_t length = 0;
};

namespace {

// libsigrok's one context, made when a meter is first asked for. Its messages are kept,
// not printed: the last error says why a meter failed. QOR_METER_LOG=5 prints them all.
class Context {
public:
    static Context& get() {
        static Context context;
        return context;
    }

    sr_context* ctx() const { return ctx_; }
    std::mutex& use() { return use_; }

    // insert() reports true only for a driver not yet in the set, so a second scan or run skips
    // sr_driver_init. A failure takes the driver out again and the next call retries. split()
    // calls this with use() held, which guards the set.
    void init(const sr_dev_driver* driver) {
        if (initialised_.insert(driver).second &&
            sr_driver_init(ctx_, const_cast<sr_dev_driver*>(driver)) != SR_OK) {
            initialised_.erase(driver);
            throw MeterError("libsigrok cannot start its " + std::string(driver->name) + " driver");
        }
    }

    // The error text has its own mutex: the log callback runs on whichever thread is inside
    // libsigrok, and stop() enters it without holding use().
    void clear_error() {
        const std::lock_guard lock(log_mutex_);
        last_error_.clear();
    }
    std::string last_error() {
        const std::lock_guard lock(log_mutex_);
        return last_error_;
    }

private:
    Context() {
        const char* level = std::getenv("QOR_METER_LOG");
        print_ = level && *level;
        sr_log_loglevel_set(print_ ? std::atoi(level) : SR_LOG_ERR);
        // Set before sr_init, so that a failed start is logged through it too. With the variable
        // unset, the error level still lets through what last_error_ keeps.
        sr_log_callback_set(&Context::log, this);
        if (sr_init(&ctx_) != SR_OK)
            ctx_ = nullptr;
    }
    ~Context() {
        if (ctx_)
            sr_exit(ctx_);
        sr_log_callback_set_default();
    }

    static int log(void* self, int level, const char* format, va_list args) {
        auto* c = static_cast<Context*>(self);
        gchar* text = g_strdup_vprintf(format, args);
        if (c->print_)
            std::fprintf(stderr, "sigrok: %s\n", text);
        // Lower levels are graver, so this keeps errors. Trailing stops and newlines go because
        // the text ends up inside parentheses: "timed out." becomes "timed out".
        if (level <= SR_LOG_ERR) {
            const std::lock_guard lock(c->log_mutex_);
            c->last_error_ = text;
            while (!c->last_error_.empty() &&
                   (c->last_error_.back() == '.' || c->last_error_.back() == '\n'))
                c->last_error_.pop_back();
        }
        g_free(text);
        return SR_OK;
    }

    sr_context* ctx_ = nullptr;
    std::mutex use_; // held by the one link that talks to a driver
    std::set<const sr_dev_driver*> initialised_;
    bool print_ = false;
    std::mutex log_mutex_;
    std::string last_error_;
};

Context& context() {
    Context& c = Context::get();
    if (!c.ctx())
        throw MeterError("libsigrok did not start");
    return c;
}

const sr_dev_driver* find_driver(const std::string& name) {
    sr_dev_driver** list = sr_driver_list(context().ctx());
    for (int i = 0; list && list[i]; ++i)
        if (name == list[i]->name)
            return list[i];
    return nullptr;
}

bool is_multimeter(const sr_dev_driver* driver) {
    GArray* options = sr_dev_options(driver, nullptr, nullptr);
    if (!options)
        return false;
    bool found = false;
    for (guint i = 0; i < options->len; ++i)
        found = found || g_array_index(options, uint32_t, i) == SR_CONF_MULTIMETER;
    g_array_free(options, TRUE);
    return found;
}

// A key without the get/set/list capability bits some lists carry.
constexpr uint32_t kKeyMask = 0x1fffffff;

// The mask clears the top three bits of the list's entry, not of key, so key must come without
// them: an entry of key + 0x80000000 still matches key.
bool has_key(GArray* keys, uint32_t key) {
    if (!keys)
        return false;
    for (guint i = 0; i < keys->len; ++i)
        if ((g_array_index(keys, uint32_t, i) & kKeyMask) == key)
            return true;
    return false;
}

// A spec's text value as the GVariant its key takes, floating.
GVariant* make_value(const sr_key_info* info, const std::string& text) {
    const auto bad = [&]() -> MeterError {
        return MeterError("'" + text + "' is not a value for the meter option " + info->id);
    };
    char* end = nullptr;
    switch (info->datatype) {
    case SR_T_STRING:
        return g_variant_new_string(text.c_str());
    case SR_T_UINT64: {
        uint64_t v = 0;
        if (sr_parse_sizestring(text.c_str(), &v) != SR_OK)
            throw bad();
        return g_variant_new_uint64(v);
    }
    case SR_T_INT32: {
        // strtol reports overflow through errno and never clears it, hence the zero first. *end
        // refuses trailing text as in 12x; the range test refuses 3000000000, which fits a 64-bit
        // long but not the option.
        errno = 0;
        const long v = std::strtol(text.c_str(), &end, 10);
        if (errno || *end || v < INT32_MIN || v > INT32_MAX)
            throw bad();
        return g_variant_new_int32(static_cast<gint32>(v));
    }
    case SR_T_FLOAT: {
        // Reads a point as the decimal sign in every locale, where strtod would follow the user's
        // and might want a comma. inf and nan parse as numbers, so isfinite has to refuse them.
        const double v = g_ascii_strtod(text.c_str(), &end);
        if (*end || !std::isfinite(v))
            throw bad();
        return g_variant_new_double(v);
    }
    case SR_T_BOOL:
        if (text == "1" || text == "true" || text == "yes" || text == "on")
            return g_variant_new_boolean(TRUE);
        if (text == "0" || text == "false" || text == "no" || text == "off")
            return g_variant_new_boolean(FALSE);
        throw bad();
    default:
        throw MeterError(std::string("the meter option ") + info->id +
                         " cannot be given in the meter's text");
    }
}

struct Option {
    const sr_key_info* info;
    std::string text;
};

// The scan options as libsigrok's scan takes them; freed whole.
struct ScanOptions {
    GSList* list = nullptr;
    ~ScanOptions() {
        g_slist_free_full(list, [](gpointer p) {
            auto* c = static_cast<sr_config*>(p);
            g_variant_unref(c->data);
            g_free(c);
        });
    }
    void add(const Option& option) {
        auto* c = g_new0(sr_config, 1);
        c->key = option.info->key;
        c->data = g_variant_ref_sink(make_value(option.info, option.text));
        list = g_slist_append(list, c);
    }
};

// The meter string's options, split into those the driver's scan takes and those set on the device
// once it is open.
struct SplitSpec {
    const sr_dev_driver* driver = nullptr;
    ScanOptions scan;
    std::vector<Option> device;
};

// Call with use() held, since it may initialise the driver. It fills the caller's object in place
// because a copied ScanOptions would share its list and free it twice. Values for the scan are
// parsed here; those for the device wait until it is open.
void split(const Spec& spec, SplitSpec& out) {
    out.driver = find_driver(spec.driver);
    if (!out.driver)
        throw MeterError("libsigrok has no meter driver named '" + spec.driver + "'");
    Context::get().init(out.driver);
    GArray* scan_keys = sr_driver_scan_options_list(out.driver);
    const std::unique_ptr<GArray, void (*)(GArray*)> keep(scan_keys, [](GArray* a) {
        if (a)
            g_array_free(a, TRUE);
    });
    for (const auto& [key, text] : spec.options) {
        const sr_key_info* info = sr_key_info_name_get(SR_KEY_CONFIG, key.c_str());
        if (!info)
            throw MeterError("the meter driver " + spec.driver + " has no option " + key);
        // The driver's own scan list decides: conn goes to the scan if listed there and is refused
        // otherwise, while another unlisted key is kept for set_device_option to judge.
        if (has_key(scan_keys, info->key))
            out.scan.add({info, text});
        else if (info->key == SR_CONF_CONN || info->key == SR_CONF_SERIALCOMM)
            throw MeterError("the meter driver " + spec.driver + " takes no " + key +
                             " (it finds its meter by itself)");
        else
            out.device.push_back({info, text});
    }
}

std::string found_name(const sr_dev_inst* sdi, const sr_dev_driver* driver) {
    std::string name;
    for (const char* part : {sr_dev_inst_vendor_get(sdi), sr_dev_inst_model_get(sdi)})
        if (part && *part)
            name += (name.empty() ? "" : " ") + std::string(part);
    return name.empty() ? driver->longname : name;
}

// Why a serial port named as the connection cannot be the meter's: it is not there, or not
// open to this user. Empty when neither, or for a connection that is no file.
std::string port_problem(const std::string& conn) {
    if (conn.empty() || conn.front() != '/')
        return {};
    struct stat st {};
    if (::stat(conn.c_str(), &st) != 0)
        return errno == ENOENT ? conn + " does not exist: is the cable plugged in?" : "";
    if (::access(conn.c_str(), R_OK | W_OK) == 0)
        return {};
    const group* g = ::getgrgid(st.st_gid);
    const std::string name = g ? g->gr_name : std::to_string(st.st_gid);
    return "no access to " + conn + ": join its group " + name + " (sudo adduser $USER " + name +
           ") and log in again";
}

std::string where(const Spec& spec) {
    const std::string conn = spec.option("conn");
    return conn.empty() ? "no " + spec.driver + " meter is connected"
                        : "no meter answers at " + conn;
}

// The scanned devices, cleared whatever happens.
struct Scanned {
    // The list is the scan caller's to free, but the devices in it belong to the driver until
    // sr_dev_clear drops them. No sr_dev_inst pointer may be used after this object is gone.
    const sr_dev_driver* driver;
    GSList* devices;
    ~Scanned() {
        g_slist_free(devices);
        sr_dev_clear(driver);
    }
};

// Sets one device option where the device takes it: on the device, else on the channel
// group of the streamed channel alone, else on every group that holds it.
void set_device_option(const sr_dev_driver* driver, const sr_dev_inst* sdi,
                       const sr_channel* channel, const Option& option) {
    GVariant* value = g_variant_ref_sink(make_value(option.info, option.text));
    const std::unique_ptr<GVariant, void (*)(GVariant*)> keep(value, g_variant_unref);
    // Null stands for the device itself and comes first. For channel P1 in the groups {P1, P2} and
    // {P1}, the order tried is null, {P1}, {P1, P2}.
    std::vector<const sr_channel_group*> groups{nullptr};
    std::vector<const sr_channel_group*> wider;
    for (GSList* g = sr_dev_inst_channel_groups_get(sdi); g; g = g->next) {
        auto* cg = static_cast<const sr_channel_group*>(g->data);
        if (!g_slist_find(cg->channels, channel))
            continue;
        (g_slist_length(cg->channels) == 1 ? groups : wider).push_back(cg);
    }
    groups.insert(groups.end(), wider.begin(), wider.end());
    for (const sr_channel_group* cg : groups) {
        GArray* keys = sr_dev_options(driver, sdi, const_cast<sr_channel_group*>(cg));
        const bool takes = has_key(keys, option.info->key);
        if (keys)
            g_array_free(keys, TRUE);
        if (!takes)
            continue;
        // The first place that lists the key settles it: a refused value throws and is not offered
        // to a wider group, where it could change other channels as well.
        if (sr_config_set(sdi, cg, option.info->key, value) != SR_OK)
            throw MeterError("the meter does not take " + std::string(option.info->id) + "=" +
                             option.text);
        return;
    }
    throw MeterError("the meter driver " + std::string(driver->name) + " has no option " +
                     option.info->id);
}

// Touches s only for the kinds in kOthers, filling the unit and name to show; an mq outside both
// lists gives Other with those fields left as they were.
Quantity quantity_of(int mq, Sample& s) {
    switch (mq) {
    case SR_MQ_VOLTAGE:
        return Quantity::Voltage;
    case SR_MQ_CURRENT:
        return Quantity::Current;
    case SR_MQ_RESISTANCE:
        return Quantity::Resistance;
    case SR_MQ_CONTINUITY:
        return Quantity::Continuity;
    default:
        break;
    }
    // What the meter measures instead, named for the person who set it so.
    struct Other {
        int mq;
        const char* unit;
        const char* name;
    };
    static constexpr Other kOthers[] = {{SR_MQ_FREQUENCY, "Гц", "hertz"},
                                        {SR_MQ_CAPACITANCE, "Ф", "farads"},
                                        {SR_MQ_TEMPERATURE, "°C", "degrees"},
                                        {SR_MQ_DUTY_CYCLE, "%", "duty cycle"}};
    for (const Other& o : kOthers)
        if (o.mq == mq) {
            s.other_unit = o.unit;
            s.other_name = o.name;
        }
    return Quantity::Other;
}

// A value no meter shows for what it measures: an overload, a broken packet.
bool plausible(const Sample& s) {
    if (!std::isfinite(s.value))
        return false;
    switch (s.quantity) {
    case Quantity::Voltage:
    case Quantity::Current:
        // In volts or amperes, either sign, limit included: -1000 passes, 1000.5 does not.
        return std::abs(s.value) <= 1000;
    case Quantity::Resistance:
    case Quantity::Continuity:
        return s.value >= 0;
    case Quantity::Other:
        return true;
    }
    return true;
}

// tcp-raw/HOST/PORT and tcp-rigol/HOST/PORT: the meter's addresses; nothing for others.
std::vector<std::pair<sockaddr_storage, socklen_t>> resolve(const std::string& conn) {
    std::vector<std::pair<sockaddr_storage, socklen_t>> out;
    const std::size_t a = conn.find('/');
    const std::size_t b = a == std::string::npos ? a : conn.find('/', a + 1);
    // tcp-raw/meter/5555 has its slashes at 7 and 13, giving host "meter" and port "5555". A path
    // such as /dev/ttyUSB0 has two slashes as well, so it is the prefix test that turns it away.
    if (b == std::string::npos || conn.compare(0, 4, "tcp-") != 0)
        return out;
    const std::string host = conn.substr(a + 1, b - a - 1);
    const std::string port = conn.substr(b + 1);
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0)
        return out;
    // A name can stand for several addresses, IPv4 and IPv6, and the driver may connect to any of
    // them, so each is kept.
    for (addrinfo* r = found; r; r = r->ai_next) {
        sockaddr_storage s{};
        std::memcpy(&s, r->ai_addr, r->ai_addrlen);
        out.emplace_back(s, r->ai_addrlen);
    }
    freeaddrinfo(found);
    return out;
}

} // namespace

std::vector<DriverInfo> meter_drivers() {
    std::vector<DriverInfo> out;
    sr_dev_driver** list = sr_driver_list(context().ctx());
    for (int i = 0; list && list[i]; ++i)
        if (is_multimeter(list[i]))
            out.push_back({list[i]->name, list[i]->longname ? list[i]->longname : ""});
    return out;
}

bool has_driver(const std::string& name) {
    return find_driver(name) != nullptr;
}

Link::Link() = default;
Link::~Link() = default;

void Link::stop() {
    const std::lock_guard lock(mutex_);
    // Remembered even with no session yet: run() looks at the flag once its session has started,
    // and again at the end to tell a wanted stop from a lost meter.
    stopping_ = true;
    stop_session();
}

// Once a run: each stop has the driver end its acquisition, which for a meter that does not
// answer takes a second of tries; queued again and again they would never let the run end.
void Link::stop_session() {
    // Callers hold mutex_, so session_ cannot be cleared and destroyed between the test and the
    // call.
    if (session_ && !session_stopped_) {
        session_stopped_ = true;
        sr_session_stop(session_);
    }
}

// Frees a run stuck in a network read or write. libsigrok keeps its sockets to itself, so the
// process's open descriptors are searched for those connected to a peer of this run. It does not
// set stopping_: without stop() as well, run() ends with an error.
void Link::abort_io() {
    std::vector<Peer> peers;
    {
        const std::lock_guard lock(mutex_);
        stop_session();
        peers = peers_;
    }
    if (peers.empty())
        return;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return;
    while (const dirent* e = readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(e->d_name, &end, 10);
        if (*end || end == e->d_name || fd == dirfd(dir))
            continue;
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        if (getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &length) != 0)
            continue;
        // shutdown wakes a blocked read but leaves the descriptor open for the driver to close;
        // close here would free its number for reuse while the driver still holds it.
        for (const Peer& p : peers)
            if (p.length == length && std::memcmp(&p.address, &peer, length) == 0)
                shutdown(static_cast<int>(fd), SHUT_RDWR);
    }
    closedir(dir);
}

std::vector<Found> Link::scan(const Spec& spec) {
    const std::lock_guard use(context().use());
    SplitSpec split_spec;
    split(spec, split_spec);
    Context::get().clear_error();
    if (const std::string port = port_problem(spec.option("conn")); !port.empty())
        throw MeterError(Fault::NoDevice, where(spec) + " (" + port + ")");
    Scanned scanned{split_spec.driver, sr_driver_scan(const_cast<sr_dev_driver*>(split_spec.driver),
                                                      split_spec.scan.list)};
    // Names and connections are copied into strings, since scanned clears the devices on return.
    // An empty list means nothing answered; run() throws in that case.
    std::vector<Found> out;
    for (GSList* d = scanned.devices; d; d = d->next) {
        auto* sdi = static_cast<sr_dev_inst*>(d->data);
        const char* connid = sr_dev_inst_connid_get(sdi);
        const std::string conn = spec.option("conn");
        out.push_back({found_name(sdi, split_spec.driver), !conn.empty() ? conn
                                                           : connid      ? connid
                                                                         : ""});
    }
    return out;
}

// Called by libsigrok inside sr_session_run, with self the Link that run() registered. A packet
// that names another channel is ignored; one that names none is taken as the meter's.
void Link::feed(const sr_dev_inst*, const sr_datafeed_packet* packet, void* self) {
    auto* link = static_cast<Link*>(self);
    if (packet->type != SR_DF_ANALOG)
        return;
    const auto* analog = static_cast<const sr_datafeed_analog*>(packet->payload);
    if (!analog->meaning || !analog->encoding || analog->num_samples == 0)
        return;
    if (analog->meaning->channels && analog->meaning->channels->data != link->channel_)
        return;
    std::vector<float> values(analog->num_samples);
    if (sr_analog_to_float(analog, values.data()) != SR_OK) {
        link->events_->dropped();
        return;
    }
    Sample s;
    s.quantity = quantity_of(analog->meaning->mq, s);
    s.dc = analog->meaning->mqflags & SR_MQFLAG_DC;
    s.ac = analog->meaning->mqflags & SR_MQFLAG_AC;
    s.diode = analog->meaning->mqflags & SR_MQFLAG_DIODE;
    s.digits = analog->encoding->digits;
    s.time = Clock::now();
    // The value as the meter shows it: a float's last bits are not the meter's digits.
    const double scale = std::pow(10.0, std::clamp(s.digits, -9, 9));
    // With 3 digits scale is 1000: 4.98699 becomes 4986.99, rounds to 4987 and gives 4.987.
    // Negative digits round above the point: -1 turns 1234 into 1230. Samples of one packet share
    // the time taken above.
    for (const float v : values) {
        s.value = std::round(double(v) * scale) / scale;
        if (plausible(s))
            link->events_->sample(s);
        else
            link->events_->dropped();
    }
}

void Link::run(const Spec& spec, const Events& events) {
    Context& c = context();
    const std::lock_guard use(c.use());
    {
        const std::lock_guard lock(mutex_);
        stopping_ = false;
        peers_.clear();
        // Noted before the scan, because the scan may already connect to the meter and abort_io()
        // must be able to cut that short.
        for (const auto& [address, length] : resolve(spec.option("conn")))
            peers_.push_back({address, length});
    }
    SplitSpec split_spec;
    split(spec, split_spec);
    const sr_dev_driver* driver = split_spec.driver;
    c.clear_error();
    const auto with_reason = [&](std::string text) {
        // Checked afresh each time, as the cable may have been pulled since the start; a port
        // problem is told in preference to libsigrok's last error.
        const std::string port = port_problem(spec.option("conn"));
        const std::string reason = port.empty() ? c.last_error() : port;
        return reason.empty() ? text : text + " (" + reason + ")";
    };

    // A port that is missing or closed to this user is told as such, and libsigrok 0.5.2's
    // serial scan, which leaks its port on a failed open, is not asked at all.
    if (const std::string port = port_problem(spec.option("conn")); !port.empty())
        throw MeterError(Fault::NoDevice, where(spec) + " (" + port + ")");
    Scanned scanned{driver,
                    sr_driver_scan(const_cast<sr_dev_driver*>(driver), split_spec.scan.list)};
    if (!scanned.devices)
        throw MeterError(Fault::NoDevice, with_reason(where(spec)));
    auto* sdi = static_cast<sr_dev_inst*>(scanned.devices->data);
    if (sr_dev_open(sdi) != SR_OK)
        throw MeterError(Fault::NoDevice, with_reason(where(spec)));
    // The guards in this function rely on reverse destruction: the session is forgotten, then
    // destroyed, the context popped, the device closed, and last the scanned devices cleared. Keep
    // their order of declaration.
    struct Close {
        sr_dev_inst* sdi;
        ~Close() { sr_dev_close(sdi); }
    } close{sdi};

    // The first analog channel is the meter's display; the others (a demo's logic lines, a
    // second display) are switched off.
    sr_channel* channel = nullptr;
    for (GSList* l = sr_dev_inst_channels_get(sdi); l; l = l->next) {
        auto* ch = static_cast<sr_channel*>(l->data);
        const bool take = !channel && ch->type == SR_CHANNEL_ANALOG;
        if (take)
            channel = ch;
        sr_dev_channel_enable(ch, take);
    }
    if (!channel)
        throw MeterError("the " + spec.driver + " device found has no analog channel");
    // Placed here because sr_config_set needs an open device, and the values should hold before
    // measuring starts.
    for (const Option& option : split_spec.device)
        set_device_option(driver, sdi, channel, option);

    // A session takes its thread's default context when it starts, so this one is pushed
    // beforehand. The tick attached to it below then runs in the session's own loop.
    GMainContext* main_context = g_main_context_new();
    g_main_context_push_thread_default(main_context);
    struct Pop {
        GMainContext* m;
        ~Pop() {
            g_main_context_pop_thread_default(m);
            g_main_context_unref(m);
        }
    } pop{main_context};

    sr_session* session = nullptr;
    if (sr_session_new(c.ctx(), &session) != SR_OK)
        throw MeterError(Fault::Lost, "libsigrok could not open a session");
    struct Destroy {
        sr_session* s;
        ~Destroy() { sr_session_destroy(s); }
    } destroy{session};
    sr_session_dev_add(session, sdi);
    events_ = &events;
    channel_ = channel;
    sr_session_datafeed_callback_add(session, &Link::feed, this);
    if (sr_session_start(session) != SR_OK)
        throw MeterError(Fault::Lost, with_reason("the meter did not start measuring"));
    // Complaints logged while scanning and starting did not stop the run; once cleared, they
    // cannot pass for the reason the stream ended below.
    c.clear_error();
    {
        const std::lock_guard lock(mutex_);
        session_ = session;
        session_stopped_ = false;
        // Catches a stop() made during the scan, when there was no session to stop; the loop below
        // then ends by itself.
        if (stopping_)
            stop_session();
    }
    struct Forget {
        Link* link;
        ~Forget() {
            const std::lock_guard lock(link->mutex_);
            link->session_ = nullptr;
        }
    } forget{this};

    // Where the user said, in the user's words; else where libsigrok found it.
    const char* connid = sr_dev_inst_connid_get(sdi);
    const std::string conn = spec.option("conn");
    events.connected({found_name(sdi, driver), !conn.empty() ? conn : connid ? connid : ""});
    // Fires about every 50 ms whether or not the meter sends, so the caller can notice silence
    // from within this thread.
    GSource* tick = g_timeout_source_new(50);
    g_source_set_callback(
        tick,
        [](gpointer self) -> gboolean {
            static_cast<Link*>(self)->events_->tick();
            return G_SOURCE_CONTINUE;
        },
        this, nullptr);
    g_source_attach(tick, main_context);
    // Blocks until stop_session() or the driver ends the stream. The reason is read afterwards
    // from stopping_ and the last error.
    sr_session_run(session);
    g_source_destroy(tick);
    g_source_unref(tick);

    // Declared after forget, so it is released before forget's destructor locks the same mutex;
    // the other way round the thread would wait for itself.
    const std::lock_guard lock(mutex_);
    if (stopping_)
        return;
    // A driver that lost its meter says so; one that met a reply it could not read (the
    // scpi-dmm driver on a garbled number) ends the stream without a word.
    if (c.last_error().empty())
        throw MeterError(Fault::Garbled, "the meter's reply was no reading");
    throw MeterError(Fault::Lost, with_reason("the meter stopped sending"));
}

} // namespace qor::meter
