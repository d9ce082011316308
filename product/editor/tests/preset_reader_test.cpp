// Reading preset files with bounds: nesting, numbers beyond a float, files replaced while
// they are opened. Every refusal leaves the component as it was.
#include <kv1/component.h>
#include <kv1/host.h>
#include <kv1/parameter.h>
#include <kv1/preset_manager.h>
#include <kv1/preset_reader.h>

#include "preset_test_support.h"

#include <gtest/gtest.h>
#include <kv1_test_env.h>
#include <kv1_test_files.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace kv1 {
namespace {

using test::names_file;
using test::write_text;

class two_parameters : public ccomponent_v1 {
 public:
  void init_component() override {
    const std::weak_ptr<icomponent_v1> self = weak_from_this();
    parameters.push_back(std::make_shared<cparameter_continuous_v1>(self, "Gain", -2.f, 150.f, 0.5f));
    parameters.push_back(
        std::make_shared<cparameter_color_v1>(self, "Tint", param_argb{1.f, 0.5f, 0.25f, 0.125f}));
  }
};

struct fixture {
  test::temp_folder dir;
  std::shared_ptr<two_parameters> component = std::make_shared<two_parameters>();
  std::shared_ptr<chost_v1> host = std::make_shared<chost_v1>(component);
  preset_manager manager{component};
  std::string good;

  fixture() {
    component->initialize(host);
    good = manager.preset_text();
  }
  ~fixture() { component->terminate(); }

  // The valid preset with one text replaced.
  std::string with(const std::string& from, const std::string& to) const {
    std::string t = good;
    const auto at = t.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) t.replace(at, from.size(), to);
    return t;
  }
  std::string file(const std::string& text) const {
    const std::string path = dir.path() + "/preset.json";
    write_text(path, text);
    return path;
  }
  float gain() const { return component->get_parameter(0)->get_param_value().value.f; }
  param_argb tint() const { return component->get_parameter(1)->get_param_value().value.c; }
};

std::string nested(int depth) { return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']'); }

// Depth counts the root object: a member holding n nested arrays is n + 1 levels deep.
TEST(PresetReader, NestingIsBoundedAndRefusedWhereItBegins) {
  fixture f;
  std::string error;
  const std::string member = "{\n\t\"extra\":";
  const std::string at_limit = f.with("{\n", member + nested(max_preset_depth - 1) + ",\n");
  EXPECT_TRUE(f.manager.load_preset(f.file(at_limit), error)) << error;

  const std::string one_deeper = f.with("{\n", member + nested(max_preset_depth) + ",\n");
  error.clear();
  EXPECT_FALSE(f.manager.load_preset(f.file(one_deeper), error));
  EXPECT_NE(error.find("nested deeper than 32 levels at byte " +
                       std::to_string(member.size() + max_preset_depth - 1)),
            std::string::npos)
      << error;
  EXPECT_TRUE(names_file(error, f.dir.path() + "/preset.json")) << error;

  // Millions of levels under the size limit: refused at the same byte, before the rest is read.
  const std::string hostile = "{\"x\":" + std::string(max_preset_file_size - 16, '[');
  error.clear();
  EXPECT_FALSE(f.manager.load_preset(f.file(hostile), error));
  EXPECT_NE(error.find("nested deeper than 32 levels at byte " + std::to_string(5 + max_preset_depth - 1)),
            std::string::npos)
      << error;
  std::string reason;
  EXPECT_FALSE(f.manager.is_preset_rejected(f.file(hostile), reason));
}

// A float parameter's value beyond the range of a float makes the preset damaged: refused
// whole, nothing changed. Values inside the range are clamped by the parameter as always,
// and every number is converted exactly.
TEST(PresetReader, NumbersBeyondAFloatAreDamageAndTheRestIsExact) {
  struct refused_case {
    const char* what;
    std::string from, to;
  };
  const refused_case refused[] = {
      {"continuous above", "\"param_value\":0.500000", "\"param_value\":1e39"},
      {"continuous below", "\"param_value\":0.500000", "\"param_value\":-3.5e38"},
      {"continuous as a long whole number", "\"param_value\":0.500000",
       "\"param_value\":1000000000000000000000000000000000000000"},
      {"colour channel", "[1.000000, 0.500000, 0.250000, 0.125000]", "[1.000000, 1e300, 0.250000, 0.125000]"},
      {"beyond a double", "\"param_value\":0.500000", "\"param_value\":1e400"},
  };
  for (const refused_case& r : refused) {
    fixture f;
    const std::string path = f.file(f.with(r.from, r.to));
    const auto state = f.component->get_state();
    std::string error;
    EXPECT_FALSE(f.manager.load_preset(path, error)) << r.what;
    EXPECT_TRUE(names_file(error, path)) << r.what << ": " << error;
    EXPECT_EQ(f.component->get_state(), state) << r.what;
  }

  struct accepted_case {
    const char* what;
    std::string value;
    float gain;
  };
  const accepted_case accepted[] = {
      {"largest float, clamped", "3.4028234e38", 150.f},
      {"lowest float, clamped", "-3.4028234e38", -2.f},
      {"zero with a large exponent", "0e+60", 0.f},
      {"negative zero", "-0", 0.f},
      {"whole number", "7", 7.f},
      {"64-bit whole number, clamped", "18446744073709551615", 150.f},
      {"a tenth", "0.1", 0.1f},
      {"a third as written", "0.333333", 0.333333f},
      {"tiny", "1e-30", 1e-30f},
  };
  for (const accepted_case& a : accepted) {
    fixture f;
    const std::string path = f.file(f.with("\"param_value\":0.500000", "\"param_value\":" + a.value));
    // The state block is what restores the parameters last; without it the file's values show.
    std::string text = test::read_text(path);
    std::string error;
    checked_preset checked;
    ASSERT_TRUE(check_preset(text, "preset.json", *f.component, checked, error)) << a.what << ": " << error;
    ASSERT_EQ(checked.elements.size(), 2u) << a.what;
    ASSERT_TRUE(checked.elements[0].value.has_value()) << a.what;
    param_value pv = f.component->get_parameter(0)->get_param_value();
    pv.value = *checked.elements[0].value;
    f.component->get_parameter(0)->set_param_value(pv, false);
    EXPECT_EQ(f.gain(), a.gain) << a.what;
  }
}

