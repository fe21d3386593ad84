# The C program of the C interface's page: its one C block is
# examples/solve.c, which compiles with the C compiler against libruvel.so as
# the page says and runs as it says. Run by CTest with
#   -DSOURCE_DIR=... -DC_COMPILER=... -DLIBRARY_DIR=... -DWORK_DIR=...
#   -DEXTRA_FLAGS=... (the sanitizer flags of the build, or empty)

function(fail text)
  message(FATAL_ERROR "${text}")
endfunction()

set(page docs/c-interface.md)
file(READ "${SOURCE_DIR}/${page}" section)
set(fence "```c\n")
string(FIND "${section}" "${fence}" open)
if(open EQUAL -1)
  fail("${page} has no C program")
endif()
math(EXPR code_at "${open} + 5")
string(SUBSTRING "${section}" ${code_at} -1 code)
string(FIND "${code}" "```" close)
string(SUBSTRING "${code}" 0 ${close} code)
string(SUBSTRING "${section}" ${code_at} -1 after)
string(SUBSTRING "${after}" ${close} -1 after)
string(FIND "${after}" "${fence}" second)
if(NOT second EQUAL -1)
  fail("${page} has more than one C program")
endif()

file(READ "${SOURCE_DIR}/examples/solve.c" example)
if(NOT code STREQUAL example)
  file(WRITE "${WORK_DIR}/page_solve.c" "${code}")
  fail("the C program of ${page} differs from examples/solve.c; it is in ${WORK_DIR}/page_solve.c")
endif()

# Compile and link as the page does, warnings as errors.
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
separate_arguments(extra UNIX_COMMAND "${EXTRA_FLAGS}")
execute_process(
  COMMAND "${C_COMPILER}" -std=c99 -Wall -Wextra -pedantic -Werror ${extra}
          -I "${SOURCE_DIR}/include" "${SOURCE_DIR}/examples/solve.c"
          -L "${LIBRARY_DIR}" "-Wl,-rpath,${LIBRARY_DIR}" -lruvel -o "${WORK_DIR}/solve"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT err STREQUAL "")
  fail("compiling examples/solve.c: status ${status}\n${out}${err}")
endif()

# Runs the program in WORK_DIR; sets `status`, `out` and `err` in the caller.
function(run_solve problem)
  execute_process(COMMAND "${WORK_DIR}/solve" "${problem}" domain.pddl problem.pddl
                  WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE s OUTPUT_VARIABLE o ERROR_VARIABLE e)
  set(status "${s}" PARENT_SCOPE)
  set(out "${o}" PARENT_SCOPE)
  set(err "${e}" PARENT_SCOPE)
endfunction()

function(expect_file_begins path text)
  file(READ "${WORK_DIR}/${path}" content)
  string(FIND "${content}" "${text}" at)
  if(NOT at EQUAL 0)
    fail("${path} does not begin with \"${text}\":\n${content}")
  endif()
endfunction()

# A plan: one line per step with exact times, then the verdict; the PDDL pair.
run_solve("${SOURCE_DIR}/examples/match_and_fuse.anml")
set(step "[0-9]+(/[0-9]+)?: (light_match|mend_fuse)\\([mf][12]\\) \\[[58]\\]\n")
if(NOT status EQUAL 0 OR NOT out MATCHES "^${step}${step}${step}${step}valid\n$" OR NOT err STREQUAL "")
  fail("solve on match_and_fuse: status ${status}\n${out}${err}")
endif()
expect_file_begins(domain.pddl "(define (domain pddldomain)")
expect_file_begins(problem.pddl "(define (problem pddlproblem)")

# No plan: said so, not reported as a failure, and the PDDL is still written.
file(REMOVE "${WORK_DIR}/domain.pddl" "${WORK_DIR}/problem.pddl")
file(WRITE "${WORK_DIR}/unreachable.anml" "fluent boolean g := false;\ngoal [end] g;\n")
run_solve(unreachable.anml)
if(NOT status EQUAL 0 OR NOT out STREQUAL "no plan\n" OR NOT err STREQUAL "")
  fail("solve on a problem without a plan: status ${status}\n${out}${err}")
endif()
expect_file_begins(domain.pddl "(define (domain pddldomain)")

# A failure: the library's message, status 1.
run_solve(missing.anml)
if(NOT status EQUAL 1 OR NOT out STREQUAL ""
   OR NOT err STREQUAL "reading the problem: File 'missing.anml' does not exist!\n")
  fail("solve on a missing file: status ${status}\n${out}${err}")
endif()
