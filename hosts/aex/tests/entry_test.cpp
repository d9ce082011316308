// Host detection in the global set-up, and the dispatcher's guards, in process.
#include <kv1/aex_entry.h>
#include <kv1/aex_host_interface.h>
#include <kv1/component.h>
#include <kv1_test_component.h>

#include <gtest/gtest.h>

#include <SPBasic.h>

#include "aex_state.h"

namespace {

// A broker that offers no suite at all: enough for hosts other than After Effects.
SPErr no_suite(const char*, std::int32_t, const void** suite) {
  *suite = nullptr;
  // Clears the out pointer and reports every suite name and version as missing.
  return kSPSuiteNotFoundError;
}
SPErr release(const char*, std::int32_t) { return kSPNoError; }
// Only the acquire and release members are set; aggregate initialisation leaves the rest zero.
SPBasicSuite empty_broker{no_suite, release};

// Runs global set-up with only an application id and a broker; every other record and pointer
// stays empty or null.
PF_Err global_setup(A_long appl_id, SPBasicSuite* broker) {
  PF_InData in{};
  PF_OutData out{};
  in.appl_id = appl_id;
  in.pica_basicP = broker;
  return kv1::aex::dispatch(PF_Cmd_GLOBAL_SETUP, &in, &out, nullptr, nullptr, nullptr);
}

TEST(AexEntry, GlobalSetupRecognisesTheHost) {
  using kv1::aex_host_interface;
  aex_host_interface::host_type = kv1::host_type_unknown;
  // An application id the adapter does not know still succeeds and leaves the type unknown.
  EXPECT_EQ(global_setup(0x58585858, &empty_broker), PF_Err_NONE);
  EXPECT_EQ(aex_host_interface::host_type, kv1::host_type_unknown) << "unknown hosts keep -1";
  EXPECT_EQ(global_setup(PF_APPL_ID_PREMIERE, &empty_broker), PF_Err_NONE);
  EXPECT_EQ(aex_host_interface::host_type, kv1::host_type_premiere);

  aex_host_interface::host_type = kv1::host_type_unknown;
  // With no broker, set-up fails before the host type is recorded. With a broker that lacks the
  // suite, it fails after recording it, as the next check shows.
  EXPECT_EQ(global_setup(PF_APPL_ID_AFTER_EFFECTS, nullptr), PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_EQ(aex_host_interface::host_type, kv1::host_type_unknown);
  // After Effects needs the world suite for its colour grid.
  EXPECT_EQ(global_setup(PF_APPL_ID_AFTER_EFFECTS, &empty_broker), PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_EQ(aex_host_interface::host_type, kv1::host_type_after_effects);
  // host_type is a static shared by every test, so it is reset for the tests that follow.
  aex_host_interface::host_type = kv1::host_type_unknown;
}

// Global set-down terminates every registered component and empties the registry.
TEST(AexEntry, GlobalSetdownTerminatesEveryRegisteredComponent) {
  std::vector<std::shared_ptr<kv1::test::test_component>> components;
  // The ids are neither contiguous nor in insertion order, and set-down still has to reach every
  // one.
  for (std::uint64_t id : {7u, 3u, 5u}) {
    auto c = std::make_shared<kv1::test::test_component>();
    // Each component gets its own host object, so terminate has a host to release.
    c->initialize(std::make_shared<kv1::aex_host_interface>(c));
    kv1::aex::registry().assign(id, c);
    components.push_back(c);
  }
  PF_InData in{};
  PF_OutData out{};
  in.pica_basicP = &empty_broker;  // no colour grid, so no suite is needed
  EXPECT_EQ(kv1::aex::dispatch(PF_Cmd_GLOBAL_SETDOWN, &in, &out, nullptr, nullptr, nullptr), PF_Err_NONE);
  EXPECT_EQ(kv1::aex::registry().size(), 0u);
  for (const auto& c : components) {
    EXPECT_EQ(c->events_of(kv1::event_terminate), 1);
    EXPECT_EQ(c->get_host(), nullptr) << "terminate releases the host";
    // A count of 1 means only the local vector still holds each component.
    EXPECT_EQ(c.use_count(), 1) << "the registry holds no reference any more";
  }
}

TEST(AexEntry, MissingRecordsAreRefusedNotDereferenced) {
  PF_InData in{};
  PF_OutData out{};
  in.pica_basicP = &empty_broker;
  // A null in-data or out-data record is refused with an error before anything reads it.
  EXPECT_EQ(kv1::aex::dispatch(PF_Cmd_SEQUENCE_SETUP, nullptr, &out, nullptr, nullptr, nullptr),
            PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_EQ(kv1::aex::dispatch(PF_Cmd_PARAMS_SETUP, &in, nullptr, nullptr, nullptr, nullptr),
            PF_Err_BAD_CALLBACK_PARAM);
  // Commands that are not handled need nothing.
  EXPECT_EQ(kv1::aex::dispatch(PF_Cmd_EVENT, nullptr, nullptr, nullptr, nullptr, nullptr), PF_Err_NONE);
}

TEST(AexEntry, LanguageFollowsTheUsersLocale) {
  auto component = std::make_shared<kv1::ccomponent_v1>();
  kv1::aex_host_interface host(component);
  // The old value is copied into a string first because setenv may invalidate the pointer getenv
  // returned. LC_ALL overrides the other locale variables, so setting it alone picks the language.
  const char* saved = std::getenv("LC_ALL");
  const std::string restore = saved != nullptr ? saved : "";
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  EXPECT_EQ(host.get_language(), kv1::language_german);
  setenv("LC_ALL", "fr_FR.UTF-8", 1);
  EXPECT_EQ(host.get_language(), kv1::language_english);
  // Puts the environment back as it was, so later tests see the caller's locale.
  if (saved != nullptr) {
    setenv("LC_ALL", restore.c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }
}

}  // namespace
