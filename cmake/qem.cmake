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
  # An installation's libraries lie beside it ($ORIGIN comes first, so a copy of the stage loads
  # its own); the build's programs and modules also find the stage when a test runs a copy of one
  # from a folder of its own. scripts/install leaves $ORIGIN alone.
  set_target_properties(${target} PROPERTIES
    BUILD_RPATH "\$ORIGIN"
    INSTALL_RPATH "\$ORIGIN")
  qem_version_record(${target} "${ARG_DESCRIPTION}")
  # What lands in the stage, for the steps that come after all of it (its signatures).
  set_property(GLOBAL APPEND PROPERTY qem_staged_targets ${target})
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

# Test programs and their fixture modules are built for debugging, not speed: -Og takes a
# fraction of -O2's time on the long bodies the test macros expand to, and the code under test
# keeps the build's own optimisation.
# A fixture in an unnamed namespace with its TEST_F outside draws -Wsubobject-linkage once the
# file is part of a unit; it is one file's own name, so the warning says nothing there.
set(QEM_TEST_COMPILE_OPTIONS $<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-Og>
    $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
# The sanitizer build instruments the code under test, not the test bodies: instrumented, the
# expanded test macros cost 2.2 times a normal unit's compile time, and what they find is in the
# tests themselves. Test programs still link the sanitizer runtimes and the instrumented libraries;
# a test asks testing/sanitizer_runtime.h whether it runs there (its objects serve both builds).
if(QEM_SANITIZE)
  list(APPEND QEM_TEST_COMPILE_OPTIONS -fno-sanitize=all)
endif()

# Test sources are compiled a few to a unit: each unit parses GoogleTest and the headers its
# files share once. The unit names its files relative to the tree (through -I on the tree), so
# a clone in another folder compiles the same text and hits the compiler cache. Files of a unit
# share one translation unit: names at file scope (also in unnamed namespaces) must not collide
# across the files of one program. QEM_TEST_UNIT_SIZE=1 compiles every file alone.
set(QEM_TEST_UNIT_SIZE 6 CACHE STRING "Test source files compiled together in one unit")
# Programs whose files still define the same file-scope names, compiled a file to a unit until
# those names are made distinct.
set(QEM_TEST_SEPARATE_UNITS
  cardapp_card_tests kernel_banking_tests kernel_dialog_tests kernel_signing_tests kernel_tests)
function(_qem_test_units name out)
  set(unit_size ${QEM_TEST_UNIT_SIZE})
  if(name IN_LIST QEM_TEST_SEPARATE_UNITS)
    set(unit_size 1)
  endif()
  set(result)
  set(group)
  foreach(source ${ARGN})
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${path})
    if(path MATCHES "\\.cpp$" AND NOT relative MATCHES "^\\.\\.")
      list(APPEND group ${relative})
    else()
      list(APPEND result ${source})
    endif()
  endforeach()
  _qem_write_units(${name} ${CMAKE_CURRENT_BINARY_DIR} ${unit_size} units ${group})
  set(${out} ${result} ${units} PARENT_SCOPE)
endfunction()

