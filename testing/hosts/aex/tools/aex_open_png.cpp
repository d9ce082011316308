// Opens the built After Effects / Premiere Pro bundle's editor on a PNG image, on the user's
// display, through the simulated host: the image is the current frame of one effect
// instance's layer and the host sends the dialog command, as a click on "Open GUI" does, so
// the editor opens with the image as its live preview. When the window is closed, the
// parameters the editor changed are listed and, when an output path is given, the frame is
// rendered and saved there as a PNG. The messages the effect asks the host to show (its
// return message with PF_OutFlag_DISPLAY_ERROR_MESSAGE) go to stderr; when the editor could
// not be opened, the tool ends with status 1.
//
//   aex_open_png IMAGE.png [OUTPUT.png] [--premiere]
//   aex_open_png --help
//
// The host plays After Effects (without a view colour transform, so the preview shows the
// image as it is), or Premiere Pro with --premiere. The bundle is the one of this build, or
// the one named by $TAVRIN_AEX_BUNDLE (the file tavrinpremiereae.so).
#include <aex_sim/host.h>
#include <aex_sim/world.h>

#include <kv1_test_png.h>

#include <algorithm>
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

// The PNG as an 8-bit ARGB frame with straight (not premultiplied) colour.
std::unique_ptr<aex_sim::world> read_png(const std::string& path) {
  const std::optional<kv1::test::argb_image> png = kv1::test::read_png(path);
  if (!png) return nullptr;
  const int w = png->width, h = png->height;
  auto frame = std::make_unique<aex_sim::world>(w, h, false);
  const auto straight = [](std::uint32_t c, std::uint32_t a) {
    return static_cast<A_u_char>(a == 0 ? 0 : std::min<std::uint32_t>(255, (c * 255 + a / 2) / a));
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint32_t px = png->at(x, y);
      const std::uint32_t a = px >> 24;
      PF_Pixel* p = frame->pixel8(x, y);
      p->alpha = static_cast<A_u_char>(a);
      p->red = straight((px >> 16) & 0xff, a);
      p->green = straight((px >> 8) & 0xff, a);
      p->blue = straight(px & 0xff, a);
    }
  return frame;
}

bool write_png(aex_sim::world& frame, const std::string& path) {
  const int w = frame.width(), h = frame.height();
  kv1::test::argb_image out(w, h);
  const auto premultiplied = [](std::uint32_t c, std::uint32_t a) { return (c * a + 127) / 255; };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const PF_Pixel* p = frame.pixel8(x, y);
      out.at(x, y) = std::uint32_t{p->alpha} << 24 | premultiplied(p->red, p->alpha) << 16 |
                     premultiplied(p->green, p->alpha) << 8 | premultiplied(p->blue, p->alpha);
    }
  return kv1::test::write_png(out, path);
}

// A parameter's value as text; empty for kinds without one (buttons, groups).
std::string value_text(const PF_ParamDef& def) {
  char text[64] = "";
  switch (def.param_type) {
    case PF_Param_FLOAT_SLIDER:
      std::snprintf(text, sizeof text, "%g", def.u.fs_d.value);
      break;
    case PF_Param_SLIDER:
      std::snprintf(text, sizeof text, "%d", static_cast<int>(def.u.sd.value));
      break;
    case PF_Param_CHECKBOX:
      std::snprintf(text, sizeof text, "%s", def.u.bd.value ? "on" : "off");
      break;
    case PF_Param_POPUP:
      std::snprintf(text, sizeof text, "item %d", static_cast<int>(def.u.pd.value));
      break;
    case PF_Param_COLOR:
      std::snprintf(text, sizeof text, "%d %d %d %d", def.u.cd.value.alpha, def.u.cd.value.red,
                    def.u.cd.value.green, def.u.cd.value.blue);
      break;
    default:
      break;
  }
  return text;
}

std::vector<std::string> values(aex_sim::host& h, int instance) {
  std::vector<std::string> all;
  for (int i = 1; i < h.param_count(); ++i) all.push_back(value_text(h.param(instance, i)));
  return all;
}

