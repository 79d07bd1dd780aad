# The README "Depends on" check on a scratch tree: it passes when every linked component is
# named (by its folder, a component folder above it, or the library's name) and refuses a README
# that leaves one out, naming it.
file(REMOVE_RECURSE ${work_dir})
file(MAKE_DIRECTORY ${work_dir}/tree/app ${work_dir}/tree/core/cert ${work_dir}/tree/lib/zip)
file(WRITE ${work_dir}/tree/core/README.md "# core\n")
file(WRITE ${work_dir}/tree/core/cert/README.md "# cert\n")
file(WRITE ${work_dir}/tree/lib/zip/README.md "# zip\n")
file(WRITE ${work_dir}/links.txt "app core/cert qem_core_cert\napp lib/zip qem_zip\n")

function(run_check readme expect_failure expect_text)
  file(WRITE ${work_dir}/tree/app/README.md "# app\nPurpose: x.\n${readme}\nTests: none.\n")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -Dlinks=${work_dir}/links.txt -Dsource_dir=${work_dir}/tree
            -P ${check_script}
    RESULT_VARIABLE result ERROR_VARIABLE output OUTPUT_VARIABLE output)
  if(expect_failure AND result EQUAL 0)
    message(FATAL_ERROR "accepted a README that misses a dependency:\n${readme}")
  endif()
  if(NOT expect_failure AND NOT result EQUAL 0)
    message(FATAL_ERROR "refused a README that names every dependency:\n${readme}\n${output}")
  endif()
  if(expect_text AND NOT output MATCHES "${expect_text}")
    message(FATAL_ERROR "the refusal does not name ${expect_text}:\n${output}")
  endif()
endfunction()

run_check("Depends on: core/cert (certificates), lib/zip." FALSE "")
run_check("Depends on: core/cert/name.h, lib/zip/reader.h." FALSE "")
run_check("Depends on: core (certificates),\n`qem_zip` (archives)." FALSE "")
run_check("Depends on: core/cert (certificates).\nDoes not: lib/zip." TRUE "lib/zip")
run_check("Depends on: core/certificates, lib/zip." TRUE "core/cert")
message(STATUS "the README \"Depends on\" check accepts and refuses as it should")