TEST(PresetReader, ColourChannelsAreTakenInOrder) {
  fixture f;
  const std::string text = f.with("[1.000000, 0.500000, 0.250000, 0.125000]", "[0.75, 1e-3, 2, -1E+0]");
  checked_preset checked;
  std::string error;
  ASSERT_TRUE(check_preset(text, "preset.json", *f.component, checked, error)) << error;
  ASSERT_EQ(checked.elements.size(), 2u);
  ASSERT_TRUE(checked.elements[1].value.has_value());
  const param_argb c = checked.elements[1].value->c;
  EXPECT_EQ(c.a, 0.75f);
  EXPECT_EQ(c.r, 1e-3f);
  EXPECT_EQ(c.g, 2.f);
  EXPECT_EQ(c.b, -1.f);
}

// Checking a text alone names the file it came from as the file's own reading does.
TEST(PresetReader, RefusalsOfATextNameItsFile) {
  fixture f;
  std::string error;
  checked_preset checked;
  EXPECT_FALSE(check_preset(f.with("\"parameter_count\":2", "\"parameter_count\":0"), "Look.json", *f.component,
                            checked, error));
  EXPECT_NE(error.find("\"parameter_count\" is missing"), std::string::npos) << error;
  EXPECT_TRUE(names_file(error, "Look.json")) << error;
  std::vector<u8> bytes;
  error.clear();
  EXPECT_FALSE(preset_state_bytes("{}", "Empty.json", bytes, error));
  EXPECT_NE(error.find("\"plugin_state_size\" is missing"), std::string::npos) << error;
  EXPECT_TRUE(names_file(error, "Empty.json")) << error;
}

// The file is opened without waiting and the opened file is checked: a FIFO that replaces the
// preset between the check of the path and the opening is refused, never waited on. Another
// thread swaps a regular file and a FIFO at the path as fast as it can; a watchdog releases a
// reader stuck on the FIFO (by opening its other end) and records that it was stuck.
TEST(PresetReader, FileSwappedForAFifoIsNeverWaitedOn) {
  test::temp_folder dir;
  const std::string path = dir.path() + "/Swapped.json";
  const std::string fifo = dir.path() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  write_text(path, "{}");

  std::atomic<bool> stop{false};
  std::atomic<bool> stuck{false};
  std::atomic<int> calls{0};
  const std::string regular = dir.path() + "/regular";
  write_text(regular, "{}");
  std::thread swapper([&] {
    const std::string next = dir.path() + "/next";
    for (int n = 0; !stop; ++n) {
      ::unlink(next.c_str());
      if (::link(n % 2 == 0 ? fifo.c_str() : regular.c_str(), next.c_str()) == 0)
        ::rename(next.c_str(), path.c_str());
    }
  });
  std::thread watchdog([&] {
    int seen = -1;
    while (!stop) {
      for (int i = 0; i < 50 && !stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (stop) break;
      const int now = calls.load();
      if (now == seen) {
        stuck = true;
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
      }
      seen = now;
    }
  });
  // Until the swapper has put the FIFO in place often enough (each read is quick unless it
  // waits), with a bound for a machine on which the other thread hardly runs.
  int refused_fifo = 0;
  for (int i = 0; i < 400000 && !stuck && (i < 20000 || refused_fifo < 50); ++i) {
    std::string error;
    if (!read_preset_file(path, error) && error.find("not a regular file") != std::string::npos) ++refused_fifo;
    ++calls;
  }
  stop = true;
  swapper.join();
  watchdog.join();
  EXPECT_FALSE(stuck) << "a read waited on the FIFO";
  EXPECT_GT(refused_fifo, 0);
}

TEST(PresetReader, OnlyRegularFilesWithinTheBoundAreRead) {
  test::temp_folder dir;
  std::string error;
  EXPECT_FALSE(read_preset_file(dir.path(), error));
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  EXPECT_TRUE(names_file(error, dir.path())) << error;
  const std::string big = dir.path() + "/big.json";
  {
    const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(max_preset_file_size) + 1), 0);
    ::close(fd);
  }
  error.clear();
  EXPECT_FALSE(read_preset_file(big, error));
  EXPECT_NE(error.find("larger than"), std::string::npos) << error;
  EXPECT_TRUE(names_file(error, big)) << error;
  const std::string fits = dir.path() + "/fits.json";
  write_text(fits, "{}");
  const auto text = read_preset_file(fits, error);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "{}");
  error.clear();
  EXPECT_FALSE(read_preset_file(dir.path() + "/missing.json", error));
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
  EXPECT_TRUE(names_file(error, dir.path() + "/missing.json")) << error;
}

}  // namespace
}  // namespace kv1
