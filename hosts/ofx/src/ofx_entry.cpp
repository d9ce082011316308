// The plug-in's entry points: the plug-in record, set-host and the main entry that
// dispatches every action and turns exceptions into OFX status codes.
#include "ofx_globals.h"
#include "ofx_host_interface.h"
#include "ofx_instance.h"
#include "ofx_params.h"
#include "ofx_registry.h"
#include "ofx_render.h"

#include <kv1/guarded.h>
#include <kv1/log.h>

#include <cstring>
#include <exception>
#include <new>
#include <string>

// Null until the load action fetches the image effect suite; dispatch refuses handled actions
// while it is null.
OfxImageEffectSuiteV1* gHostSuites = nullptr;

namespace kv1 {

// Stored by SetHost, which the host calls before the load action. load_action needs it to fetch
// every suite.
OfxHost* gHost = nullptr;
OfxPropertySuiteV1* gPropertySuite = nullptr;
OfxParameterSuiteV1* gParameterSuite = nullptr;
// The memory, multi-thread, message and interact suites may stay null: load_action requires only
// the image effect, property and parameter suites.
OfxMemorySuiteV1* gMemorySuite = nullptr;
OfxMultiThreadSuiteV1* gMultiThreadSuite = nullptr;
OfxMessageSuiteV1* gMessageSuite = nullptr;
OfxInteractSuiteV1* gInteractSuite = nullptr;
// Created by the first OfxGetPlugin call and used by describe to report name, vendor and
// parameters. Each instance makes its own component in create_instance_action.
std::shared_ptr<icomponent_v1> gDescribeComponent;

namespace {

// Logged once, when the describe component is created.
constexpr int wrapper_version = 4;

// Keeps the identifier string alive for the whole process, since plugin_record holds only a
// pointer into it.
std::string identifier_cache;
bool identifier_filled = false;
// The describe component is initialised by the first describe action only: a second
// initialisation would append its parameters once more.
bool describe_initialised = false;

void SetHost(OfxHost* host) { gHost = host; }
OfxStatus MainEntry(const char* action, const void* handle, OfxPropertySetHandle in_args,
                    OfxPropertySetHandle out_args);

// The identifier starts null and the version starts at 1.0. OfxGetPlugin fills all three before
// handing the record out.
OfxPlugin plugin_record = {
    kOfxImageEffectPluginApi, kOfxImageEffectPluginApiVersion, nullptr, 1, 0, SetHost, MainEntry};

template <class Suite>
Suite* fetch(const char* name) {
  // Asks for version 1 of each suite. A host without a suite gives null, which load_action checks
  // for the required ones.
  return static_cast<Suite*>(const_cast<void*>(gHost->fetchSuite(gHost->host, name, 1)));
}

OfxStatus load_action() {
  // Without the host record or its fetchSuite function, no suite can be reached.
  if (!gHost || !gHost->fetchSuite) return kOfxStatErrMissingHostFeature;
  gHostSuites = fetch<OfxImageEffectSuiteV1>(kOfxImageEffectSuite);
  gPropertySuite = fetch<OfxPropertySuiteV1>(kOfxPropertySuite);
  gParameterSuite = fetch<OfxParameterSuiteV1>(kOfxParameterSuite);
  gMemorySuite = fetch<OfxMemorySuiteV1>(kOfxMemorySuite);
  gMultiThreadSuite = fetch<OfxMultiThreadSuiteV1>(kOfxMultiThreadSuite);
  gMessageSuite = fetch<OfxMessageSuiteV1>(kOfxMessageSuite);
  gInteractSuite = fetch<OfxInteractSuiteV1>(kOfxInteractSuite);
  if (!gHostSuites || !gPropertySuite || !gParameterSuite) return kOfxStatErrMissingHostFeature;
  return kOfxStatOK;
}

bool suites_loaded() { return gHostSuites && gPropertySuite && gParameterSuite; }

// Reports the effect's name, its vendor as the grouping, a single float depth and the filter
// context, all taken from the describe component.
OfxStatus describe_action(OfxImageEffectHandle handle) {
  if (!gDescribeComponent) return kOfxStatFailed;
  if (!describe_initialised) {
    auto host = std::make_shared<ofx_host_interface>(gDescribeComponent);
    gDescribeComponent->initialize(host);
    describe_initialised = true;
  }
  OfxPropertySetHandle props = nullptr;
  gHostSuites->getPropertySet(handle, &props);
  const std::string name = gDescribeComponent->get_name();
  const std::string vendor = gDescribeComponent->get_vendor();
  auto& ps = *gPropertySuite;
  // With multiple clip depths off and only float listed, source and output both arrive as 32-bit
  // float.
  ps.propSetInt(props, kOfxImageEffectPropSupportsMultipleClipDepths, 0, 0);
  ps.propSetString(props, kOfxImageEffectPropSupportedPixelDepths, 0, kOfxBitDepthFloat);
  ps.propSetString(props, kOfxPropLabel, 0, name.c_str());
  ps.propSetString(props, kOfxImageEffectPluginPropGrouping, 0, vendor.c_str());
  ps.propSetString(props, kOfxImageEffectPropSupportedContexts, 0, kOfxImageEffectContextFilter);
  // One render per instance at a time: the parameter copy at the start of a render writes
  // the instance's component. Rows are spread over threads by the plug-in itself.
  ps.propSetString(props, kOfxImageEffectPluginRenderThreadSafety, 0, kOfxImageEffectRenderInstanceSafe);
  ps.propSetInt(props, kOfxImageEffectPluginPropHostFrameThreading, 0, 0);
  return kOfxStatOK;
}

// Load is handled first because it fetches the suites every other handled action needs. Unknown
// actions get kOfxStatReplyDefault, so the host applies its own default behaviour.
OfxStatus dispatch(const char* action, const void* handle, OfxPropertySetHandle in_args) {
  auto effect = static_cast<OfxImageEffectHandle>(const_cast<void*>(handle));
  if (std::strcmp(action, kOfxActionLoad) == 0) return load_action();
  const bool known = std::strcmp(action, kOfxActionDescribe) == 0 ||
                     std::strcmp(action, kOfxActionCreateInstance) == 0 ||
                     std::strcmp(action, kOfxImageEffectActionDescribeInContext) == 0 ||
                     std::strcmp(action, kOfxImageEffectActionRender) == 0 ||
                     std::strcmp(action, kOfxActionInstanceChanged) == 0 ||
                     std::strcmp(action, kOfxActionDestroyInstance) == 0;
  if (!known) return kOfxStatReplyDefault;
  // Every other handled action calls the host's suites.
  if (!suites_loaded()) return kOfxStatErrMissingHostFeature;
  if (std::strcmp(action, kOfxActionDescribe) == 0) return describe_action(effect);
  if (std::strcmp(action, kOfxActionCreateInstance) == 0) return create_instance_action(effect);
  if (std::strcmp(action, kOfxImageEffectActionDescribeInContext) == 0) return describe_in_context(effect);
  if (std::strcmp(action, kOfxImageEffectActionRender) == 0) return render_action(effect, in_args);
  if (std::strcmp(action, kOfxActionInstanceChanged) == 0) return instance_changed_action(effect, in_args);
  // Destroy is the only known action left at this point.
  return destroy_instance_action(effect);
}

// No handled action uses out_args.
OfxStatus MainEntry(const char* action, const void* handle, OfxPropertySetHandle in_args,
                    OfxPropertySetHandle) {
  try {
    // A null action name cannot be compared, so it is refused before logging or dispatch.
    if (action == nullptr) return kOfxStatErrBadHandle;
    log("OFX action received: {0}", action);
    return dispatch(action, handle, in_args);
  } catch (const std::bad_alloc&) {
    // The handlers log without throwing: nothing may leave the function the host called.
    log_noexcept("OFX Plugin Memory error.");
    return kOfxStatErrMemory;
  } catch (const std::exception& e) {
    log_noexcept("OFX Plugin error: {0}", e.what());
    return kOfxStatErrUnknown;
  } catch (int code) {
    log_noexcept("OFX Plugin error code: {0}", code);
    // A thrown 0 must not tell the host that the failed action succeeded.
    return code != kOfxStatOK ? code : kOfxStatErrUnknown;
  } catch (...) {
    log_noexcept("OFX Plugin error (unknown)");
    return kOfxStatErrUnknown;
  }
}

}  // namespace
}  // namespace kv1

