// Opens the built OFX bundle's editor on a PNG image, on the user's display, through the
// simulated OFX host: the image is the source frame of one effect instance, "Open GUI" is
// pressed and a frame rendered, so the editor opens with the image as its live preview.
// When the window is closed, the parameters the editor wrote back are listed and, when an
// output path is given, the frame is rendered once more and saved there as a PNG. The
// messages the plug-in posts to the host (its message suite) go to stderr; when it reports
// that the editor could not be opened, the tool ends with status 1.
//
//   ofx_open_png IMAGE.png [OUTPUT.png]
//   ofx_open_png --help
//
// The bundle is the one of this build, or the one named by $TAVRINOFX_BUNDLE (the folder
// tavrinofx.ofx.bundle).
#include <ofxtest/bundle.h>
#include <ofxtest/host.h>

#include <kv1_test_png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// The PNG as a float RGBA frame, its first row in memory the bottom row of the picture.
std::shared_ptr<ofxtest::image_spec> read_png(const std::string& path) {
  const std::optional<kv1::test::argb_image> png = kv1::test::read_png(path);
  if (!png) return nullptr;
  const int w = png->width, h = png->height;
  auto frame = ofxtest::make_image(32, {0, 0, w, h});
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint32_t px = png->at(x, y);
      const double a = (px >> 24) / 255.0;
      const double un = a > 0 ? 1.0 / a : 0.0;  // cairo's pixels are premultiplied
      const int row = h - 1 - y;
      frame->set_channel(x, row, 0, std::min(1.0, ((px >> 16) & 0xff) / 255.0 * un));
      frame->set_channel(x, row, 1, std::min(1.0, ((px >> 8) & 0xff) / 255.0 * un));
      frame->set_channel(x, row, 2, std::min(1.0, (px & 0xff) / 255.0 * un));
      frame->set_channel(x, row, 3, a);
    }
  return frame;
}

bool write_png(ofxtest::image_spec& frame, const std::string& path) {
  const int w = frame.width(), h = frame.height();
  kv1::test::argb_image out(w, h);
  const auto byte = [](double v) {
    return static_cast<std::uint32_t>(std::lround(std::clamp(std::isnan(v) ? 0.0 : v, 0.0, 1.0) * 255.0));
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int row = h - 1 - y;
      const double a = std::clamp(frame.channel(x, row, 3), 0.0, 1.0);
      out.at(x, y) = byte(a) << 24 | byte(frame.channel(x, row, 0) * a) << 16 |
                     byte(frame.channel(x, row, 1) * a) << 8 | byte(frame.channel(x, row, 2) * a);
    }
  return kv1::test::write_png(out, path);
}

void usage(std::FILE* to, const char* program) {
  std::fprintf(to,
               "usage: %s IMAGE.png [OUTPUT.png]\n"
               "Opens the editor of the OFX bundle on IMAGE.png, on the X display $DISPLAY, as after a\n"
               "click on \"Open GUI\" in a host. When its window is closed, lists the parameters the\n"
               "editor wrote back and, with OUTPUT.png, renders the frame again and saves it there.\n"
               "The plug-in's messages to the host are printed on stderr; the status is 1 when the\n"
               "editor did not open.\n"
               "The bundle: $TAVRINOFX_BUNDLE (a tavrinofx.ofx.bundle folder), else\n"
               "  %s\n",
               program, TAVRINOFX_BUNDLE_DIR);
}

// Prints the messages the plug-in has posted since the last call; true when one of them is
// an error.
bool print_messages(const ofxtest::host& h, std::size_t& printed) {
  const std::vector<std::string> all = h.messages();
  bool error = false;
  for (; printed < all.size(); ++printed) {
    std::fprintf(stderr, "%s\n", all[printed].c_str());
    if (all[printed].rfind(kOfxMessageError, 0) == 0) error = true;
  }
  return error;
}

int run(int argc, char** argv) {
  std::vector<const char*> paths;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      usage(stdout, argv[0]);
      return 0;
    }
    // The tool knows no other option: one anywhere is refused, never taken for a file name.
    if (argv[i][0] == '-') {
      usage(stderr, argv[0]);
      return 2;
    }
    paths.push_back(argv[i]);
  }
  if (paths.empty() || paths.size() > 2) {
    usage(stderr, argv[0]);
    return 2;
  }
  const char* const image_path = paths[0];
  const char* const output_path = paths.size() == 2 ? paths[1] : nullptr;
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') {
    std::fprintf(stderr, "no display: set DISPLAY to the X display to open the editor on\n");
    return 1;
  }
  const char* named = std::getenv("TAVRINOFX_BUNDLE");
  const std::string bundle_dir = named ? named : TAVRINOFX_BUNDLE_DIR;
  auto source = read_png(image_path);
  if (!source) {
    std::fprintf(stderr, "%s: not a readable PNG image\n", image_path);
    return 1;
  }

  ofxtest::host h;
  std::size_t printed = 0;
  // Loaded where it lies, so that the editor finds its artwork in the bundle.
  ofxtest::plugin_bundle bundle(bundle_dir, false);
  ofxtest::plugin_driver plugin(h, bundle.get_plugin(0));
  auto descriptor = h.make_descriptor();
  if (plugin.load_and_describe(*descriptor) != kOfxStatOK) {
    print_messages(h, printed);
    std::fprintf(stderr, "the plug-in did not load\n");
    return 1;
  }
  auto instance = h.make_instance(*descriptor);
  if (plugin.create(*instance) != kOfxStatOK) {
    print_messages(h, printed);
    std::fprintf(stderr, "the plug-in did not create an instance\n");
    return 1;
  }
  print_messages(h, printed);
  const OfxRectI bounds = source->bounds;
  instance->find_clip("Source")->pixels = source;
  auto output = ofxtest::make_image(32, bounds);
  instance->find_clip("Output")->pixels = output;

  std::printf("Opening the editor on %s (%d x %d); close its window to finish.\n", image_path, bounds.x2,
              bounds.y2);
  plugin.instance_changed(*instance, "Open GUI");
  const OfxStatus status = plugin.render(*instance, 0.0, bounds);
  for (const auto& w : h.writes()) {
    if (w.name == "binaryStateParam") {
      std::printf("  %s: %zu characters\n", w.name.c_str(), w.text.size());
      continue;
    }
    std::printf("  %s =", w.name.c_str());
    for (double v : w.values) std::printf(" %g", v);
    std::printf("\n");
  }
  // The plug-in tells the host why no editor opened with an error message.
  const bool no_editor = print_messages(h, printed);
  if (status != kOfxStatOK) std::fprintf(stderr, "the render ended with status %d\n", status);
  int result = status == kOfxStatOK && !no_editor ? 0 : 1;
  if (output_path != nullptr) {
    const OfxStatus again = plugin.render(*instance, 1.0, bounds);
    print_messages(h, printed);
    if (again != kOfxStatOK || !write_png(*output, output_path)) {
      std::fprintf(stderr, "%s: the rendered frame could not be written\n", output_path);
      result = 1;
    } else {
      std::printf("Rendered frame written to %s\n", output_path);
    }
  }
  plugin.destroy(*instance);
  print_messages(h, printed);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