# qem_add_test(name SOURCES ... [DEPENDS ...] [LABELS ...] [ENVIRONMENT VAR=value ...] [PROCESSORS n]
#               [PREFIX text])
# A GoogleTest program; its main (testing/test_main.cpp) gives each run a private
# QEM_ROOT and XDG_CONFIG_HOME, so no test touches a real registry or profile, and points
# QEM_STAGE_DIR and QEM_TEST_PKI at this build unless the environment already names them.
# Every program links testing/files.h (qem_test_files) for its temporary folder. PREFIX goes
# before each ctest name (a road reached by a name of its own: ctest -R <prefix>).
function(qem_add_test name)
  cmake_parse_arguments(ARG "" "PROCESSORS;RESOURCE_LOCK;PREFIX" "SOURCES;DEPENDS;LABELS;ENVIRONMENT" ${ARGN})
  _qem_test_units(${name} sources ${ARG_SOURCES})
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} qem_test_main qem_test_files GTest::gtest GTest::gmock)
  target_compile_options(${name} PRIVATE ${QEM_TEST_COMPILE_OPTIONS})
  set_property(GLOBAL APPEND PROPERTY qem_test_programs ${name})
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
  # PROCESSORS is what the test's processes need in the sanitizer build; the normal build's
  # processes take about half of that (a staged road or desktop test keeps 0.3-0.8 of a
  # processor busy there), so it reserves half, rounded up.
  if(ARG_PROCESSORS)
    set(processors ${ARG_PROCESSORS})
    if(NOT QEM_SANITIZE)
      math(EXPR processors "(${processors} + 1) / 2")
    endif()
    list(APPEND props PROCESSORS ${processors})
  endif()
  # Tests of a program that share a fixed place (a double beside the program) run one at a time.
  if(ARG_RESOURCE_LOCK)
    list(APPEND props RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
  endif()
  # The cases are listed when the program is linked, beside the rest of the build, rather than
  # one program after another when ctest starts (0.2-0.4 s a program in the sanitizer build).
  gtest_discover_tests(${name}
    TEST_PREFIX "${ARG_PREFIX}"
    DISCOVERY_MODE POST_BUILD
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
  target_compile_options(${name} PRIVATE ${QEM_TEST_COMPILE_OPTIONS})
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

# Precompiled headers for the test programs: GoogleTest, GoogleMock and the standard library in
# one set, and the same plus the Qt widget headers in a second for programs that link Qt Widgets
# (a header set is valid only under the compile definitions it was made with). Each set is made
# once per build and reused by every program; qem_apply_test_headers, called after the last
# component, assigns them.
set(QEM_TEST_PCH_HEADERS <testing/build_path.h> <gtest/gtest.h> <gmock/gmock.h> <algorithm> <array>
    <atomic> <chrono>
    <cstdint> <cstring> <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional>
    <set> <sstream> <string> <string_view> <thread> <vector>)
set(QEM_TEST_QT_PCH_HEADERS ${QEM_TEST_PCH_HEADERS} <QApplication> <QCheckBox> <QComboBox>
    <QDialog> <QLabel> <QLineEdit> <QMessageBox> <QPushButton> <QString> <QTimer> <QTreeWidget>
    <QWidget>)

# _qem_link_closure(target out): every target and library name the target links, directly or
# through its libraries.
function(_qem_link_closure target out)
  set(seen)
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue item)
    if(item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    if(NOT TARGET ${item})
      continue()
    endif()
    get_target_property(type ${item} TYPE)
    set(links)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${item} LINK_LIBRARIES)
      if(direct)
        list(APPEND links ${direct})
      endif()
    endif()
    get_target_property(interface ${item} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND links ${interface})
    endif()
    foreach(link ${links})
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
      string(REGEX REPLACE "^\\$<LINK_LIBRARY:[A-Z_]+,(.*)>$" "\\1" link "${link}")
      if(NOT link MATCHES "^\\$<|^-")
        list(APPEND queue ${link})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# _qem_links_qt(target out): WIDGETS when the target links Qt Widgets (directly or through its
# libraries), QT when it links only other Qt modules, else empty.
function(_qem_links_qt target out)
  _qem_link_closure(${target} linked)
  set(found)
  foreach(item ${linked})
    if(item STREQUAL "Qt6::Widgets")
      set(${out} WIDGETS PARENT_SCOPE)
      return()
    endif()
    if(item MATCHES "^Qt6::")
      set(found QT)
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# Test programs and the helper programs tests start speak only their own lines too: each one that
# makes Qt windows (links Qt Gui) loads the suite's Qt glue, whose startup function routes Qt's
# messages (platform/ui/qt/qt_messages.h). Call before the test objects are shared.
function(qem_link_test_qt_messages)
  if(NOT TARGET qem_platform_ui_qt)
    return()
  endif()
  _qem_targets_below(${PROJECT_SOURCE_DIR} targets)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    get_target_property(dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH dir ${PROJECT_SOURCE_DIR} ${dir})
    if(NOT type STREQUAL "EXECUTABLE" OR NOT dir MATCHES "(^|/)(tests|testing)(/|$)")
      continue()
    endif()
    _qem_link_closure(${target} linked)
    if("Qt6::Gui" IN_LIST linked)
      # Kept although no symbol of it may be called: loading it is what installs the handler.
      target_link_libraries(${target} PRIVATE qem_platform_ui_qt)
      target_link_options(${target} PRIVATE LINKER:--no-as-needed)
    endif()
  endforeach()
endfunction()

function(qem_apply_test_headers)
  get_property(programs GLOBAL PROPERTY qem_test_programs)
  if(NOT programs)
    return()
  endif()
  foreach(set qem_test_pch qem_test_qt_pch)
    if(set STREQUAL "qem_test_pch")
      _qem_header_set(${set} PROGRAM "${QEM_TEST_PCH_HEADERS}")
    else()
      _qem_header_set(${set} PROGRAM "${QEM_TEST_QT_PCH_HEADERS}")
    endif()
    target_link_libraries(${set} PRIVATE GTest::gtest GTest::gmock)
    target_compile_options(${set} PRIVATE ${QEM_TEST_COMPILE_OPTIONS})
  endforeach()
  target_link_libraries(qem_test_qt_pch PRIVATE Qt6::Widgets)
  get_property(shared GLOBAL PROPERTY qem_shared_test_programs)
  foreach(program ${programs})
    if(NOT program IN_LIST shared)
      _qem_reuse_header_set(${program} qem_test_pch qem_test_qt_pch)
    endif()
  endforeach()
endfunction()

# Precompiled headers for the libraries and modules of the suite (GCC builds): the standard
# library in one set, and the same plus the Qt widget headers for targets that link Qt Widgets.
# Parsing takes most of a unit's compile time here. A unit whose flags do not fit a set (GCC
# warns: -Winvalid-pch) reads the headers as text, as without the set. Programs keep their own
# flags (position-independent executables) and go without.
set(QEM_PCH_HEADERS <testing/build_path.h> <algorithm> <array> <atomic> <chrono> <condition_variable> <cstdint>
    <cstring> <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional> <set>
    <sstream> <string> <string_view> <thread> <unordered_map> <vector>)
set(QEM_QT_PCH_HEADERS ${QEM_PCH_HEADERS} <QApplication> <QCheckBox> <QComboBox> <QDialog>
    <QLabel> <QLineEdit> <QMessageBox> <QPushButton> <QString> <QTimer> <QTreeWidget> <QWidget>)

function(_qem_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    _qem_targets_below(${subdir} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# _qem_header_set(name PROGRAM|LIBRARY headers): a target that makes one set of precompiled
# headers, with a C unit too: the targets that reuse a set carry C version records, and a reused
# set must cover each language of its user. A PROGRAM set is compiled as executables are
# (position-independent executable), a LIBRARY set as libraries are.
function(_qem_header_set name kind headers)
  set(source ${CMAKE_BINARY_DIR}/${name}.cpp)
  set(c_source ${CMAKE_BINARY_DIR}/${name}_c.c)
  if(kind STREQUAL "PROGRAM")
    file(CONFIGURE OUTPUT ${source} CONTENT "// Generated: the program that carries a set of precompiled headers.\nint main() { return 0; }\n")
    file(CONFIGURE OUTPUT ${c_source} CONTENT "/* Generated: its C unit. */\nint ${name}_c_unit;\n")
    add_executable(${name} ${source} ${c_source})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/pch)
  else()
    file(CONFIGURE OUTPUT ${source} CONTENT "// Generated: the unit that carries a set of precompiled headers.\nint ${name}_unit;\n")
    file(CONFIGURE OUTPUT ${c_source} CONTENT "/* Generated: its C unit. */\nint ${name}_c_unit;\n")
    add_library(${name} STATIC ${source} ${c_source})
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON
      ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/pch)
  endif()
  # <testing/build_path.h> is found through the tree, named without its folder so that the set
  # is the same in every clone.
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  list(TRANSFORM headers REPLACE "^<(.+)>$" "$<$<COMPILE_LANGUAGE:CXX>:<\\1$<ANGLE-R>>" OUTPUT_VARIABLE cxx)
  target_precompile_headers(${name} PRIVATE "$<$<COMPILE_LANGUAGE:C>:<stddef.h$<ANGLE-R>>" ${cxx})
endfunction()

# The Qt set for a target that links Qt Widgets (the set's compile definitions must be its own),
# else the plain one. A program that links other Qt modules only gets none: Qt makes it
# position-independent code (-fPIC) where the plain program set is not, and GCC would warn
# (-Winvalid-pch) and read the headers as text anyway.
function(_qem_reuse_header_set target plain qt)
  _qem_links_qt(${target} qt_kind)
  get_target_property(type ${target} TYPE)
  if(qt_kind STREQUAL "WIDGETS")
    target_precompile_headers(${target} REUSE_FROM ${qt})
  elseif(NOT (qt_kind STREQUAL "QT" AND type STREQUAL "EXECUTABLE"))
    target_precompile_headers(${target} REUSE_FROM ${plain})
  endif()
endfunction()

function(qem_apply_product_headers)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  _qem_header_set(qem_pch LIBRARY "${QEM_PCH_HEADERS}")
  _qem_header_set(qem_qt_pch LIBRARY "${QEM_QT_PCH_HEADERS}")
  target_link_libraries(qem_qt_pch PRIVATE Qt6::Widgets)
  get_property(tests GLOBAL PROPERTY qem_test_programs)
  _qem_targets_below(${PROJECT_SOURCE_DIR} targets)
  foreach(target ${targets})
    if(target IN_LIST tests OR target MATCHES "^qem_(qt_)?pch$|^qem_test_(qt_)?pch$")
      continue()
    endif()
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC|SHARED|MODULE|OBJECT)_LIBRARY$")
      continue()
    endif()
    get_target_property(imported ${target} IMPORTED)
    get_target_property(sources ${target} SOURCES)
    if(imported OR NOT sources)
      continue()
    endif()
    # Archives made of another target's objects compile nothing of their own.
    list(FILTER sources INCLUDE REGEX "\\.(cpp|cc|c)$")
    if(NOT sources)
      continue()
    endif()
    # A test fixture module compiled without the sanitizers does not fit the sanitized sets
    # (GCC: -Winvalid-pch, "__SANITIZE_ADDRESS__ not defined").
    get_target_property(options ${target} COMPILE_OPTIONS)
    if(QEM_SANITIZE AND "-fno-sanitize=all" IN_LIST options)
      continue()
    endif()
    _qem_reuse_header_set(${target} qem_pch qem_qt_pch)
  endforeach()
