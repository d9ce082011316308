// Acquires suites on first use and releases every acquisition when it goes out of scope.
// A missing broker or suite is reported by throwing the integer PF_Err_BAD_CALLBACK_PARAM,
// which the effect's entry point turns into the command's result. One handler belongs to
// one command on one thread.
#pragma once

#include <AE_EffectSuites.h>
#include <AE_GeneralPlug.h>
#include <SPBasic.h>

#include <array>

class AEGP_SuiteHandler {
 public:
  // Throws PF_Err_BAD_CALLBACK_PARAM when pica is null.
  explicit AEGP_SuiteHandler(const SPBasicSuite* pica);
  ~AEGP_SuiteHandler();
  AEGP_SuiteHandler(const AEGP_SuiteHandler&) = delete;
  AEGP_SuiteHandler& operator=(const AEGP_SuiteHandler&) = delete;

  const PF_HandleSuite2* HandleSuite2() const;
  const PF_ANSICallbacksSuite1* ANSICallbacksSuite1() const;
  const PF_EffectUISuite1* EffectUISuite1() const;
  const PF_ParamUtilsSuite3* ParamUtilsSuite3() const;
  const AEGP_PFInterfaceSuite1* PFInterfaceSuite1() const;
  const AEGP_WorldSuite3* WorldSuite3() const;
  const AEGP_EffectSuite1* EffectSuite1() const;
  const AEGP_EffectSuite2* EffectSuite2() const;
  const AEGP_StreamSuite7* StreamSuite7() const;
  const AEGP_StreamSuite9* StreamSuite9() const;
  const AEGP_DynamicStreamSuite5* DynamicStreamSuite5() const;
  const AEGP_ItemSuite13* ItemSuite13() const;
  const AEGP_LayerRenderOptionsSuite2* LayerRenderOptionsSuite2() const;
  const AEGP_RenderSuite5* RenderSuite5() const;
  const AEGP_RenderSuite8* RenderSuite8() const;
  const PF_ColorSettingsSuite3* ColorSettingsSuite3() const;

 private:
  struct slot {
    const char* name;
    int version;
    mutable const void* suite;
  };
  enum index {
    handle2,
    ansi1,
    effect_ui1,
    param_utils3,
    pf_interface1,
    world3,
    effect1,
    effect2,
    stream7,
    stream9,
    dynamic_stream5,
    item13,
    layer_render_options2,
    render5,
    render8,
    color_settings3,
    count
  };

  const void* acquire(index which) const;
  [[noreturn]] void MissingSuiteError() const;

  const SPBasicSuite* pica_;
  std::array<slot, count> slots_;
};
