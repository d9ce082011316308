# Platform utilities: kv1::cutils_mac over the system stand-ins (settings suites, alerts,
# bundle resources, folders, screens, the default browser, the system language).
target_sources(kv1_framework PRIVATE
  src/utils.cpp
  src/utils_files.cpp
  src/utils_screen.cpp
  src/utils_instance.cpp)
target_link_libraries(kv1_framework PUBLIC kv1_system PRIVATE kv1_system_x11)

if(TAVRIN_TESTS)
  # A plug-in laid out as the deliverables are: utils_probe.plugin/Contents/Linux-x86-64/
  # utils_probe.so, with its resources written into Contents/Resources by the tests.
  add_library(kv1_utils_probe MODULE tests/utils_probe_bundle.cpp)
  target_link_libraries(kv1_utils_probe PRIVATE kv1_framework)
  set_target_properties(kv1_utils_probe PROPERTIES
    PREFIX ""
    OUTPUT_NAME utils_probe
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/utils_probe.plugin/Contents/Linux-x86-64)

  tavrin_add_test(NAME kv1_utils_tests
    SOURCES
      tests/utils_settings_test.cpp
      tests/utils_files_test.cpp
      tests/utils_resource_test.cpp
      tests/utils_screen_test.cpp
      tests/utils_alert_test.cpp
      tests/utils_language_test.cpp
    LIBS kv1_framework kv1_test_support ${CMAKE_DL_LIBS})
  add_dependencies(kv1_utils_tests kv1_utils_probe)
  target_compile_definitions(kv1_utils_tests PRIVATE
    UTILS_PROBE_BUNDLE="$<TARGET_FILE:kv1_utils_probe>")
  target_include_directories(kv1_utils_tests PRIVATE src)
endif()