void usage(std::FILE* to, const char* program) {
  std::fprintf(to,
               "usage: %s IMAGE.png [OUTPUT.png] [--premiere]\n"
               "Opens the editor of the After Effects / Premiere Pro bundle on IMAGE.png, on the X\n"
               "display $DISPLAY, as a click on \"Open GUI\" does in After Effects (with --premiere:\n"
               "Premiere Pro's set-up command). When its window is closed, lists the parameters the\n"
               "editor changed and, with OUTPUT.png, renders the frame and saves it there.\n"
               "The messages the effect asks the host to show are printed on stderr; the status is 1\n"
               "when the editor did not open.\n"
               "The bundle: $TAVRIN_AEX_BUNDLE (a tavrinpremiereae.so file), else\n"
               "  %s\n",
               program, TAVRIN_AEX_BUNDLE);
}

// The message the effect asked the host to show after its last command, on stderr; true
// when there was one.
bool print_message(const aex_sim::host& h) {
  const PF_OutData& out = h.last_out();
  if ((out.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE) == 0) return false;
  std::fprintf(stderr, "%.*s\n", static_cast<int>(strnlen(out.return_msg, sizeof out.return_msg)),
               out.return_msg);
  return true;
}

int run(int argc, char** argv) {
  std::vector<std::string> paths;
  bool premiere = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      usage(stdout, argv[0]);
      return 0;
    }
    if (std::strcmp(argv[i], "--premiere") == 0) {
      premiere = true;
    } else if (argv[i][0] == '-') {
      usage(stderr, argv[0]);
      return 2;
    } else {
      paths.push_back(argv[i]);
    }
  }
  if (paths.empty() || paths.size() > 2) {
    usage(stderr, argv[0]);
    return 2;
  }
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') {
    std::fprintf(stderr, "no display: set DISPLAY to the X display to open the editor on\n");
    return 1;
  }
  const char* named = std::getenv("TAVRIN_AEX_BUNDLE");
  const std::string bundle = named ? named : TAVRIN_AEX_BUNDLE;
  auto source = read_png(paths[0]);
  if (!source) {
    std::fprintf(stderr, "%s: not a readable PNG image\n", paths[0].c_str());
    return 1;
  }

  using aex_sim::host_mode;
  aex_sim::host h(bundle, premiere ? host_mode::premiere : host_mode::after_effects);
  PF_Err err = h.global_setup();
  print_message(h);
  if (err == PF_Err_NONE) {
    err = h.params_setup();
    print_message(h);
  }
  if (err != PF_Err_NONE) {
    std::fprintf(stderr, "the plug-in did not load\n");
    return 1;
  }
  h.set_view_has_transform(false);
  const int instance = h.new_instance(&err);
  print_message(h);
  if (err != PF_Err_NONE) {
    std::fprintf(stderr, "the plug-in did not create an instance\n");
    return 1;
  }
  h.set_current_frame(instance, source.get());

  std::printf("Opening the editor on %s (%d x %d) in the %s stand-in; close its window to finish.\n",
              paths[0].c_str(), static_cast<int>(source->width()), static_cast<int>(source->height()),
              premiere ? "Premiere Pro" : "After Effects");
  const std::vector<std::string> before = values(h, instance);
  const PF_Err dialog = h.do_dialog(instance);
  // The effect shows why no editor opened through the host's error message.
  const bool no_editor = print_message(h);
  const std::vector<std::string> after = values(h, instance);
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (after[i] != before[i])
      std::printf("  %s = %s\n", h.described()[i].name.c_str(), after[i].c_str());
  }
  if (dialog != PF_Err_NONE) std::fprintf(stderr, "the dialog command ended with error %d\n", dialog);
  int result = dialog == PF_Err_NONE && !no_editor ? 0 : 1;
  if (paths.size() == 2) {
    aex_sim::world output(source->width(), source->height(), false);
    if (h.render(instance, *source, output) != PF_Err_NONE || !write_png(output, paths[1])) {
      std::fprintf(stderr, "%s: the rendered frame could not be written\n", paths[1].c_str());
      result = 1;
    } else {
      std::printf("Rendered frame written to %s\n", paths[1].c_str());
    }
  }
  h.set_current_frame(instance, nullptr);
  h.setdown(instance);
  print_message(h);
  h.global_setdown();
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