endfunction()

# _qem_path_definition(definition macro value): for NAME="path" naming a place in the tree or a
# target's file (a path qem_relocate_path_definitions compiles relative to the build folder),
# macro is NAME and value the path; else both are empty.
function(_qem_path_definition definition macro_out value_out)
  set(macro)
  set(value)
  if(definition MATCHES "^([A-Za-z_][A-Za-z_0-9]*)=\"(.*)\"$")
    set(name "${CMAKE_MATCH_1}")
    set(path "${CMAKE_MATCH_2}")
    string(FIND "${path}" "${PROJECT_SOURCE_DIR}/" in_tree)
    if(in_tree EQUAL 0 OR path STREQUAL PROJECT_SOURCE_DIR OR path MATCHES "^\\$<TARGET_(LINKER_)?FILE")
      set(macro "${name}")
      set(value "${path}")
    endif()
  endif()
  set(${macro_out} "${macro}" PARENT_SCOPE)
  set(${value_out} "${value}" PARENT_SCOPE)
endfunction()

# Paths into the tree that a target is given at compile time (NAME="<build or source folder>/x",
# NAME="$<TARGET_FILE:t>") would make each clone of the tree compile different objects, and the
# compiler cache could serve no second clone. They are compiled relative to the build folder and
# joined to it at run time (testing/build_path.h); a unit that has no precompiled header set gets
# the declaration by -include. Call after the header sets are applied.
function(qem_relocate_path_definitions)
  _qem_targets_below(${PROJECT_SOURCE_DIR} targets)
  set(library_made FALSE)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    get_target_property(imported ${target} IMPORTED)
    if(imported OR NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(definitions ${target} COMPILE_DEFINITIONS)
    if(NOT definitions)
      continue()
    endif()
    set(changed FALSE)
    set(result)
    foreach(definition IN LISTS definitions)
      _qem_path_definition("${definition}" macro value)
      if(macro)
        set(definition "${macro}=qem_build_path(\"$<PATH:RELATIVE_PATH,${value},${CMAKE_BINARY_DIR}>\")")
        set(changed TRUE)
      endif()
      list(APPEND result "${definition}")
    endforeach()
    if(NOT changed)
      continue()
    endif()
    if(NOT library_made)
      add_library(qem_build_path STATIC ${PROJECT_SOURCE_DIR}/testing/build_path.cpp)
      target_include_directories(qem_build_path PRIVATE ${PROJECT_SOURCE_DIR})
      set_target_properties(qem_build_path PROPERTIES POSITION_INDEPENDENT_CODE ON)
      set(library_made TRUE)
    endif()
    set_property(TARGET ${target} PROPERTY COMPILE_DEFINITIONS "${result}")
    target_link_libraries(${target} PRIVATE qem_build_path)
    get_target_property(header_set ${target} PRECOMPILE_HEADERS_REUSE_FROM)
    if(NOT header_set)
      target_compile_options(${target} PRIVATE
        "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${PROJECT_SOURCE_DIR}/testing/build_path.h>")
    endif()
  endforeach()
endfunction()

# The sanitizer build compiles test bodies without instrumentation (QEM_TEST_COMPILE_OPTIONS), so
# its test objects would be the normal build's once more: given a normal build of the same tree
# (scripts/test passes it), a test program links that build's objects instead, and the sanitizer
# build compiles only the code under test. Every build records each test program's own compile
# settings and objects in <build>/test_objects/; a program whose settings differ from the other
# build's compiles its own objects. Before linking, the other build brings the objects up to date.
# Called before the header sets are assigned (a shared program needs none).
set(QEM_TEST_OBJECTS_FROM "" CACHE PATH "A build of this tree whose test objects the test programs link")
set(_QEM_BUILD_KIND_OPTIONS "^-f(no-)?sanitize|^-fno-omit-frame-pointer$|^-fdebug-prefix-map=")

function(_qem_test_settings program out)
  get_target_property(definitions ${program} COMPILE_DEFINITIONS)
  get_target_property(options ${program} COMPILE_OPTIONS)
  list(FILTER options EXCLUDE REGEX "${_QEM_BUILD_KIND_OPTIONS}")
  # A path definition that qem_relocate_path_definitions compiles relative to the build folder
  # is the same in both builds; any other naming the build folder tells them apart.
  set(relocatable)
  foreach(definition IN LISTS definitions)
    _qem_path_definition("${definition}" macro value)
    if(macro)
      string(REPLACE "${CMAKE_BINARY_DIR}" "<build>" definition "${definition}")
    endif()
    list(APPEND relocatable "${definition}")
  endforeach()
  # Relocated paths are relative to the build folder: the same only at the same place in one tree.
  file(RELATIVE_PATH tree ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR})
  set(${out} "tree: ${PROJECT_SOURCE_DIR} (${tree})\ndefinitions: ${relocatable}\noptions: ${options}\n"
      PARENT_SCOPE)
