// The virtual clock installed under the host by tests.
#include "kit/virtual_clock.h"

#include "host/host.h"

namespace kit {

namespace {
uint64_t g_now = 0;
uint64_t g_slept = 0;
int g_sleeps = 0;
void (*g_hook)(uint64_t) = nullptr;

uint64_t virtual_now() { return g_now; }
void virtual_sleep(uint64_t ns) {
    g_now += ns;
    g_slept += ns;
    ++g_sleeps;
    if (g_hook) g_hook(g_now);
}
}  // namespace

VirtualClock::VirtualClock(uint64_t start_ns) {
    g_now = start_ns;
    g_slept = 0;
    g_sleeps = 0;
    g_hook = nullptr;
    kn::host_set_clock({virtual_now, virtual_sleep});
}

VirtualClock::~VirtualClock() {
    g_hook = nullptr;
    kn::host_set_clock({nullptr, nullptr});
}

uint64_t VirtualClock::now() const { return g_now; }
void VirtualClock::set(uint64_t ns) { g_now = ns; }
void VirtualClock::advance(uint64_t ns) { g_now += ns; }
uint64_t VirtualClock::slept() const { return g_slept; }
int VirtualClock::sleeps() const { return g_sleeps; }
void VirtualClock::on_sleep(void (*hook)(uint64_t now)) { g_hook = hook; }

}  // namespace kit
