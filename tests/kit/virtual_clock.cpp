// The virtual clock installed under the host by tests: the host's own, with the kit's counts.
#include "kit/virtual_clock.h"

#include "host/host.h"

namespace kit {

namespace {
uint64_t g_slept = 0;
int g_sleeps = 0;
void (*g_hook)(uint64_t) = nullptr;

void count_sleep(uint64_t slept_ns, uint64_t now_ns) {
    g_slept += slept_ns;
    ++g_sleeps;
    if (g_hook) g_hook(now_ns);
}
}  // namespace

VirtualClock::VirtualClock(uint64_t start_ns) {
    g_slept = 0;
    g_sleeps = 0;
    g_hook = nullptr;
    kn::host_virtual_set(start_ns);
    kn::host_set_virtual_sleep_hook(count_sleep);
    kn::host_set_clock(kn::host_virtual_clock());
    // The host's tick schedule, retrace and frame pacing were counted on the clock before: they
    // start again at this clock's time.
    kn::host_reset_clock();
}

VirtualClock::~VirtualClock() {
    g_hook = nullptr;
    kn::host_set_virtual_sleep_hook(nullptr);
    kn::host_set_clock({nullptr, nullptr});
    // Nothing counted in virtual time stays behind: on the platform's clock a tick due at a
    // virtual time far ahead of it would not come for as long, and a wait for it would hang.
    kn::host_reset_clock();
}

uint64_t VirtualClock::now() const { return kn::host_virtual_clock().now_ns(); }
void VirtualClock::set(uint64_t ns) { kn::host_virtual_set(ns); }
void VirtualClock::advance(uint64_t ns) { kn::host_virtual_set(now() + ns); }
uint64_t VirtualClock::slept() const { return g_slept; }
int VirtualClock::sleeps() const { return g_sleeps; }
void VirtualClock::on_sleep(void (*hook)(uint64_t now)) { g_hook = hook; }

}  // namespace kit
