# With VEXA_FUZZ on, every library is built with the coverage that libFuzzer steers by,
# under AddressSanitizer and UndefinedBehaviorSanitizer, and vexa_fuzz_target() adds fuzz
# programs. The target fuzz_targets builds all of them.
#
# vexa_fuzz_target(<name> SOURCES <files>... DEPS <targets>... CORPUS <dir> RUNS <count>)
#
# Builds the libFuzzer program <name> and a CTest entry <name>.corpus, labelled "fuzz",
# that starts from the corpus and runs <count> inputs (at most ten minutes). Inputs it
# finds go to a folder of the build tree, never into the corpus; a crashing input is kept
# there too.
if(VEXA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VEXA_FUZZ needs clang: -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")
  endif()
  if(VEXA_SANITIZE STREQUAL "thread")
    message(FATAL_ERROR "VEXA_FUZZ runs under AddressSanitizer; it cannot be combined with 'thread'")
  elseif(VEXA_SANITIZE STREQUAL "")
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
  add_custom_target(fuzz_targets)
endif()

function(vexa_fuzz_target name)
  if(NOT VEXA_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "CORPUS;RUNS" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzz_targets ${name})

  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}.work)
  file(MAKE_DIRECTORY ${work}/found)
  # A single allocation above 64 MiB from inputs of at most 4 KiB is a length taken on trust.
  add_test(NAME ${name}.corpus
    COMMAND ${name} -runs=${F_RUNS} -max_total_time=600 -seed=1 -max_len=4096
            -malloc_limit_mb=64 -artifact_prefix=${work}/ ${work}/found ${F_CORPUS})
  set_tests_properties(${name}.corpus PROPERTIES LABELS fuzz TIMEOUT 900)
endfunction()
