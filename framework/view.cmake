# The view base and the editor window (kv1::cview_v1, kv1::window, kv1::window_factory).
# They sit on the editor toolkit, which the framework core itself must not see, so they
# form a library of their own above kv1_framework.
add_library(kv1_view STATIC
  src/view.cpp
  src/window.cpp)
target_include_directories(kv1_view PUBLIC include)
target_link_libraries(kv1_view PUBLIC kv1_framework vstgui_lite PRIVATE kv1_system_x11)

find_package(PkgConfig REQUIRED)
pkg_check_modules(KV1_VIEW_XCB REQUIRED IMPORTED_TARGET xcb)
tavrin_add_test(NAME kv1_view_tests
  SOURCES
    tests/view_test.cpp
    tests/window_test.cpp
    tests/window_x11_test.cpp
  LIBS kv1_view kv1_test_support kv1_test_x11 vstgui_lite_test_support PkgConfig::KV1_VIEW_XCB)