extern "C" {

// The bundle offers a single effect.
__attribute__((visibility("default"))) int OfxGetNumberOfPlugins(void) { return 1; }

// On the first call only, creates the describe component and caches its identifier, so later calls
// reuse both. Any exception yields null. Calls with an index other than 0 still run that set-up
// but get null.
__attribute__((visibility("default"))) OfxPlugin* OfxGetPlugin(int nth) {
  using namespace kv1;
  try {
    if (!gDescribeComponent) {
      gDescribeComponent = make_product_component();
      log("Wrapper version is {0}", wrapper_version);
    }
    if (!identifier_filled) {
      identifier_cache = gDescribeComponent->get_com_identifier();
      identifier_filled = true;
    }
    plugin_record.pluginIdentifier = identifier_cache.c_str();
    // Major and minor come from the component's version, which is asked for again on each call.
    plugin_record.pluginVersionMajor = gDescribeComponent->get_version().major;
    plugin_record.pluginVersionMinor = gDescribeComponent->get_version().minor;
    log("Register plugin: {0}", identifier_cache);
  } catch (...) {
    log_noexcept("OFX Plugin error (unknown)");
    return nullptr;
  }
  return nth == 0 ? &plugin_record : nullptr;
}

// The application's key window (the display's active top-level window), null when there is
// none.
__attribute__((visibility("default"))) void* GetHostMainWindowHandle(void) {
  try {
    // Any exception is logged and turned into null, since nothing may leave the exported C
    // function.
    return kv1::host_main_window();
  } catch (const std::exception& e) {
    kv1::log_failure("Looking up the host's main window", e.what());
  } catch (...) {
    kv1::log_failure("Looking up the host's main window", nullptr);
  }
  return nullptr;
}

}  // extern "C"
