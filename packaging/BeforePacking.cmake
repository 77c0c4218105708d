# BeforePacking.cmake: run by cpack between staging the files and packing them, so after the
# strip: signs tarvik.exe when a certificate is given (packaging/sign). The dates in the
# packages are SOURCE_DATE_EPOCH's, which cpack takes itself.
file(GLOB_RECURSE staged "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/tarvik.exe")
foreach(file IN LISTS staged)
  execute_process(COMMAND "${CPACK_TARVIK_SOURCE_DIR}/packaging/sign" "${file}"
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
