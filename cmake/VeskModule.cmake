# Helpers that declare a module library and its test binary.
#
#   vesk_library(NAME DIRS <sub-folders...> [DEPS <targets...>])
#     A static library of every .cpp under the given sub-folders of the current
#     source folder ("." for all of it; tests/ left out). Includes are written from the repository
#     root. DEPS are linked publicly: they are the layering.
#
#   vesk_tests(NAME [DIR tests] DEPS <targets...>)
#     One GoogleTest binary of every .cpp in DIR, registered with CTest.
#
#   vesk_layer(TARGET DIRS <sub-folders...>)
#     Records which source folders a target owns, for the layer check
#     (scripts/check-layers): an include may point only at the target's own
#     folders or at those of targets it links, directly or through others.
#     vesk_library and vesk_tests call it; executables call it themselves.

function(vesk_layer TARGET)
  cmake_parse_arguments(A "" "" "DIRS" ${ARGN})
  set(dirs)
  foreach(d IN LISTS A_DIRS)
    cmake_path(APPEND CMAKE_CURRENT_SOURCE_DIR ${d} OUTPUT_VARIABLE root)
    cmake_path(NORMAL_PATH root)
    string(REGEX REPLACE "/$" "" root "${root}")
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${root})
    list(APPEND dirs ${rel})
  endforeach()
  set_property(TARGET ${TARGET} PROPERTY VESK_LAYER_DIRS ${dirs})
  set_property(GLOBAL APPEND PROPERTY VESK_LAYER_TARGETS ${TARGET})
endfunction()

# Writes <build>/layers.json: every recorded target with its folders and the
# targets it links. Called once, after every module is declared.
function(vesk_write_layer_map)
  get_property(targets GLOBAL PROPERTY VESK_LAYER_TARGETS)
  set(entries)
  foreach(t IN LISTS targets)
    get_target_property(dirs ${t} VESK_LAYER_DIRS)
    get_target_property(links ${t} LINK_LIBRARIES)
    if(NOT links)
      set(links)
    endif()
    list(TRANSFORM dirs PREPEND "\"")
    list(TRANSFORM dirs APPEND "\"")
    list(JOIN dirs ", " dirs_json)
    set(link_json)
    foreach(l IN LISTS links)
      if(TARGET ${l})
        list(APPEND link_json "\"${l}\"")
      endif()
    endforeach()
    list(JOIN link_json ", " link_json)
    list(APPEND entries "  \"${t}\": {\"dirs\": [${dirs_json}], \"links\": [${link_json}]}")
  endforeach()
  list(JOIN entries ",\n" body)
  file(WRITE ${CMAKE_BINARY_DIR}/layers.json "{\n${body}\n}\n")
endfunction()

function(vesk_library NAME)
  cmake_parse_arguments(A "" "" "DIRS;DEPS" ${ARGN})
  set(srcs)
  foreach(d IN LISTS A_DIRS)
    cmake_path(APPEND CMAKE_CURRENT_SOURCE_DIR ${d} OUTPUT_VARIABLE root)
    cmake_path(NORMAL_PATH root)
    string(REGEX REPLACE "/$" "" root "${root}")
    file(GLOB_RECURSE s CONFIGURE_DEPENDS ${root}/*.cpp)
    list(APPEND srcs ${s})
  endforeach()
  list(FILTER srcs EXCLUDE REGEX "/tests/")
  if(NOT srcs)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${NAME}_empty.cpp)
    file(WRITE ${stub} "// ${NAME} has no sources yet.\n")
    set(srcs ${stub})
  endif()
  add_library(${NAME} STATIC ${srcs})
  target_include_directories(${NAME} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${NAME} PUBLIC ${A_DEPS})
  target_compile_options(${NAME} PRIVATE ${VESK_WARNINGS})
  vesk_layer(${NAME} DIRS ${A_DIRS})
endfunction()

function(vesk_tests NAME)
  if(NOT VESK_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "DIR" "DEPS" ${ARGN})
  if(NOT A_DIR)
    set(A_DIR tests)
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${A_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${NAME} ${srcs})
  target_include_directories(${NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${NAME} PRIVATE ${A_DEPS} GTest::gmock GTest::gtest_main)
  target_compile_options(${NAME} PRIVATE ${VESK_WARNINGS})
  gtest_discover_tests(${NAME} DISCOVERY_TIMEOUT 120 DISCOVERY_MODE PRE_TEST
    PROPERTIES TIMEOUT 300)
  vesk_layer(${NAME} DIRS ${A_DIR})
endfunction()

# Copies a resource bundle folder beside the executables as <bin>/<NAME>.resources,
# where ResourceBundle lookup finds it.
function(vesk_resource_bundle NAME SOURCE_DIR)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${SOURCE_DIR}/*)
  set(outs)
  foreach(f IN LISTS files)
    file(RELATIVE_PATH rel ${SOURCE_DIR} ${f})
    set(out ${VESK_BIN_DIR}/${NAME}.resources/${rel})
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${f} ${out}
      DEPENDS ${f} VERBATIM)
    list(APPEND outs ${out})
  endforeach()
  add_custom_target(${NAME}_resources ALL DEPENDS ${outs})
endfunction()
