// The speaker port shims: what reaches the host and when, the absorbed devices, the parked exit.
#include "host/host.h"
#include "kit/sound.h"
#include "sound/speaker_port.h"

namespace {

using kit::SpeakerCall;

TEST(SpeakerPort, GateTellsTheHostOnlyOnChangeAndTheDivisorEveryTime) {
    kit::sound_memory_clear();
    kit::speaker_log_start();
    kn::spk_hw_set(0x2000, 0);
    kn::spk_gate(true);
    kn::spk_gate(true);             // unchanged: nothing
    kn::spk_pit2_mode();            // nothing to do
    kn::spk_pit2_divisor(0x3000);   // with the gate as it stands
    kn::spk_pit2_divisor(0x3000);   // again, all the same
    kn::spk_gate(false);
    kn::spk_gate(false);
    kn::spk_pit2_divisor(0x0100);
    const std::vector<SpeakerCall> expected = {
        {0x2000, true, false}, {0x3000, true, false}, {0x3000, true, false},
        {0x3000, false, false}, {0x0100, false, false}};
    EXPECT_EQ(kit::speaker_log(), expected);
    kn::host_set_speaker_filter(nullptr);
}

TEST(SpeakerPort, QuicksaveViewSetsBitsSilently) {
    kit::sound_memory_clear();
    kit::speaker_log_start();
    kn::spk_hw_set(0x1234, 0xFF);  // only the two speaker bits are kept
    uint16_t divisor = 0;
    uint8_t bits = 0;
    kn::spk_hw_state(&divisor, &bits);
    EXPECT_EQ(divisor, 0x1234);
    EXPECT_EQ(bits, 3);
    kn::spk_hw_state(nullptr, &bits);
    kn::spk_hw_state(&divisor, nullptr);
    EXPECT_TRUE(kit::speaker_log().empty());
    // The gate is already on as far as the port knows: turning it on again tells nobody.
    kn::spk_gate(true);
    EXPECT_TRUE(kit::speaker_log().empty());
    kn::host_set_speaker_filter(nullptr);
}

TEST(SpeakerPort, AbsentDevicesReadFFAndSwallowWrites) {
    kit::sound_memory_clear();
    kit::speaker_log_start();
    for (uint16_t port : {0x0C0, 0x220, 0x22A, 0x330, 0x331, 0x388}) {
        EXPECT_EQ(kn::no_device_in(port), 0xFF) << port;
        kn::no_device_out(port, 0x12);
    }
    kn::tandy_enable();
    kn::tandy_out(0xC0, 0x9F);
    EXPECT_TRUE(kit::speaker_log().empty());
    kn::host_set_speaker_filter(nullptr);
}

TEST(SpeakerPortDeathTest, ParkedDevicePathEndsTheProgramNamingIt) {
    EXPECT_FATAL(kn::sound_parked("cms_driver_init (CMS.DRV)"),
                 "sound: cms_driver_init \\(CMS\\.DRV\\) is not ported \\(parked device path\\)");
}

}  // namespace
