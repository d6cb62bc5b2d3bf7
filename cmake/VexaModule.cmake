# vexa_module(<name> [DEPS <targets>...] [TEST_DEPS <targets>...] [TEST_RESOURCE_LOCK <name>])
#
# Builds the static library <name> from src/ (recursively) with include/ as its public
# headers, and one GoogleTest program per tests/*Test.cpp. Sources in tests/support/
# are linked into every test program of the module, and so is the shared test support:
# VexaTestSupport always, VexaTestLog (the captured log) once the module reaches
# KoFoundation's logger. Each test case becomes a CTest entry labelled with the module's
# name; TEST_RESOURCE_LOCK keeps them from running beside other tests that hold the same
# system-wide resource.

# Sets <out> to TRUE when one of the targets, or anything they link, is <wanted>.
function(_vexa_reaches out wanted)
  set(pending ${ARGN})
  set(seen)
  set(found FALSE)
  while(pending)
    list(POP_FRONT pending target)
    if(target STREQUAL wanted)
      set(found TRUE)
      break()
    endif()
    if(target IN_LIST seen OR NOT TARGET ${target})
      continue()
    endif()
    list(APPEND seen ${target})
    get_target_property(linked ${target} INTERFACE_LINK_LIBRARIES)
    if(linked)
      list(APPEND pending ${linked})
    endif()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(vexa_module name)
  cmake_parse_arguments(M "" "TEST_RESOURCE_LOCK" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                     PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${M_DEPS} Threads::Threads)

  set(test_support VexaTestSupport)
  _vexa_reaches(logs KoFoundation ${name} ${M_DEPS})
  if(logs)
    list(APPEND test_support VexaTestLog)
  endif()

  set(test_properties LABELS ${name} TIMEOUT 120)
  if(M_TEST_RESOURCE_LOCK)
    list(APPEND test_properties RESOURCE_LOCK ${M_TEST_RESOURCE_LOCK})
  endif()

  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*Test.cpp)
  if(NOT tests)
    return()
  endif()
  # The module's test support is compiled once and its objects linked into every test
  # program; what it needs to compile (definitions, include folders) goes on this target.
  set(test_libraries ${name} ${M_TEST_DEPS} ${test_support} GTest::gmock_main)
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/*.cpp)
  if(support)
    add_library(${name}_TestSupport OBJECT ${support})
    target_include_directories(${name}_TestSupport PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests
                                                           ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${name}_TestSupport PUBLIC ${test_libraries})
    list(APPEND test_libraries ${name}_TestSupport)
  endif()
  foreach(test ${tests})
    get_filename_component(stem ${test} NAME_WE)
    set(target ${name}_${stem})
    add_executable(${target} ${test})
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests
                                                 ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${target} PRIVATE ${test_libraries})
    gtest_discover_tests(${target}
      DISCOVERY_MODE PRE_TEST
      NO_PRETTY_VALUES
      PROPERTIES ${test_properties})
  endforeach()
endfunction()
