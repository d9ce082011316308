/*
 * Loads the plug-in binary from a bundle directory and drives its OFX entry point. plugin_bundle
 * finds Contents/Linux-x86-64/tavrinofx.ofx under the bundle, dlopens it (by default through a
 * private copy) and resolves OfxGetNumberOfPlugins and OfxGetPlugin, throwing if either is
 * missing. plugin_driver turns each host action into one mainEntry call and builds the
 * in-arguments property set that action carries. load_and_describe chains load, describe and
 * filter-context description, and stops at the first status that is not kOfxStatOK.
 */
#include <ofxtest/bundle.h>

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace ofxtest {

namespace fs = std::filesystem;

namespace {
// Numbers the private copies made in this process, so two bundles in one test get distinct
// directories; the process id keeps parallel test processes apart.
std::atomic<int> copies{0};
}

plugin_bundle::plugin_bundle(const std::string& bundle_dir, bool private_copy) {
  const fs::path binary = fs::path(bundle_dir) / "Contents" / "Linux-x86-64" / "tavrinofx.ofx";
  if (!fs::exists(binary)) throw std::runtime_error("no plug-in binary at " + binary.string());
  if (!private_copy) {
    // In place, a second object for the same path gets the library that is already loaded, statics
    // included.
    library = ::dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!library) throw std::runtime_error(std::string("dlopen failed: ") + ::dlerror());
    find_entry_points();
    return;
  }
  // A private copy in the same bundle layout: dlopen of one path gives one library per
  // process, and each test wants a plug-in that has never been called.
  const fs::path root = fs::temp_directory_path() /
                        ("ofxtest-" + std::to_string(::getpid()) + "-" + std::to_string(copies.fetch_add(1)));
  const fs::path dir = root / "tavrinofx.ofx.bundle" / "Contents" / "Linux-x86-64";
  fs::create_directories(dir);
  const fs::path copy = dir / "tavrinofx.ofx";
  fs::copy_file(binary, copy, fs::copy_options::overwrite_existing);
  // The library is never unloaded: its worker threads live until the process ends.
  library = ::dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  // Taken before the copy is deleted, so the failure message is kept.
  const char* error = library ? nullptr : ::dlerror();
  std::error_code ignored;
  // The copy can go right after dlopen, because a loaded library stays mapped after its file is
  // unlinked. Cleanup errors are ignored, so they never hide a successful load.
  fs::remove_all(root, ignored);
  if (!library) throw std::runtime_error(std::string("dlopen failed: ") + (error ? error : "?"));
  find_entry_points();
}

void plugin_bundle::find_entry_points() {
  get_number = reinterpret_cast<int (*)()>(::dlsym(library, "OfxGetNumberOfPlugins"));
  get = reinterpret_cast<OfxPlugin* (*)(int)>(::dlsym(library, "OfxGetPlugin"));
  // Both symbols must resolve, because number_of_plugins and get_plugin call them without
  // checking.
  if (!get_number || !get) throw std::runtime_error("the OFX entry points are not exported");
}

int plugin_bundle::number_of_plugins() const { return get_number(); }
OfxPlugin* plugin_bundle::get_plugin(int nth) const { return get(nth); }

OfxStatus plugin_driver::action(const char* name, const void* handle, property_set* in) {
  // outArgs is always null; inArgs is passed only for actions that build one.
  return plugin->mainEntry(name, handle, in ? in->handle() : nullptr, nullptr);
}

OfxStatus plugin_driver::load() {
  // setHost comes first so that the plug-in can fetch suites from inside the load action.
  plugin->setHost(h.ofx_host());
  return action(kOfxActionLoad, nullptr);
}

OfxStatus plugin_driver::describe(effect& descriptor) {
  return action(kOfxActionDescribe, descriptor.handle());
}

OfxStatus plugin_driver::describe_in_context(effect& descriptor, const char* context) {
  property_set in(&h);
  in.set_string(kOfxImageEffectPropContext, {context});
  return action(kOfxImageEffectActionDescribeInContext, descriptor.handle(), &in);
}

OfxStatus plugin_driver::load_and_describe(effect& descriptor) {
  OfxStatus status = load();
  if (status == kOfxStatOK) status = describe(descriptor);
  if (status == kOfxStatOK) status = describe_in_context(descriptor, kOfxImageEffectContextFilter);
  return status;
}

OfxStatus plugin_driver::create(effect& instance) {
  return action(kOfxActionCreateInstance, instance.handle());
}

OfxStatus plugin_driver::render(effect& instance, double time, OfxRectI window) {
  property_set in(&h);
  in.set_double(kOfxPropTime, {time});
  // The window goes in as four ints x1, y1, x2, y2; the render scale is always 1 by 1 and no field
  // is rendered.
  in.set_int(kOfxImageEffectPropRenderWindow, {window.x1, window.y1, window.x2, window.y2});
  in.set_string(kOfxImageEffectPropFieldToRender, {"OfxImageFieldNone"});
  in.set_double(kOfxImageEffectPropRenderScale, {1.0, 1.0});
  return action(kOfxImageEffectActionRender, instance.handle(), &in);
}

OfxStatus plugin_driver::instance_changed(effect& instance, const std::string& param_name) {
  property_set in(&h);
  // Reported as a user edit of the named parameter at time 0.
  in.set_string(kOfxPropType, {kOfxTypeParameter});
  in.set_string(kOfxPropName, {param_name});
  in.set_string(kOfxPropChangeReason, {kOfxChangeUserEdited});
  in.set_double(kOfxPropTime, {0.0});
  return action(kOfxActionInstanceChanged, instance.handle(), &in);
}

OfxStatus plugin_driver::destroy(effect& instance) {
  return action(kOfxActionDestroyInstance, instance.handle());
}

}  // namespace ofxtest
