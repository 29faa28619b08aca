// The scene capture on a synthetic mission machine: memory left as found, the probes' screen map
// per view copy, the gun frame, full-size object sprites, the far world with its sharing and
// structures, far objects and the far-sprite cache.
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "enhanced/scene.h"
#include "game/stations.h"
#include "kit/capture.h"
#include "kit/kit.h"
#include "kit/sprites.h"
#include "kit/terrain.h"
#include "kit/virtual_clock.h"
#include "machine/addresses.h"
#include "machine/memory.h"

namespace {

std::vector<uint8_t> memory_copy() { return std::vector<uint8_t>(kn::mem, kn::mem + kn::MEM_SIZE); }

// The first differing address, for a readable failure.
std::string memory_diff(const std::vector<uint8_t>& before) {
    for (uint32_t a = 0; a < kn::MEM_SIZE; ++a)
        if (kn::mem[a] != before[a]) return "first change at linear " + std::to_string(a);
    return "";
}

std::vector<uint8_t> screen() { return std::vector<uint8_t>(kn::mem + 0xA0000, kn::mem + 0xA0000 + 64000); }

class SceneCapture : public ::testing::Test {
protected:
    void SetUp() override {
        kn::scene_capture_reset();
        a_ = std::make_unique<kn::Scene>();
        b_ = std::make_unique<kn::Scene>();
    }
    void TearDown() override { kn::scene_capture_reset(); }
    // The machine at a station with one frame drawn.
    kit::GfxPages machine(uint16_t station = 1, uint8_t chase = 0) {
        const kit::GfxPages pages = kit::capture_machine(station, chase);
        kit::capture_move(0);
        kit::capture_frame();
        return pages;
    }
    kit::VirtualClock clock_;
    std::unique_ptr<kn::Scene> a_, b_;
};

// ---- Memory, serial, time, the copies.

TEST_F(SceneCapture, LeavesMemoryAsItFoundItAndCopiesTheFrame) {
    struct Case {
        uint16_t station;
        uint8_t chase;
        int radius;
    };
    const Case cases[] = {{1, 0, 5}, {2, 0, 5}, {3, 0, 0}, {4, 0, 5}, {2, 1, 5}};
    uint32_t serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "station " << c.station << " chase " << int(c.chase));
        const kit::GfxPages pages = machine(c.station, c.chase);
        clock_.advance(1000);
        const auto before = memory_copy();
        kn::scene_capture(*a_, c.radius, nullptr);
        EXPECT_EQ(memory_diff(before), "");
        EXPECT_TRUE(a_->valid);
        EXPECT_EQ(a_->serial, ++serial);
        EXPECT_EQ(a_->time, clock_.now());
        EXPECT_EQ(std::memcmp(a_->ds, kn::mem + kn::DS_BASE, 65536), 0);
        for (int r = 0; r < 64; ++r)
            for (int c2 = 0; c2 < 256; ++c2)
                ASSERT_EQ(a_->view[r][c2], kn::mem[kn::linear(pages.seg[1], static_cast<uint16_t>(320 * (64 + r) + 40 + c2))])
                    << r << "," << c2;
        EXPECT_EQ(a_->far != nullptr, c.radius > 1);
    }
}

// A run that captures every frame (with the far world, two scenes taking turns as the frame hook
// swaps them) draws the same screens as a run that never captures: no state outside kn::mem
// carries a capture into the game's next frame.
TEST_F(SceneCapture, ARunCapturingEveryFrameDrawsWhatARunWithoutCapturesDraws) {
    constexpr int FRAMES = 100;
    std::vector<std::vector<uint8_t>> plain;
    kit::capture_machine(1, 0);
    for (int n = 0; n < FRAMES; ++n) {
        kit::capture_move(n);
        kit::capture_frame();
        plain.push_back(screen());
    }
    kit::capture_machine(1, 0);
    kn::Scene* current = a_.get();
    kn::Scene* previous = b_.get();
    int shared = 0;
    for (int n = 0; n < FRAMES; ++n) {
        kit::capture_move(n);
        kit::capture_frame();
        std::swap(current, previous);
        const auto before = memory_copy();
        kn::scene_capture(*current, 5, previous);
        ASSERT_EQ(memory_diff(before), "") << "frame " << n;
        if (previous->far && current->far == previous->far) ++shared;
        ASSERT_EQ(screen(), plain[n]) << "frame " << n;
    }
    // The boat crosses into the next cell once during the run: every other capture shares.
    EXPECT_EQ(shared, FRAMES - 2);
}

}  // namespace
