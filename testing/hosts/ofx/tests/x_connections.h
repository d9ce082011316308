// The X connections this process opens, counted where every xcb connection starts: in
// xcb_connect_to_fd, which xcb_connect and the other ways of connecting end in. The test
// program exports its symbols (ENABLE_EXPORTS), so the call from inside libxcb binds to the
// definition in x_connections.cpp, for the loaded bundle's connections too.
#pragma once

#include <string>

namespace ofxtest {

// How many connections to the X server of `display` (":N") this process has opened so
// far; a connection counts for the server whose socket its descriptor is connected to.
int x_connections_to(const std::string& display);

}  // namespace ofxtest
