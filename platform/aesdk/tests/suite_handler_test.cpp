/*
 * Checks that AEGP_SuiteHandler rejects a null broker, acquires each suite once on first use,
 * releases each acquired suite once on destruction, and treats both a not-found error and a null
 * table as a missing suite. fake_broker keeps its counters in static members so that the plain
 * function pointers in broker can reach them, which is why every test begins with reset.
 */
#include <AEGP_SuiteHandler.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

namespace {

// A broker that offers the handle suite and the stream suite 9, counts acquisitions and
// releases per (name, version), and can be told to answer one suite with a null table.
struct fake_broker {
  static inline std::map<std::pair<std::string, int>, int> acquired;
  static inline std::map<std::pair<std::string, int>, int> released;
  static inline bool null_stream_suite = false;
  static inline PF_HandleSuite2 handle_suite{};
  static inline AEGP_StreamSuite9 stream_suite{};

  static SPErr acquire(const char* name, std::int32_t version, const void** suite) {
    *suite = nullptr;
    const std::string n = name;
    if (n == kPFHandleSuite && version == kPFHandleSuiteVersion2) {
      *suite = &handle_suite;
    } else if (n == kAEGPStreamSuite && version == kAEGPStreamSuiteVersion9) {
      // Answers with success but no table, which the handler has to treat as missing; the call is
      // still counted in acquired because the broker returns kSPNoError.
      if (!null_stream_suite) *suite = &stream_suite;
    } else {
      return kSPSuiteNotFoundError;
    }
    ++acquired[{n, version}];
    return kSPNoError;
  }
  static SPErr release(const char* name, std::int32_t version) {
    ++released[{name, version}];
    return kSPNoError;
  }
  static void reset() {
    acquired.clear();
    released.clear();
    null_stream_suite = false;
  }
};

SPBasicSuite broker{&fake_broker::acquire, &fake_broker::release};

// Returns the int thrown by f, or 0 when f returns normally; a captureless lambda converts to the
// function pointer taken here.
int thrown_code(void (*f)()) {
  try {
    f();
  } catch (int code) {
    return code;
  }
  return 0;
}

}  // namespace

TEST(SuiteHandler, NullBrokerThrowsBadCallbackParam) {
  EXPECT_EQ(thrown_code([] { AEGP_SuiteHandler suites(nullptr); }), PF_Err_BAD_CALLBACK_PARAM);
}

TEST(SuiteHandler, AcquiresOnceAndReleasesOnceOnDestruction) {
  fake_broker::reset();
  {
    AEGP_SuiteHandler suites(&broker);
    EXPECT_TRUE(fake_broker::acquired.empty()) << "nothing is acquired before first use";
    EXPECT_EQ(suites.HandleSuite2(), &fake_broker::handle_suite);
    // This second call must be served from the cache, so the acquisition count checked below stays
    // at 1.
    EXPECT_EQ(suites.HandleSuite2(), &fake_broker::handle_suite);
    EXPECT_EQ(suites.StreamSuite9(), &fake_broker::stream_suite);
    EXPECT_TRUE(fake_broker::released.empty());
  }
  const std::pair<std::string, int> handle{kPFHandleSuite, 2}, stream{kAEGPStreamSuite, 9};
  EXPECT_EQ(fake_broker::acquired[handle], 1);
  EXPECT_EQ(fake_broker::acquired[stream], 1);
  EXPECT_EQ(fake_broker::released[handle], 1);
  EXPECT_EQ(fake_broker::released[stream], 1);
}

TEST(SuiteHandler, MissingSuiteThrowsAndIsNotReleased) {
  fake_broker::reset();
  EXPECT_EQ(thrown_code([] {
              AEGP_SuiteHandler suites(&broker);
              suites.HandleSuite2();
              // Throws while the handle suite is held; unwinding runs the destructor, which must
              // release that one suite and nothing else, as the checks below confirm.
              suites.StreamSuite7();  // only version 9 is offered
            }),
            PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_EQ(fake_broker::released.size(), 1u);
  EXPECT_EQ((fake_broker::released[{kPFHandleSuite, 2}]), 1);
}

TEST(SuiteHandler, NullTableWithoutErrorCountsAsMissing) {
  fake_broker::reset();
  fake_broker::null_stream_suite = true;
  EXPECT_EQ(thrown_code([] {
              AEGP_SuiteHandler suites(&broker);
              suites.StreamSuite9();
            }),
            PF_Err_BAD_CALLBACK_PARAM);
  // Nothing was handed out, so nothing is given back.
  EXPECT_EQ(fake_broker::released.count({kAEGPStreamSuite, 9}), 0u);
}
