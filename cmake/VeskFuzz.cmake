# The fuzzing build (-DVESK_FUZZ=ON, clang only, its own build folder).
#
# Every library is compiled with the fuzzer's coverage instrumentation and
# with AddressSanitizer and UndefinedBehaviorSanitizer, so a target may link
# any library and the fuzzer steers through all the code it reaches; undefined
# behaviour aborts, so it counts as a finding. Included before the modules, so
# the flags reach every library.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "VESK_FUZZ needs clang (libFuzzer): configure with CC=clang CXX=clang++")
endif()
if(VESK_SANITIZE OR VESK_TSAN)
  message(FATAL_ERROR "VESK_FUZZ brings its own sanitizers: leave VESK_SANITIZE and VESK_TSAN off")
endif()
add_compile_options(-O1 -g -fno-omit-frame-pointer
  -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)
add_link_options(-fsanitize=address,undefined)
