// A working state of the editor as a colourist would have it: four looks loaded into the
// first four slots (one with a long file name), the slots' intensities, modes and switches
// set, the master and skin-tone controls moved, and a preview frame (a small landscape over
// a colour checker and a grey ramp) rendered through the mixed table the way the host
// adapters do it.
#pragma once

#include <kv1/image.h>
#include <kv1/parameter.h>
#include <kv1/tavrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kv1::test {

using look = std::function<std::array<double, 3>(double r, double g, double b)>;

// Writes a 17-point ".cube" of the look.
inline std::string write_look(const std::string& path, const look& f) {
  std::ofstream out(path);
  out << "TITLE \"look\"\nLUT_3D_SIZE 17\n";
  for (int b = 0; b < 17; ++b)
    for (int g = 0; g < 17; ++g)
      for (int r = 0; r < 17; ++r) {
        const auto c = f(r / 16.0, g / 16.0, b / 16.0);
        for (int i = 0; i < 3; ++i)
          out << std::clamp(c[static_cast<std::size_t>(i)], 0.0, 1.0) << (i < 2 ? ' ' : '\n');
      }
  return path;
}

inline double s_curve(double x, double k) { return x + k * x * (1 - x) * (x - 0.5) * 2; }
inline double luma(double r, double g, double b) { return 0.2126 * r + 0.7152 * g + 0.0722 * b; }

// The four looks, by file name.
inline std::vector<std::string> write_looks(const std::string& folder) {
  return {
      write_look(folder + "/Warm Film Print.cube",
                 [](double r, double g, double b) {
                   return std::array<double, 3>{s_curve(r, 0.6) * 1.05 + 0.02, s_curve(g, 0.6),
                                                s_curve(b, 0.6) * 0.88};
                 }),
      write_look(folder + "/Teal & Orange.cube",
                 [](double r, double g, double b) {
                   const double y = luma(r, g, b);
                   return std::array<double, 3>{r + 0.12 * (y - 0.35), g + 0.02, b - 0.14 * (y - 0.45)};
                 }),
      write_look(folder + "/ARRI LogC3 to Rec709 - Film Emulation v2 (final grade).cube",
                 [](double r, double g, double b) {
                   return std::array<double, 3>{std::pow(r, 0.9), std::pow(g, 0.95), std::pow(b, 1.05)};
                 }),
      write_look(folder + "/Bleach Bypass.cube",
                 [](double r, double g, double b) {
                   const double y = luma(r, g, b);
                   return std::array<double, 3>{s_curve(0.4 * r + 0.6 * y, 0.8),
                                                s_curve(0.4 * g + 0.6 * y, 0.8),
                                                s_curve(0.4 * b + 0.6 * y, 0.8)};
                 }),
  };
}

inline void set_param(tavrin& c, const std::string& name, double v) {
  auto p = c.get_parameter(name);
  if (auto f = std::dynamic_pointer_cast<cparameter_continuous_v1>(p))
    f->set_value(static_cast<float>(v), true);
  if (auto i = std::dynamic_pointer_cast<cparameter_integral_v1>(p)) i->set_value(static_cast<int>(v), true);
  if (auto b = std::dynamic_pointer_cast<cparameter_boolean_v1>(p)) b->set_value(v != 0, true);
}

// A parameter's value as a number: a switch reads 0 or 1, a choice its index.
inline float param_number(tavrin& c, const std::string& name) {
  const param_value pv = c.get_parameter(name)->get_param_value();
  switch (pv.type) {
    case param_type::continuous:
      return pv.value.f;
    case param_type::integral:
      return static_cast<float>(pv.value.i);
    default:
      return stored_bool(pv.value) ? 1.f : 0.f;
  }
}

// Loads the looks and sets the controls; the fifth slot stays empty.
inline void load_working_state(tavrin& c, const std::string& folder) {
  const auto looks = write_looks(folder);
  for (std::size_t i = 0; i < looks.size(); ++i) c.load_lut(looks[i], i);
  set_param(c, "LUT 1 Mix Mode", 1);
  set_param(c, "LUT 2 Mix Mode", 1);
  set_param(c, "LUT 2 Intensity", 65);
  set_param(c, "LUT 3 Enabled", 0);
  set_param(c, "LUT 4 Intensity", -42);
  set_param(c, "Master All", 90);
  set_param(c, "Protect Skin Tones", 60);
  set_param(c, "Boost Skin Tones", 25);
  set_param(c, "Skin Tone Hue", -10);
}

// A float ARGB frame and its rendered copy, held for the event that carries them.
struct preview_frame {
  std::vector<float> in, out;
  std::shared_ptr<image> input = std::make_shared<image>(), output = std::make_shared<image>();

