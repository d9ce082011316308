// Loads a built OFX bundle as a host does (dlopen, OfxGetNumberOfPlugins, OfxGetPlugin) and
// drives its plug-in's actions against a simulated host.
#pragma once

#include <kv1_test_log_capture.h>
#include <ofxtest/host.h>

#include <string>

namespace ofxtest {

class plugin_bundle {
 public:
  // Loads a private copy of the bundle's binary, so each object starts from a freshly
  // loaded library with its own statics; or, with private_copy false, the binary where it
  // lies, with the bundle's resources beside it. Throws std::runtime_error when loading
  // fails.
  explicit plugin_bundle(const std::string& bundle_dir, bool private_copy = true);

  int number_of_plugins() const;
  OfxPlugin* get_plugin(int nth) const;

 private:
  void find_entry_points();

  void* library = nullptr;
  int (*get_number)() = nullptr;
  OfxPlugin* (*get)(int) = nullptr;
};

// The usual sequence of calls of a host, one plug-in.
class plugin_driver {
 public:
  plugin_driver(host& h, OfxPlugin* plugin) : h(h), plugin(plugin) {}

  OfxStatus action(const char* name, const void* handle, property_set* in = nullptr);
  OfxStatus load();  // setHost, then "OfxActionLoad"
  OfxStatus describe(effect& descriptor);
  OfxStatus describe_in_context(effect& descriptor, const char* context);
  // load, describe, then describe_in_context for the filter context, as a host readies a
  // plug-in: the first status other than kOfxStatOK, or kOfxStatOK.
  OfxStatus load_and_describe(effect& descriptor);
  OfxStatus create(effect& instance);
  OfxStatus render(effect& instance, double time, OfxRectI window);
  OfxStatus instance_changed(effect& instance, const std::string& param_name);
  OfxStatus destroy(effect& instance);

 private:
  host& h;
  OfxPlugin* plugin;
};

// The system log lines the loaded plug-ins wrote since the last clear.
using kv1::test::clear_log;
using kv1::test::log_contains;
using kv1::test::log_lines;

}  // namespace ofxtest
