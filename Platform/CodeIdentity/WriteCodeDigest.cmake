# Script mode: cmake -DEXECUTABLE=<file> -P WriteCodeDigest.cmake
# Writes <file>.sha256 through a temporary file, so a reader never sees half a
# digest.
if(NOT EXECUTABLE)
  message(FATAL_ERROR "WriteCodeDigest.cmake needs -DEXECUTABLE=<file>")
endif()
file(SHA256 "${EXECUTABLE}" digest)
file(WRITE "${EXECUTABLE}.sha256.part" "${digest}\n")
file(RENAME "${EXECUTABLE}.sha256.part" "${EXECUTABLE}.sha256")