  preview_frame(std::uint64_t w, std::uint64_t h) : in(w * h * 4), out(w * h * 4) {
    const auto wrap = [&](image& img, std::vector<float>& data) {
      img.pixels = reinterpret_cast<std::uint8_t*>(data.data());
      img.width = w;
      img.height = h;
      img.row_bytes = w * 16;
      img.format = argb32f;
    };
    wrap(*input, in);
    wrap(*output, out);
    paint();
  }
  ~preview_frame() { input->pixels = output->pixels = nullptr; }
  preview_frame(const preview_frame&) = delete;
  preview_frame& operator=(const preview_frame&) = delete;

  void set(std::uint64_t x, std::uint64_t y, double r, double g, double b) {
    float* p = &in[(y * input->width + x) * 4];
    p[0] = 1.f;
    p[1] = static_cast<float>(r);
    p[2] = static_cast<float>(g);
    p[3] = static_cast<float>(b);
  }

  // A sky over hills in the upper part; a colour checker and a grey ramp below.
  void paint() {
    static constexpr int checker[24][3] = {
        {115, 82, 68},   {194, 150, 130}, {98, 122, 157},  {87, 108, 67},   {133, 128, 177}, {103, 189, 170},
        {214, 126, 44},  {80, 91, 166},   {193, 90, 99},   {94, 60, 108},   {157, 188, 64},  {224, 163, 46},
        {56, 61, 150},   {70, 148, 73},   {175, 54, 60},   {231, 199, 31},  {187, 86, 149},  {8, 133, 161},
        {243, 243, 242}, {200, 200, 200}, {160, 160, 160}, {122, 122, 121}, {85, 85, 85},    {52, 52, 52}};
    const auto w = static_cast<double>(input->width), h = static_cast<double>(input->height);
    const double horizon = h * 0.42, chart_top = h * 0.56, ramp_top = h * 0.9;
    for (std::uint64_t y = 0; y < input->height; ++y)
      for (std::uint64_t x = 0; x < input->width; ++x) {
        const double u = x / w, v = y / h;
        double r, g, b;
        const double hill = horizon + h * (0.05 * std::sin(u * 7.0) + 0.03 * std::sin(u * 17.0 + 1.0));
        if (y < chart_top) {
          if (y < hill) {  // sky with a low sun
            const double t = v / 0.42;
            const double sun = std::exp(-(std::pow((u - 0.72) * 5, 2) + std::pow((v - 0.33) * 9, 2)));
            r = 0.32 + 0.5 * t + 0.6 * sun;
            g = 0.48 + 0.35 * t + 0.45 * sun;
            b = 0.82 - 0.2 * t + 0.15 * sun;
          } else {  // hills
            const double d = (y - hill) / (chart_top - hill);
            r = 0.22 + 0.25 * d;
            g = 0.34 + 0.1 * d;
            b = 0.12 + 0.05 * d;
          }
        } else if (y < ramp_top) {  // colour checker, 6 x 4 patches with dark gaps
          const double cw = w / 6, ch = (ramp_top - chart_top) / 4;
          const int col = std::min(5, static_cast<int>(x / cw)),
                    row = std::min(3, static_cast<int>((y - chart_top) / ch));
          const double px = x - col * cw, py = (y - chart_top) - row * ch;
          const bool gap = px < cw * 0.06 || px > cw * 0.94 || py < ch * 0.08 || py > ch * 0.92;
          const int* c = checker[row * 6 + col];
          r = gap ? 0.08 : c[0] / 255.0;
          g = gap ? 0.08 : c[1] / 255.0;
          b = gap ? 0.08 : c[2] / 255.0;
        } else {  // grey ramp
          r = g = b = u;
        }
        set(x, y, std::clamp(r, 0.0, 1.0), std::clamp(g, 0.0, 1.0), std::clamp(b, 0.0, 1.0));
      }
  }

  static event of_type(std::uint32_t type) {
    event e;
    e.type = type;
    return e;
  }

  // What the adapters do per preview: set-up, every pixel through the component, then the
  // event that hands the result to the open editor.
  void render(tavrin& c) {
    c.notify(of_type(event_render_setup));
    for (std::uint64_t y = 0; y < input->height; ++y)
      for (std::uint64_t x = 0; x < input->width; ++x) {
        const std::uint64_t i = (y * input->width + x) * 4;
        const argb_float src{in[i], in[i + 1], in[i + 2], in[i + 3]};
        argb_float dst{};
        c.process_pixel(static_cast<std::int64_t>(x), static_cast<std::int64_t>(y), src, dst);
        out[i] = dst.a;
        out[i + 1] = dst.r;
        out[i + 2] = dst.g;
        out[i + 3] = dst.b;
      }
    event e = of_type(event_render);
    e.input = input;
    e.output = output;
    c.notify(e);
    c.notify(of_type(event_render_setdown));
  }
};

}  // namespace kv1::test
