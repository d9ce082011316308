// A private X server for tests: Xvfb on a display number reserved for this test process, so
// tests need no X server of the machine and never talk to another test's server.
//
// Display numbers come from reserve_display_number(): a number is handed out at most once
// per process and stays reserved until the process ends. A test that stops its server and
// then watches its clients lose the display therefore never meets a new server that another
// test process started on the same number.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace kv1::test {

// The range private servers are started in: far above the numbers desktops, xvfb-run and
// servers that pick the lowest free number use.
inline constexpr int first_test_display = 1000;
inline constexpr int test_display_count = 30000;

// A display number in the range above that no X server uses now (no /tmp/.X<n>-lock, no
// /tmp/.X11-unix/X<n>), that no other process holds a reservation for, and that this process
// was never given before. The reservation is an flock on /tmp/.kv1-display-<n>.lock, held
// until the process ends. Nothing when the range is used up.
std::optional<int> reserve_display_number();

// Who a server lets in.
enum class xvfb_access {
  local_clients,   // every client of this machine
  cookie_holders,  // only clients that show the server's cookie: the others are refused
};

class xvfb_server {
 public:
  // Starts "Xvfb :<n> -screen 0 <geometry>" on a reserved number and waits up to 20 s for it
  // to accept clients (-displayfd reports readiness). A number Xvfb refuses is not retried;
  // the next reserved one is. For cookie_holders the server gets a new random
  // MIT-MAGIC-COOKIE-1 in an authority file of its own (-auth), which turns on its access
  // control.
  explicit xvfb_server(const std::string& geometry = "1280x800x24",
                       xvfb_access access = xvfb_access::local_clients);
  // Stops the server and waits for it. Its number stays reserved.
  ~xvfb_server();
  xvfb_server(const xvfb_server&) = delete;
  xvfb_server& operator=(const xvfb_server&) = delete;

  bool running() const { return !display_.empty(); }
  // ":N", empty when the server did not start.
  const std::string& display() const { return display_; }
  // For cookie_holders: the authority file with the server's cookie, for a client that may
  // connect (its XAUTHORITY); empty otherwise. Removed with the server.
  const std::string& authority() const { return authority_; }

 private:
  bool start(int number, const std::string& geometry);
  bool write_authority();

  pid_t pid_ = -1;
  std::string display_;
  std::string authority_folder_;
  std::string authority_;
};

}  // namespace kv1::test
