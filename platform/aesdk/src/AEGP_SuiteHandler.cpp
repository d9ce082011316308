/*
 * Gives lazy, cached access to the host's function tables through the PICA broker passed in. The
 * constructor lays out a fixed table of slots, each holding a registered name, a version and a
 * cached pointer, and it throws at once if the broker or either of its two calls is null. Each
 * accessor casts the result of acquire for its slot; acquire asks the broker only on first use and
 * keeps the table for later calls. The destructor gives back just the slots that hold a table, and
 * every failure surfaces as a thrown int PF_Err_BAD_CALLBACK_PARAM.
 */
#include <AEGP_SuiteHandler.h>

// The order of the slot list must agree with the index each accessor passes to acquire; a mismatch
// would return one suite's table cast to another suite's type. Two names appear twice at different
// versions, and each version is its own slot.
AEGP_SuiteHandler::AEGP_SuiteHandler(const SPBasicSuite* pica)
    : pica_(pica),
      slots_{{{kPFHandleSuite, kPFHandleSuiteVersion2, nullptr},
              {kPFANSISuite, kPFANSISuiteVersion1, nullptr},
              {kPFEffectUISuite, kPFEffectUISuiteVersion1, nullptr},
              {kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3, nullptr},
              {kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1, nullptr},
              {kAEGPWorldSuite, kAEGPWorldSuiteVersion3, nullptr},
              {kAEGPEffectSuite, kAEGPEffectSuiteVersion1, nullptr},
              {kAEGPEffectSuite, kAEGPEffectSuiteVersion2, nullptr},
              {kAEGPStreamSuite, kAEGPStreamSuiteVersion7, nullptr},
              {kAEGPStreamSuite, kAEGPStreamSuiteVersion9, nullptr},
              {kAEGPDynamicStreamSuite, kAEGPDynamicStreamSuiteVersion5, nullptr},
              {kAEGPItemSuite, kAEGPItemSuiteVersion13, nullptr},
              {kAEGPLayerRenderOptionsSuite, kAEGPLayerRenderOptionsSuiteVersion2, nullptr},
              {kAEGPRenderSuite, kAEGPRenderSuiteVersion5, nullptr},
              {kAEGPRenderSuite, kAEGPRenderSuiteVersion8, nullptr},
              {kPFColorSettingsSuite, kPFColorSettingsSuiteVersion3, nullptr}}} {
  // Throwing here leaves the object unconstructed, so the destructor never runs; nothing has been
  // acquired yet, so nothing needs releasing.
  if (pica_ == nullptr || pica_->AcquireSuite == nullptr || pica_->ReleaseSuite == nullptr) {
    MissingSuiteError();
  }
}

AEGP_SuiteHandler::~AEGP_SuiteHandler() {
  for (const slot& s : slots_) {
    // Releases with the same name and version used to acquire; slots still null were never
    // acquired or failed to acquire.
    if (s.suite != nullptr) pica_->ReleaseSuite(s.name, s.version);
  }
}

const void* AEGP_SuiteHandler::acquire(index which) const {
  const slot& s = slots_[which];
  // acquire is const yet fills the cache, so slot::suite has to be mutable.
  if (s.suite == nullptr) {
    const void* suite = nullptr;
    const SPErr err = pica_->AcquireSuite(s.name, s.version, &suite);
    if (err != kSPNoError || suite == nullptr) {
      // A broker may hand out a table together with an error; it still counts as acquired.
      if (suite != nullptr) pica_->ReleaseSuite(s.name, s.version);
      // The slot stays null, so a later call asks the broker again and the destructor does not
      // release it.
      MissingSuiteError();
    }
    s.suite = suite;
  }
  return s.suite;
}

// Callers must catch a plain int, not a std::exception.
void AEGP_SuiteHandler::MissingSuiteError() const { throw static_cast<int>(PF_Err_BAD_CALLBACK_PARAM); }

const PF_HandleSuite2* AEGP_SuiteHandler::HandleSuite2() const {
  return static_cast<const PF_HandleSuite2*>(acquire(handle2));
}
const PF_ANSICallbacksSuite1* AEGP_SuiteHandler::ANSICallbacksSuite1() const {
  return static_cast<const PF_ANSICallbacksSuite1*>(acquire(ansi1));
}
const PF_EffectUISuite1* AEGP_SuiteHandler::EffectUISuite1() const {
  return static_cast<const PF_EffectUISuite1*>(acquire(effect_ui1));
}
const PF_ParamUtilsSuite3* AEGP_SuiteHandler::ParamUtilsSuite3() const {
  return static_cast<const PF_ParamUtilsSuite3*>(acquire(param_utils3));
}
const AEGP_PFInterfaceSuite1* AEGP_SuiteHandler::PFInterfaceSuite1() const {
  return static_cast<const AEGP_PFInterfaceSuite1*>(acquire(pf_interface1));
}
const AEGP_WorldSuite3* AEGP_SuiteHandler::WorldSuite3() const {
  return static_cast<const AEGP_WorldSuite3*>(acquire(world3));
}
const AEGP_EffectSuite1* AEGP_SuiteHandler::EffectSuite1() const {
  return static_cast<const AEGP_EffectSuite1*>(acquire(effect1));
}
const AEGP_EffectSuite2* AEGP_SuiteHandler::EffectSuite2() const {
  return static_cast<const AEGP_EffectSuite2*>(acquire(effect2));
}
const AEGP_StreamSuite7* AEGP_SuiteHandler::StreamSuite7() const {
  return static_cast<const AEGP_StreamSuite7*>(acquire(stream7));
}
const AEGP_StreamSuite9* AEGP_SuiteHandler::StreamSuite9() const {
  return static_cast<const AEGP_StreamSuite9*>(acquire(stream9));
}
const AEGP_DynamicStreamSuite5* AEGP_SuiteHandler::DynamicStreamSuite5() const {
  return static_cast<const AEGP_DynamicStreamSuite5*>(acquire(dynamic_stream5));
}
const AEGP_ItemSuite13* AEGP_SuiteHandler::ItemSuite13() const {
  return static_cast<const AEGP_ItemSuite13*>(acquire(item13));
}
const AEGP_LayerRenderOptionsSuite2* AEGP_SuiteHandler::LayerRenderOptionsSuite2() const {
  return static_cast<const AEGP_LayerRenderOptionsSuite2*>(acquire(layer_render_options2));
}
const AEGP_RenderSuite5* AEGP_SuiteHandler::RenderSuite5() const {
  return static_cast<const AEGP_RenderSuite5*>(acquire(render5));
}
const AEGP_RenderSuite8* AEGP_SuiteHandler::RenderSuite8() const {
  return static_cast<const AEGP_RenderSuite8*>(acquire(render8));
}
const PF_ColorSettingsSuite3* AEGP_SuiteHandler::ColorSettingsSuite3() const {
  return static_cast<const PF_ColorSettingsSuite3*>(acquire(color_settings3));
}
