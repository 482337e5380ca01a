# vesk_record_code_digest(TARGET)
#   After every link of the executable TARGET, writes the SHA-256 of the linked
#   file beside it as <file>.sha256 (64 lower-case hexadecimal digits and a line
#   break). LinuxCodeIdentity accepts the running program's code only when its
#   digest matches that record, so an executable that should pass the code
#   check (the app, and test binaries that check the running program) calls
#   this once after it is declared.
function(vesk_record_code_digest TARGET)
  add_custom_command(TARGET ${TARGET} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DEXECUTABLE=$<TARGET_FILE:${TARGET}>
            -P ${PROJECT_SOURCE_DIR}/Platform/CodeIdentity/WriteCodeDigest.cmake
    VERBATIM)
endfunction()
