#include "ofx_instance.h"

#include "ofx_globals.h"
#include "ofx_host_interface.h"
#include "ofx_params.h"
#include "ofx_registry.h"

#include <kv1/log.h>

#include <cmath>
#include <cstring>

namespace kv1 {

namespace {

void* instance_data(OfxImageEffectHandle handle) {
  OfxPropertySetHandle props = nullptr;
  if (gHostSuites->getPropertySet(handle, &props) != kOfxStatOK || !props) return nullptr;
  void* address = nullptr;
  if (gPropertySuite->propGetPointer(props, kOfxPropInstanceData, 0, &address) != kOfxStatOK) return nullptr;
  return address;
}

}  // namespace

OfxStatus create_instance_action(OfxImageEffectHandle handle) {
  std::shared_ptr<icomponent_v1> component = make_product_component();
  auto host = std::make_shared<ofx_host_interface>(component);

  try {
    component->initialize(host);
  } catch (...) {
    // A component without its parameters and initial state cannot render, and must never
    // write its empty state over the one saved in the project: the instance is refused.
    log("Exception in InitComponent");
    return kOfxStatFailed;
  }
  try {
    SetStateVectorInComponent(handle, component);
  } catch (...) {
    log("Exception in SetStateVectorInComponent");
  }
  try {
    SetAllParamsToComponent(std::nan(""), handle, component);
  } catch (...) {
    log("Exception in SetAllParamsToComponent");
  }

  auto record = std::make_shared<ofx_instance_data>();
  void* address = record.get();
  const std::uint64_t token = gTokenMap.insert(record, component);
  log("New component token is {0}", token);

  OfxPropertySetHandle props = nullptr;
  if (gHostSuites->getPropertySet(handle, &props) != kOfxStatOK || !props ||
      gPropertySuite->propSetPointer(props, kOfxPropInstanceData, 0, address) != kOfxStatOK) {
    // Without its instance data no render or destroy action could ever find the instance.
    log("Cannot store the instance data of component {0}.", token);
    gTokenMap.erase(address);
    return kOfxStatFailed;
  }
  return kOfxStatOK;
}

OfxStatus instance_changed_action(OfxImageEffectHandle handle, OfxPropertySetHandle in_args) {
  void* address = instance_data(handle);
  char* name = nullptr;
  const OfxStatus status = gPropertySuite->propGetString(in_args, kOfxPropName, 0, &name);
  if (status == kOfxStatOK && name && std::strcmp(name, kOpenGuiParam) == 0) {
    log("Open GUI requested!");
    if (auto entry = address ? gTokenMap.find(address) : std::nullopt) entry->record->open_gui.store(true);
  }
  return status;
}

OfxStatus destroy_instance_action(OfxImageEffectHandle handle) {
  void* address = instance_data(handle);
  if (!address) return kOfxStatOK;
  // The entry leaves the registry under its lock; the component goes when the last render
  // that still holds it is done.
  auto entry = gTokenMap.erase(address);
  return kOfxStatOK;
}

}  // namespace kv1
