/*
 * Implements the host object that components talk to in After Effects and Premiere. It reports the
 * host's name, version, language and window, and keeps per-parameter enabled flags and a set of
 * changed parameter indexes, both fed by component events. It also converts colours through the
 * view's colour transform. Name and version come from the running program's bundle Info.plist,
 * reread by each constructor into one process-wide record under a mutex. Colour conversion works
 * only while a scoped_globals is registered through set_globals, since the view, the transformed
 * grid and the suites come from it. The enabled flags and the dirty set each sit behind their own
 * mutex.
 */
#include <kv1/aex_host_interface.h>

#include "aex_state.h"

#include <kv1/image.h>
#include <kv1/strings.h>
#include <kv1/sys/bundle.h>
#include <kv1/sys/locale.h>

#include <dispatch/dispatch.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

namespace kv1 {
namespace {

// Name and version of the host application, read by every host object's constructor from
// any thread's command and read back from render threads: guarded.
struct host_identity {
  std::mutex mutex;
  // Used until a bundle is read; refresh_host_identity then overwrites it, with build always 0.
  version ver{1, 0, 0, 0};
  std::string name = "Host";
};

// A function-local static, so the record is built once, on first use, by whichever thread gets
// there first.
host_identity& identity() {
  static host_identity id;
  return id;
}

// The text of <string> after <key>key</key> in a property list; nothing when absent.
std::optional<std::string> plist_string(const std::string& plist, const std::string& key) {
  // Only the first occurrence of the key counts, and only spaces, tabs and line breaks may stand
  // between it and <string>; any other tag there gives nothing. For "<key>CFBundleName</key>\n
  // <string>Demo</string>" the result is "Demo".
  const std::string tag = "<key>" + key + "</key>";
  std::size_t at = plist.find(tag);
  if (at == std::string::npos) return std::nullopt;
  at = plist.find_first_not_of(" \t\r\n", at + tag.size());
  if (at == std::string::npos || plist.compare(at, 8, "<string>") != 0) return std::nullopt;
  at += 8;
  const std::size_t end = plist.find("</string>", at);
  if (end == std::string::npos) return std::nullopt;
  return plist.substr(at, end - at);
}

// CFBundleGetVersionNumber of a version text "major.minor.bugfix": the major version as
// two BCD digits in the top byte, minor and bugfix in the next two nibbles.
std::uint32_t bundle_version_number(const std::string& text) {
  // Parts missing from the text stay 0, and a text without a leading number or with a major above
  // 99 gives 0. For example "12.3.4" gives 0x12340000, with the 1 and 2 of 12 in the top two
  // nibbles; a minor or bugfix above 15 keeps only its low four bits.
  unsigned major = 0, minor = 0, bugfix = 0;
  if (std::sscanf(text.c_str(), "%u.%u.%u", &major, &minor, &bugfix) < 1) return 0;
  if (major > 99) return 0;
  return ((major / 10) << 28) | ((major % 10) << 24) | ((minor & 0xF) << 20) | ((bugfix & 0xF) << 16);
}

// The main program's bundle (CFBundleGetMainBundle): the folder around the executable when
// it lies in <name>.app/Contents/Linux-x86-64/, with the Info.plist beside Contents.
std::optional<std::string> main_bundle_info() {
  std::error_code ec;
  // The executable's own path read through /proc; any error here or a missing bundle folder leaves
  // the identity unchanged.
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  const auto folder = sys::bundle_folder_of(exe.string());
  if (!folder) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  // An unreadable Info.plist gives an empty text rather than nothing, so the caller still runs and
  // finds no keys in it.
  if (!sys::read_regular_file(*folder + "/Contents/Info.plist", bytes)) return std::string();
  return std::string(bytes.begin(), bytes.end());
}

void refresh_host_identity() {
  const auto plist = main_bundle_info();
  if (!plist) return;
  host_identity& id = identity();
  std::lock_guard lock(id.mutex);
  // A missing CFBundleVersion gives 0 and so version 0.0.0.0. The decoding undoes
  // bundle_version_number: 0x12340000 gives major 2 + 1·10 = 12, minor 3 and bugfix 4.
  const std::uint32_t v = bundle_version_number(plist_string(*plist, "CFBundleVersion").value_or(""));
  id.ver = {static_cast<std::uint32_t>(((v >> 24) & 0xF) + (v >> 28) * 10),
            static_cast<std::uint32_t>((v >> 20) & 0xF), static_cast<std::uint32_t>((v >> 16) & 0xF), 0};
  // The previous name is kept when the key is absent.
  if (const auto name = plist_string(*plist, "CFBundleName")) id.name = *name;
}

// The colour grid of the global set-up: 18 levels per axis, blue fastest.
constexpr int grid_levels = 18;
constexpr int grid_pixels = grid_levels * grid_levels * grid_levels;
// Same level count and scale as the grid written at global set-up;
// convert_to_working_color_profile recomputes a pixel's colour from its index with them, so they
// must match.
constexpr float grid_scale = 0.003921569f;

}  // namespace

// Starts unknown and is set by global set-up; it is shared by every host object.
std::atomic<int> aex_host_interface::host_type{host_type_unknown};

version aex_host_interface::host_version() {
  host_identity& id = identity();
  std::lock_guard lock(id.mutex);
  return id.ver;
}

std::string aex_host_interface::host_name() {
  host_identity& id = identity();
  std::lock_guard lock(id.mutex);
  return id.name;
}

aex_host_interface::aex_host_interface(std::weak_ptr<icomponent_v1> component)
    : chost_v1(std::move(component)) {
  // Every new host object rereads the bundle, so the shared name and version reflect the latest
  // read.
  refresh_host_identity();
}

kv1::host_type aex_host_interface::get_type() { return host_type.load(); }

std::string aex_host_interface::get_vendor() { return "Adobe"; }

std::string aex_host_interface::get_name() { return host_name(); }

version aex_host_interface::get_version() { return host_version(); }

language_id aex_host_interface::get_language() { return language_of_code(sys::locale_language_code()); }

// False while no host window has been recorded or when out is null; out is then left untouched.
bool aex_host_interface::get_host_window(void** out) {
  void* window = aex::host_key_window().load();
  if (window == nullptr || out == nullptr) return false;
  *out = window;
  return true;
}

// Linear search by uid over the component's parameters, skipping null entries; the first match
// wins and -1 means none.
int aex_host_interface::index_of(icomponent_v1& component, uid id) {
  const int n = component.get_parameter_count();
  for (int i = 0; i < n; ++i) {
    const auto p = component.get_parameter(i);
    if (p != nullptr && p->get_uid() == id) return i;
  }
  return -1;
}

void aex_host_interface::notify(event e) {
  switch (e.type) {
    case event_param_enabled_changed:
      if (const auto c = component.lock()) {
        const int i = index_of(*c, e.id);
        if (i >= 0) {
          const bool enabled = c->get_parameter(i)->get_enabled();
          std::lock_guard lock(param_enabled_mutex);
          // The bound check skips parameters beyond the vector's size, which was set at the last
          // initialize event.
          if (static_cast<std::size_t>(i) < param_enabled.size()) param_enabled[i] = enabled;
        }
      }
      break;
    case event_param_changed:
      if (const auto c = component.lock()) {
        const int i = index_of(*c, e.id);
        if (i >= 0) {
          std::lock_guard lock(dirty_params_mutex);
          dirty_params.insert(i);
        }
      }
      break;
    case event_initialize:
      if (const auto c = component.lock()) {
        const int n = c->get_parameter_count();
        // A negative count is treated as zero parameters. The vector is built outside the lock and
        // moved in under it, so enabled_bits never sees it half filled.
        std::vector<bool> bits(n > 0 ? n : 0, false);
        for (int i = 0; i < n; ++i) {
          if (const auto p = c->get_parameter(i)) bits[i] = p->get_enabled();
        }
        std::lock_guard lock(param_enabled_mutex);
        param_enabled = std::move(bits);
      }
      break;
    case event_render_setup:
      // A frame's set-up (it carries no image; the preview's own does) leaves the preview's
      // dirty mark alone during an editor session: a change the editor made while another
      // thread set up a frame must still reach the preview, and the mark cannot be read and
      // cleared at once from outside.
      if (e.input.expired() && in_editor_session()) {
        // Such an event goes to the component directly and skips chost_v1::notify below.
        if (auto c = component.lock()) c->notify(std::move(e));
        return;
      }
      break;
    default:
      break;
  }
  // Every other event, including those recorded above, ends in the base class's handling.
  chost_v1::notify(std::move(e));
}

// Removes and returns the first index of the dirty set, or -1 when it is empty. The lock makes the
// check, read and erase one step against notify.
int aex_host_interface::pop_dirty_param() {
  std::lock_guard lock(dirty_params_mutex);
  if (dirty_params.empty()) return -1;
  const int first = *dirty_params.begin();
  dirty_params.erase(dirty_params.begin());
  return first;
}

void aex_host_interface::set_globals(scoped_globals* g) { globals = g; }

bool aex_host_interface::has_working_color_profile() {
  // The pointer is set only while a scoped_globals lives, so outside that scope this reports no
  // profile.
  scoped_globals* g = globals.load();
  return g != nullptr && g->getHasProfile();
}

// Finds the grid pixel whose view-transformed colour is nearest to color by squared RGB distance.
// It then replaces r, g and b with that pixel's untransformed value, snapping color to one of 18
// levels per channel.
bool aex_host_interface::convert_to_working_color_profile(param_argb& color) {
  scoped_globals* g = globals.load();
  if (g == nullptr || g->getMonitorRGBPtr32() == nullptr) return false;
  const PF_PixelFloat* grid = g->getMonitorRGBPtr32();
  // Largest finite float, so any finite distance beats it; on a tie the earlier index stays.
  float best = 3.4028235e38f;
  int winner = 0;
  for (int i = 0; i < grid_pixels; ++i) {
    const float dr = grid[i].red - color.r;
    const float dg = grid[i].green - color.g;
    const float db = grid[i].blue - color.b;
    const float d = dr * dr + dg * dg + db * db;
    if (d < best) {
      best = d;
      winner = i;
    }
  }
  // Inverts the index (r·18+g)·18+b. Index 342 gives r = 342/324 = 1, g = (342/18) mod 18 = 1 and
  // b = 342 mod 18 = 0, so color becomes 15·grid_scale, 15·grid_scale, 0.
  const int ir = winner / (grid_levels * grid_levels);
  const int ig = (winner / grid_levels) % grid_levels;
  const int ib = winner % grid_levels;
  color.r = static_cast<float>(ir * 15) * grid_scale;
  color.g = static_cast<float>(ig * 15) * grid_scale;
  color.b = static_cast<float>(ib * 15) * grid_scale;
  return true;
}

// Transforms img in place from the working to the view colour space through a temporary world of
// the same depth. Rows are copied in, the world is transformed in place, the rows are copied back
// and the world is disposed. Any failure before the first copy leaves img untouched.
bool aex_host_interface::convert_to_monitor_color_profile(image& img) {
  scoped_globals* g = globals.load();
  if (g == nullptr) return false;
  AEGP_WorldType type = AEGP_WorldType_NONE;
  switch (img.format) {
    case argb8:
      type = AEGP_WorldType_8;
      break;
    case argb15:
      type = AEGP_WorldType_16;
      break;
    case argb32f:
      type = AEGP_WorldType_32;
      break;
    default:
      return false;  // no world holds this layout
  }
  // Width and height must fit A_long, the type AEGP_New takes.
  if (img.pixels == nullptr || img.width == 0 || img.height == 0 || img.width > 0x7FFFFFFF ||
      img.height > 0x7FFFFFFF) {
    return false;
  }
  AEGP_SuiteHandler& suites = g->getSuiteHandler();
  // Both suites before the world is made, so that it always goes back.
  const AEGP_WorldSuite3& worlds = *suites.WorldSuite3();
  const PF_ColorSettingsSuite3& colors = *suites.ColorSettingsSuite3();
  AEGP_WorldH world = nullptr;
  if (worlds.AEGP_New(0, type, static_cast<A_long>(img.width), static_cast<A_long>(img.height), &world) !=
          PF_Err_NONE ||
      world == nullptr) {
    return false;
  }
  A_u_longlong world_row_bytes = 0;
  std::uint8_t* base = nullptr;
  PF_Err err = worlds.AEGP_GetRowBytes(world, &world_row_bytes);
  if (err == PF_Err_NONE) {
    if (type == AEGP_WorldType_8) {
      PF_Pixel8* p = nullptr;
      err = worlds.AEGP_GetBaseAddr8(world, &p);
      base = reinterpret_cast<std::uint8_t*>(p);
    } else if (type == AEGP_WorldType_16) {
      PF_Pixel16* p = nullptr;
      err = worlds.AEGP_GetBaseAddr16(world, &p);
      base = reinterpret_cast<std::uint8_t*>(p);
    } else {
      PF_PixelFloat* p = nullptr;
      err = worlds.AEGP_GetBaseAddr32(world, &p);
      base = reinterpret_cast<std::uint8_t*>(p);
    }
  }
  // Only width·bytes-per-pixel bytes per row are copied, so row padding on either side is never
  // touched; both strides must hold at least that much.
  const std::size_t row_bytes = img.width * bytes_per_pixel(img.format);
  if (err != PF_Err_NONE || base == nullptr || world_row_bytes < row_bytes || img.row_bytes < row_bytes) {
    worlds.AEGP_Dispose(world);
    return false;
  }
  // Rows are copied in parallel, each y touching only its own row. dispatch_apply returns only
  // after all rows are done, so the transform sees the full copy.
  dispatch_queue_t queue = dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_HIGH, 0);
  dispatch_apply(img.height, queue, [&](std::size_t y) {  // CopyRowsToWorld
    std::memcpy(base + y * world_row_bytes, img.row(y), row_bytes);
  });
  // The same world is both source and destination; the view is the one scoped_globals read from
  // the active item.
  err = colors.AEGP_XformWorkingToViewColorSpace(g->getMRUView(), world, world);
  dispatch_apply(img.height, queue, [&](std::size_t y) {  // CopyRowsFromWorld
    std::memcpy(img.row(y), base + y * world_row_bytes, row_bytes);
  });
  worlds.AEGP_Dispose(world);
  // The rows are copied back even when the transform failed; only the transform's code decides the
  // result.
  return err == PF_Err_NONE;
}

// Returns a copy taken under the lock, so callers can read it while notify replaces or updates the
// shared vector.
std::vector<bool> aex_host_interface::enabled_bits() const {
  std::lock_guard lock(param_enabled_mutex);
  return param_enabled;
}

}  // namespace kv1