endfunction()

function(qem_share_test_objects)
  get_property(programs GLOBAL PROPERTY qem_test_programs)
  set(shared)
  foreach(program ${programs})
    set(record ${CMAKE_BINARY_DIR}/test_objects/${program})
    _qem_test_settings(${program} settings)
    file(CONFIGURE OUTPUT ${record}.settings CONTENT "${settings}")
    file(GENERATE OUTPUT ${record}.objects CONTENT "$<TARGET_OBJECTS:${program}>")
    if(NOT QEM_TEST_OBJECTS_FROM)
      continue()
    endif()
    set(other ${QEM_TEST_OBJECTS_FROM}/test_objects/${program})
    if(NOT EXISTS ${other}.settings OR NOT EXISTS ${other}.objects)
      continue()
    endif()
    file(READ ${other}.settings other_settings)
    if(NOT other_settings STREQUAL settings)
      message(STATUS "${program} compiles its own test objects: its settings differ from ${QEM_TEST_OBJECTS_FROM}'s")
      continue()
    endif()
    file(READ ${other}.objects objects)
    string(STRIP "${objects}" objects)
    string(REPLACE "/./" "/" objects "${objects}")
    set_property(TARGET ${program} PROPERTY SOURCES ${objects})
    set_source_files_properties(${objects} TARGET_DIRECTORY ${program}
      PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
    set_target_properties(${program} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    add_dependencies(${program} qem_shared_test_objects)
    set_property(GLOBAL APPEND PROPERTY qem_shared_test_programs ${program})
    list(APPEND shared ${objects})
  endforeach()
  if(shared)
    set(targets)
    foreach(object ${shared})
      file(RELATIVE_PATH target ${QEM_TEST_OBJECTS_FROM} ${object})
      list(APPEND targets ${target})
    endforeach()
    add_custom_target(qem_shared_test_objects
      COMMAND ${CMAKE_COMMAND} --build ${QEM_TEST_OBJECTS_FROM} --target ${targets}
      BYPRODUCTS ${shared}
      COMMENT "Test objects of ${QEM_TEST_OBJECTS_FROM}"
      VERBATIM)
  endif()
endfunction()
