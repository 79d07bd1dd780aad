# Helpers for the suite's libraries, plug-in modules, programs and tests.
# Everything installable lands in ${QEM_STAGE_DIR}, laid out like an installation.

set(QEM_STAGE_DIR ${CMAKE_BINARY_DIR}/stage)
set(QEM_COMPANY "Quillbox" CACHE STRING "Company named in every version record")
set(QEM_PRODUCT "Quillbox" CACHE STRING "Product named in every version record")
file(MAKE_DIRECTORY ${QEM_STAGE_DIR} ${QEM_STAGE_DIR}/Data)

# Shared objects resolve every symbol at link time; clang's sanitizer runtimes live in the
# executable alone, so the fuzz build leaves theirs to the loader.
set(QEM_SHARED_LINK_OPTIONS -Wl,-Bsymbolic -Wl,--no-undefined)
if(QEM_FUZZ)
  set(QEM_SHARED_LINK_OPTIONS -Wl,-Bsymbolic)
endif()

# Every binary carries its version record in the ELF section ".qemver", so the platform
# layer can read it from the file without loading it.
function(qem_version_record target description)
  set(file_version "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
  get_target_property(out_name ${target} OUTPUT_NAME)
  if(NOT out_name)
    set(out_name ${target})
  endif()
  set(src ${CMAKE_CURRENT_BINARY_DIR}/${target}_version_record.c)
  string(REPLACE "\"" "\\\"" description "${description}")
  file(CONFIGURE OUTPUT ${src} CONTENT
"/* Generated: version record of ${target}. */
__attribute__((section(\".qemver\"), used, aligned(1)))
static const char qem_version_record[] =
  \"QEMVER1\\n\"
  \"FileVersion=${file_version}\\n\"
  \"ProductVersion=${file_version}\\n\"
  \"CompanyName=${QEM_COMPANY}\\n\"
  \"ProductName=${QEM_PRODUCT}\\n\"
  \"FileDescription=${description}\\n\"
  \"InternalName=${out_name}\\n\";
")
  target_sources(${target} PRIVATE ${src})
endfunction()

function(_qem_common target)
  cmake_parse_arguments(ARG "" "DESCRIPTION;OUTPUT_NAME" "SOURCES;DEPENDS;PRIVATE_DEPENDS" ${ARGN})
  target_sources(${target} PRIVATE ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
  target_link_libraries(${target} PUBLIC ${ARG_DEPENDS} PRIVATE ${ARG_PRIVATE_DEPENDS})
  if(ARG_OUTPUT_NAME)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME})
  endif()
  if(NOT ARG_DESCRIPTION)
    set(ARG_DESCRIPTION ${target})
  endif()
  set_target_properties(${target} PROPERTIES
    BUILD_RPATH "\$ORIGIN"
    INSTALL_RPATH "\$ORIGIN")
  qem_version_record(${target} "${ARG_DESCRIPTION}")
endfunction()

# qem_add_library(name [OUTPUT_NAME n] SOURCES ... [DEPENDS ...] [DESCRIPTION text])
# A shared library of the suite, staged as <name>.so (the name the suite loads it by).
function(qem_add_library name)
  add_library(${name} SHARED)
  _qem_common(${name} ${ARGN})
  set_target_properties(${name} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${QEM_STAGE_DIR})
  target_link_options(${name} PRIVATE ${QEM_SHARED_LINK_OPTIONS})
  install(TARGETS ${name} LIBRARY DESTINATION .)
endfunction()

# qem_add_module(name SOURCES ... [DEPENDS ...]): a plug-in module, staged as <name>.so.
function(qem_add_module name)
  add_library(${name} MODULE)
  _qem_common(${name} ${ARGN})
  set_target_properties(${name} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${QEM_STAGE_DIR})
  target_link_options(${name} PRIVATE ${QEM_SHARED_LINK_OPTIONS})
  install(TARGETS ${name} LIBRARY DESTINATION .)
endfunction()

# qem_add_program(name SOURCES ... [DEPENDS ...]): a program, staged without extension.
function(qem_add_program name)
  add_executable(${name})
  _qem_common(${name} ${ARGN})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QEM_STAGE_DIR})
  install(TARGETS ${name} RUNTIME DESTINATION .)
endfunction()

# qem_add_test(name SOURCES ... [DEPENDS ...] [LABELS ...])
# A GoogleTest program; its main (testing/test_main.cpp) gives each run a private
# QEM_ROOT and XDG_CONFIG_HOME, so no test touches a real registry or profile, and points
# QEM_STAGE_DIR and QEM_TEST_PKI at this build unless the environment already names them.
function(qem_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} qem_test_main GTest::gtest GTest::gmock)
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    BUILD_RPATH "${QEM_STAGE_DIR}")
  set(props TIMEOUT 300)
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
endfunction()
