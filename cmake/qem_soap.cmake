# gSOAP stubs: soapcpp2 runs on a service header at build time and its output becomes a static
# library of its own, so the generated code (large, warning-prone) is compiled once per side.
#
#   qem_soap_stubs(<target> HEADER <service.h> PREFIX <p> SERVICE <name> SIDE client|server
#                  RUNTIME <gsoap library, e.g. gsoapssl++> [NAMESPACE <C++ namespace>])
#
# NAMESPACE puts every generated declaration into that namespace (soapcpp2 -q), so a test
# program can link a client and a loopback server of the same header side by side; soapcpp2 then
# names the files after the namespace instead of PREFIX.
# soapcpp2 names its files after the prefix and the header's service name: <p>C.cpp and
# <p><name>Proxy.cpp (client, class <name>Proxy) or <p><name>Service.cpp (server, class
# <name>Service). The generated folder is on the target's public include path; every program
# that links the target defines the namespace table once (#include "<name>.nsmap").
# Stubs in a NAMESPACE leave the runtime's global part (SOAP header and fault, the global
# namespace table) to qem_soap_env, made once from an empty header and linked by each of them.
find_program(QEM_SOAPCPP2 soapcpp2 REQUIRED)

function(qem_soap_stubs target)
  cmake_parse_arguments(S "" "HEADER;PREFIX;SERVICE;SIDE;RUNTIME;NAMESPACE" "" ${ARGN})
  if(S_SIDE STREQUAL "client")
    set(side_flag -C)
    set(class ${S_SERVICE}Proxy)
  elseif(S_SIDE STREQUAL "server")
    set(side_flag -S)
    set(class ${S_SERVICE}Service)
  else()
    message(FATAL_ERROR "qem_soap_stubs(${target}): SIDE must be client or server")
  endif()
  set(ns_flag)
  if(S_NAMESPACE)
    set(ns_flag -q${S_NAMESPACE})
    set(S_PREFIX ${S_NAMESPACE})
    if(NOT TARGET qem_soap_env)
      set(env ${CMAKE_BINARY_DIR}/qem_soap_env)
      # Written only when changed, so that a configure alone regenerates nothing.
      file(CONFIGURE OUTPUT ${env}/env.h
        CONTENT "// The gSOAP runtime's global part for stubs in C++ namespaces.\n" @ONLY)
      # The runtime library looks the table up by name: it must stay visible.
      file(CONFIGURE OUTPUT ${env}/env_nsmap.cpp
        CONTENT "#define SOAP_NMAC __attribute__((visibility(\"default\")))\n#include \"soap.nsmap\"\n" @ONLY)
      add_custom_command(OUTPUT ${env}/envC.cpp ${env}/soap.nsmap
        COMMAND ${QEM_SOAPCPP2} -CS -penv -x -w -d ${env} ${env}/env.h
        DEPENDS ${env}/env.h
        COMMENT "soapcpp2 global part of namespaced stubs"
        VERBATIM)
      add_library(qem_soap_env STATIC ${env}/envC.cpp ${env}/env_nsmap.cpp)
      target_include_directories(qem_soap_env PRIVATE ${env})
      target_compile_options(qem_soap_env PRIVATE -w)
      set_target_properties(qem_soap_env PROPERTIES POSITION_INDEPENDENT_CODE ON
                            SKIP_PRECOMPILE_HEADERS ON CXX_VISIBILITY_PRESET default)
      if(S_RUNTIME MATCHES "ssl")
        target_compile_definitions(qem_soap_env PUBLIC WITH_OPENSSL)
      endif()
      target_link_libraries(qem_soap_env PUBLIC ${S_RUNTIME})
      # Weak: a program that also links stubs without a namespace (which carry the same global
      # part) takes theirs, and one without them takes these.
      add_custom_command(TARGET qem_soap_env POST_BUILD
        COMMAND ${CMAKE_OBJCOPY} --weaken $<TARGET_FILE:qem_soap_env>
        VERBATIM)
    endif()
  endif()
  get_filename_component(header ${S_HEADER} ABSOLUTE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_gen)
  set(sources ${out}/${S_PREFIX}C.cpp ${out}/${S_PREFIX}${class}.cpp)
  add_custom_command(
    OUTPUT ${sources} ${out}/${S_PREFIX}${class}.h ${out}/${S_PREFIX}H.h ${out}/${S_PREFIX}Stub.h
           ${out}/${S_SERVICE}.nsmap
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
    # -i: C++ proxy/service classes; -x: no sample messages; -w: no WSDL/XSD files.
    COMMAND ${QEM_SOAPCPP2} ${side_flag} ${ns_flag} -i -x -w -p${S_PREFIX} -d ${out}
            -I/usr/share/gsoap/import ${header}
    DEPENDS ${header}
    COMMENT "soapcpp2 ${S_SIDE} stubs of ${S_SERVICE}"
    VERBATIM)
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} SYSTEM PUBLIC ${out})
  # Generated code: its warnings are not ours to mend.
  target_compile_options(${target} PRIVATE -w)
  # The runtime library calls the generated header and fault functions by name.
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON
                        SKIP_PRECOMPILE_HEADERS ON CXX_VISIBILITY_PRESET default)
  if(S_RUNTIME MATCHES "ssl")
    target_compile_definitions(${target} PUBLIC WITH_OPENSSL)
  endif()
  target_link_libraries(${target} PUBLIC ${S_RUNTIME})
  if(S_NAMESPACE)
    # Whole: only the runtime library refers to the global table, and a linker takes no archive
    # member for a shared library's needs.
    target_link_libraries(${target} PUBLIC "$<LINK_LIBRARY:WHOLE_ARCHIVE,qem_soap_env>")
  endif()
endfunction()
