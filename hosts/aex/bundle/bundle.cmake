# tavrinpremiereae.plugin/Contents/Linux-x86-64/tavrinpremiereae.so, Contents/Resources.
set(TAVRIN_AEX_BUNDLE ${PROJECT_BINARY_DIR}/tavrinpremiereae.plugin)

add_library(tavrinpremiereae MODULE
  ${CMAKE_CURRENT_SOURCE_DIR}/bundle/entry_point.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/bundle/product.cpp)
target_link_libraries(tavrinpremiereae PRIVATE kv1_aex kv1_engine kv1_editor)
set_target_properties(tavrinpremiereae PROPERTIES
  PREFIX ""
  SUFFIX ".so"
  LIBRARY_OUTPUT_DIRECTORY ${TAVRIN_AEX_BUNDLE}/Contents/Linux-x86-64
  LINK_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bundle/exports.map)
# Only the entry points leave the bundle; the factory sits in the engine's archive and is
# pulled in by name.
target_link_options(tavrinpremiereae PRIVATE
  -Wl,--version-script=${CMAKE_CURRENT_SOURCE_DIR}/bundle/exports.map
  -Wl,--undefined=create_ccomponent
  -Wl,--no-undefined)

tavrin_bundle_resources(tavrinpremiereae ${TAVRIN_AEX_BUNDLE})
