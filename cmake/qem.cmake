# Helpers for the suite's libraries, plug-in modules, programs and tests.
# Everything installable lands in ${QEM_STAGE_DIR}, laid out like an installation.

set(QEM_STAGE_DIR ${CMAKE_BINARY_DIR}/stage)
# The session the build's registration steps (-RegServer of the staged servers) run in: its own,
# so a host or tray that a test runs in the default session cannot stop them with its
# "already running" message, which would wait for a click that never comes.
set(QEM_REGISTRATION_SESSION ${CMAKE_BINARY_DIR}/registration-session)
file(MAKE_DIRECTORY ${QEM_REGISTRATION_SESSION})
file(CHMOD ${QEM_REGISTRATION_SESSION} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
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

# qem_add_test(name SOURCES ... [DEPENDS ...] [LABELS ...] [ENVIRONMENT VAR=value ...])
# A GoogleTest program; its main (testing/test_main.cpp) gives each run a private
# QEM_ROOT and XDG_CONFIG_HOME, so no test touches a real registry or profile, and points
# QEM_STAGE_DIR and QEM_TEST_PKI at this build unless the environment already names them.
# Every program links testing/files.h (qem_test_files) for its temporary folder.
function(qem_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;LABELS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} qem_test_main qem_test_files GTest::gtest GTest::gmock)
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    BUILD_RPATH "${QEM_STAGE_DIR}")
  set(props TIMEOUT 300)
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  if(ARG_ENVIRONMENT)
    list(APPEND props ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
endfunction()

# qem_add_test_module(name SOURCES ... DIRECTORY dir [SHARED] [ORIGIN_RPATH] [DEPENDS ...]
#                     [DEFINITIONS ...] [FILE_NAME f] [DESCRIPTION text])
# A fixture library a test loads by path: <dir>/<name>.so (or <dir>/<FILE_NAME>), never
# staged, linked with --no-undefined like a staged module. A MODULE unless SHARED; the run path
# is the staging folder, or with ORIGIN_RPATH only $ORIGIN (as staged modules have it, so a
# copy elsewhere misses its dependencies). DESCRIPTION adds a version record.
function(qem_add_test_module name)
  cmake_parse_arguments(ARG "SHARED;ORIGIN_RPATH" "DIRECTORY;FILE_NAME;DESCRIPTION"
    "SOURCES;DEPENDS;DEFINITIONS" ${ARGN})
  if(NOT ARG_DIRECTORY)
    message(FATAL_ERROR "qem_add_test_module(${name}): DIRECTORY is required")
  endif()
  if(ARG_SHARED)
    add_library(${name} SHARED ${ARG_SOURCES})
  else()
    add_library(${name} MODULE ${ARG_SOURCES})
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE ${ARG_DEFINITIONS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS})
  target_link_options(${name} PRIVATE -Wl,-Bsymbolic -Wl,--no-undefined)
  set_target_properties(${name} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${ARG_DIRECTORY})
  if(ARG_FILE_NAME)
    set_target_properties(${name} PROPERTIES OUTPUT_NAME ${ARG_FILE_NAME} SUFFIX "")
  endif()
  if(ARG_ORIGIN_RPATH)
    set_target_properties(${name} PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "\$ORIGIN")
  else()
    set_target_properties(${name} PROPERTIES BUILD_RPATH "${QEM_STAGE_DIR}")
  endif()
  if(ARG_DESCRIPTION)
    qem_version_record(${name} "${ARG_DESCRIPTION}")
  endif()
endfunction()
