// How long tests wait for what should come soon. Generous, because the machine may be slow and
// shared; several times longer in the sanitizer build (GATEWAY_TEST_SLOWDOWN), whose instrumented
// code runs several times slower. Time-outs only: no test asserts how fast anything is.
#pragma once

#include <chrono>

namespace testsupport {

#ifdef GATEWAY_TEST_SLOWDOWN
inline constexpr int kSlowdown = GATEWAY_TEST_SLOWDOWN;
#else
inline constexpr int kSlowdown = 1;
#endif

/// The longest a test waits for something that should happen.
inline constexpr std::chrono::milliseconds kPatience = std::chrono::seconds(60) * kSlowdown;

}  // namespace testsupport
