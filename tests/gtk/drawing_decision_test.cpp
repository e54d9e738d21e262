// How the web engine draws: from the machine's render nodes, the display and the person's
// override, without starting OpenGL.
#include "platform/gtk/drawing_decision.h"

#include <gtest/gtest.h>

namespace ruvo::gtk {
namespace {

constexpr Drawing accelerated = Drawing::accelerated;
constexpr Drawing unaccelerated = Drawing::unaccelerated;

// Each row gives the render nodes' drivers, the display kind and whether an X server offers DRI3,
// with the decision expected from them.
TEST(DrawingDecision, accelerates_only_where_the_display_reaches_a_graphics_device) {
  struct Case {
    const char* machine;
    MachineFacts facts;
    Drawing expected;
  };
  // On X11 both a real driver and DRI3 are needed: "i915" without DRI3 stays unaccelerated. On
  // Wayland the driver is enough, so the flag is false even in the accelerated row. Virtual
  // drivers and an empty driver name do not count as devices, but "vgem" beside "i915" does not
  // spoil the real one.
  const Case cases[] = {
      {"Xvfb on a machine without a device", {{}, DisplayKind::x11, false}, unaccelerated},
      {"X server with DRI3 on an Intel device", {{"i915"}, DisplayKind::x11, true}, accelerated},
      {"X server with DRI3 on an AMD device", {{"amdgpu"}, DisplayKind::x11, true}, accelerated},
      {"X server with DRI3 but no render node", {{}, DisplayKind::x11, true}, unaccelerated},
      {"Xvfb on a machine with a device", {{"i915"}, DisplayKind::x11, false}, unaccelerated},
      {"Wayland on an NVIDIA device", {{"nvidia"}, DisplayKind::wayland, false}, accelerated},
      {"Wayland without a render node", {{}, DisplayKind::wayland, false}, unaccelerated},
      {"the kernel's virtual GEM device only", {{"vgem"}, DisplayKind::x11, true}, unaccelerated},
      {"the kernel's virtual KMS device only",
       {{"vkms"}, DisplayKind::wayland, false},
       unaccelerated},
      {"a render node without a driver", {{""}, DisplayKind::wayland, false}, unaccelerated},
      {"a virtual device beside a real one",
       {{"vgem", "i915"}, DisplayKind::x11, true},
       accelerated},
      {"another display backend on a device", {{"i915"}, DisplayKind::other, true}, unaccelerated},
  };
  for (const Case& row : cases) {
    EXPECT_EQ(decide_drawing(row.facts, DrawingOverride::none), row.expected) << row.machine;
  }
}

// Each override is paired with a machine that would get the opposite decision by itself, so a pass
// cannot come from the machine's facts.
TEST(DrawingDecision, the_persons_override_wins_over_the_machine) {
  const MachineFacts without_device{{}, DisplayKind::x11, false};
  const MachineFacts with_device{{"i915"}, DisplayKind::wayland, false};
  EXPECT_EQ(decide_drawing(without_device, DrawingOverride::accelerated), accelerated);
  EXPECT_EQ(decide_drawing(with_device, DrawingOverride::unaccelerated), unaccelerated);
}

// The values are passed in as strings, with null for an unset variable, so the test leaves the
// process environment alone.
TEST(DrawingOverride, reads_the_engines_variables_as_the_engine_does) {
  struct Case {
    const char* disable;
    const char* force;
    DrawingOverride expected;
  };
  // "0" counts as unset for either variable. That is why disable "0" with force "1" accelerates,
  // while "1" with "1" does not.
  const Case cases[] = {
      {nullptr, nullptr, DrawingOverride::none},
      {"1", nullptr, DrawingOverride::unaccelerated},
      {nullptr, "1", DrawingOverride::accelerated},
      {"0", nullptr, DrawingOverride::none},
      {nullptr, "0", DrawingOverride::none},
      // Any other value counts as set, an empty one too.
      {"", nullptr, DrawingOverride::unaccelerated},
      {nullptr, "yes", DrawingOverride::accelerated},
      // Disabling wins, as it does inside the engine.
      {"1", "1", DrawingOverride::unaccelerated},
      {"0", "1", DrawingOverride::accelerated},
  };
  // A null value is printed as "(unset)", since a null C string must not be streamed.
  for (const Case& row : cases) {
    EXPECT_EQ(drawing_override(row.disable, row.force), row.expected)
        << "disable=" << (row.disable ? row.disable : "(unset)")
        << " force=" << (row.force ? row.force : "(unset)");
  }
}

}  // namespace
}  // namespace ruvo::gtk
