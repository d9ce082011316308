// For tests that open the toolkit's own windows on a private X server.
#pragma once

#include <vstgui/lib/platform/nativewindow.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace VSTGUI {

// Makes the X11 window system current, connected to `display` (a test server's ":N"; empty
// when the server did not start).
inline ::testing::AssertionResult useX11WindowSystemOn(const std::string& display) {
  if (display.empty()) return ::testing::AssertionFailure() << "Xvfb did not start";
  ::setenv("DISPLAY", display.c_str(), 1);
  setWindowSystem(nullptr);
  if (getWindowSystem() == nullptr)
    return ::testing::AssertionFailure() << "no window system on " << display << ": " << windowSystemFailure();
  return ::testing::AssertionSuccess();
}

}  // namespace VSTGUI
