#include <kv1/aex_host_interface.h>

#include "aex_handlers.h"
#include "aex_state.h"

#include <kv1/image.h>

namespace kv1 {
namespace {

// An image format without pixels (7 and above): a wrapper of it shows nothing.
constexpr std::uint32_t no_image_format = 7;

// The image format of an After Effects world type; none (a format without pixels) for a
// type the preview cannot read.
std::uint32_t format_of_type(AEGP_WorldType type) {
  switch (type) {
    case AEGP_WorldType_8:
      return argb8;
    case AEGP_WorldType_16:
      return argb15;
    case AEGP_WorldType_32:
      return argb32f;
    default:
      return no_image_format;
  }
}

// The image format of a world record. A host with the PF World Suite says what its pixels
// are (float worlds carry the deep flag as well); without it the deep flag tells 16 from 8
// bits, the only depths such a host hands over.
std::uint32_t format_of_layer(const PF_InData* in, const PF_EffectWorld& world) {
  const SPBasicSuite* pica = in->pica_basicP;
  const void* table = nullptr;
  if (pica->AcquireSuite(kPFWorldSuite, kPFWorldSuiteVersion2, &table) == kSPNoError && table != nullptr) {
    const auto* suite = static_cast<const PF_WorldSuite2*>(table);
    PF_PixelFormat format = PF_PixelFormat_INVALID;
    const bool known =
        suite->PF_GetPixelFormat != nullptr && suite->PF_GetPixelFormat(&world, &format) == PF_Err_NONE;
    pica->ReleaseSuite(kPFWorldSuite, kPFWorldSuiteVersion2);
    if (known) {
      switch (format) {
        case PF_PixelFormat_ARGB32:
          return argb8;
        case PF_PixelFormat_ARGB64:
          return argb15;
        case PF_PixelFormat_ARGB128:
          return argb32f;
        default:
          return no_image_format;
      }
    }
  } else if (table != nullptr) {
    pica->ReleaseSuite(kPFWorldSuite, kPFWorldSuiteVersion2);
  }
  return (world.world_flags & PF_WorldFlag_DEEP) != 0 ? argb15 : argb8;
}

}  // namespace

scoped_globals::scoped_globals(PF_InData* in, aex_host_interface* h)
    : in_data(in), suites(in->pica_basicP), host(h) {
  try {
    acquire(in);
  } catch (...) {
    // What was taken before the failure goes back before the error leaves.
    release();
    throw;
  }
  if (host != nullptr) host->set_globals(this);
}

void scoped_globals::acquire(PF_InData* in) {
  // Every suite the context uses is acquired before the first object is taken: a host that
  // lacks one ends the command with the suite handler's error while nothing is held yet.
  // Each object goes back through the suite table kept here when it was taken, so the
  // release never asks the host for anything.
  const AEGP_PFInterfaceSuite1& pf_interface = *suites.PFInterfaceSuite1();
  if (pf_interface.AEGP_GetNewEffectForEffect == nullptr) {
    acquire_frame(in);
    return;
  }
  effect_suite = suites.EffectSuite1();
  const AEGP_ItemSuite13& items = *suites.ItemSuite13();
  const PF_ColorSettingsSuite3& colors = *suites.ColorSettingsSuite3();
  world_suite = suites.WorldSuite3();
  const AEGP_WorldSuite3& worlds = *world_suite;
  if (!aex::is_premiere(in)) {
    suites.LayerRenderOptionsSuite2();
    render_suite = suites.RenderSuite8();
  }

  effect_ok = pf_interface.AEGP_GetNewEffectForEffect(0, in->effect_ref, &effect) == PF_Err_NONE;

  if (effect_ok && effect != nullptr) {
    // The view's colour transform, and the colour grid as the monitor shows it.
    AEGP_ItemH item = nullptr;
    if (items.AEGP_GetActiveItem(&item) == PF_Err_NONE && item != nullptr &&
        items.AEGP_GetItemMRUView(item, &mru_view) == PF_Err_NONE && mru_view != nullptr) {
      const aex::color_grid& grid = aex::color_grid_worlds();
      if (grid.grid != nullptr && grid.transformed != nullptr &&
          colors.AEGP_XformWorkingToViewColorSpace(mru_view, grid.grid, grid.transformed) == PF_Err_NONE &&
          colors.AEGP_DoesViewHaveColorSpaceXform(mru_view, &has_profile) == PF_Err_NONE) {
        PF_PixelFloat* base = nullptr;
        if (worlds.AEGP_GetBaseAddr32(grid.transformed, &base) == PF_Err_NONE) {
          monitor_rgb = base;
        }
      } else {
        has_profile = 0;
      }
    }
  }
  acquire_frame(in);
}

void scoped_globals::acquire_frame(PF_InData* in) {
  if (!aex::is_premiere(in)) {
    if (!effect_ok || effect == nullptr) return;
    AEGP_LayerRenderOptionsH options = nullptr;
    // Acquired with the effect's suites, before the effect was taken.
    const AEGP_LayerRenderOptionsSuite2& render_options = *suites.LayerRenderOptionsSuite2();
    const AEGP_RenderSuite8& render = *render_suite;
    const AEGP_WorldSuite3& worlds = *world_suite;
    if (render_options.AEGP_NewFromUpstreamOfEffect(0, effect, &options) != PF_Err_NONE ||
        options == nullptr) {
      return;
    }
    const PF_Err rendered = render.AEGP_RenderAndCheckoutLayerFrame(options, nullptr, nullptr, &receipt);
    // The options are ours to give back once the frame is rendered.
    render_options.AEGP_Dispose(options);
    if (rendered != PF_Err_NONE || receipt == nullptr) return;
    AEGP_WorldH rendered_world = nullptr;
    if (render.AEGP_GetReceiptWorld(receipt, &rendered_world) != PF_Err_NONE || rendered_world == nullptr) {
      return;
    }
    AEGP_WorldType type = AEGP_WorldType_NONE;
    A_long width = 0, height = 0;
    if (worlds.AEGP_FillOutPFEffectWorld(rendered_world, &input_layer) != PF_Err_NONE) return;
    // The record cannot tell a float world from a 16-bit one; the world's type can. Until
    // it is known, the filled-out record stands for no pixels.
    input_format = no_image_format;
    if (worlds.AEGP_GetType(rendered_world, &type) != PF_Err_NONE) return;
    input_format = format_of_type(type);
    if (worlds.AEGP_GetSize(rendered_world, &width, &height) != PF_Err_NONE ||
        worlds.AEGP_New(0, type, width, height, &output_world) != PF_Err_NONE || output_world == nullptr) {
      return;
    }
    output_format = input_format;
    worlds.AEGP_FillOutPFEffectWorld(output_world, &output_layer);
  } else {
    if (in->inter.checkout_param == nullptr) return;
    if (in->inter.checkout_param(in->effect_ref, 0, in->current_time, in->time_step, in->time_scale,
                                 &input_param) != PF_Err_NONE) {
      input_param = PF_ParamDef{};
      return;
    }
    input_layer = input_param.u.ld;
    input_checked_out = input_layer.data != nullptr;
    if (input_layer.data != nullptr) input_format = format_of_layer(in, input_layer);
    if (in->utils == nullptr || in->utils->new_world == nullptr) return;
    // A deep input gets a deep output world (the new-world flags have their own bits).
    const PF_NewWorldFlags flags = (input_layer.world_flags & PF_WorldFlag_DEEP) != 0
                                       ? PF_NewWorldFlag_DEEP_PIXELS
                                       : PF_NewWorldFlag_NONE;
    if (in->utils->new_world(in->effect_ref, input_layer.width, input_layer.height, flags, &output_layer) ==
        PF_Err_NONE) {
      output_from_new_world = true;
      output_format = format_of_layer(in, output_layer);
    } else {
      output_layer = PF_EffectWorld{};
    }
  }
}

void scoped_globals::release() noexcept {
  // Every suite used here was acquired before its object was taken; no call below can fail
  // for want of one.
  if (effect != nullptr && effect_suite != nullptr) effect_suite->AEGP_DisposeEffect(effect);
  effect = nullptr;
  if (aex::is_premiere(in_data)) {
    if (output_from_new_world && in_data->utils != nullptr && in_data->utils->dispose_world != nullptr) {
      in_data->utils->dispose_world(in_data->effect_ref, &output_layer);
    }
    if (input_checked_out && in_data->inter.checkin_param != nullptr) {
      in_data->inter.checkin_param(in_data->effect_ref, &input_param);
    }
  } else {
    if (output_world != nullptr && world_suite != nullptr) world_suite->AEGP_Dispose(output_world);
    if (receipt != nullptr && render_suite != nullptr) render_suite->AEGP_CheckinFrame(receipt);
  }
  output_world = nullptr;
  receipt = nullptr;
  output_from_new_world = false;
  input_checked_out = false;
}

scoped_globals::~scoped_globals() {
  if (host != nullptr) host->set_globals(nullptr);
  release();
}

}  // namespace kv1
